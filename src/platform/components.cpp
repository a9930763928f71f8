/*
 * Gives Animator its checked parameter access and AudioSource its playback. The Animator setters
 * go through one lookup that logs a wrong name or type, while the readers and reset_trigger() stay
 * silent. AudioSource keeps the handle of its last play() in sound_, which stop() and playing()
 * act on.
 */
#include "components.hpp"

#include "engine.hpp"
#include "game_object.hpp"

namespace vantor {

Animator::Param* Animator::find_or_report(std::string_view name, ParamType type) {
    auto it = params_.find(name);
    if (it == params_.end() || it->second.type != type) {
        engine().log().error("Animator on " + game_object().path() + ": no " +
                             (type == ParamType::boolean ? "boolean" : "trigger") + " parameter " +
                             std::string(name));
        return nullptr;
    }
    return &it->second;
}

void Animator::set_bool(std::string_view name, bool value) {
    if (Param* p = find_or_report(name, ParamType::boolean)) p->value = value;
}

bool Animator::get_bool(std::string_view name) const {
    const Param* p = param(name);
    return p && p->value;
}

void Animator::set_trigger(std::string_view name) {
    if (Param* p = find_or_report(name, ParamType::trigger)) {
        p->value = true;
        // Counts each set, even one made while value is still true; reset_trigger() leaves this
        // count alone.
        ++p->fired;
    }
}

void Animator::reset_trigger(std::string_view name) {
    auto it = params_.find(name);
    if (it != params_.end() && it->second.type == ParamType::trigger) it->second.value = false;
}

const Animator::Param* Animator::param(std::string_view name) const {
    auto it = params_.find(name);
    return it == params_.end() ? nullptr : &it->second;
}

SoundHandle AudioSource::play() {
    engine().audio().stop(sound_);
    sound_ = engine().audio().play(*this, clip, volume, loop, engine().time().frame());
    return sound_;
}

SoundHandle AudioSource::play_one_shot(const std::string& other_clip, float volume_scale) {
    // The handle goes to the caller only, so stop() and playing() on this source do not cover this
    // sound. The two volumes multiply: 0.5 and 0.5 give 0.25.
    return engine().audio().play(*this, other_clip, volume * volume_scale, false, engine().time().frame());
}

void AudioSource::stop() {
    engine().audio().stop(sound_);
    sound_ = 0;
}

bool AudioSource::playing() const {
    return engine().audio().playing(sound_);
}

} // namespace vantor
