/*
 * Connects scene objects to the hero and eases a screen tint. Strike and FollowHero ask
 * Fighter::hero_of for him in each update that needs him, so a switch to another player object is
 * picked up without any wiring. Strike only keeps the timing and leaves finding and hurting
 * enemies to the hero's Fighter. HeroSkin acts once, at start, while ScreenTint restarts its clock
 * whenever its object is enabled. The load checks of Strike and ScreenTint refuse values that
 * their updates could not work with.
 */
#include "hero_props.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/ui.hpp"
#include "platform/kit/fighter.hpp"

#include <algorithm>

namespace vantor {

const ClassInfo& Strike::info() {
    static const ClassInfo table = ClassBuilder<Strike>("Strike")
                                       .field("reach", &Strike::reach)
                                       .field("damage", &Strike::damage)
                                       .field("interval", &Strike::interval)
                                       .field("while_bool", &Strike::while_bool)
                                       .field("knock_back", &Strike::knock_back)
                                       .field("heavy", &Strike::heavy)
                                       .check([](const Strike& s) -> LoadError {
                                           // The tests are written as !(x > 0) instead of x <= 0
                                           // so that a NaN, for which both comparisons are false,
                                           // is refused as well.
                                           if (!(s.reach > 0.0f)) return "reach must be above 0";
                                           if (!(s.damage >= 0.0f)) return "damage must be 0 or more";
                                           if (!(s.interval > 0.0f)) return "interval must be above 0";
                                           if (!(s.knock_back >= 0.0f && s.knock_back <= 5.0f))
                                               return "knock_back must be 0 to 5 metres";
                                           return std::nullopt;
                                       })
                                       .build();
    return table;
}

void Strike::update() {
    const float dt = engine().time().delta_time();
    // Returning before wait_ is touched keeps the remaining wait unchanged through a pause.
    if (dt <= 0.0f) return;
    Fighter* hero = Fighter::hero_of(scene());
    bool on = hero != nullptr;
    if (on && !while_bool.empty()) {
        const Animator* a = hero->game_object().get_component<Animator>();
        // A missing animator or an unknown parameter counts as off. has is asked before get_bool,
        // so the value is read only for a parameter that exists.
        on = a && a->has(while_bool) && a->get_bool(while_bool);
    }
    if (!on) {
        // Clearing the wait makes the first blow fall at once when the power comes on again.
        wait_ = 0.0f;
        return;
    }
    wait_ -= dt;
    if (wait_ > 0.0f) return;
    // A blow that lands sounds: the audio source on this object, if it has one.
    if (hero->hit_in_reach(reach, Blow{damage, knock_back, heavy}) > 0)
        if (auto* sound = game_object().get_component<AudioSource>()) sound->play();
    // Restarts the wait whether or not the blow hit anyone, and drops any overshoot. With interval
    // 0.5 and frames of 0.2 seconds, wait_ runs 0.3, 0.1, -0.1, so the blows come 0.6 seconds
    // apart.
    wait_ = interval;
}

const ClassInfo& FollowHero::info() {
    static const ClassInfo table = ClassBuilder<FollowHero>("FollowHero")
                                       .field("offset", &FollowHero::offset)
                                       .field("follow_rotation", &FollowHero::follow_rotation)
                                       .build();
    return table;
}

// With no hero found, the object stays where it last was.
void FollowHero::update() {
    if (Fighter* hero = Fighter::hero_of(scene())) {
        const Transform& t = hero->game_object().transform();
        transform().set_position(t.position() + offset);
        if (follow_rotation) transform().set_rotation(t.rotation());
    }
}

const ClassInfo& HeroSkin::info() {
    static const ClassInfo table =
        ClassBuilder<HeroSkin>("HeroSkin").field("source", &HeroSkin::source).build();
    return table;
}

// Copies the material once, so one assigned to the source mesh later is not picked up. If either
// mesh is missing, the object keeps its own material.
void HeroSkin::start() {
    const SkinnedMesh* from = need(source);
    auto* own = game_object().get_component<SkinnedMesh>();
    if (from && own) own->material = from->material;
}

} // namespace vantor

namespace vantor {

const ClassInfo& ScreenTint::info() {
    static const ClassInfo table = ClassBuilder<ScreenTint>("ScreenTint")
                                       .field("peak", &ScreenTint::peak)
                                       .field("rest", &ScreenTint::rest)
                                       .field("fade", &ScreenTint::fade)
                                       .check([](const ScreenTint& t) -> LoadError {
                                           if (!(t.peak >= 0.0f && t.peak <= 1.0f && t.rest >= 0.0f && t.rest <= 1.0f))
                                               return "peak and rest must be 0 to 1";
                                           // fade is the divisor in update, so 0 must not get
                                           // through.
                                           if (!(t.fade > 0.0f)) return "fade must be above 0";
                                           return std::nullopt;
                                       })
                                       .build();
    return table;
}

void ScreenTint::show(float alpha) {
    if (auto* image = game_object().get_component<Image>()) image->color.w = alpha;
}

// Shows the peak at once, so the alpha left from the last time does not linger until the next
// update.
void ScreenTint::on_enable() {
    shown_ = 0.0f;
    show(peak);
}

void ScreenTint::update() {
    shown_ += engine().time().unscaled_delta_time();
    // The cap at 1 holds the tint at rest; beyond it the square below would grow again. With peak
    // 0.1, rest 0 and fade 0.35, at 0.175 seconds k is 0.5 and the alpha 0.1 * 0.25 = 0.025.
    const float k = std::min(shown_ / fade, 1.0f);
    // Quick at first, then gently down to the rest.
    show(rest + (peak - rest) * (1.0f - k) * (1.0f - k));
}

} // namespace vantor
