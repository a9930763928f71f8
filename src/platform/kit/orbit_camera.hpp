#pragma once
// An orbit camera: follows a target from behind and above, eased, turned by the look axes, and never
// ends inside static solid geometry (a sphere cast from the target's pivot to the camera pulls it in
// front of what is in between, and it eases back out when the way is clear again). The ground and
// the flight cameras are two objects with an OrbitCamera each; the game switches between them by
// switching the objects.
//
//   { "type": "OrbitCamera", "fields": { "target_tag": "", "pivot_offset": [0, 1.6, 0],
//     "camera_offset": [0, 1.2, -6], "smoothing": 8, "follow_heading": false, "swing_behind": true,
//     "look_horizontal_axis": "Horizontal_1", "look_vertical_axis": "Vertical_1",
//     "sensitivity": 1, "invert_vertical": false } }
//
// The target is `target` when set, else the first active object tagged `target_tag`, or with no
// target_tag (the default) the hero's (GameHooks::hero_tag; none set, no tag is looked for); found
// again when it is switched off. The pivot is the target's position plus pivot_offset, the camera sits at
// camera_offset from the pivot in the orbit's frame (yaw about y, pitch about the camera's right).
// The yaw starts behind the target's heading, again when the target jumps (a teleport to a start
// point); then it follows the look axes (when named: look_speed degrees a second at a full axis,
// times `sensitivity`; a positive vertical axis looks up, the other way with `invert_vertical`).
// With follow_heading it always eases behind the target's heading; with swing_behind it eases behind
// the way the target walks, only while he walks (faster than swing_min_speed), not towards the
// camera (that way within swing_max_angle of its own), and when no look input came for swing_delay
// seconds, so that the player's own turn holds while he stands or looks about.
// When the way back is blocked to less than min_distance, the orbit is lifted (in steps, up to 80
// degrees, past max_pitch, which bounds the player's own look) to where it is clear, so that the
// target stays framed from above rather than from a facade or a wall beside him.
// Each frame the camera eases towards its place (smoothing per second, 0 = at once) and looks at the
// pivot. set_target_offsets changes both offsets for a while; reset_target_offsets puts back the
// configured ones.
//
// Settings write `sensitivity` and `invert_vertical` (plain fields, read every frame).

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"

#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace vantor {

class Collider;

class OrbitCamera : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    ObjRef target;
    std::string target_tag; // empty: the hero's tag
    glm::vec3 pivot_offset{0.0f, 1.6f, 0.0f};
    glm::vec3 camera_offset{0.0f, 1.2f, -6.0f};
    float smoothing = 8.0f;
    bool follow_heading = false;
    float heading_smoothing = 3.0f;
    std::string look_horizontal_axis; // none unless named
    std::string look_vertical_axis;
    float look_speed = 120.0f; // degrees a second at full look axis
    float min_pitch = -20.0f;
    float max_pitch = 50.0f;
    float clip_margin = 0.3f;   // kept between the camera and what it would clip into
    float snap_distance = 5.0f; // a target jump longer than this puts the camera behind it at once
    float sensitivity = 1.0f;   // look speed multiplier (a setting)
    bool invert_vertical = false; // a positive vertical look axis looks down (a setting)
    bool swing_behind = false;
    float swing_delay = 0.8f;     // seconds after the last look input before it swings again
    float swing_min_speed = 0.5f; // metres a second of the target that count as walking
    float swing_max_angle = 110.0f; // degrees: a target walking more towards the camera is not swung behind
    float probe_radius = 0.35f;   // the sphere cast's radius
    float return_speed = 2.5f;    // easing back out per second once the way is clear
    float min_distance = 2.5f;    // closer than this to the pivot, the orbit is lifted (0: never)
    float lift_smoothing = 4.0f;  // per second

    void set_target_offsets(glm::vec3 pivot, glm::vec3 camera);
    void reset_target_offsets();
    glm::vec3 current_pivot_offset() const { return pivot_now_; }
    glm::vec3 current_camera_offset() const { return camera_now_; }
    GameObject* followed() const { return followed_.get(); }
    float yaw() const { return yaw_; }     // radians, 0 = looking along +z
    float pitch() const { return pitch_; } // degrees, the player's own (without the lift)
    float lift() const { return lift_; }   // degrees added while the way back is blocked
    // Turns the orbit to `yaw` (radians), as the look axes would (held against the swing too).
    void set_yaw(float yaw);

    void awake() override;
    void on_enable() override;
    void update() override;
    // Places the camera now (no easing), as at a switch to this camera.
    void snap();

private:
    GameObject* find_target();
    void follow(float dt, bool at_once);
    // How far from the pivot the camera may stand along `dir` (its full length when nothing is hit).
    float reach(glm::vec3 pivot, glm::vec3 dir);
    // How far the probe sphere gets from `from` to `to` before static solid geometry (none: clear).
    // The casts of a frame are kept: a cast of the next frame along the same way (the camera and its
    // target at rest) is answered from them while what it hit is still in the world and no body came
    // or went. Static geometry switched on in a way that was clear is met when either moves again.
    std::optional<float> cast(glm::vec3 from, glm::vec3 to);
    struct KeptCast {
        glm::vec3 from{0.0f};
        glm::vec3 to{0.0f};
        float radius = 0.0f;
        std::optional<float> distance;
        Ref<Collider> hit;
    };
    static constexpr std::size_t kept_casts = 8;
    std::array<KeptCast, kept_casts> last_casts_{}; // the last frame's casts, in order
    std::array<KeptCast, kept_casts> casts_{};      // this frame's
    std::size_t last_count_ = 0;
    std::size_t count_ = 0;
    std::size_t bodies_ = 0; // bodies in the world when the last frame's casts were made
    ObjRef followed_;
    glm::vec3 pivot_now_{0.0f};
    glm::vec3 camera_now_{0.0f};
    glm::vec3 last_target_{0.0f};
    float yaw_ = 0.0f;   // radians
    float pitch_ = 0.0f; // degrees
    float lift_ = 0.0f;  // degrees
    float share_ = 1.0f; // of the orbit's length the camera stands out, after the sphere cast
    float since_look_ = 1e9f; // seconds since the last look input
};

} // namespace vantor
