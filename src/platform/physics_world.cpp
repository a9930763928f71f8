/*
 * Keeps rigid bodies and sensing volumes in a Bullet world and turns each step into a sorted list
 * of contact events. Callers hold ids; a call on a body looks up its record, whose stored
 * description is what Bullet's mass, flags, gravity and shape are set from. Enabling a body puts
 * it into the world and the id-sorted working lists; disabling or removing it takes it out and
 * queues the ends of its contacts for the next step. A step runs the solver, then compares the new
 * overlaps and contacts with those remembered from the step before. Sphere and ray queries read
 * the same world.
 */
#include "physics_world.hpp"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <tuple>

namespace vantor {

namespace {

// A solid pair starts touching at this distance (metres) and keeps touching while Bullet keeps a
// contact point for it, so that a resting body does not flicker between begin and end.
constexpr float begin_distance = 0.005f;
// Lower bound for radii and box half extents, so that a zero or negative size still gives a shape
// with some volume.
constexpr float min_extent = 0.001f;

btVector3 to_bt(glm::vec3 v) {
    return {v.x, v.y, v.z};
}
glm::vec3 to_glm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btTransform to_bt(const Pose& p) {
    return btTransform(btQuaternion(p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w),
                       to_bt(p.position));
}
Pose to_pose(const btTransform& t) {
    // btQuaternion takes its parts as x, y, z, w, but the glm::quat constructor takes w first.
    // Passing them straight through would give a different rotation.
    const btQuaternion q = t.getRotation();
    return {to_glm(t.getOrigin()), glm::quat(q.w(), q.x(), q.y(), q.z())};
}

std::unique_ptr<btConvexShape> make_convex(const ShapeDesc& s) {
    switch (s.kind) {
    case ShapeKind::sphere:
        return std::make_unique<btSphereShape>(std::max(s.radius, min_extent));
    case ShapeKind::capsule: {
        const float r = std::max(s.radius, min_extent);
        // The described height includes both round caps, while Bullet wants only the straight part
        // between them. Radius 0.5 and height 2 give 1; radius 0.5 and height 0.8 would give -0.2,
        // so it becomes 0 and the capsule is a sphere.
        const float h = std::max(s.height - 2.0f * r, 0.0f);
        if (s.axis == 0) return std::make_unique<btCapsuleShapeX>(r, h);
        if (s.axis == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
        return std::make_unique<btCapsuleShape>(r, h);
    }
    case ShapeKind::box:
        break;
    }
    // Bullet's box takes half extents. A size of (2, 1, 0) becomes (1, 0.5, 0.001), the flat side
    // being raised to the minimum.
    return std::make_unique<btBoxShape>(to_bt(glm::max(s.size * 0.5f, glm::vec3(min_extent))));
}

std::uint32_t default_group(const BodyDesc& d) {
    if (d.trigger) return collision_group::volume;
    return d.kind == BodyKind::static_body ? collision_group::static_geometry : collision_group::moving;
}

// Bullet makes a pair only if each body's mask accepts the other's group, so leaving static
// geometry and volumes out of these two masks is enough to keep them from pairing with each other.
// The test is for the exact group: a custom combination of bits gets the full mask.
std::uint32_t default_mask(std::uint32_t group) {
    using namespace collision_group;
    if (group == static_geometry) return moving | hero;
    if (group == volume) return moving | hero;
    return all;
}

} // namespace

// One record per id, held on the heap so that its address stays fixed: Bullet's user pointer and
// the working lists point at it. Exactly one of rigid and ghost is set. Bullet objects hold plain
// pointers to their shapes, so the shapes are declared first and are destroyed after the object
// that uses them.
struct Body {
    BodyId id;
    BodyDesc desc;
    std::uint32_t group = 0;
    std::uint32_t mask = 0;
    std::unique_ptr<btConvexShape> convex;
    std::unique_ptr<btCompoundShape> compound; // when the shape's centre is off the body's origin
    std::unique_ptr<btRigidBody> rigid;
    std::unique_ptr<btPairCachingGhostObject> ghost;
    bool in_world = false;
    std::vector<BodyId> inside; // a volume's overlapping bodies, sorted
    // Linear velocity as it was just before the solver ran; refreshed only for bodies in the
    // moving list.
    glm::vec3 pre_velocity{0.0f};

