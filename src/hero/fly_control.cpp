/*
 * Turns stick input into steering, animator flags and a wind effect for the active hero, and hands
 * a pending fly request to a FlyMode. FlyControl looks the hero up every frame, so it follows a
 * change of player object. FlyModeToggle works on its own object and takes its request from the
 * shared Game_Play::Fly.
 */
#include "fly_control.hpp"

#include "arrow_controller.hpp"
#include "core/tags.hpp"
#include "game_play.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/fly_mode.hpp"

namespace vantor {

const ClassInfo& FlyControl::info() {
    static const ClassInfo table = ClassBuilder<FlyControl>("FlyControl")
                                       .field("WindEffect", &FlyControl::WindEffect)
                                       .static_field("not", &FlyControl::Not, false)
                                       .build();
    return table;
}

void FlyControl::update() {
    const Input& input = engine().input();
    const float h = input.axis("Horizontal_1");
    const float v = input.axis("Vertical_1");
    GameObject* hero = find_active_tagged(scene(), tags::Player);
    // The stick steers the hero's own fly mode.
    if (FlyMode* mode = hero ? hero->get_component<FlyMode>() : nullptr) mode->set_steering(h, v);

    Animator* anim = hero ? hero->get_component<Animator>() : nullptr;
    GameObject* wind = need(WindEffect);
    // Between 0 and 0.1 neither this branch nor the next runs: v = 0.05 counts as a released stick
    // and can reach the last branch.
    if (v > 0.1f) {
        if (anim) {
            anim->set_bool("fly", true);
            anim->set_bool("IdleFly", false);
        }
        if (wind) wind->set_active(true);
        Not = true;
    } else if (v < 0.0f) {
        if (anim) {
            anim->set_bool("fly", false);
            anim->set_bool("IdleFly", true);
        }
        // Not stays as it was here, so after forward then back, letting go still runs the last
        // branch once.
        if (wind) wind->set_active(false);
    } else if (Not && h <= 0.1f) {
        if (anim) anim->set_bool("IdleFly", true);
        // Clearing Not makes this a single step on release, not a write on every idle frame.
        Not = false;
        if (wind) wind->set_active(false);
    }
}

const ClassInfo& FlyModeToggle::info() {
    static const ClassInfo table = ClassBuilder<FlyModeToggle>("FlyModeToggle").build();
    return table;
}

void FlyModeToggle::update() {
    if (!Game_Play::Fly) return;
    auto* mode = game_object().get_component<FlyMode>();
    if (!mode) {
        if (!reported_)
            engine().log().error("FlyModeToggle on " + game_object().path() + ": no FlyMode on its object");
        reported_ = true;
        return;
    }
    // The request is cleared only once request_toggle returns true; until then it stays set and is
    // tried again next frame.
    if (mode->request_toggle()) Game_Play::Fly = false;
}

} // namespace vantor
