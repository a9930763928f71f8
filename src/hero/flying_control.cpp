/*
 * Each frame, reads the pending request Game_Play::Fly and the canFly left by the previous frame,
 * and from them picks the control set, the animation and the step up or down. Only then does it
 * work out canFly afresh, from the held lift and a proximity test, and hand the outcome to the
 * FlyMode on the same object. FlyBtn feeds the lift from outside. The fire flinch runs apart from
 * all this, through the trigger callback and a delayed call.
 */
#include "flying_control.hpp"

#include "core/tags.hpp"
#include "game_play.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/fly_mode.hpp"
#include "platform/physics/physics_system.hpp"

namespace vantor {

const ClassInfo& FlyingControl::info() {
    static const ClassInfo table = ClassBuilder<FlyingControl>("FlyingControl")
                                       .field("gravity", &FlyingControl::gravity)
                                       .field("maxHieght", &FlyingControl::maxHieght)
                                       .field("animController", &FlyingControl::animController)
                                       .field("flyingCam", &FlyingControl::flyingCam)
                                       .field("flyinControls", &FlyingControl::flyinControls)
                                       .field("thirdPersonControls", &FlyingControl::thirdPersonControls)
                                       .field("ActionButtons", &FlyingControl::ActionButtons)
                                       .field("canFly", &FlyingControl::canFly)
                                       .field("fireEffect", &FlyingControl::fireEffect)
                                       .handler("FlyBtn", &FlyingControl::FlyBtn)
                                       .handler("TimeScale", &FlyingControl::TimeScale)
                                       .handler("fireHealthWait", &FlyingControl::fireHealthWait)
                                       .build();
    return table;
}

void FlyingControl::set_kinematic(bool on) {
    if (auto* body = game_object().get_component<RigidBody>()) body->set_kinematic(on);
}

// The object's own animator replaces a configured one; without one the configured reference stays.
// lift_held_ takes over the configured canFly because update rebuilds canFly from lift_held_ each
// frame, so a configured true would otherwise be lost after the first.
void FlyingControl::start() {
    if (auto own = game_object().get_component_shared<Animator>()) animController = own;
    lift_held_ = canFly;
}

void FlyingControl::update() {
    Log& log = engine().log();
    if (Game_Play::Fly) {
        switch_object(thirdPersonControls, false);
        switch_object(flyinControls, true);
        switch_object(ActionButtons, false);
        if (canFly) {
            log.debug("Flying bUTTON plus");
            if (Animator* a = need(animController)) a->set_bool("isFlying", true);
            // The height is tested before the step, so a level hero can end one step above the
            // ceiling: with maxHieght 10, y = 10 still moves to 10.02 and the next frame stays
            // put.
            if (transform().position().y <= maxHieght) transform().translate({0.0f, lift, 0.0f}, Space::self);
            set_kinematic(true);
            if (Camera* cam = need(flyingCam)) cam->set_enabled(true);
        } else {
            log.debug("Flying bUTTON -");
            if (Animator* a = need(animController)) a->set_bool("isFlying", false);
            set_kinematic(false);
            transform().translate({0.0f, -gravity, 0.0f}, Space::self);
        }
    } else {
        switch_object(flyinControls, false);
        switch_object(thirdPersonControls, true);
        switch_object(ActionButtons, true);
    }

    // Anything but the hero within reach of the capsule forbids flying; a held lift allows it again
    // once nothing is close.
    // Without a held lift there is nothing to forbid: no test.
    canFly = lift_held_;
    if (canFly) {
        const auto* capsule = game_object().get_component<Collider>();
        // Without a collider the sphere is centred on the object's own position.
        const glm::vec3 centre = transform().position() + (capsule ? capsule->center : glm::vec3(0.0f));
        physics_of(engine()).overlap_sphere(centre, probe_radius, near_);
        for (const Collider* c : near_)
            if (c->game_object().tag() != tags::Player) canFly = false;
    }

    // The lift in flight: the fly mode climbs while flying is allowed.
    if (auto* mode = game_object().get_component<FlyMode>())
        mode->set_climb(canFly && mode->flying() ? 1.0f : 0.0f, maxHieght);
}

// fireEffect is the gate: the first contact closes it, and later calls return at once until
// fireHealthWait opens it again fire_wait seconds later. The string passed to invoke is the
// handler name registered in info(), so change the two together.
void FlyingControl::on_trigger_stay(Collider& other) {
    if (other.game_object().tag() != tags::fire || !fireEffect) return;
    fireEffect = false;
    if (Animator* a = need(animController)) a->set_trigger("hit");
    invoke("fireHealthWait", fire_wait);
}

// lift_held_ lasts until the next call. canFly is set as well because update moves the hero by it
// before running the proximity test.
void FlyingControl::FlyBtn(bool value) {
    engine().log().debug("Flying bUTTON");
    canFly = value;
    lift_held_ = value;
}

void FlyingControl::TimeScale() {
    engine().time().set_time_scale(0.0f);
}

void FlyingControl::fireHealthWait() {
    fireEffect = true;
}

} // namespace vantor
