/*
 * Plays a clip on the object's AudioSource for contacts with the hero, at most once per interval
 * of game time. Enter and stay contacts both end in call_when_due, which keeps the time of the
 * next call across exits, so stepping out and back in does not bring it forward. Disabling stops
 * the last sound but keeps that time.
 */
#include "call_for_help.hpp"

#include "core/tags.hpp"
#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/physics/collider.hpp"

#include <cmath>
#include <string>

namespace vantor {

const ClassInfo& CallForHelp::info() {
    static const ClassInfo table = ClassBuilder<CallForHelp>("CallForHelp")
                                       .field("clip", &CallForHelp::clip)
                                       .field("interval", &CallForHelp::interval)
                                       .check([](const CallForHelp& c) -> LoadError {
                                           if (c.clip.empty()) return "clip names no sound";
                                           // NaN < 1.0f is false, so the range test alone would
                                           // let NaN through.
                                           if (!std::isfinite(c.interval) || c.interval < 1.0f)
                                               return "interval must be at least 1 second; it is " +
                                                      std::to_string(c.interval);
                                           return std::nullopt;
                                       })
                                       .build();
    return table;
}

void CallForHelp::on_trigger_enter(Collider& other) {
    call_when_due(other);
}

void CallForHelp::on_trigger_stay(Collider& other) {
    call_when_due(other);
}

void CallForHelp::on_disable() {
    engine().audio().stop(sound_);
    sound_ = 0;
}

void CallForHelp::call_when_due(const Collider& other) {
    if (other.game_object().tag() != tags::Player) return;
    const double now = engine().time().time();
    // called_ lets the first contact pass whatever the clock reads. With interval 6, a call at 10
    // s turns contacts away until 16 s.
    if (called_ && now < next_call_) return;
    AudioSource* source = game_object().get_component<AudioSource>();
    if (!source) {
        if (!called_) engine().log().error("CallForHelp: " + game_object().path() + " has no AudioSource");
        // A failed attempt counts as a call: the retry waits a full interval and the error is not
        // logged again.
        called_ = true;
        next_call_ = now + interval;
        return;
    }
    sound_ = source->play_one_shot(clip, 1.0f);
    called_ = true;
    next_call_ = now + interval;
}

} // namespace vantor