    btCollisionObject* object() const {
        return ghost ? static_cast<btCollisionObject*>(ghost.get()) : rigid.get();
    }
    btCollisionShape* shape() const {
        return compound ? static_cast<btCollisionShape*>(compound.get()) : convex.get();
    }
    bool moving() const { return rigid && desc.kind != BodyKind::static_body; }
};

namespace {

// Reads the pointer that add_body stores. A collision object without one, such as the query
// sphere, gives null, and callers skip it.
Body* body_of(const btCollisionObject* o) {
    return o ? static_cast<Body*>(o->getUserPointer()) : nullptr;
}
Body* body_of(const btBroadphaseProxy* p) {
    return p ? body_of(static_cast<const btCollisionObject*>(p->m_clientObject)) : nullptr;
}

// The lower id goes in a, so two bodies have one key whichever way round Bullet holds them, and
// sorted lists of pairs can be merged and searched.
struct SolidPair {
    BodyId a;
    BodyId b;
    bool operator<(const SolidPair& o) const { return std::tie(a, b) < std::tie(o.a, o.b); }
    bool operator==(const SolidPair& o) const = default;
};

// The deepest point of one pair in this step; the normal points from pair.b towards pair.a.
struct SolidContact {
    SolidPair pair;
    float distance = 0.0f;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

// Bullet's narrow phase for solids only: volumes are tested on their own after the step.
void solid_near_callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                         const btDispatcherInfo& info) {
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // add_body gives volumes the no-contact-response flag, so their pairs stop here and the step
    // makes no contact points for them. The pair itself stays in the ghost's own cache, where
    // collect_triggers reads it.
    if (!a->hasContactResponse() || !b->hasContactResponse()) return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// Whether two shapes overlap (touching counts) at their present poses.
struct TouchCallback : btCollisionWorld::ContactResultCallback {
    bool touching = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        // Bullet can also report points with a small gap still between the shapes; those have a
        // positive distance and do not count.
        if (cp.getDistance() <= 0.0f) touching = true;
        return 0;
    }
};

// Orders events by ids and then kind, so their order does not depend on the order in which Bullet
// keeps its pairs and manifolds.
bool event_less(const ContactEvent& x, const ContactEvent& y) {
    return std::tie(x.a, x.b, x.kind) < std::tie(y.a, y.b, y.kind);
}

} // namespace

// Bullet's parts are declared before the world that keeps pointers to them, so they are built
// earlier and destroyed later than it.
struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btGhostPairCallback ghost_pairs;

    std::vector<std::unique_ptr<Body>> bodies; // sorted by id
    std::vector<Body*> triggers;               // enabled volumes, sorted by id
    std::vector<Body*> moving;                 // enabled dynamic and kinematic bodies, sorted by id
    std::vector<SolidPair> touching;           // solid pairs in contact, sorted
    std::vector<ContactEvent> pending;         // ends caused by removals, for the next step
    std::uint32_t next_id = 1;

    // Scratch space kept between steps so that a steady step allocates nothing.
    std::vector<BodyId> overlap_scratch;
    std::vector<SolidContact> contact_scratch;
    std::vector<SolidPair> pair_scratch;

    // One sphere and one object serve every overlap query and are overwritten by each, so two such
    // queries must not run at the same time.
    mutable btSphereShape query_sphere{1.0f};
    mutable btCollisionObject query_object;

    Impl() {
        // Ghost objects learn of their pairs only through this callback. Without it their caches
        // stay empty and no volume would ever report anything.
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_pairs);
        dispatcher.setNearCallback(solid_near_callback);
        // By default Bullet recomputes the bounds of all objects in every step, sleeping ones
        // included. With that off, code that moves a body from outside has to refresh its bounds
        // itself, as set_pose and move_kinematic do.
        world.setForceUpdateAllAabbs(false);
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        query_object.setCollisionShape(&query_sphere);
    }

    // The body list is declared after the world and so is destroyed before it. Detaching first
    // keeps the world from holding pointers to freed objects when its own destructor runs.
    ~Impl() {
        for (auto& b : bodies)
            if (b->in_world) detach(*b);
    }

