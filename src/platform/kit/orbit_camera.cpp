// The orbit camera's follow, ease and clip.

#include "platform/kit/orbit_camera.hpp"

#include "platform/core/engine.hpp"
#include "platform/physics/collider.hpp"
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
                                       .field("sensitivity", &OrbitCamera::sensitivity)
                                       .field("invert_vertical", &OrbitCamera::invert_vertical)
                                       .field("swing_behind", &OrbitCamera::swing_behind)
                                       .field("swing_delay", &OrbitCamera::swing_delay)
                                       .field("swing_min_speed", &OrbitCamera::swing_min_speed)
                                       .field("swing_max_angle", &OrbitCamera::swing_max_angle)
                                       .field("probe_radius", &OrbitCamera::probe_radius)
                                       .field("return_speed", &OrbitCamera::return_speed)
                                       .field("min_distance", &OrbitCamera::min_distance)
                                       .field("lift_smoothing", &OrbitCamera::lift_smoothing)
                                       .check([](const OrbitCamera& c) -> LoadError {
                                           if (!(c.smoothing >= 0.0f) || !(c.heading_smoothing >= 0.0f))
                                               return "smoothing must be 0 or more";
                                           if (!(c.min_pitch <= c.max_pitch))
                                               return "min_pitch must not be above max_pitch";
                                           if (!(c.clip_margin >= 0.0f))
                                               return "clip_margin must be 0 or more";
                                           if (!(c.sensitivity >= 0.0f) || !(c.sensitivity <= 10.0f))
                                               return "sensitivity must be 0 to 10";
                                           if (!(c.probe_radius >= 0.0f) || !(c.min_distance >= 0.0f) ||
                                               !(c.swing_delay >= 0.0f) || !(c.swing_min_speed >= 0.0f))
                                               return "probe_radius, min_distance, swing_delay and "
                                                      "swing_min_speed must be 0 or more";
                                           if (!(c.return_speed >= 0.0f) || !(c.lift_smoothing >= 0.0f))
                                               return "return_speed and lift_smoothing must be 0 or more";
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
    count_ = 0;        // nothing kept from before it was switched off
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

void OrbitCamera::set_yaw(float yaw) {
    yaw_ = std::remainder(yaw, 2.0f * glm::pi<float>());
    since_look_ = 0.0f;
}

std::optional<float> OrbitCamera::cast(glm::vec3 from, glm::vec3 to) {
    const std::size_t n = count_++;
    if (n < last_count_) {
        const KeptCast& k = last_casts_[n];
        if (k.from == from && k.to == to && k.radius == probe_radius) {
            const Collider* hit = k.hit.get();
            if (!k.distance || (hit && hit->in_world())) {
                if (n < kept_casts) casts_[n] = k;
                return k.distance;
            }
        }
    }
    const auto hit =
        physics_of(engine()).sphere_cast(from, to, probe_radius, collision_group::static_geometry);
    if (n < kept_casts) {
        KeptCast& k = casts_[n];
        k.from = from;
        k.to = to;
        k.radius = probe_radius;
        k.distance = hit ? std::optional<float>(hit->distance) : std::nullopt;
        k.hit = hit ? ref_to(hit->collider) : Ref<Collider>();
    }
    return hit ? std::optional<float>(hit->distance) : std::nullopt;
}

float OrbitCamera::reach(glm::vec3 pivot, glm::vec3 dir) {
    const float length = glm::length(dir);
    if (length < 1e-6f) return 0.0f;
    const auto hit = cast(pivot, pivot + dir);
    return hit ? std::max(0.0f, *hit - clip_margin) : length;
}

namespace {

// 1 - e^(-rate dt): the share of the way an eased value moves this frame.
float ease(float rate, float dt) {
    return rate > 0.0f ? 1.0f - std::exp(-rate * dt) : 1.0f;
}

glm::quat orbit_turn(float yaw, float pitch_degrees) {
    return glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)) *
           glm::angleAxis(glm::radians(pitch_degrees), glm::vec3(1.0f, 0.0f, 0.0f));
}

// The lift tried, in degrees over the player's pitch, when the way back is blocked, up to a view
// from nearly straight above (a narrow street leaves no room behind or beside him).
constexpr float lift_steps[] = {0.0f, 15.0f, 30.0f, 45.0f, 60.0f, 75.0f};
constexpr float highest_lift_pitch = 80.0f;

} // namespace

