#pragma once
// Inside the physics world only (physics_*.cpp): a body as the world keeps it, and the world's
// state over Bullet. Nothing outside the physics files includes this.

#include "platform/physics/physics_world.hpp"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

namespace vantor {

// Internal names, kept apart from the engine's own.
namespace physics_internal {

inline btVector3 to_bt(glm::vec3 v) {
    return {v.x, v.y, v.z};
}
inline glm::vec3 to_glm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btTransform to_bt(const Pose& p) {
    return btTransform(btQuaternion(p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w),
                       to_bt(p.position));
}
inline Pose to_pose(const btTransform& t) {
    const btQuaternion q = t.getRotation();
    return {to_glm(t.getOrigin()), glm::quat(q.w(), q.x(), q.y(), q.z())};
}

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
    // Its bounds wait in the world's list of moved bodies for their one update (before the next
    // step or query).
    bool bounds_pending = false;
    // The number of the step in which it last moved (was placed, moved, reshaped, switched on, or
    // carried by the solver): a volume and a body that both kept still keep their verdict.
    std::uint64_t moved_in = 0;
    bool solver_moves = false; // a dynamic body awake as the step began
    bool live = false;         // a volume in the world's list of volumes with candidates
    bool recent = false;       // in the world's list of bodies that moved lately
    std::vector<BodyId> inside; // a volume's overlapping bodies, sorted
    btVector3 last_center{0, 0, 0}; // a volume: the centre of its bounds when they were last updated
    glm::vec3 pre_velocity{0.0f};

    btCollisionObject* object() const {
        return ghost ? static_cast<btCollisionObject*>(ghost.get()) : rigid.get();
    }
    btCollisionShape* shape() const {
        return compound ? static_cast<btCollisionShape*>(compound.get()) : convex.get();
    }
    // Where its convex shape stands in the world: the body's pose, moved by the shape's centre.
    btTransform convex_transform() const {
        btTransform t = object()->getWorldTransform();
        if (compound) t.setOrigin(t * to_bt(desc.shape.center));
        return t;
    }
    bool moving() const { return rigid && desc.kind != BodyKind::static_body; }
};

inline Body* body_of(const btCollisionObject* o) {
    return o ? static_cast<Body*>(o->getUserPointer()) : nullptr;
}
inline Body* body_of(const btBroadphaseProxy* p) {
    return p ? body_of(static_cast<const btCollisionObject*>(p->m_clientObject)) : nullptr;
}

struct SolidPair {
    BodyId a;
    BodyId b;
    bool operator<(const SolidPair& o) const { return std::tie(a, b) < std::tie(o.a, o.b); }
    bool operator==(const SolidPair& o) const = default;
};

struct SolidContact {
    SolidPair pair;
    float distance = 0.0f;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

// The broadphase's pairs with volumes go to the volumes' own pair lists (as Bullet's ghost callback
// does), and a volume that gains one joins the world's list of volumes with candidates: the only
// ones that a step's exact tests look at (a volume with no candidate and nothing inside can report
// nothing).
class VolumePairs : public btGhostPairCallback {
public:
    explicit VolumePairs(std::vector<Body*>& live) : live_(live) {}
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) override {
        btGhostPairCallback::addOverlappingPair(proxy0, proxy1);
        note(body_of(proxy0));
        note(body_of(proxy1));
        return nullptr;
    }

private:
    void note(Body* b) {
        if (!b || !b->ghost || b->live) return;
        b->live = true;
        live_.push_back(b);
    }
    std::vector<Body*>& live_;
};

} // namespace physics_internal

namespace physics_internal {

// Bullet's world, whose step refreshes the bounds of the bodies its solver moves only (awake dynamic
// ones, with their predicted sweep): every other body's bounds follow its moves, once each
// (PhysicsWorld::Impl::flush_bounds), so a body that keeps still costs a step nothing.
class StepWorld : public btDiscreteDynamicsWorld {
public:
    StepWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c,
              const std::vector<Body*>& moving)
        : btDiscreteDynamicsWorld(d, b, s, c), moving_(moving) {}
    void updateAabbs() override {
        for (Body* b : moving_)
            if (b->desc.kind == BodyKind::dynamic && b->rigid->isActive()) update_bounds(*b);
    }
    void update_bounds(Body& b) {
        ++bounds_updates;
        if (b.ghost) {
            update_volume_bounds(b);
            return;
        }
        updateSingleAabb(b.object());
    }
    // The same bounds again, for the broadphase's record of what moves (keep_recent_fresh).
    void refresh_bounds(const Body& b) {
        btBroadphaseProxy* p = b.object()->getBroadphaseHandle();
        getBroadphase()->setAabb(p, p->m_aabbMin, p->m_aabbMax, getDispatcher());
    }

