// The physics world's bodies: their shapes, masses and switches, and the public calls on them.

#include "platform/physics/physics_body.hpp"

#include <cmath>

namespace vantor {

using namespace physics_internal;

namespace {

// Smallest radius or half size handed to Bullet; zero and negative sizes are raised to it, so a
// flat box still has a thickness of 0.002.
constexpr float min_extent = 0.001f;

// Values that would poison Bullet's state (not a number, infinite) are refused at the door.
bool finite(float f) {
    return std::isfinite(f);
}
bool finite(glm::vec3 v) {
    return finite(v.x) && finite(v.y) && finite(v.z);
}
bool finite(const glm::quat& q) {
    return finite(q.x) && finite(q.y) && finite(q.z) && finite(q.w);
}
// The rotation need not be of unit length, since normalized follows, but one of nearly zero length
// has no direction to keep and is refused.
bool valid(const Pose& p) {
    return finite(p.position) && finite(p.rotation) && glm::length(p.rotation) > 1e-6f;
}
// Checks for finite numbers only: zero or negative sizes pass and are raised by make_convex.
bool valid(const ShapeDesc& s) {
    return finite(s.size) && finite(s.radius) && finite(s.height) && finite(s.center);
}
Pose normalized(const Pose& p) {
    return {p.position, glm::normalize(p.rotation)};
}

std::unique_ptr<btConvexShape> make_convex(const ShapeDesc& s) {
    switch (s.kind) {
    case ShapeKind::sphere:
        return std::make_unique<btSphereShape>(std::max(s.radius, min_extent));
    case ShapeKind::capsule: {
        const float r = std::max(s.radius, min_extent);
        // Bullet's capsule height runs between the cap centres, while ShapeDesc's is the whole
        // length: height 2 and radius 0.5 give 1. One shorter than its two caps becomes a sphere.
        const float h = std::max(s.height - 2.0f * r, 0.0f);
        if (s.axis == 0) return std::make_unique<btCapsuleShapeX>(r, h);
        if (s.axis == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
        return std::make_unique<btCapsuleShape>(r, h);
    }
    case ShapeKind::box:
        break;
    }
    // Bullet takes half sizes: a size of (2, 0, 4) becomes (1, 0.001, 2).
    return std::make_unique<btBoxShape>(to_bt(glm::max(s.size * 0.5f, glm::vec3(min_extent))));
}

// The trigger flag outranks the kind: a static trigger is a volume, not static geometry.
std::uint32_t default_group(const BodyDesc& d) {
    if (d.trigger) return collision_group::volume;
    return d.kind == BodyKind::static_body ? collision_group::static_geometry : collision_group::moving;
}

// Static geometry and volumes look only for things that move, so by default neither group has
// itself or the other in its mask.
std::uint32_t default_mask(std::uint32_t group) {
    using namespace collision_group;
    if (group == static_geometry) return moving | hero;
    if (group == volume) return moving | hero;
    return all;
}

} // namespace

PhysicsWorld::Impl::Impl() {
    // Without this callback Bullet's ghost objects, which the volumes are made of, are never told
    // of their overlapping pairs.
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_pairs);
    dispatcher.setNearCallback(solid_near_callback);
    // Bullet now refreshes the bounds of active objects only, so code that places a body by hand
    // must see to its bounds itself, as set_pose does through moved_now.
    world.setForceUpdateAllAabbs(false);
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
}

PhysicsWorld::Impl::~Impl() {
    // The Bullet world holds plain pointers to objects the bodies own, so they are taken out while
    // both sides still exist.
    for (auto& b : bodies)
        if (b->in_world) detach(*b);
}

// Empties the world in place and returns whether it is as good as new; on false, clear throws this
// Impl away and builds another.
bool PhysicsWorld::Impl::reset() {
    // What Bullet made for the last step goes first, while the bodies it names are still there.
    world.reset();
    for (auto& b : bodies)
        if (b->in_world) detach(*b);
    bodies.clear();
    triggers.clear();
    live_volumes.clear();
    moving.clear();
    touching.clear();
    pending.clear();
    moved.clear();
    recent.clear();
    // Ids start over, so an id kept from before the reset may name a different body afterwards.
    next_id = 1;
    step_number = 0;
    solver.reset();
    // With no proxy left the broadphase empties its trees and starts its counters again: proxy
    // numbers, the stage that still things move on from, the pair list's clean-up place and the
    // trees' rebalancing path all decide the order in which pairs (and so contacts) are made.
    broadphase.resetPool(&dispatcher);
    // set_gravity may have changed it; this must match the constructor's value, so that a reused
    // world and a new one pull alike.
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    const btOverlappingPairCache* pairs = broadphase.getOverlappingPairCache();
    return world.getNumCollisionObjects() == 0 && world.getNumConstraints() == 0 &&
           dispatcher.getNumManifolds() == 0 && pairs->getNumOverlappingPairs() == 0 &&
           broadphase.m_sets[0].empty() && broadphase.m_sets[1].empty() && broadphase.m_gid == 0 &&
           broadphase.m_stageCurrent == 0;
}

// Only an offset shape is wrapped in a compound, which points at the convex without owning it:
// both must live as long as the Bullet object uses them. A caller replacing a shape must hand the
// new one to the object, as set_shape does.
void PhysicsWorld::Impl::build_shape(Body& b) {
    b.convex = make_convex(b.desc.shape);
    b.compound.reset();
    if (b.desc.shape.center != glm::vec3(0.0f)) {
        // One child needs no bounding tree of its own (false), and room for a single child is
        // enough.
        b.compound = std::make_unique<btCompoundShape>(false, 1);
        btTransform local;
        local.setIdentity();
        local.setOrigin(to_bt(b.desc.shape.center));
        b.compound->addChildShape(local, b.convex.get());
    }
}

void PhysicsWorld::Impl::apply_mass(Body& b) {
    const bool dynamic = b.desc.kind == BodyKind::dynamic;
    // Mass 0 means immovable to Bullet, hence 0 for static and kinematic bodies and a small floor
    // for dynamic ones. The described mass stays in desc, ready for when a kinematic body turns
    // dynamic.
    const float m = dynamic ? std::max(b.desc.mass, 1e-4f) : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (dynamic) b.shape()->calculateLocalInertia(m, inertia);
    b.rigid->setMassProps(m, inertia);
    b.rigid->updateInertiaTensor();
    // Read after setMassProps, which itself sets or clears the static flag according to the mass;
    // flags read earlier would undo that.
    int flags = b.rigid->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b.desc.kind == BodyKind::kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b.rigid->setCollisionFlags(flags);
    // Forced, because the plain setter will not leave DISABLE_DEACTIVATION, and a kinematic body
    // turned dynamic must be able to sleep again.
    if (b.desc.kind == BodyKind::kinematic)
        b.rigid->forceActivationState(DISABLE_DEACTIVATION);
    else if (dynamic)
        b.rigid->forceActivationState(ACTIVE_TAG);
    b.rigid->setAngularFactor(b.desc.lock_rotation ? 0.0f : 1.0f);
    // Comes after the mass: Bullet stores gravity as a force, worked out from the mass at the time
    // of the call.
    apply_gravity(b);
}

void PhysicsWorld::Impl::apply_gravity(Body& b) {
    // Without this flag Bullet writes the world's gravity over the body's own when the body is
    // added or the world's gravity changes.
    int flags = b.rigid->getFlags() & ~BT_DISABLE_WORLD_GRAVITY;
    if (!b.desc.gravity) flags |= BT_DISABLE_WORLD_GRAVITY;
    b.rigid->setFlags(flags);
    const bool pulled = b.desc.gravity && b.desc.kind == BodyKind::dynamic;
    b.rigid->setGravity(pulled ? world.getGravity() : btVector3(0, 0, 0));
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

// Tries the cheap way first and makes a new Impl only if something was left behind; remakes_
// counts those cases.
void PhysicsWorld::clear() {
    events_.clear();
    steps_ = 0;
    if (impl_->reset()) return;
    impl_.reset();
    impl_ = std::make_unique<Impl>();
    ++remakes_;
}

void PhysicsWorld::set_gravity(glm::vec3 g) {
    if (!finite(g)) return;
    impl_->world.setGravity(to_bt(g));
    // Bullet passes a new gravity only to active bodies in its world, so sleeping and disabled
    // ones are given it here.
    for (auto& b : impl_->bodies)
        if (b->rigid) impl_->apply_gravity(*b);
}

glm::vec3 PhysicsWorld::gravity() const {
    return to_glm(impl_->world.getGravity());
}

BodyId PhysicsWorld::add_body(const BodyDesc& desc) {
    // Bad numbers give an empty id and add nothing; callers must check for it.
    if (!valid(Pose{desc.position, desc.rotation}) || !valid(desc.shape) || !finite(desc.mass)) return {};
    auto owned = std::make_unique<Body>();
    Body& b = *owned;
    b.id = BodyId{impl_->next_id++};
    b.desc = desc;
    // Zero asks for the default. The default mask follows the final group, so a caller's own group
    // shapes it too.
    b.group = desc.group ? desc.group : default_group(desc);
    b.mask = desc.mask ? desc.mask : default_mask(b.group);
    impl_->build_shape(b);
    const btTransform start = to_bt(normalized(Pose{desc.position, desc.rotation}));
    if (desc.trigger) {
        b.ghost = std::make_unique<btPairCachingGhostObject>();
        b.ghost->setCollisionShape(b.shape());
        b.ghost->setWorldTransform(start);
        b.ghost->setCollisionFlags(b.ghost->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        // Volumes never sleep; their bounds follow their moves (moved_now), not every step.
        b.ghost->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // Starts with mass 0 and no motion state: apply_mass sets the real mass, and poses are
        // read straight from the world transform.
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, b.shape());
        info.m_startWorldTransform = start;
        info.m_friction = desc.friction;
        info.m_restitution = desc.restitution;
        info.m_linearDamping = desc.linear_damping;
        info.m_angularDamping = desc.angular_damping;
        b.rigid = std::make_unique<btRigidBody>(info);
        impl_->apply_mass(b);
    }
    // Points at the Body itself, whose address stays put when the vector of owners grows.
    b.object()->setUserPointer(&b);
    impl_->bodies.push_back(std::move(owned));
    // A disabled body is kept and can be found by its id, but does not enter the world until
    // set_enabled.
    if (desc.enabled) impl_->join(b);
    return b.id;
}

void PhysicsWorld::remove_body(BodyId id) {
    Body* b = impl_->find(id);
    if (!b) return;
    // Leaves the world before it is freed, or Bullet would keep a pointer to a dead object.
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
    // Asking for the present state does nothing, so a body is not joined or taken out twice.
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
    // An unknown id reads as static, so callers that must tell the two apart need contains.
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

void PhysicsWorld::set_pose(BodyId id, const Pose& p) {
    Body* b = impl_->find(id);
    if (!b || !valid(p)) return;
    const btTransform t = to_bt(normalized(p));
    b->object()->setWorldTransform(t);
    // Bullet derives a kinematic body's velocity from the gap between these two transforms;
    // setting both makes this a teleport, with no speed from the jump.
    b->object()->setInterpolationWorldTransform(t);
    impl_->wake(*b);
    // Bodies asleep against it must wake too, or they could hang in the air where it stood.
    impl_->wake_touching(*b);
    impl_->moved_now(*b);
}

void PhysicsWorld::move_kinematic(BodyId id, const Pose& p) {
    Body* b = impl_->find(id);
    if (!valid(p)) return;
    // Volumes and bodies of another kind have no kinematic sweep, so they are simply placed.
    if (!b || !b->rigid || b->desc.kind != BodyKind::kinematic) {
        set_pose(id, p);
        return;
    }
    // Only the target: the step derives the velocity from where the body was.
    b->rigid->setWorldTransform(to_bt(normalized(p)));
    // The interpolation transform still holds the old place: a move of 0.1 with a step of 0.02
    // becomes a velocity of 5, which pushes what the body meets.
    impl_->moved_now(*b);
}

void PhysicsWorld::set_kinematic(BodyId id, bool kinematic) {
    Body* b = impl_->find(id);
    if (!b || !b->rigid || b->desc.kind == BodyKind::static_body) return;
    const BodyKind want = kinematic ? BodyKind::kinematic : BodyKind::dynamic;
    if (b->desc.kind == want) return;
    // Bullet sorts a body into its lists by its static and kinematic flags when it is added, so
    // they change inside rebuild rather than in place.
    impl_->rebuild(*b, [&] {
        b->desc.kind = want;
        if (kinematic) {
            b->rigid->setLinearVelocity(btVector3(0, 0, 0));
            b->rigid->setAngularVelocity(btVector3(0, 0, 0));
        }
        // Closes any gap left by an earlier move, which would otherwise count as motion.
        b->object()->setInterpolationWorldTransform(b->object()->getWorldTransform());
        impl_->apply_mass(*b);
    });
}

void PhysicsWorld::set_gravity_enabled(BodyId id, bool on) {
    Body* b = impl_->find(id);
    if (!b || !b->rigid) return;
    b->desc.gravity = on;
    impl_->apply_gravity(*b);
    // A sleeping body would stay where it is, even with its gravity back on.
    if (b->desc.kind == BodyKind::dynamic) b->rigid->activate(true);
}

bool PhysicsWorld::gravity_enabled(BodyId id) const {
    const Body* b = impl_->find(id);
    return b && b->desc.gravity;
}

void PhysicsWorld::set_mass(BodyId id, float m) {
    Body* b = impl_->find(id);
    if (!b || !b->rigid || !finite(m) || m <= 0.0f) return;
    b->desc.mass = m;
    // For a kinematic body the mass is only noted; set_kinematic applies it on the turn to
    // dynamic.
    if (b->desc.kind == BodyKind::dynamic) impl_->apply_mass(*b);
}

float PhysicsWorld::mass(BodyId id) const {
    const Body* b = impl_->find(id);
    return b ? b->desc.mass : 0.0f;
}

void PhysicsWorld::set_shape(BodyId id, const ShapeDesc& shape) {
    Body* b = impl_->find(id);
    if (!b || !valid(shape)) return;
    impl_->rebuild(*b, [&] {
        b->desc.shape = shape;
        impl_->build_shape(*b);
        // build_shape has just freed the old shape, so the object must be given the new one before
        // anything reads it; the inertia is then worked out from the new shape.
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
    if (!b || !b->moving() || !finite(v)) return;
    b->rigid->setLinearVelocity(to_bt(v));
    b->rigid->activate(true);
}

glm::vec3 PhysicsWorld::angular_velocity(BodyId id) const {
    const Body* b = impl_->find(id);
    return b && b->rigid ? to_glm(b->rigid->getAngularVelocity()) : glm::vec3(0.0f);
}

void PhysicsWorld::set_angular_velocity(BodyId id, glm::vec3 v) {
    Body* b = impl_->find(id);
    if (!b || !b->moving() || !finite(v)) return;
    b->rigid->setAngularVelocity(to_bt(v));
    b->rigid->activate(true);
}

void PhysicsWorld::apply_impulse(BodyId id, glm::vec3 impulse) {
    Body* b = impl_->find(id);
    if (!b || !b->rigid || b->desc.kind != BodyKind::dynamic || !finite(impulse)) return;
    // Changes the velocity by impulse over mass: 10 on a mass of 2 adds 5.
    b->rigid->applyCentralImpulse(to_bt(impulse));
    b->rigid->activate(true);
}

void PhysicsWorld::apply_impulse(BodyId id, glm::vec3 impulse, glm::vec3 world_point) {
    Body* b = impl_->find(id);
    if (!b || !b->rigid || b->desc.kind != BodyKind::dynamic || !finite(impulse) || !finite(world_point))
        return;
    // Bullet wants the point relative to the centre of mass: (3, 0, 0) with the centre at (1, 0,
    // 0) gives an arm of (2, 0, 0).
    b->rigid->applyImpulse(to_bt(impulse), to_bt(world_point) - b->rigid->getCenterOfMassPosition());
    b->rigid->activate(true);
}

void PhysicsWorld::awake_bodies(std::vector<BodyId>& out) const {
    out.clear();
    // Kinematic bodies are left out: their objects lead them, so there is no pose to copy back.
    for (const Body* b : impl_->moving)
        if (b->desc.kind == BodyKind::dynamic && b->rigid->isActive()) out.push_back(b->id);
}

std::uint64_t PhysicsWorld::bounds_updates() const {
    return impl_->world.bounds_updates;
}

void PhysicsWorld::step(float dt) {
    // Written as a negated test so that a NaN, which compares false with everything, is refused
    // too. The old events are dropped, so contacts are not delivered twice, and the step is not
    // counted.
    if (!(dt > 0.0f) || !finite(dt)) {
        events_.clear();
        return;
    }
    impl_->step(dt, events_);
    ++steps_;
}

} // namespace vantor
