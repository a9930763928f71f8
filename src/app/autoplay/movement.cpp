#include "movement.hpp"

#include "garage/road_traffic.hpp"
#include "platform/physics/collider.hpp"
#include "platform/kit/fly_mode.hpp"
#include "platform/kit/locomotion.hpp"
#include "platform/navigation/navigation.hpp"
#include "platform/physics/physics_system.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace vantor::autoplay {

namespace {

using Held = Controls::Held;
using Axis = Controls::Axis;

constexpr float pi = 3.14159265f;

glm::vec2 flat(glm::vec3 v) {
    return {v.x, v.z};
}

// Degrees from heading `f` to direction `t` on the ground, positive to the right.
float bearing(glm::vec3 f, glm::vec3 t) {
    return std::atan2(f.z * t.x - f.x * t.z, f.x * t.x + f.z * t.z) * 180.0f / pi;
}

// A stick's value in steps of 1/64, so that a steady walk or flight posts nothing new.
float quantised(float v) {
    return std::round(v * 64.0f) / 64.0f;
}

} // namespace

Movement::Movement(Engine& engine, Controls& controls, const std::int64_t& frames)
    : engine_(engine), controls_(controls), frames_(frames) {}

void Movement::enter(Scene& scene) {
    car_sensors_.clear();
    scene.for_each([&](GameObject& o) {
        for (const auto& c : o.components())
            if (&c->class_info() == &avoidtrafic::info() && o.get_component<Collider>())
                car_sensors_.push_back(o.weak_from_this());
        return true;
    });
}

bool Movement::flying(const GameObject& me) {
    const FlyMode* f = me.get_component<FlyMode>();
    return f && f->flying();
}

void Movement::stand() {
    controls_.post(Axis::ground_x, 0.0f);
    controls_.post(Axis::ground_y, 0.0f);
    controls_.hold(Held::run, false);
    controls_.hold(Held::kick, false);
    controls_.hold(Held::laser, false);
}

void Movement::steer(const GameObject& me, glm::vec3 dir, float amount) {
    dir.y = 0.0f;
    const float len = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    if (len < 1e-4f) {
        stand();
        return;
    }
    dir /= len;
    glm::vec3 fwd{0.0f, 0.0f, 1.0f}, right{1.0f, 0.0f, 0.0f};
    if (const Locomotion* loco = me.get_component<Locomotion>()) loco->camera_axes(fwd, right);
    const float x = glm::dot(dir, right) * amount;
    const float y = glm::dot(dir, fwd) * amount;
    controls_.post(Axis::ground_x, quantised(x));
    controls_.post(Axis::ground_y, quantised(y));
}

bool Movement::walk_to(const GameObject& me, glm::vec3 to, float near) {
    const glm::vec3 at = me.transform().position();
    if (glm::length(flat(to - at)) < near) {
        stand();
        return true;
    }
    if (frame() - path_frame_ >= 60 || glm::length(flat(to - path_to_)) > 1.0f) plan_path(at, to);
    while (corner_ + 1 < corners_.size() && glm::length(flat(corners_[corner_] - at)) < 0.35f)
        ++corner_;
    glm::vec3 dir = corners_[corner_] - at;
    // Stuck against something that moves (a car that halted for the hero) or a corner: step aside.
    if (frame() - progress_frame_ >= 60) {
        if (glm::length(flat(at - progress_at_)) < 0.5f && frame() >= sidestep_until_) {
            sidestep_until_ = frame() + 45;
            sidestep_sign_ = -sidestep_sign_;
        }
        progress_at_ = at;
        progress_frame_ = frame();
    }
    if (frame() < sidestep_until_) {
        dir = glm::vec3(dir.z, 0.0f, -dir.x) * sidestep_sign_ + dir * 0.3f;
        replan(); // afterwards
    }
    const float left = glm::length(flat(to - at));
    dir = around_traffic(at, dir, to);
    steer(me, dir, left < 1.0f ? 0.5f : 1.0f);
    // A long straight leg ahead: run (the run button pushes the hero along its heading); on until the
    // way turns or the leg is nearly done, so that the button is not pressed and let go in turn.
    const float off_heading = std::abs(bearing(me.transform().forward(), dir));
    const float leg = glm::length(flat(corners_[corner_] - at));
    const bool sidestepping = frame() < sidestep_until_;
    const bool keep_running = controls_.held(Held::run) && off_heading < 25.0f && leg > 5.0f && !sidestepping;
    controls_.hold(Held::run, keep_running || (off_heading < 8.0f && leg > 10.0f && !sidestepping));
    return false;
}

