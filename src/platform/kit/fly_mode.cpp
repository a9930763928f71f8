// Flight: steering inputs to a velocity along the heading, pushed out of static solids.

#include "platform/kit/fly_mode.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/kit/locomotion.hpp"
#include "platform/kit/orbit_camera.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/transform.hpp"

#include <algorithm>
#include <cmath>

namespace vantor {

namespace {

// Anything that isn't finite becomes 0: std::clamp would pass a NaN through to the yaw and
// velocity, and an infinite push counts as none instead of a full one.
float clamp_unit(float x) {
    return std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
}

} // namespace

const ClassInfo& FlyMode::info() {
    static const ClassInfo table =
        ClassBuilder<FlyMode>("FlyMode")
            .field("speed", &FlyMode::speed)
            .field("back_speed", &FlyMode::back_speed)
            .field("side_speed", &FlyMode::side_speed)
            .field("turn_speed", &FlyMode::turn_speed)
            .field("response", &FlyMode::response)
            .field("ground_clearance", &FlyMode::ground_clearance)
            .field("climb_speed", &FlyMode::climb_speed)
            .field("orbit_camera", &FlyMode::orbit_camera)
            .state("h", &FlyMode::h_)
            .state("v", &FlyMode::v_)
            .state("on", &FlyMode::on_)
            .check([](const FlyMode& f) -> LoadError {
                // Written as a negated >=, so a NaN fails the check too; a plain < 0 test would
                // let it through.
                if (!(f.speed >= 0.0f) || !(f.back_speed >= 0.0f) || !(f.side_speed >= 0.0f) ||
                    !(f.turn_speed >= 0.0f) || !(f.climb_speed >= 0.0f))
                    return "speeds must be 0 or more";
                // At 0 the easing factor in locomotion_step, 1 - exp(0), would be 0 and the
                // velocity would never leave its start.
                if (!(f.response > 0.0f)) return "response must be above 0";
                return std::nullopt;
            })
            .build();
    return table;
}

void FlyMode::set_steering(float sideways, float forward) {
    h_ = clamp_unit(sideways);
    v_ = clamp_unit(forward);
}

void FlyMode::set_climb(float amount, float ceiling) {
    climb_ = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0.0f;
    ceiling_ = std::isfinite(ceiling) ? ceiling : 0.0f;
}

void FlyMode::on_enable() {
    locomotion_ = ref_to(game_object().get_component<Locomotion>());
    if (!locomotion_)
        engine().log().error("FlyMode on " + game_object().name() + ": no Locomotion on its object");
}

void FlyMode::on_disable() {
    // land() dereferences locomotion_, so it runs only while the reference holds, and before the
    // reference is cleared below.
    if (locomotion_) land();
    on_ = false;
    locomotion_ = {};
}

void FlyMode::update() {
    if (on_ && locomotion_ && !locomotion_->behaviours().is_current(*this)) {
        on_ = false;
        land();
    }
}

bool FlyMode::change_allowed() const {
    return locomotion_ && locomotion_->behaviours().change_allowed();
}

bool FlyMode::flying() const {
    return on_ && locomotion_ && locomotion_->behaviours().is_current(*this);
}

// change_allowed() also covers a missing Locomotion, so the dereference after it holds. The lock
// is released before the mode registers or unregisters itself.
bool FlyMode::request_toggle() {
    if (!change_allowed()) return false;
    BehaviourManager& m = locomotion_->behaviours();
    on_ = !on_;
    m.release_lock();
    if (on_) {
        m.register_behaviour(*this);
        locomotion_->set_capsule_direction(CapsuleDirection::z);
    } else {
        if (OrbitCamera* cam = orbit_camera.get()) cam->reset_target_offsets();
        land();
    }
    return true;
}

// Shared end of a flight for the toggle, an override and a disable. The caller must have checked
// locomotion_. Velocity and climb are dropped; on_ is the caller's to clear.
void FlyMode::land() {
    locomotion_->set_capsule_direction(CapsuleDirection::y);
    locomotion_->stop_falling();
    locomotion_->behaviours().unregister_behaviour(*this);
    velocity_ = glm::vec3(0.0f);
    climb_ = 0.0f;
}

// Each entry starts from rest. The ground step is what normally updates the moving flag, and it
// doesn't run in flight, so the flag is cleared here or a walk animation could carry on in the
// air.
void FlyMode::behaviour_entered(Locomotion& body) {
    velocity_ = glm::vec3(0.0f);
    body.set_moving(false);
    body.set_capsule_direction(CapsuleDirection::z);
}

void FlyMode::locomotion_step(Locomotion& body, float dt) {
    Transform& t = body.transform();
    // Turning: a yaw rate from the sideways push.
    const glm::vec3 f0 = t.forward();
    // atan2(x, z) measures the heading from +z, which is why forward is rebuilt below as (sin, 0,
    // cos). At 110 degrees a second, a full push and a 0.02 s step add 2.2 degrees. Setting the
    // rotation from yaw alone drops pitch and roll.
    const float yaw = std::atan2(f0.x, f0.z) + glm::radians(turn_speed * h_ * dt);
    t.set_rotation(glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)));
    const glm::vec3 forward(std::sin(yaw), 0.0f, std::cos(yaw));
    const glm::vec3 right = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), forward);

    const float ahead = v_ >= 0.0f ? v_ * speed : v_ * back_speed;
    const glm::vec3 wish = forward * ahead + right * (h_ * side_speed);
    // Exponential easing, so the result for a steady wish doesn't depend on the step length. With
    // response 2.5 and dt 0.02 the factor is 1 - exp(-0.05), about 0.049 of the remaining gap.
    velocity_ += (wish - velocity_) * (1.0f - std::exp(-response * dt));

    // The climb is added to this step's delta and not to velocity_, so it has no easing and stops
    // at once. A full climb at 12 m/s gives 0.24 m in 0.02 s, but only 0.1 m when the ceiling is
    // that close.
    glm::vec3 delta = velocity_ * dt;
    // Climbing: straight up, the last step ending at the ceiling.
    if (climb_ > 0.0f && t.position().y < ceiling_)
        delta.y += std::min(climb_ * climb_speed * dt, ceiling_ - t.position().y);

    glm::vec3 feet = body.sweep(t.position(), delta, false);
    // Never below the ground: a ray from the middle of the body down to the feet.
    if (const auto ground = body.ground_below(feet, 1.0f, ground_clearance);
        ground && *ground + ground_clearance > feet.y)
        feet.y = *ground + ground_clearance;
    t.set_position(feet);
}

} // namespace vantor