    // A volume's bounds in the broadphase are loose by this much (metres) each way: a volume that
    // moves within them (a door sliding, a zone carried to and fro) keeps them, with no broadphase
    // work. Volumes pair with bodies only as candidates, which the exact test then looks at, and no
    // solid contact comes of a volume's pair, so looser bounds change no event.
    static constexpr btScalar volume_slack = 0.5f;

private:
    // A volume that leaves its bounds gets new ones reaching this many of its last moves ahead
    // (at most volume_lead metres): a car's sensor driving down a road leaves them every 20 steps
    // or so rather than every third, and each time they are new the broadphase takes the volume out
    // of its tree and puts it back, a walk from the tree's root that grows with the number of
    // things in the world. A jump longer than volume_jump is a teleport, not a way it is going.
    static constexpr btScalar volume_lead_moves = 16.0f;
    static constexpr btScalar volume_lead = 3.0f;
    static constexpr btScalar volume_jump = 1.0f;

    void update_volume_bounds(Body& b) {
        btCollisionObject* o = b.object();
        btVector3 lo;
        btVector3 hi;
        o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
        const btVector3 center = (lo + hi) * btScalar(0.5);
        const btVector3 move = center - b.last_center;
        b.last_center = center;
        btBroadphaseProxy* p = o->getBroadphaseHandle();
        if (p->m_aabbMin.x() <= lo.x() && p->m_aabbMin.y() <= lo.y() && p->m_aabbMin.z() <= lo.z() &&
            hi.x() <= p->m_aabbMax.x() && hi.y() <= p->m_aabbMax.y() && hi.z() <= p->m_aabbMax.z()) {
            // Still within: the same bounds again, so that it stays among the moving things.
            getBroadphase()->setAabb(p, p->m_aabbMin, p->m_aabbMax, getDispatcher());
            return;
        }
        btVector3 ahead(0, 0, 0);
        if (move.length2() <= volume_jump * volume_jump) ahead = move * volume_lead_moves;
        lo -= btVector3(volume_slack, volume_slack, volume_slack);
        hi += btVector3(volume_slack, volume_slack, volume_slack);
        for (int i = 0; i < 3; ++i) {
            const btScalar reach = btMin(btFabs(ahead[i]), volume_lead);
            if (ahead[i] < 0)
                lo[i] -= reach;
            else
                hi[i] += reach;
        }
        getBroadphase()->setAabb(p, lo, hi, getDispatcher());
    }

public:
    // Back to how the constructor left it, once every object is out: contacts made for the last
    // step's fast movers released, no time kept, the dispatch info's step figures at their start.
    void reset() {
        releasePredictiveContacts();
        m_localTime = 0;
        m_fixedTimeStep = 0;
        btDispatcherInfo& info = getDispatchInfo();
        info.m_timeStep = 0;
        info.m_stepCount = 0;
        info.m_timeOfImpact = 1;
        bounds_updates = 0;
    }

    std::uint64_t bounds_updates = 0;

private:
    const std::vector<Body*>& moving_;
};

} // namespace physics_internal

struct PhysicsWorld::Impl {
    using Body = physics_internal::Body;
    using SolidPair = physics_internal::SolidPair;
    using SolidContact = physics_internal::SolidContact;

    std::vector<std::unique_ptr<Body>> bodies; // sorted by id
    std::vector<Body*> triggers;               // enabled volumes, sorted by id
    std::vector<Body*> live_volumes;           // enabled volumes with candidates or bodies inside
    std::vector<Body*> moving;                 // enabled dynamic and kinematic bodies, sorted by id
    std::vector<SolidPair> touching;           // solid pairs in contact, sorted
    std::vector<ContactEvent> pending;         // ends caused by removals, for the next step
    std::vector<Body*> moved;                  // bodies in the world whose bounds wait for their update
    std::vector<Body*> recent;                 // bodies in the world that moved in the last steps
    std::uint32_t next_id = 1;
    std::uint64_t step_number = 0; // steps begun

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    physics_internal::StepWorld world{&dispatcher, &broadphase, &solver, &config, moving};
    physics_internal::VolumePairs ghost_pairs{live_volumes};

    // Scratch space kept between steps so that a steady step allocates nothing.
    std::vector<BodyId> overlap_scratch;
    std::vector<SolidContact> contact_scratch;
    std::vector<SolidPair> pair_scratch;

    Impl();
    ~Impl();
    // PhysicsWorld::clear: every body out and the state of a new world; false when Bullet still
    // holds something a new world would not (the caller then makes a new one).
    bool reset();

    Body* find(BodyId id) const {
        // Ids only grow and the list keeps them in order, so a body sits exactly (its id less the
        // first one's) places in while no body before it has gone: looked at there first, which
        // spares a step that moves many bodies a search through the list for each of them.
        if (!bodies.empty() && id.value >= bodies.front()->id.value) {
            const std::size_t at = id.value - bodies.front()->id.value;
            if (at < bodies.size() && bodies[at]->id == id) return bodies[at].get();
        }
        auto it = std::lower_bound(bodies.begin(), bodies.end(), id,
                                   [](const std::unique_ptr<Body>& b, BodyId v) { return b->id < v; });
        return it != bodies.end() && (*it)->id == id ? it->get() : nullptr;
    }