    // Binary search, which relies on ids being handed out in rising order and bodies being
    // appended. Gives null for an unknown or removed id, which the public methods turn into a
    // no-op or a neutral answer.
    Body* find(BodyId id) const {
        auto it = std::lower_bound(bodies.begin(), bodies.end(), id,
                                   [](const std::unique_ptr<Body>& b, BodyId v) { return b->id < v; });
        return it != bodies.end() && (*it)->id == id ? it->get() : nullptr;
    }

    static void insert_sorted(std::vector<Body*>& list, Body* b) {
        list.insert(std::lower_bound(list.begin(), list.end(), b,
                                     [](const Body* x, const Body* y) { return x->id < y->id; }),
                    b);
    }
    // Does nothing when the body is not in the list; rebuild depends on that for a disabled body.
    static void erase_sorted(std::vector<Body*>& list, Body* b) {
        auto it = std::lower_bound(list.begin(), list.end(), b,
                                   [](const Body* x, const Body* y) { return x->id < y->id; });
        if (it != list.end() && *it == b) list.erase(it);
    }

    // Into and out of Bullet's world; contacts are the caller's business.
    void attach(Body& b) {
        if (b.ghost)
            world.addCollisionObject(b.ghost.get(), static_cast<int>(b.group), static_cast<int>(b.mask));
        else
            world.addRigidBody(b.rigid.get(), static_cast<int>(b.group), static_cast<int>(b.mask));
        if (b.rigid && !b.desc.gravity) b.rigid->setGravity(btVector3(0, 0, 0));
        b.in_world = true;
    }
    void detach(Body& b) {
        if (b.ghost)
            world.removeCollisionObject(b.ghost.get());
        else
            world.removeRigidBody(b.rigid.get());
        b.in_world = false;
    }

    // For trigger events a is the volume; for solids it is the lower id. The user value of b is 0
    // if that body no longer exists. No point, normal or velocity is filled in, as only a
    // collision begin carries them.
    void push_event(std::vector<ContactEvent>& out, ContactKind kind, const Body& a, BodyId b) {
        const Body* other = find(b);
        out.push_back({kind, a.id, b, a.desc.user, other ? other->desc.user : 0, {}, {}, {}});
    }

    // The body leaves the world: every contact it had ends, reported with the next step.
    void leave(Body& b) {
        // A volume owns the list of what is inside it, so its own list is ended. A solid may
        // instead appear in the list of any enabled volume and in the touching pairs, so both are
        // searched. The body must still be findable here, because the events take its user value.
        if (b.desc.trigger) {
            for (BodyId other : b.inside)
                push_event(pending, ContactKind::trigger_end, b, other);
            b.inside.clear();
            erase_sorted(triggers, &b);
        } else {
            for (Body* t : triggers) {
                auto it = std::lower_bound(t->inside.begin(), t->inside.end(), b.id);
                if (it == t->inside.end() || *it != b.id) continue;
                t->inside.erase(it);
                push_event(pending, ContactKind::trigger_end, *t, b.id);
            }
            std::erase_if(touching, [&](const SolidPair& p) {
                if (p.a != b.id && p.b != b.id) return false;
                // The lookup cannot fail: a body's pairs are dropped here before remove_body
                // erases its record, so each remembered pair names existing bodies.
                Body& a = p.a == b.id ? b : *find(p.a);
                push_event(pending, ContactKind::collision_end, a, p.b);
                // What rested on it falls now.
                if (Body* other = find(p.a == b.id ? p.b : p.a); other && other->rigid)
                    other->rigid->activate(true);
                return true;
            });
            if (b.moving()) erase_sorted(moving, &b);
        }
        detach(b);
    }

    // The body must not be in the world yet, or it would be listed twice; set_enabled checks for
    // that. No begin events are made here: the next step finds the contacts.
    void join(Body& b) {
        attach(b);
        if (b.desc.trigger)
            insert_sorted(triggers, &b);
        else if (b.moving())
            insert_sorted(moving, &b);
        if (b.rigid) b.rigid->activate(true);
    }