void OrbitCamera::follow(float dt, bool at_once) {
    GameObject* t = find_target();
    if (!t) return;
    // Last frame's casts stand for this frame's only while no body came into or left the world.
    const std::size_t bodies = physics_of(engine()).world().body_count();
    last_count_ = bodies == bodies_ && !at_once ? std::min(count_, kept_casts) : 0;
    std::swap(last_casts_, casts_);
    count_ = 0;
    bodies_ = bodies;
    const Transform& tt = t->transform();
    const glm::vec3 at = tt.position();
    const float heading = heading_of(tt);
    glm::vec3 moved = at - last_target_;
    if (followed_.get() != t || glm::length(moved) > snap_distance) {
        followed_ = ObjRef(t->shared_from_this());
        yaw_ = heading;
        pitch_ = 0.0f;
        lift_ = 0.0f;
        since_look_ = 1e9f;
        moved = glm::vec3(0.0f);
        at_once = true;
    }
    last_target_ = at;

    const Input& input = engine().input();
    const float look = look_speed * sensitivity * dt;
    const float h = look_horizontal_axis.empty() ? 0.0f : input.axis(look_horizontal_axis);
    const float v = look_vertical_axis.empty() ? 0.0f : input.axis(look_vertical_axis);
    yaw_ += glm::radians(h * look);
    pitch_ = std::clamp(pitch_ + (invert_vertical ? v : -v) * look, min_pitch, max_pitch);
    since_look_ = h != 0.0f || v != 0.0f ? 0.0f : since_look_ + dt;
    const float speed = dt > 0.0f ? glm::length(glm::vec2(moved.x, moved.z)) / dt : 0.0f;
    if (follow_heading) {
        yaw_ += std::remainder(heading - yaw_, 2.0f * glm::pi<float>()) * ease(heading_smoothing, dt);
    } else if (swing_behind && speed > swing_min_speed && since_look_ >= swing_delay) {
        // Behind the way he walks (his heading catches up with it as he turns). Walking towards the
        // camera does not swing it round: the stick held back keeps meaning back.
        const float way = std::atan2(moved.x, moved.z);
        const float behind = std::remainder(way - yaw_, 2.0f * glm::pi<float>());
        if (std::abs(behind) <= glm::radians(swing_max_angle)) yaw_ += behind * ease(heading_smoothing, dt);
    }
    yaw_ = std::remainder(yaw_, 2.0f * glm::pi<float>());

    const glm::quat turn = glm::angleAxis(yaw_, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 pivot = at + turn * pivot_now_;
    const float full = glm::length(camera_now_);

    // Blocked behind: the lowest lift that leaves the camera min_distance from the pivot (or the
    // clearest one), eased.
    // The last way tried and its room: the way the camera then takes is most often the same one
    // (no lift, the way back clear), and a cast along it again would find the same.
    glm::vec3 tried(0.0f);
    float tried_room = -1.0f;
    float lift_wanted = 0.0f;
    if (min_distance > 0.0f && full > min_distance) {
        float best = -1.0f;
        for (const float step : lift_steps) {
            const float p = std::min(pitch_ + step, std::max(highest_lift_pitch, pitch_));
            tried = orbit_turn(yaw_, p) * camera_now_;
            const float room = tried_room = reach(pivot, tried);
            if (room > best + 0.25f) best = room, lift_wanted = p - pitch_;
            if (room >= min_distance || p >= highest_lift_pitch) break;
        }
    }
    lift_ = at_once ? lift_wanted : lift_ + (lift_wanted - lift_) * ease(lift_smoothing, dt);

    // Pulled in at once in front of what is in the way, eased back out when it is clear.
    const glm::vec3 dir = orbit_turn(yaw_, pitch_ + lift_) * camera_now_;
    // As a share of the orbit's length, so that new offsets (flight) take effect at once.
    const float along = tried_room >= 0.0f && dir == tried ? tried_room : reach(pivot, dir);
    const float room = full > 1e-6f ? along / full : 0.0f;
    if (at_once || room < share_)
        share_ = room;
    else
        share_ += (room - share_) * ease(return_speed, dt);
    const glm::vec3 wanted = pivot + dir * share_;

    Transform& self = transform();
    glm::vec3 place = wanted;
    if (!at_once && smoothing > 0.0f) place = glm::mix(self.position(), wanted, ease(smoothing, dt));
    // The eased place may cut a corner the wanted one does not: nothing solid between it and the pivot.
    if (const auto hit = cast(pivot, place)) {
        const glm::vec3 way = place - pivot;
        const float length = glm::length(way);
        const float keep = std::max(0.0f, *hit - clip_margin);
        place = length > 1e-6f ? pivot + way * (keep / length) : pivot;
    }
    self.set_position(place);
    self.look_at(pivot);
}

} // namespace vantor