// Around the traffic cars: each car's sensor, as a circle a little wider than the box, is walked round
// when it lies across the way ahead and left sideways when the hero is in it, so that no car halts for
// him. A sensor over the goal itself is not avoided.
glm::vec3 Movement::around_traffic(glm::vec3 at, glm::vec3 dir, glm::vec3 goal) {
    dir.y = 0.0f;
    const float len = glm::length(dir);
    if (len < 1e-4f) return dir;
    const glm::vec3 way = dir / len;
    constexpr float look_ahead = 4.0f;
    for (const auto& weak : car_sensors_) {
        auto o = weak.lock();
        if (!o || !o->active_in_hierarchy()) continue;
        // Far off: not worth the sensor's exact place.
        if (glm::length(flat(o->transform().position() - at)) > 20.0f) continue;
        const Collider* sensor = o->get_component<Collider>();
        if (!sensor) continue;
        glm::vec3 c = sensor->world_center();
        c.y = 0.0f;
        const float r = 0.5f * std::sqrt(sensor->size.x * sensor->size.x + sensor->size.z * sensor->size.z) + 0.6f;
        if (glm::length(flat(goal - c)) < r) continue;
        glm::vec3 rel = c - at;
        rel.y = 0.0f;
        const float d = glm::length(rel);
        if (d < r) return -rel / std::max(d, 1e-3f) + way * 0.3f; // in it: out sideways
        const float t = glm::dot(rel, way);
        if (t <= 0.0f || t > look_ahead + r || glm::length(rel - way * t) >= r) continue;
        // Across the way: along its edge, on the side away from its centre.
        const glm::vec3 right{way.z, 0.0f, -way.x};
        const float side = glm::dot(rel, right) > 0.0f ? -1.0f : 1.0f;
        return right * side + way * 0.4f;
    }
    return dir;
}

void Movement::plan_path(glm::vec3 from, glm::vec3 to) {
    corners_.clear();
    corner_ = 0;
    path_to_ = to;
    path_frame_ = frame();
    if (NavMesh* mesh = physics_of(engine_).nav_mesh()) mesh->find_path(from, to, corners_);
    // The mesh's corners end where it can reach; from there straight on to the point itself (a volume
    // over the water, on a roof, inside a doorway).
    if (corners_.empty() || glm::length(flat(corners_.back() - to)) > 0.3f) corners_.push_back(to);
    if (corners_.size() > 1 && glm::length(flat(corners_.front() - from)) < 0.35f) corner_ = 1;
}

// Walk up, face him, kick while he is in reach, the laser while he is straight ahead a little farther
// off.
bool Movement::fight(const GameObject& me) {
    Fighter::active_in(*engine_.scene(), roster_);
    const glm::vec3 at = me.transform().position();
    const Fighter* nearest = nullptr;
    float best = 0.0f;
    for (const Fighter* f : roster_) {
        if (f->team() != Fighter::Team::enemy || f->knocked_out()) continue;
        const float d = glm::length(flat(f->game_object().transform().position() - at));
        if (!nearest || d < best) {
            nearest = f;
            best = d;
        }
    }
    if (!nearest) {
        stand();
        return false;
    }
    const glm::vec3 them = nearest->game_object().transform().position();
    const glm::vec3 to = them - at;
    const float facing = std::abs(bearing(me.transform().forward(), to));
    if (best > 1.4f)
        walk_to(me, them, 0.0f);
    else if (facing > 20.0f)
        steer(me, to, 0.12f);
    else
        steer(me, to, 0.0f);
    if (best < 12.0f) controls_.hold(Held::run, false);
    controls_.hold(Held::kick, best < 2.3f && facing < 60.0f);
    controls_.hold(Held::laser, best >= 2.3f && best < 7.5f && facing < 12.0f);
    return true;
}

// The fly button takes off (7 m up), Up held lifts the hero until he is above the point, then the
// flight stick turns him toward it and flies him there, and Land lets him down.
bool Movement::fly_to(const GameObject& me, glm::vec3 to) {
    stand();
    const glm::vec3 at = me.transform().position();
    const glm::vec3 d = to - at;
    const float dist = glm::length(flat(d));
    const bool in_flight = flying(me);
    auto sticks = [&](float h, float v) {
        controls_.post(Axis::flight_x, quantised(h));
        controls_.post(Axis::flight_y, quantised(v));
    };
    const bool climb = in_flight && dist >= 1.5f && at.y < to.y + 0.5f;
    controls_.hold(Held::lift, climb);
    if (dist < 1.5f) {
        sticks(0.0f, 0.0f);
        if (in_flight) controls_.click(fly_land);
        return !in_flight && std::abs(d.y) < 2.5f;
    }
    if (!in_flight || climb) {
        sticks(0.0f, 0.0f);
        if (!in_flight && frame() - fly_pressed_ >= 15 && controls_.click(fly_up)) fly_pressed_ = frame();
        return false;
    }
    const float turn = bearing(me.transform().forward(), d);
    const float ahead = std::abs(turn) < 40.0f ? std::clamp(dist / 10.0f, 0.15f, 1.0f) : 0.0f;
    sticks(std::clamp(turn / 25.0f, -1.0f, 1.0f), ahead);
    return false;
}

} // namespace vantor::autoplay
