#pragma once
// An orbit camera: follows a target from behind and above, eased, and never ends inside static
// solid geometry (a ray cast from the target's pivot to the camera pulls it in front of what is in
// between). The ground and the flight cameras are two objects with an OrbitCamera each; the game
// switches between them by switching the objects.
//
//   { "type": "OrbitCamera", "fields": { "target_tag": "", "pivot_offset": [0, 1.6, 0],
//     "camera_offset": [0, 1.2, -6], "smoothing": 8, "follow_heading": false } }
//
// The target is `target` when set, else the first active object tagged `target_tag`, or with no
// target_tag (the default) the hero's (GameHooks::hero_tag; none set, no tag is looked for); found
// again when it is switched off. The pivot is the target's position plus pivot_offset, the camera sits at
// camera_offset from the pivot in the orbit's frame (yaw about y, pitch about the camera's right).
// The yaw starts behind the target's heading, again when the target jumps (a teleport to a start
// point); then it follows the look axes (when named) and, with follow_heading, eases behind the
// target's heading. Each frame the camera eases towards its place (smoothing per second, 0 = at
// once) and looks at the pivot. set_target_offsets changes both offsets for a while;
// reset_target_offsets puts back the configured ones.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"

#include <glm/glm.hpp>

#include <string>

namespace vantor {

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

    void set_target_offsets(glm::vec3 pivot, glm::vec3 camera);
    void reset_target_offsets();
    glm::vec3 current_pivot_offset() const { return pivot_now_; }
    glm::vec3 current_camera_offset() const { return camera_now_; }
    GameObject* followed() const { return followed_.get(); }
    float yaw() const { return yaw_; }

    void awake() override;
    void on_enable() override;
    void update() override;
    // Places the camera now (no easing), as at a switch to this camera.
    void snap();

private:
    GameObject* find_target();
    void follow(float dt, bool at_once);
    ObjRef followed_;
    glm::vec3 pivot_now_{0.0f};
    glm::vec3 camera_now_{0.0f};
    glm::vec3 last_target_{0.0f};
    float yaw_ = 0.0f;   // radians
    float pitch_ = 0.0f; // degrees
};

} // namespace vantor
