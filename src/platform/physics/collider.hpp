#pragma once
// Colliders and rigid bodies: the component side of the physics world (physics_world.hpp).
//
// A Collider gives its object a shape in the scene's physics world while it is active and enabled.
// Without a RigidBody on the same object it is static geometry: it never moves by itself, and a
// teleport of the object (or of a parent) by the game is followed before the next step. With one,
// it is a kinematic or dynamic body (RigidBody below). The bodies come and go with the lifecycle
// hooks: switched off is out of the world (settings kept), destroyed is removed.
//
// Scene files (fields beside "type"):
//   { "type": "Collider", "shape": "box" | "sphere" | "capsule", "size": [x, y, z], "radius": r,
//     "height": h, "center": [x, y, z], "trigger": false, "sensor": false }
//   { "type": "RigidBody", "kinematic": false, "gravity": true, "mass": 1, "lock_rotation": true }
// Sizes are in the object's space and scaled by its world scale; a capsule stands along y, its
// height counting the caps. Contact hooks and their delivery: physics_system.hpp, docs/physics.md.

#include "platform/core/component.hpp"
#include "platform/core/transform.hpp"
#include "platform/physics/physics_world.hpp"

#include <glm/glm.hpp>

#include <cstdint>

namespace vantor {

class PhysicsSystem;
class RigidBody;
class Collider;

// A solid contact that began in a step, as the receiving side sees it.
struct Collision {
    Collider& collider;          // the other collider
    glm::vec3 point;             // the deepest contact point, in world space
    glm::vec3 normal;            // from the other collider towards the receiving object
    glm::vec3 relative_velocity; // the receiver's velocity minus the other's, before the step
};

class Collider : public Component, public TransformWatcher {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    enum class Shape { box, sphere, capsule };
    Shape shape = Shape::box;
    glm::vec3 size{1.0f};
    float radius = 0.5f;
    float height = 2.0f;
    glm::vec3 center{0.0f};
    bool trigger = false;
    // A trigger volume that only tells its behaviours who comes and goes (how far a call is heard),
    // not a thing in the world: overlap queries never find it.
    bool sensor = false;

    void on_activated() override;
    void on_deactivated() override;
    void on_destroyed() override;

    BodyId body() const { return body_; }
    // In the physics world now (active, enabled, and its body made).
    bool in_world() const { return system_ != nullptr && body_ && activated(); }
    bool is_static() const { return kind_ == BodyKind::static_body; }
    // The centre of the shape in world space.
    glm::vec3 world_center() const;
    // The RigidBody that drives this collider (on its object), if any.
    RigidBody* rigid_body() const;
    // The object whose behaviours hear this collider's contacts besides its own: the nearest
    // ancestor with a RigidBody when this object has none; null otherwise.
    GameObject* body_owner() const;

    // Internal, for PhysicsSystem and RigidBody.
    BodyDesc describe() const;
    // Writes a move of the object by the game to the body (before a step).
    void push_transform();
    // Copies a dynamic body's pose back to the object (after a step).
    void pull_pose();
    // Remakes the body when its RigidBody was switched on or off.
    void body_changed();
    std::uint64_t seen_version() const { return seen_version_; }
    // A static solid box: part of the ground and obstacles the navigation mesh is built from.
    bool shapes_ground() const;

private:
    friend class RigidBody;
    friend class PhysicsSystem;
    void join();
    // A static collider in the world is told of its object's moves: it goes on its system's list of
    // moved colliders, once until the next step looks at it.
    void transform_changed() override;
    PhysicsSystem* system_ = nullptr; // where the body lives, while it exists
    bool following_ = false;          // watching its object's transform
    bool queued_ = false;             // on the system's list of moved static colliders
    BodyId body_;
    BodyKind kind_ = BodyKind::static_body;
    std::uint64_t seen_version_ = 0;
    glm::vec3 seen_scale_{1.0f};
};

class RigidBody : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    bool kinematic = false;
    bool gravity = true;
    float mass = 1.0f;
    bool lock_rotation = true;

    void on_activated() override;
    void on_deactivated() override;

    // Dynamic bodies only; none while the object is switched off.
    void add_impulse(glm::vec3 impulse);
    glm::vec3 velocity() const;
    void set_velocity(glm::vec3 v);
    void set_kinematic(bool on);
    void set_use_gravity(bool on);
    bool is_kinematic() const { return kinematic; }
    bool use_gravity() const { return gravity; }

    Collider* collider() const;

private:
    PhysicsWorld* world() const;
};

} // namespace vantor
