// The orbit camera's follow, ease and clip.

#include "platform/kit/orbit_camera.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/physics/physics_system.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/transform.hpp"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace vantor {

namespace {

float heading_of(const Transform& t) {
    const glm::vec3 f = t.forward();
    return std::atan2(f.x, f.z);
}

} // namespace

const ClassInfo& OrbitCamera::info() {
    static const ClassInfo table = ClassBuilder<OrbitCamera>("OrbitCamera")
                                       .field("target", &OrbitCamera::target)
                                       .field("target_tag", &OrbitCamera::target_tag)
                                       .field("pivot_offset", &OrbitCamera::pivot_offset)
                                       .field("camera_offset", &OrbitCamera::camera_offset)
                                       .field("smoothing", &OrbitCamera::smoothing)
                                       .field("follow_heading", &OrbitCamera::follow_heading)
                                       .field("heading_smoothing", &OrbitCamera::heading_smoothing)
                                       .field("look_horizontal_axis", &OrbitCamera::look_horizontal_axis)
                                       .field("look_vertical_axis", &OrbitCamera::look_vertical_axis)
                                       .field("look_speed", &OrbitCamera::look_speed)
                                       .field("min_pitch", &OrbitCamera::min_pitch)
                                       .field("max_pitch", &OrbitCamera::max_pitch)
                                       .field("clip_margin", &OrbitCamera::clip_margin)
                                       .field("snap_distance", &OrbitCamera::snap_distance)
                                       .check([](const OrbitCamera& c) -> LoadError {
                                           if (!(c.smoothing >= 0.0f) || !(c.heading_smoothing >= 0.0f))
                                               return "smoothing must be 0 or more";
                                           if (!(c.min_pitch <= c.max_pitch))
                                               return "min_pitch must not be above max_pitch";
                                           if (!(c.clip_margin >= 0.0f))
                                               return "clip_margin must be 0 or more";
                                           return std::nullopt;
                                       })
                                       .build();
    return table;
}

void OrbitCamera::awake() {
    reset_target_offsets();
}

void OrbitCamera::set_target_offsets(glm::vec3 pivot, glm::vec3 camera) {
    pivot_now_ = pivot;
    camera_now_ = camera;
}

void OrbitCamera::reset_target_offsets() {
    set_target_offsets(pivot_offset, camera_offset);
}

void OrbitCamera::on_enable() {
    followed_.reset(); // found again and the camera put behind it at once
}

GameObject* OrbitCamera::find_target() {
    GameObject* t = target.get();
    const std::string& tag = target_tag.empty() ? engine().classes().hooks.hero_tag : target_tag;
    if (!t && !tag.empty()) {
        GameObject* held = followed_.get();
        t = held && held->active_in_hierarchy() ? held : scene().find_with_tag(tag);
    }
    return t && t->active_in_hierarchy() ? t : nullptr;
}

void OrbitCamera::update() {
    follow(engine().time().delta_time(), false);
}

void OrbitCamera::snap() {
    follow(0.0f, true);
}

void OrbitCamera::follow(float dt, bool at_once) {
    GameObject* t = find_target();
    if (!t) return;
    const Transform& tt = t->transform();
    const glm::vec3 at = tt.position();
    const float heading = heading_of(tt);
    if (followed_.get() != t || glm::length(at - last_target_) > snap_distance) {
        followed_ = ObjRef(t->shared_from_this());
        yaw_ = heading;
        pitch_ = 0.0f;
        at_once = true;
    }
    last_target_ = at;

    const Input& input = engine().input();
    if (!look_horizontal_axis.empty())
        yaw_ += glm::radians(input.axis(look_horizontal_axis) * look_speed * dt);
    if (!look_vertical_axis.empty())
        pitch_ = std::clamp(pitch_ + input.axis(look_vertical_axis) * look_speed * dt, min_pitch, max_pitch);
    if (follow_heading) {
        const float behind = std::remainder(heading - yaw_, 2.0f * glm::pi<float>());
        yaw_ += behind * (1.0f - std::exp(-heading_smoothing * dt));
    }
    yaw_ = std::remainder(yaw_, 2.0f * glm::pi<float>());

    const glm::quat turn = glm::angleAxis(yaw_, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::quat orbit = turn * glm::angleAxis(glm::radians(pitch_), glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::vec3 pivot = at + turn * pivot_now_;
    const glm::vec3 wanted = pivot + orbit * camera_now_;
    Transform& self = transform();
    glm::vec3 place = wanted;
    if (!at_once && smoothing > 0.0f)
        place = glm::mix(self.position(), wanted, 1.0f - std::exp(-smoothing * dt));

    // Nothing solid between the pivot and the camera: pulled in front of the first thing hit.
    if (const auto hit = physics_of(engine()).ray_cast(pivot, place, collision_group::static_geometry)) {
        const glm::vec3 way = place - pivot;
        const float length = glm::length(way);
        const float keep = std::max(0.0f, hit->distance - clip_margin);
        place = length > 1e-6f ? pivot + way * (keep / length) : pivot;
    }
    self.set_position(place);
    self.look_at(pivot);
}

} // namespace vantor