    void build_shape(Body& b) {
        b.convex = make_convex(b.desc.shape);
        b.compound.reset();
        // Bullet centres a shape on the body's origin, so an offset shape is wrapped in a compound
        // with one shifted child. The centre of mass stays at the origin. The compound only points
        // to the convex shape, which the Body keeps owning.
        if (b.desc.shape.center != glm::vec3(0.0f)) {
            b.compound = std::make_unique<btCompoundShape>(false, 1);
            btTransform local;
            local.setIdentity();
            local.setOrigin(to_bt(b.desc.shape.center));
            b.compound->addChildShape(local, b.convex.get());
        }
    }

    // Brings mass, inertia, kind flags, rotation lock and gravity in line with the description.
    // The shape has to be built before this, because the inertia is computed from it.
    void apply_mass(Body& b) {
        const bool dynamic = b.desc.kind == BodyKind::dynamic;
        // Bullet takes a mass of 0 to mean immovable. Static and kinematic bodies get that on
        // purpose, while a dynamic body described with mass 0 gets 0.0001 so that it still moves.
        const float m = dynamic ? std::max(b.desc.mass, 1e-4f) : 0.0f;
        btVector3 inertia(0, 0, 0);
        if (dynamic) b.shape()->calculateLocalInertia(m, inertia);
        b.rigid->setMassProps(m, inertia);
        b.rigid->updateInertiaTensor();
        int flags = b.rigid->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
        if (b.desc.kind == BodyKind::kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        b.rigid->setCollisionFlags(flags);
        // Forcing is needed because the ordinary setter will not leave the state that disables
        // sleeping, so a body turned from kinematic back to dynamic could never sleep again. A
        // kinematic body is kept awake so that its movement is always processed.
        if (b.desc.kind == BodyKind::kinematic)
            b.rigid->forceActivationState(DISABLE_DEACTIVATION);
        else if (dynamic)
            b.rigid->forceActivationState(ACTIVE_TAG);
        b.rigid->setAngularFactor(b.desc.lock_rotation ? 0.0f : 1.0f);
        // Has to follow setMassProps: setGravity turns the acceleration into a force using the
        // body's current mass.
        apply_gravity(b);
    }

    void apply_gravity(Body& b) {
        // The flag stops the world from handing the body its own gravity when the body is added or
        // the world's gravity changes, which would undo the zero set below.
        int flags = b.rigid->getFlags() & ~BT_DISABLE_WORLD_GRAVITY;
        if (!b.desc.gravity) flags |= BT_DISABLE_WORLD_GRAVITY;
        b.rigid->setFlags(flags);
        const bool pulled = b.desc.gravity && b.desc.kind == BodyKind::dynamic;
        b.rigid->setGravity(pulled ? world.getGravity() : btVector3(0, 0, 0));
    }

    // Rebuilds the body inside Bullet without ending its contacts: they carry on in the next step.
    template <typename F> void rebuild(Body& b, F&& change) {
        // The change runs while the body is out of the world, since Bullet sorts bodies into
        // static and moving ones when they are added and caches pair data for their shapes. The
        // body leaves the moving list under its old kind and returns under its new one. The
        // touching and inside lists are left alone, so the next step compares against them: a
        // contact that still holds gives no end and no second begin.
        const bool was_in = b.in_world;
        if (was_in) detach(b);
        if (b.moving()) erase_sorted(moving, &b);
        change();
        if (b.moving() && was_in) insert_sorted(moving, &b);
        if (was_in) attach(b);
        if (b.rigid) b.rigid->activate(true);
    }

    // Queued ends come out first, then the new comparison is added. A body disabled and enabled
    // again between two steps can therefore have both an end and a begin for the same pair in one
    // list.
    void step(float dt, std::vector<ContactEvent>& events) {
        events.clear();
        events.insert(events.end(), pending.begin(), pending.end());
        pending.clear();
        // Taken before the solver runs, because afterwards the velocities already include the
        // bounce and no longer tell how hard the bodies met.
        for (Body* b : moving)
            b->pre_velocity = to_glm(b->rigid->getLinearVelocity());
        // With zero substeps allowed, Bullet advances once by exactly dt instead of collecting
        // time into fixed steps.
        world.stepSimulation(dt, 0, dt);
        // Bullet finds pairs at the poses the step started from; volumes report the poses it ended
        // with, which are what the game sees: bounds and pairs brought up to date for them.
        world.updateAabbs();
        world.computeOverlappingPairs();
        collect_triggers(events);
        collect_collisions(events);
        std::sort(events.begin(), events.end(), event_less);
    }

    void collect_triggers(std::vector<ContactEvent>& events) {
        for (Body* t : triggers) {
            overlap_scratch.clear();
            // The volume's pairs are the bodies whose bounds overlap it; the exact test says
            // which of them it really overlaps.
            btBroadphasePairArray& pairs = t->ghost->getOverlappingPairCache()->getOverlappingPairArray();
            for (int i = 0; i < pairs.size(); ++i) {
                Body* other = body_of(pairs[i].m_pProxy0);
                // The volume may be on either side of the pair, so the other side is taken when
                // the first is the volume itself.
                if (other == t) other = body_of(pairs[i].m_pProxy1);
                if (!other || !other->in_world) continue;
                TouchCallback touch;
                world.contactPairTest(t->ghost.get(), other->object(), touch);
                if (touch.touching) overlap_scratch.push_back(other->id);
            }
            std::sort(overlap_scratch.begin(), overlap_scratch.end());
            overlap_scratch.erase(std::unique(overlap_scratch.begin(), overlap_scratch.end()),
                                  overlap_scratch.end());
            // Must come before the swap: it needs the old list in the volume and the new one in
            // the scratch space.
            diff_volume(*t, events);
            t->inside.swap(overlap_scratch);
        }
    }

    // Walks two sorted id lists side by side. With 2, 5 inside before and 5, 7 now, 2 is the
    // smaller old id and ends, 5 is in both and stays, and 7 is left over in the new list and
    // begins. Both lists must be sorted and free of duplicates.
    void diff_volume(const Body& t, std::vector<ContactEvent>& events) {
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

    // Reduces Bullet's manifolds to one contact per pair, then merges them with the pairs
    // remembered from the last step. Unlike volumes, solids give no event for a contact that
    // merely continues.
    void collect_collisions(std::vector<ContactEvent>& events) {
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
                if (m->getContactPoint(c).getDistance() < m->getContactPoint(deepest).getDistance())
                    deepest = c;
            const btManifoldPoint& p = m->getContactPoint(deepest);
            const bool swapped = b1->id < b0->id;
            const SolidPair key = swapped ? SolidPair{b1->id, b0->id} : SolidPair{b0->id, b1->id};
            // A gap of 0.01 is too wide to start a contact but does not end one already in the
            // touching list, which is why that list must stay sorted for the search.
            if (p.getDistance() > begin_distance &&
                !std::binary_search(touching.begin(), touching.end(), key))
                continue;
            // Bullet's normal points from the manifold's second body to its first. Negating it
            // when the ids are swapped makes it point from the event's b to its a in both cases.
            const glm::vec3 normal = to_glm(p.m_normalWorldOnB);
            contact_scratch.push_back(
                {key, p.getDistance(),
                 (to_glm(p.getPositionWorldOnA()) + to_glm(p.getPositionWorldOnB())) * 0.5f,
                 swapped ? -normal : normal});
        }
        // Two bodies can share several manifolds. Sorting by distance within a pair puts the
        // deepest first, and removing duplicates keeps that one.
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
            // The old pair has no contact now. It is reported and not copied to the scratch list,
            // which is how it is forgotten.
            if (new_it == contact_scratch.end() || (old_it != touching.end() && *old_it < new_it->pair)) {
                push_event(events, ContactKind::collision_end, *find(old_it->a), old_it->b);
                ++old_it;
                continue;
            }
            if (old_it == touching.end() || new_it->pair < *old_it) {
                const Body& a = *find(new_it->pair.a);
                const Body& b = *find(new_it->pair.b);
                // The velocity is that of a relative to b before the impact. A ball falling at (0,
                // -3, 0) onto a static floor gives (0, -3, 0) if the ball has the lower id and (0,
                // 3, 0) if the floor has.
                events.push_back({ContactKind::collision_begin, a.id, b.id, a.desc.user, b.desc.user,
                                  new_it->point, new_it->normal, velocity_before(a) - velocity_before(b)});
            } else {
                ++old_it;
            }
            pair_scratch.push_back(new_it->pair);
            ++new_it;
        }
        // The merge visits pairs in rising order, so the new list is already sorted.
        touching.swap(pair_scratch);
    }

