// The physics world's step and its contact events: what began, stayed and ended in a step, and
// the ends that removals and switches leave for the next step.

#include "platform/physics/physics_body.hpp"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

namespace vantor {

using namespace physics_internal;

namespace {

// A solid pair starts touching at this distance (metres) and keeps touching while Bullet keeps a
// contact point for it, so that a resting body does not flicker between begin and end.
constexpr float begin_distance = 0.005f;

// Whether two shapes overlap (touching counts): any point found at a distance of 0 or less.
struct TouchResult : btManifoldResult {
    TouchResult(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) : btManifoldResult(a, b) {}
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override {
        if (depth <= 0.0f) touching = true;
    }
    bool touching = false;
};

bool event_less(const ContactEvent& x, const ContactEvent& y) {
    return std::tie(x.a, x.b, x.kind) < std::tie(y.a, y.b, y.kind);
}

} // namespace

// Bullet's narrow phase for solids only: volumes are tested on their own after the step.
void PhysicsWorld::Impl::solid_near_callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                             const btDispatcherInfo& info) {
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!a->hasContactResponse() || !b->hasContactResponse()) return;
    // Neither moves by force (a kinematic hero on the static ground): no response and no event
    // could come of it, so the contact is not computed at all.
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

void PhysicsWorld::Impl::leave(Body& b) {
    if (b.desc.trigger) {
        for (BodyId other : b.inside)
            push_event(pending, ContactKind::trigger_end, b, other);
        b.inside.clear();
        erase_sorted(triggers, &b);
        if (b.live) {
            b.live = false;
            std::erase(live_volumes, &b);
        }
    } else {
        for (Body* t : triggers) {
            auto it = std::lower_bound(t->inside.begin(), t->inside.end(), b.id);
            if (it == t->inside.end() || *it != b.id) continue;
            t->inside.erase(it);
            push_event(pending, ContactKind::trigger_end, *t, b.id);
        }
        std::erase_if(touching, [&](const SolidPair& p) {
            if (p.a != b.id && p.b != b.id) return false;
            Body& a = p.a == b.id ? b : *find(p.a);
            push_event(pending, ContactKind::collision_end, a, p.b);
            // What rested on it falls now.
            if (Body* other = find(p.a == b.id ? p.b : p.a)) wake(*other);
            return true;
        });
        if (b.moving()) erase_sorted(moving, &b);
    }
    detach(b);
}

void PhysicsWorld::Impl::join(Body& b) {
    attach(b);
    if (b.desc.trigger) {
        // Room for the first few bodies to come near the volume and into it, taken as it comes in:
        // otherwise the first body to meet it (a car's sensor reaching the hero for the first time)
        // takes heap blocks in a steady step, Bullet's list of the volume's candidates and its own.
        b.ghost->getOverlappingPairs().reserve(volume_room);
        if (b.inside.capacity() < volume_room) b.inside.reserve(volume_room);
        insert_sorted(triggers, &b);
    } else if (b.moving()) {
        insert_sorted(moving, &b);
    }
    // The step's lists of moved bodies, bodies that moved lately and volumes with candidates can
    // each hold every body in the world at once: room for all of them as they come in.
    room_for(moved, bodies.size());
    room_for(recent, bodies.size());
    room_for(live_volumes, triggers.size());
    room_for(overlap_scratch, volume_room);
    wake(b);
}

void PhysicsWorld::Impl::step(float dt, std::vector<ContactEvent>& events) {
    events.clear();
    // A step's events: a few for each volume with bodies near it and each solid pair touching.
    room_for(events, event_room + 2 * (live_volumes.size() + touching.size()));
    events.insert(events.end(), pending.begin(), pending.end());
    pending.clear();
    // The bounds of what moved since the last step, each once; what kept still is not looked at.
    flush_bounds();
    ++step_number;
    keep_recent_fresh();
    bool any_awake = false;
    bool any_asleep = false;
    for (Body* b : moving) {
        b->pre_velocity = to_glm(b->rigid->getLinearVelocity());
        b->solver_moves = b->desc.kind == BodyKind::dynamic && b->rigid->isActive();
        any_awake = any_awake || b->solver_moves;
        any_asleep = any_asleep || (b->desc.kind == BodyKind::dynamic && !b->solver_moves);
    }
    if (any_awake || (any_asleep && kinematic_beside_sleeper())) {
        world.stepSimulation(dt, 0, dt);
    } else {
        // Nothing for the solver: no dynamic body is awake, and none asleep has a kinematic body
        // beside it (the one thing that wakes a sleeper in a step), so no contact or move can come
        // of this step and Bullet's walk over every body (islands, activation, the solver's
        // set-up) is left out. What it would still do: kinematic bodies' velocities from their
        // moves, and the broadphase's upkeep of its pairs (dropping those whose bounds parted).
        for (Body* b : moving)
            if (b->desc.kind == BodyKind::kinematic) b->rigid->saveKinematicState(dt);
        world.computeOverlappingPairs();
    }
    // Bullet finds pairs at the poses the step started from; volumes report the poses it ended
    // with, which are what the game sees: the bounds of the bodies the solver moved are brought up
    // to date for them (volumes and other bodies only move between steps). The broadphase pairs a
    // moved body with what its new bounds meet as they are set, so no second pass over all pairs
    // is needed (it would also age the broadphase's record of what moved twice in a step).
    for (Body* b : moving)
        if (b->solver_moves) { // awake when the step began (it may have just fallen asleep)
            world.update_bounds(*b);
            b->moved_in = step_number;
        }
    collect_triggers(events);
    collect_collisions(events);
    std::sort(events.begin(), events.end(), event_less);
}

