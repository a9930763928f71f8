#pragma once
// Third-person locomotion of a character: a capsule body (a kinematic RigidBody and a capsule
// Collider on the object) moved in each fixed physics step by the current behaviour of its
// BehaviourManager. The Locomotion itself is the default behaviour, the ground movement:
//
//   - the ground stick's axes (horizontal_axis, vertical_axis) give the wish, relative to the
//     camera's heading (camera; world axes without one);
//   - walk_speed, times run_multiplier while set_running(true); the character turns towards where
//     it goes at turn_speed degrees a second;
//   - a ray cast down keeps it on the ground and lifts it onto kerbs of up to step_height; with no
//     ground below it falls (gravity, while its RigidBody's gravity is on) until it lands;
//   - it never enters static solid geometry: the capsule is pushed out of what it overlaps above
//     step_height, which slides it along walls;
//   - feet inside a static solid box (placed there by the game) stay at their height and are not
//     pushed out;
//   - the animator bool moving_parameter ("waik" unless configured) follows whether it walks,
//     written when that changes.
//
//   { "type": "Locomotion", "fields": { "camera": "/PlayerCam", "walk_speed": 4, "run_multiplier": 2.5,
//     "turn_speed": 720, "gravity": 20, "step_height": 0.35, "moving_parameter": "waik" } }
//
// The game moves the object too (start points, its own run, flight lifts): each step starts where
// the object is.

#include "platform/core/behaviour.hpp"
#include "platform/kit/behaviour_manager.hpp"
#include "platform/physics/physics_system.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>
#include <vector>

namespace vantor {

class Animator;
class Collider;
class RigidBody;

// The capsule of a character for the static-geometry tests: feet at the object's position.
struct CapsuleShape {
    float radius = 0.4f;
    float height = 1.8f;
    glm::vec3 center{0.0f, 0.9f, 0.0f};
};

// Which way the character's capsule lies: standing (y, on the ground) or along its forward axis (z,
// in flight).
enum class CapsuleDirection { x, y, z };

class Locomotion : public Behaviour, public FixedMover, public LocomotionBehaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    std::string horizontal_axis = "Horizontal";
    std::string vertical_axis = "Vertical";
    ObjRef camera;
    float walk_speed = 4.0f;      // metres a second at full stick
    float run_multiplier = 2.5f;  // speed factor while running
    float turn_speed = 720.0f;    // degrees a second
    float gravity = 20.0f;        // metres a second squared while falling
    float max_fall_speed = 40.0f; // metres a second
    float step_height = 0.35f;    // kerbs up to this height are stepped onto
    float ground_snap = 0.4f;     // steps down up to this height are followed, not fallen
    float dead_zone = 0.1f;       // stick values below this are no wish
    std::string moving_parameter = "waik";

    BehaviourManager& behaviours() { return manager_; }
    void set_running(bool on) { running_ = on; }
    bool running() const { return running_; }
    bool grounded() const { return grounded_; }
    bool moving() const { return moving_; }
    glm::vec3 velocity() const { return velocity_; }
    CapsuleDirection capsule_direction() const { return direction_; }
    void set_capsule_direction(CapsuleDirection d) { direction_ = d; }
    // Ends a fall (vertical speed 0), as when a behaviour hands the character back to the ground.
    void stop_falling() { velocity_.y = 0.0f; }

    CapsuleShape capsule() const;
    // The object's position moved by `delta`, pushed out of static solid geometry on the way (in
    // steps of at most half the radius, so that nothing is passed through). `horizontal_only`
    // pushes sideways only (on the ground, where floors and kerbs are the ground ray's).
    glm::vec3 sweep(glm::vec3 from, glm::vec3 delta, bool horizontal_only);
    // The highest static ground under `feet` between `above` metres over it and `below` under it.
    std::optional<float> ground_below(glm::vec3 feet, float above, float below) const;
    // The point is inside a static solid box.
    bool embedded(glm::vec3 feet);
    // Turns the object's heading towards `direction` (x, z) by at most `max_degrees`.
    void turn_towards(glm::vec3 direction, float max_degrees);
    // The camera's heading on the ground plane (forward, right), world axes without a camera.
    void camera_axes(glm::vec3& forward, glm::vec3& right) const;
    void set_moving(bool on);

    void on_enable() override;
    void on_disable() override;
    void fixed_step(float dt) override;
    std::uint64_t mover_order() const override;
    void locomotion_step(Locomotion& body, float dt) override;

private:
    void push_out(glm::vec3& feet, bool horizontal_only);
    BehaviourManager manager_;
    // The object's body, capsule and animator, found when the locomotion is switched on.
    Ref<RigidBody> body_;
    Ref<Collider> collider_;
    Ref<Animator> animator_;
    std::vector<Collider*> near_; // scratch of one static-geometry test, emptied after it
    glm::vec3 velocity_{0.0f};
    CapsuleDirection direction_ = CapsuleDirection::y;
    bool running_ = false;
    bool grounded_ = false;
    bool moving_ = false;
};

} // namespace vantor
