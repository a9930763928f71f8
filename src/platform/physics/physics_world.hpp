#pragma once
// The physics world: rigid bodies and trigger volumes over Bullet, stepped one fixed step at a time,
// reporting after each step the contacts that began, stayed and ended in it.
//
// Plain handles and glm types only: the component layer maps bodies back to its objects through
// the user id each body carries. Bullet stays inside physics_world.cpp.
//
// Exactness rules (what a step's events say):
// - Volume events describe the poses the step ended with, which are what the game sees after it:
//   a body is reported inside in exactly the steps after which it overlaps. Teleports, kinematic
//   moves and bodies added or switched on before a step count in it. Collision events are the
//   contacts the step's solver resolved.
// - Removing or switching off a body ends its contacts: the end events are reported with the
//   next step's events (never later), and the body appears in no event after them.
// - Adding or switching on a volume around a body (or a body inside a volume) begins the contact
//   in the next step. A body switched off and on again between two steps gets an end, then a begin.
// - Events are sorted by (a, b, kind) with kinds in the order of ContactKind: ids are creation
//   numbers, never pointers, so the same setup gives the same event log.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vantor {

// A body's handle: its creation number in its world (from 1, never reused). 0 is no body.
struct BodyId {
    std::uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
    auto operator<=>(const BodyId&) const = default;
};

// Collision groups, as bits. A pair of bodies can touch when each one's group is in the other's mask.
namespace collision_group {
inline constexpr std::uint32_t static_geometry = 1u << 0; // never moves: buildings, ground
inline constexpr std::uint32_t moving = 1u << 1;          // dynamic and kinematic solids
inline constexpr std::uint32_t hero = 1u << 2;            // the player's body
inline constexpr std::uint32_t volume = 1u << 3;          // trigger volumes
inline constexpr std::uint32_t solids = static_geometry | moving | hero;
inline constexpr std::uint32_t all = 0xffffffffu;
} // namespace collision_group

enum class BodyKind { static_body, kinematic, dynamic };
enum class ShapeKind { box, sphere, capsule };

// A collider's shape in the body's own space. Sizes are world sizes (the caller applies scale).
struct ShapeDesc {
    ShapeKind kind = ShapeKind::box;
    glm::vec3 size{1.0f}; // box: full extents
    float radius = 0.5f;  // sphere and capsule
    float height = 2.0f;  // capsule: total height, caps included
    int axis = 1;         // capsule: 0 x, 1 y, 2 z
    glm::vec3 center{0.0f};
};

struct BodyDesc {
    BodyKind kind = BodyKind::static_body;
    ShapeDesc shape;
    bool trigger = false; // a volume: reports overlaps, pushes nothing
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float mass = 1.0f; // dynamic bodies, kg (above 0)
    bool gravity = true;
    bool lock_rotation = false; // dynamic bodies that must stay upright (characters)
    float friction = 0.5f;
    float restitution = 0.0f;
    float linear_damping = 0.0f;
    float angular_damping = 0.05f;
    // 0 picks by kind: static_geometry, moving, or volume for triggers.
    std::uint32_t group = 0;
    // 0 picks by group: static geometry meets moving bodies and the hero; a volume meets the hero
    // and moving bodies; moving bodies and the hero meet everything.
    std::uint32_t mask = 0;
    std::uint64_t user = 0;
    bool enabled = true;
};

struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// In sort order within a pair: an end before a begin of the same pair.
enum class ContactKind { trigger_end, trigger_begin, trigger_stay, collision_end, collision_begin };

struct ContactEvent {
    ContactKind kind = ContactKind::trigger_begin;
    BodyId a; // trigger events: the volume; collisions: the lower id
    BodyId b; // the other body
    std::uint64_t user_a = 0;
    std::uint64_t user_b = 0;
    // collision_begin only: the deepest contact point, the normal on b pointing towards a, and
    // a's velocity minus b's, both as they were before the step.
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec3 relative_velocity{0.0f};
};

struct RayHit {
    BodyId body;
    std::uint64_t user = 0;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
};

class PhysicsWorld {
public:
    PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;
    ~PhysicsWorld();