// Bullet wakes a sleeping dynamic body that a kinematic one is paired with in the broadphase (near
// it, moving or not), in every step: whether any pair is such.
bool PhysicsWorld::Impl::kinematic_beside_sleeper() {
    const btBroadphasePairArray& pairs = broadphase.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        const Body* a = body_of(pairs[i].m_pProxy0);
        const Body* b = body_of(pairs[i].m_pProxy1);
        if (!a || !b) continue;
        if ((a->desc.kind == BodyKind::dynamic && b->desc.kind == BodyKind::kinematic) ||
            (b->desc.kind == BodyKind::dynamic && a->desc.kind == BodyKind::kinematic))
            return true;
    }
    return false;
}

bool PhysicsWorld::Impl::touching_now(const Body& volume, const Body& other) {
    const btTransform ta = volume.convex_transform();
    const btTransform tb = other.convex_transform();
    // Shapes whose bounding boxes do not meet do not meet either (the broadphase's candidates come
    // from its looser bounds).
    btVector3 amin;
    btVector3 amax;
    btVector3 bmin;
    btVector3 bmax;
    volume.convex->getAabb(ta, amin, amax);
    other.convex->getAabb(tb, bmin, bmax);
    if (!TestAabbAgainstAabb2(amin, amax, bmin, bmax)) return false;
    // Then the shapes' cores (each shape less its margin, which Bullet's shapes add all round): a
    // quick distance search, with no penetration depth. Cores that overlap mean shapes that overlap
    // (a body deep inside a volume, the common case, where the full test works out how deep); cores
    // farther apart than both margins (and a centimetre for the two searches' rounding) mean shapes
    // that do not, as the full test measures the cores' distance less the margins. Only in between
    // does the full test decide.
    btVector3 guess = tb.getOrigin() - ta.getOrigin();
    if (guess.fuzzyZero()) guess = btVector3(1, 0, 0);
    btGjkEpaSolver2::sResults cores;
    if (btGjkEpaSolver2::Distance(volume.convex.get(), ta, other.convex.get(), tb, guess, cores)) {
        const btScalar margins = volume.convex->getMargin() + other.convex->getMargin();
        if (cores.distance > margins + btScalar(0.01)) return false;
    } else if (cores.status == btGjkEpaSolver2::sResults::Penetrating) {
        return true;
    }
    // Each convex shape where its centre puts it, tested through the dispatcher's closest-point
    // algorithm for the pair (from its pool): Bullet's contact test would build a compound algorithm,
    // its child arrays and pair caches (heap blocks) on every call for a shape off its body's origin.
    const btCollisionObjectWrapper a(nullptr, volume.convex.get(), volume.object(), ta, -1, -1);
    const btCollisionObjectWrapper b(nullptr, other.convex.get(), other.object(), tb, -1, -1);
    btCollisionAlgorithm* algorithm = dispatcher.findAlgorithm(&a, &b, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    if (!algorithm) return false;
    TouchResult result(&a, &b);
    algorithm->processCollision(&a, &b, world.getDispatchInfo(), &result);
    algorithm->~btCollisionAlgorithm();
    dispatcher.freeCollisionAlgorithm(algorithm);
    return result.touching;
}

void PhysicsWorld::Impl::collect_triggers(std::vector<ContactEvent>& events) {
    // Only volumes with candidates or bodies inside can report anything; one left with neither
    // leaves the list until the broadphase pairs it again. (The order does not matter: the events
    // are sorted after.)
    std::erase_if(live_volumes, [](Body* t) {
        if (t->ghost->getNumOverlappingObjects() > 0 || !t->inside.empty()) return false;
        t->live = false;
        return true;
    });
    for (Body* t : live_volumes) {
        btBroadphasePairArray& pairs = t->ghost->getOverlappingPairCache()->getOverlappingPairArray();
        // A volume that kept still beside bodies that all kept still keeps what it held: the same
        // bodies stay inside (removals and switches left it already, with their ends). Those
        // inside are looked at too: one that moved away may have lost its pair already.
        bool retest = t->moved_in == step_number;
        for (int i = 0; i < pairs.size() && !retest; ++i) {
            const Body* other = body_of(pairs[i].m_pProxy0);
            if (other == t) other = body_of(pairs[i].m_pProxy1);
            retest = other && other->in_world && other->moved_in == step_number;
        }
        for (std::size_t i = 0; i < t->inside.size() && !retest; ++i) {
            const Body* other = find(t->inside[i]);
            retest = !other || other->moved_in == step_number;
        }
        if (!retest) {
            for (BodyId other : t->inside)
                push_event(events, ContactKind::trigger_stay, *t, other);
            continue;
        }
        overlap_scratch.clear();
        // The volume's pairs are the bodies whose bounds overlap it; the exact test says
        // which of them it really overlaps.
        for (int i = 0; i < pairs.size(); ++i) {
            Body* other = body_of(pairs[i].m_pProxy0);
            if (other == t) other = body_of(pairs[i].m_pProxy1);
            if (!other || !other->in_world) continue;
            if (touching_now(*t, *other)) overlap_scratch.push_back(other->id);
        }
        std::sort(overlap_scratch.begin(), overlap_scratch.end());
        overlap_scratch.erase(std::unique(overlap_scratch.begin(), overlap_scratch.end()),
                              overlap_scratch.end());
        diff_volume(*t, events);
        // Copied, not swapped: each volume keeps its own room (swapping would hand a volume that
        // holds many bodies the room of one that held few).
        t->inside.assign(overlap_scratch.begin(), overlap_scratch.end());
    }
}

void PhysicsWorld::Impl::diff_volume(const Body& t, std::vector<ContactEvent>& events) {
    auto old_it = t.inside.begin();
    auto new_it = overlap_scratch.begin();
    auto emit = [&](ContactKind k, BodyId other) { push_event(events, k, t, other); };
    while (old_it != t.inside.end() || new_it != overlap_scratch.end()) {
        if (new_it == overlap_scratch.end() || (old_it != t.inside.end() && *old_it < *new_it)) {
            emit(ContactKind::trigger_end, *old_it++);
        } else if (old_it == t.inside.end() || *new_it < *old_it) {
            emit(ContactKind::trigger_begin, *new_it++);
        } else {
            emit(ContactKind::trigger_stay, *new_it++);
            ++old_it;
        }
    }
}

void PhysicsWorld::Impl::collect_collisions(std::vector<ContactEvent>& events) {
    contact_scratch.clear();
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const Body* b0 = body_of(m->getBody0());
        const Body* b1 = body_of(m->getBody1());
        if (!b0 || !b1 || b0->desc.trigger || b1->desc.trigger || m->getNumContacts() == 0) continue;
        // As with volumes, a collision needs a body that the solver moves.
        if (b0->desc.kind != BodyKind::dynamic && b1->desc.kind != BodyKind::dynamic) continue;
        int deepest = 0;
        for (int c = 1; c < m->getNumContacts(); ++c)
            if (m->getContactPoint(c).getDistance() < m->getContactPoint(deepest).getDistance()) deepest = c;
        const btManifoldPoint& p = m->getContactPoint(deepest);
        const bool swapped = b1->id < b0->id;
        const SolidPair key = swapped ? SolidPair{b1->id, b0->id} : SolidPair{b0->id, b1->id};
        if (p.getDistance() > begin_distance && !std::binary_search(touching.begin(), touching.end(), key))
            continue;
        const glm::vec3 normal = to_glm(p.m_normalWorldOnB);
        contact_scratch.push_back({key, p.getDistance(),
                                   (to_glm(p.getPositionWorldOnA()) + to_glm(p.getPositionWorldOnB())) * 0.5f,
                                   swapped ? -normal : normal});
    }
    std::sort(contact_scratch.begin(), contact_scratch.end(), [](const auto& x, const auto& y) {
        return std::tie(x.pair, x.distance) < std::tie(y.pair, y.distance);
    });
    contact_scratch.erase(std::unique(contact_scratch.begin(), contact_scratch.end(),
                                      [](const auto& x, const auto& y) { return x.pair == y.pair; }),
                          contact_scratch.end());

    pair_scratch.clear();
    auto old_it = touching.begin();
    auto new_it = contact_scratch.begin();
    while (old_it != touching.end() || new_it != contact_scratch.end()) {
        if (new_it == contact_scratch.end() || (old_it != touching.end() && *old_it < new_it->pair)) {
            push_event(events, ContactKind::collision_end, *find(old_it->a), old_it->b);
            ++old_it;
            continue;
        }
        if (old_it == touching.end() || new_it->pair < *old_it) {
            const Body& a = *find(new_it->pair.a);
            const Body& b = *find(new_it->pair.b);
            events.push_back({ContactKind::collision_begin, a.id, b.id, a.desc.user, b.desc.user,
                              new_it->point, new_it->normal, velocity_before(a) - velocity_before(b)});
        } else {
            ++old_it;
        }
        pair_scratch.push_back(new_it->pair);
        ++new_it;
    }
    touching.swap(pair_scratch);
}

} // namespace vantor
