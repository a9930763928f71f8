#pragma once
// The flight mode of the locomotion: a LocomotionBehaviour on the character's object (beside its
// Locomotion) that the game switches on and off with request_toggle().
//
// Steering is the character's own: sideways h and forward v (each -1 to 1, 0 when the object is
// made), that the game writes every frame (set_steering) and that each fixed step reads: v flies the
// character along its heading (backwards slower), h turns it and drifts it sideways. They stay as
// last written until the next write, through a landing too. The speed eases
// towards the wish at `response` per second, so a full push crosses a 300 m level in a few seconds.
// In flight the capsule lies along the heading (capsule_direction z) and is pushed out of static
// solids in every direction; the character never sinks below the ground under it.
//
// Climbing is the character's own input (set_climb): while it flies, a climb of 1 lifts it straight
// up at `climb_speed`, through the same sweep as the flight (a solid above stops it), never above the
// ceiling given with it. It is let go when the flight ends.
//
//   { "type": "FlyMode", "fields": { "speed": 45, "back_speed": 12, "turn_speed": 110,
//     "side_speed": 10, "response": 2.5, "climb_speed": 12, "orbit_camera": "/PlayerCam" } }
//
// request_toggle(): when the locomotion allows a change (no override, no lock), flying flips: on, the
// flight mode is registered as the active behaviour; off, the capsule stands up again, the orbit
// camera's target offsets are reset and the flight mode is unregistered. The temporary lock is released
// either way.

#include "platform/core/behaviour.hpp"
#include "platform/kit/behaviour_manager.hpp"
#include "platform/core/object_ref.hpp"

#include <glm/glm.hpp>

namespace vantor {

class Locomotion;
class OrbitCamera;

class FlyMode : public Behaviour, public LocomotionBehaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    // This character's steering, each clamped to -1..1 (not a number: 0); read in each fixed step
    // while it flies.
    void set_steering(float sideways, float forward);
    float h() const { return h_; } // sideways
    float v() const { return v_; } // forward

    float speed = 45.0f;           // metres a second at full forward push
    float back_speed = 12.0f;      // metres a second at full backward push
    float side_speed = 10.0f;      // sideways drift at full sideways push
    float turn_speed = 110.0f;     // degrees a second at full sideways push
    float response = 2.5f;         // how fast the speed follows the wish (per second)
    float ground_clearance = 0.2f; // kept between the feet and the ground below in flight
    float climb_speed = 12.0f;     // metres a second straight up at a full climb
    Ref<OrbitCamera> orbit_camera;

    // This character's climb, 0 (none) to 1 (full), up to `ceiling` (world y of the feet); read in
    // each fixed step while it flies.
    void set_climb(float amount, float ceiling);
    float climb() const { return climb_; }

    // Flips flight when a change is allowed now; false (nothing changed) otherwise.
    bool request_toggle();
    // Whether a toggle would be honoured now.
    bool change_allowed() const;
    // Flying: toggled on, and the flight mode is the locomotion's current behaviour.
    bool flying() const;
    glm::vec3 velocity() const { return velocity_; }
    Locomotion* locomotion() const { return locomotion_.get(); }

    void on_enable() override;
    void on_disable() override;
    // Each frame: a flight mode that is no longer the current behaviour (an override took over)
    // ends its flight; the next toggle starts it again.
    void update() override;
    void locomotion_step(Locomotion& body, float dt) override;
    void behaviour_entered(Locomotion& body) override;

private:
    void land();
    Ref<Locomotion> locomotion_; // its object's, found when switched on
    glm::vec3 velocity_{0.0f};
    float h_ = 0.0f;
    float v_ = 0.0f;
    float climb_ = 0.0f;
    float ceiling_ = 0.0f;
    bool on_ = false;
};

} // namespace vantor