    // Every body out, and the world as a new one: ids from 1 again, no steps counted, the default
    // gravity, no event waiting, nothing of what was in it carried over (Bullet's broadphase tree, its
    // pairs and proxy numbers, contact manifolds, sleeping and the solver's state), so that what is
    // added next steps exactly as in a new world. What a new world costs to make (Bullet's collision
    // configuration with its pools, the dispatcher, broadphase, solver and world objects) is kept:
    // one world serves scene after scene. Should Bullet hold anything after the reset, the world is
    // made anew instead.
    void clear();
    // How many times clear() had to make the world anew (0 while every reset is complete).
    std::uint64_t remakes() const { return remakes_; }

    void set_gravity(glm::vec3 gravity);
    glm::vec3 gravity() const;

    // A pose, size or mass that is not a finite number gives no body (a null id). The setters
    // below ignore such values, and unknown ids.
    BodyId add_body(const BodyDesc& desc);
    // Ends the body's contacts (reported with the next step) and frees it. Unknown ids are ignored.
    void remove_body(BodyId id);
    bool contains(BodyId id) const;
    std::size_t body_count() const;

    // A switched-off body keeps its settings but is out of the world: no contacts, no queries.
    void set_enabled(BodyId id, bool enabled);
    bool enabled(BodyId id) const;

    std::uint64_t user(BodyId id) const;
    BodyKind kind(BodyId id) const;
    bool is_trigger(BodyId id) const;

    Pose pose(BodyId id) const;
    // Teleport: the body is there at the start of the next step, velocity kept (kinematic bodies
    // get no velocity from it).
    void set_pose(BodyId id, const Pose& pose);
    // Kinematic bodies: move to the pose over the next step, pushing dynamic bodies on the way.
    void move_kinematic(BodyId id, const Pose& pose);

    // Dynamic and kinematic bodies switch between the two; contacts carry on.
    void set_kinematic(BodyId id, bool kinematic);
    void set_gravity_enabled(BodyId id, bool on);
    bool gravity_enabled(BodyId id) const;
    void set_mass(BodyId id, float mass);
    float mass(BodyId id) const;
    void set_shape(BodyId id, const ShapeDesc& shape);

    glm::vec3 velocity(BodyId id) const;
    void set_velocity(BodyId id, glm::vec3 velocity);
    glm::vec3 angular_velocity(BodyId id) const;
    void set_angular_velocity(BodyId id, glm::vec3 velocity);
    // An impulse at the centre of mass, or at a world point.
    void apply_impulse(BodyId id, glm::vec3 impulse);
    void apply_impulse(BodyId id, glm::vec3 impulse, glm::vec3 world_point);

    // Exactly one step of dt seconds, then this step's contact events. A dt of 0 or less steps
    // nothing and reports nothing (ends of removals wait for the next real step).
    void step(float dt);
    const std::vector<ContactEvent>& events() const { return events_; }
    // The enabled dynamic bodies that the last step may have moved (those not asleep), sorted by
    // id: the ones whose poses the caller copies back.
    void awake_bodies(std::vector<BodyId>& out) const;
    std::uint64_t steps() const { return steps_; }
    // How many times the world has brought a body's bounds up to date: once for each body moved
    // between steps (before the next step or query, however often it moved), twice in a step for a
    // dynamic body the solver moves (its sweep for the solver, then where it ended). A body that
    // kept still adds nothing (one added, switched on or reshaped gets its bounds as it comes in).
    std::uint64_t bounds_updates() const;

    // Enabled bodies whose group is in mask and whose shape overlaps the sphere, sorted by id.
    void overlap_sphere(glm::vec3 center, float radius, std::uint32_t mask, std::vector<BodyId>& out) const;
    // The closest enabled body of a group in mask on the segment from..to.
    std::optional<RayHit> ray_cast(glm::vec3 from, glm::vec3 to,
                                   std::uint32_t mask = collision_group::solids) const;
    // The first enabled body of a group in mask that a sphere of `radius` meets moving from..to;
    // distance is how far its centre got (0 or near it for a body the sphere already touches).
    std::optional<RayHit> sphere_cast(glm::vec3 from, glm::vec3 to, float radius,
                                      std::uint32_t mask = collision_group::solids) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::vector<ContactEvent> events_;
    std::uint64_t steps_ = 0;
    std::uint64_t remakes_ = 0;
};

} // namespace vantor