    // Static bodies are not in the moving list and never have a velocity recorded, so they count
    // as standing still.
    static glm::vec3 velocity_before(const Body& b) { return b.moving() ? b.pre_velocity : glm::vec3(0.0f); }
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::set_gravity(glm::vec3 g) {
    impl_->world.setGravity(to_bt(g));
    // Bullet passes new gravity on only to awake bodies in its world; this loop also reaches
    // sleeping and disabled ones.
    for (auto& b : impl_->bodies)
        if (b->rigid) impl_->apply_gravity(*b);
}

glm::vec3 PhysicsWorld::gravity() const {
    return to_glm(impl_->world.getGravity());
}

BodyId PhysicsWorld::add_body(const BodyDesc& desc) {
    auto owned = std::make_unique<Body>();
    Body& b = *owned;
    b.id = BodyId{impl_->next_id++};
    b.desc = desc;
    // A group or mask of 0 asks for the default. The mask's default follows the group finally
    // chosen, not the kind of body.
    b.group = desc.group ? desc.group : default_group(desc);
    b.mask = desc.mask ? desc.mask : default_mask(b.group);
    impl_->build_shape(b);
    const btTransform start = to_bt(Pose{desc.position, desc.rotation});
    if (desc.trigger) {
        b.ghost = std::make_unique<btPairCachingGhostObject>();
        b.ghost->setCollisionShape(b.shape());
        b.ghost->setWorldTransform(start);
        b.ghost->setCollisionFlags(b.ghost->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        // A volume is always looked at, even when the body inside it sleeps.
        b.ghost->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // The zero mass is only a start: apply_mass sets the real one as soon as the body exists.
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, b.shape());
        info.m_startWorldTransform = start;
        info.m_friction = desc.friction;
        info.m_restitution = desc.restitution;
        info.m_linearDamping = desc.linear_damping;
        info.m_angularDamping = desc.angular_damping;
        b.rigid = std::make_unique<btRigidBody>(info);
        impl_->apply_mass(b);
    }
    // Set before the body joins the world, since callbacks find the record only through this
    // pointer.
    b.object()->setUserPointer(&b);
    impl_->bodies.push_back(std::move(owned));
    if (desc.enabled) impl_->join(b);
    return b.id;
}

void PhysicsWorld::remove_body(BodyId id) {
    Body* b = impl_->find(id);
    if (!b) return;
    // Contacts are ended while the record still exists, so the queued events can carry its user
    // value. Erasing first would also leave Bullet and the working lists pointing at freed memory.
    if (b->in_world) impl_->leave(*b);
    auto& bodies = impl_->bodies;
    bodies.erase(std::find_if(bodies.begin(), bodies.end(), [&](const auto& p) { return p.get() == b; }));
}

bool PhysicsWorld::contains(BodyId id) const {
    return impl_->find(id) != nullptr;
}
std::size_t PhysicsWorld::body_count() const {
    return impl_->bodies.size();
}

void PhysicsWorld::set_enabled(BodyId id, bool on) {
    Body* b = impl_->find(id);
    if (!b || b->in_world == on) return;
    b->desc.enabled = on;
    if (on)
        impl_->join(*b);
    else
        impl_->leave(*b);
}

bool PhysicsWorld::enabled(BodyId id) const {
    const Body* b = impl_->find(id);
    return b && b->in_world;
}

std::uint64_t PhysicsWorld::user(BodyId id) const {
    const Body* b = impl_->find(id);
    return b ? b->desc.user : 0;
}

BodyKind PhysicsWorld::kind(BodyId id) const {
    const Body* b = impl_->find(id);
    return b ? b->desc.kind : BodyKind::static_body;
}

bool PhysicsWorld::is_trigger(BodyId id) const {
    const Body* b = impl_->find(id);
    return b && b->desc.trigger;
}

Pose PhysicsWorld::pose(BodyId id) const {
    const Body* b = impl_->find(id);
    return b ? to_pose(b->object()->getWorldTransform()) : Pose{};
}

// Teleports the body. Bullet derives a kinematic body's velocity from the difference between its
// world and interpolation transforms, so setting both leaves no movement: a jump of 0.1 m gives
// velocity 0, while move_kinematic with a step of 0.02 s gives 5 m/s.
void PhysicsWorld::set_pose(BodyId id, const Pose& p) {
    Body* b = impl_->find(id);
    if (!b) return;
    const btTransform t = to_bt(p);
    b->object()->setWorldTransform(t);
    b->object()->setInterpolationWorldTransform(t);
    if (b->rigid && b->desc.kind == BodyKind::dynamic) b->rigid->activate(true);
    // Static bodies are never refreshed by the step, so their bounds follow here.
    if (b->in_world) impl_->world.updateSingleAabb(b->object());
}

void PhysicsWorld::move_kinematic(BodyId id, const Pose& p) {
    Body* b = impl_->find(id);
    if (!b || !b->rigid || b->desc.kind != BodyKind::kinematic) {
        set_pose(id, p);
        return;
    }
    // Only the target: the step derives the velocity from where the body was.
    b->rigid->setWorldTransform(to_bt(p));
    if (b->in_world) impl_->world.updateSingleAabb(b->rigid.get());
}

void PhysicsWorld::set_kinematic(BodyId id, bool kinematic) {
    Body* b = impl_->find(id);
    if (!b || !b->rigid || b->desc.kind == BodyKind::static_body) return;
    const BodyKind want = kinematic ? BodyKind::kinematic : BodyKind::dynamic;
    if (b->desc.kind == want) return;
    impl_->rebuild(*b, [&] {
        b->desc.kind = want;
        // Old motion is dropped on becoming kinematic. In the other direction the velocity is left
        // alone, so a released body carries on with what it had.
        if (kinematic) {
            b->rigid->setLinearVelocity(btVector3(0, 0, 0));
            b->rigid->setAngularVelocity(btVector3(0, 0, 0));
        }
        b->object()->setInterpolationWorldTransform(b->object()->getWorldTransform());
        impl_->apply_mass(*b);
    });
}

void PhysicsWorld::set_gravity_enabled(BodyId id, bool on) {
    Body* b = impl_->find(id);
    if (!b || !b->rigid) return;
    // Remembered for a kinematic body too, and takes effect once it turns dynamic, when apply_mass
    // sets gravity again.
    b->desc.gravity = on;
    impl_->apply_gravity(*b);
    if (b->desc.kind == BodyKind::dynamic) b->rigid->activate(true);
}

bool PhysicsWorld::gravity_enabled(BodyId id) const {
    const Body* b = impl_->find(id);
    return b && b->desc.gravity;
}

void PhysicsWorld::set_mass(BodyId id, float m) {
    Body* b = impl_->find(id);
    if (!b || !b->rigid) return;
    // The value is stored as given, so mass returns it even when the solver uses the raised
    // minimum. A kinematic body uses it only after turning dynamic.
    b->desc.mass = m;
    if (b->desc.kind == BodyKind::dynamic) impl_->apply_mass(*b);
}

float PhysicsWorld::mass(BodyId id) const {
    const Body* b = impl_->find(id);
    return b ? b->desc.mass : 0.0f;
}

void PhysicsWorld::set_shape(BodyId id, const ShapeDesc& shape) {
    Body* b = impl_->find(id);
    if (!b) return;
    // build_shape frees the old shape while the Bullet object still points to it, so the body must
    // be out of the world until setCollisionShape has run. The mass is applied again because
    // inertia depends on the shape.
    impl_->rebuild(*b, [&] {
        b->desc.shape = shape;
        impl_->build_shape(*b);
        b->object()->setCollisionShape(b->shape());
        if (b->rigid) impl_->apply_mass(*b);
    });
}

glm::vec3 PhysicsWorld::velocity(BodyId id) const {
    const Body* b = impl_->find(id);
    return b && b->rigid ? to_glm(b->rigid->getLinearVelocity()) : glm::vec3(0.0f);
}

void PhysicsWorld::set_velocity(BodyId id, glm::vec3 v) {
    Body* b = impl_->find(id);
    if (!b || !b->moving()) return;
    b->rigid->setLinearVelocity(to_bt(v));
    b->rigid->activate(true);
}

glm::vec3 PhysicsWorld::angular_velocity(BodyId id) const {
    const Body* b = impl_->find(id);
    return b && b->rigid ? to_glm(b->rigid->getAngularVelocity()) : glm::vec3(0.0f);
}

void PhysicsWorld::set_angular_velocity(BodyId id, glm::vec3 v) {
    Body* b = impl_->find(id);
    if (!b || !b->moving()) return;
    b->rigid->setAngularVelocity(to_bt(v));
    b->rigid->activate(true);
}

void PhysicsWorld::apply_impulse(BodyId id, glm::vec3 impulse) {
    Body* b = impl_->find(id);
    if (!b || !b->rigid || b->desc.kind != BodyKind::dynamic) return;
    b->rigid->applyCentralImpulse(to_bt(impulse));
    b->rigid->activate(true);
}

void PhysicsWorld::apply_impulse(BodyId id, glm::vec3 impulse, glm::vec3 world_point) {
    Body* b = impl_->find(id);
    if (!b || !b->rigid || b->desc.kind != BodyKind::dynamic) return;
    // Bullet wants the point relative to the centre of mass: a hit at (1, 1, 0) on a body centred
    // at (0, 1, 0) is passed as (1, 0, 0).
    b->rigid->applyImpulse(to_bt(impulse), to_bt(world_point) - b->rigid->getCenterOfMassPosition());
    b->rigid->activate(true);
}

// Replaces the events of the previous step, so they have to be read before the next call.
void PhysicsWorld::step(float dt) {
    impl_->step(dt, events_);
    ++steps_;
}

namespace {

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    OverlapCallback(const btCollisionObject* self_, std::uint32_t mask_, std::vector<BodyId>& out_)
        : self(self_), mask(mask_), out(out_) {}
    // Takes the place of Bullet's own filter: only the body's group is compared with the query
    // mask, and the body's own mask plays no part. Volumes are found too if the mask includes
    // their group.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const Body* b = body_of(proxy);
        return b && (b->group & mask) != 0;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // Bullet may pass the query object as either of the two, so the one that is not the query
        // is taken.
        const btCollisionObject* o = w0->getCollisionObject();
        if (o == self) o = w1->getCollisionObject();
        if (cp.getDistance() <= 0.0f)
            if (const Body* b = body_of(o)) out.push_back(b->id);
        return 0;
    }
    const btCollisionObject* self;
    std::uint32_t mask;
    std::vector<BodyId>& out;
};