    static void insert_sorted(std::vector<Body*>& list, Body* b) {
        list.insert(std::lower_bound(list.begin(), list.end(), b,
                                     [](const Body* x, const Body* y) { return x->id < y->id; }),
                    b);
    }
    static void erase_sorted(std::vector<Body*>& list, Body* b) {
        auto it = std::lower_bound(list.begin(), list.end(), b,
                                   [](const Body* x, const Body* y) { return x->id < y->id; });
        if (it != list.end() && *it == b) list.erase(it);
    }

    // Only dynamic bodies sleep; waking a static one would make every step refresh its bounds.
    static void wake(Body& b) {
        if (b.rigid && b.desc.kind == BodyKind::dynamic) b.rigid->activate(true);
    }

    // Room a volume takes for bodies near it and inside it as it comes into the world.
    static constexpr std::size_t volume_room = 4;
    // Room for a step's events taken at the first step, so that the first steps in which several
    // things meet do not grow the list.
    static constexpr std::size_t event_room = 64;
    // Grows a list's room ahead (doubling), so that steady steps never grow it.
    template <typename T> static void room_for(std::vector<T>& list, std::size_t n) {
        if (list.capacity() < n) list.reserve(std::max(n, 2 * list.capacity()));
    }

    // The body moved (or came into the world): it counts as moved in the next step, and its bounds
    // are brought up to date once, before that step or the next query.
    void moved_now(Body& b) {
        b.moved_in = step_number + 1;
        if (b.in_world && !b.bounds_pending) {
            b.bounds_pending = true;
            moved.push_back(&b);
        }
    }
    void flush_bounds() {
        for (Body* b : moved) {
            b->bounds_pending = false;
            world.update_bounds(*b);
            if (!b->recent) {
                b->recent = true;
                recent.push_back(b);
            }
        }
        moved.clear();
    }

    // A body that stopped a moment ago (an enemy between two blows) keeps its place among Bullet's
    // moving things for a while: the broadphase moves a body that was not touched for two steps to
    // its tree of still things, and back when it moves again, at a heap block each way. Touching its
    // unchanged bounds costs no pair work. Past `recent_steps` still steps it is let go.
    static constexpr std::uint64_t recent_steps = 100;
    void keep_recent_fresh() {
        std::erase_if(recent, [this](Body* b) {
            if (step_number - b->moved_in < recent_steps) {
                if (b->moved_in != step_number) world.refresh_bounds(*b);
                return false;
            }
            b->recent = false;
            return true;
        });
    }

    // What rests on a body that moves or goes must not hang in the air asleep.
    void wake_touching(const Body& b) {
        for (const SolidPair& p : touching)
            if (p.a == b.id || p.b == b.id) wake(*find(p.a == b.id ? p.b : p.a));
    }

    // Into and out of Bullet's world; contacts are the caller's business.
    void attach(Body& b) {
        if (b.ghost)
            world.addCollisionObject(b.ghost.get(), static_cast<int>(b.group), static_cast<int>(b.mask));
        else
            world.addRigidBody(b.rigid.get(), static_cast<int>(b.group), static_cast<int>(b.mask));
        if (b.rigid && !b.desc.gravity) b.rigid->setGravity(btVector3(0, 0, 0));
        b.in_world = true;
        // Bullet made its bounds as it came in.
        b.moved_in = step_number + 1;
    }
    void detach(Body& b) {
        if (b.bounds_pending) {
            b.bounds_pending = false;
            std::erase(moved, &b);
        }
        if (b.recent) {
            b.recent = false;
            std::erase(recent, &b);
        }
        if (b.ghost)
            world.removeCollisionObject(b.ghost.get());
        else
            world.removeRigidBody(b.rigid.get());
        b.in_world = false;
    }

    void push_event(std::vector<ContactEvent>& out, ContactKind kind, const Body& a, BodyId b) {
        const Body* other = find(b);
        out.push_back({kind, a.id, b, a.desc.user, other ? other->desc.user : 0, {}, {}, {}});
    }

    // The body leaves the world: every contact it had ends, reported with the next step.
    void leave(Body& b);
    void join(Body& b);

    void build_shape(Body& b);
    void apply_mass(Body& b);
    void apply_gravity(Body& b);

    // Rebuilds the body inside Bullet without ending its contacts: they carry on in the next step.
    template <typename F> void rebuild(Body& b, F&& change) {
        const bool was_in = b.in_world;
        if (was_in) detach(b);
        if (b.moving()) erase_sorted(moving, &b);
        change();
        if (b.moving() && was_in) insert_sorted(moving, &b);
        if (was_in) attach(b);
        wake(b);
    }

    void step(float dt, std::vector<ContactEvent>& events);
    void collect_triggers(std::vector<ContactEvent>& events);
    bool kinematic_beside_sleeper();
    // Whether the two shapes overlap (touching counts) at their present poses.
    bool touching_now(const Body& volume, const Body& other);
    void diff_volume(const Body& t, std::vector<ContactEvent>& events);
    void collect_collisions(std::vector<ContactEvent>& events);
    static glm::vec3 velocity_before(const Body& b) { return b.moving() ? b.pre_velocity : glm::vec3(0.0f); }

    static void solid_near_callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                    const btDispatcherInfo& info);
};

} // namespace vantor
