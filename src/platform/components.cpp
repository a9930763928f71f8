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

void AudioSource::play() {
    engine().audio().record(*this, clip, volume, engine().time().frame());
}

void AudioSource::play_one_shot(const std::string& other_clip, float volume_scale) {
    engine().audio().record(*this, other_clip, volume * volume_scale, engine().time().frame());
}

void AudioSource::stop() {}

} // namespace vantor
