/*
 * Small independent behaviours that react to a flag, a trigger, a collision or simply the passing
 * of frames. fly takes its cue from the static Game_Play::CurrentForce, which the HUD's electric
 * handlers set and clear; the others depend on nothing but their own object and fields.
 */
#include "scene_behaviours.hpp"

#include "game_play.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/engine.hpp"

namespace vantor {

const ClassInfo& fly::info() {
    static const ClassInfo table = ClassBuilder<fly>("fly").field("Partical", &fly::Partical).build();
    return table;
}

void fly::update() {
    GameObject* bolt = need(Partical);
    if (!bolt) return;
    if (Game_Play::CurrentForce) {
        if (auto* body = bolt->get_component<RigidBody>()) {
            // Each impulse adds to the speed the body already has, so the bolt keeps accelerating
            // while the power is held.
            body->add_impulse({0.0f, 0.0f, push});
        } else if (!reported_no_body_) {
            engine().log().error("fly: Partical " + bolt->path() + " has no RigidBody to push");
            reported_no_body_ = true;
        }
    } else {
        bolt->transform().set_position({0.0f, 0.0f, 0.0f});
    }
}

const ClassInfo& Gate::info() {
    static const ClassInfo table = ClassBuilder<Gate>("Gate").field("anm", &Gate::anm).build();
    return table;
}

void Gate::on_trigger_enter(Collider&) {
    if (Animator* a = need(anm)) a->set_bool("IsOpen", true);
}

void Gate::on_trigger_exit(Collider&) {
    if (Animator* a = need(anm)) a->set_bool("IsOpen", false);
}

const ClassInfo& tyrerotate::info() {
    static const ClassInfo table = ClassBuilder<tyrerotate>("tyrerotate").build();
    return table;
}

void tyrerotate::update() {
    transform().rotate({step_degrees, 0.0f, 0.0f}, Space::self);
}

const ClassInfo& hitfx::info() {
    static const ClassInfo table = ClassBuilder<hitfx>("hitfx").field("explosion", &hitfx::explosion).build();
    return table;
}

// The sound does not depend on the effect: it plays even when no explosion is configured. The copy
// is placed without rotation, whatever way this object faces, and its removal is scheduled right
// away, so nothing has to keep track of it.
void hitfx::on_collision_enter(Collision&) {
    if (auto* sound = game_object().get_component<AudioSource>()) sound->play();
    const Template* effect = need(explosion);
    if (!effect) return;
    if (GameObject* copy = scene().instantiate(*effect, transform().position(), glm::quat(1, 0, 0, 0)))
        scene().destroy(*copy, lifetime);
}

} // namespace vantor