// Filters by group as the sphere query does, and otherwise keeps Bullet's rule that the nearest
// hit wins.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to, std::uint32_t mask_)
        : ClosestRayResultCallback(from, to), mask(mask_) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const Body* b = body_of(proxy);
        return b && (b->group & mask) != 0;
    }
    std::uint32_t mask;
};

} // namespace

void PhysicsWorld::overlap_sphere(glm::vec3 center, float radius, std::uint32_t mask,
                                  std::vector<BodyId>& out) const {
    out.clear();
    impl_->query_sphere.setUnscaledRadius(std::max(radius, min_extent));
    btTransform t;
    t.setIdentity();
    t.setOrigin(to_bt(center));
    impl_->query_object.setWorldTransform(t);
    OverlapCallback cb(&impl_->query_object, mask, out);
    impl_->world.contactTest(&impl_->query_object, cb);
    // A body reports once for each contact point, so repeated ids are removed; the result comes
    // out in rising id order.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::optional<RayHit> PhysicsWorld::ray_cast(glm::vec3 from, glm::vec3 to, std::uint32_t mask) const {
    RayCallback cb(to_bt(from), to_bt(to), mask);
    impl_->world.rayTest(to_bt(from), to_bt(to), cb);
    if (!cb.hasHit()) return std::nullopt;
    const Body* b = body_of(cb.m_collisionObject);
    if (!b) return std::nullopt;
    // The hit fraction runs from 0 at the start to 1 at the end of the ray, so a hit at 0.25 on a
    // 10 m ray is 2.5 m away.
    return RayHit{b->id, b->desc.user, to_glm(cb.m_hitPointWorld), to_glm(cb.m_hitNormalWorld.normalized()),
                  cb.m_closestHitFraction * glm::length(to - from)};
}

} // namespace vantor
