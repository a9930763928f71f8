#include "desktop_audio.hpp"

#include "audio_mixer.hpp"
#include "audio_synth.hpp"
#include "platform/core/engine.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace vantor {

namespace {

int mixer_level(float volume) {
    return std::clamp(static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)), 0, MIX_MAX_VOLUME);
}

// How loud the state-following sounds play (before the master volume).
constexpr float footsteps_volume = 0.6f;
constexpr float wind_volume = 0.55f;
constexpr float music_volume = 0.45f;
constexpr float jingle_volume = 0.9f;

} // namespace

MixerAudio::MixerAudio() {
    int rate = synth::sample_rate;
    Uint16 format = AUDIO_S16SYS;
    int channels = 2;
    Mix_QuerySpec(&rate, &format, &channels);
    Mix_AllocateChannels(channel_count);
    const auto clips = synth::clip_table();
    clips_.reserve(clips.size());
    for (const synth::ClipInfo& clip : clips) {
        Clip& c = clips_.emplace_back();
        c.name = clip.name;
        const std::vector<float> mono = synth::make(clip.name, rate);
        c.pcm.resize(mono.size() * static_cast<std::size_t>(channels));
        for (std::size_t i = 0; i < mono.size(); ++i)
            for (int k = 0; k < channels; ++k)
                c.pcm[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(k)] =
                    static_cast<Sint16>(std::lround(mono[i] * 32767.0f));
        c.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(c.pcm.data()),
                                    static_cast<Uint32>(c.pcm.size() * sizeof(Sint16)));
    }
}

MixerAudio::~MixerAudio() {
    Mix_HaltChannel(-1);
    for (Clip& c : clips_)
        if (c.chunk) Mix_FreeChunk(c.chunk); // the samples are ours: QuickLoad does not own them
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const MixerAudio::Clip* MixerAudio::find(std::string_view name) const {
    for (const Clip& c : clips_)
        if (c.name == name) return c.chunk ? &c : nullptr;
    return nullptr;
}

void MixerAudio::start(SoundHandle sound, const Clip& clip, float volume, bool loop) {
    const int ch = Mix_GroupAvailable(-1);
    if (ch < 0 || ch >= channel_count) return; // every channel busy: this one-shot is dropped
    channels_[static_cast<std::size_t>(ch)] = {sound, volume};
    Mix_Volume(ch, mixer_level(volume * master_)); // before it starts, so no sample plays too loud
    Mix_PlayChannel(ch, clip.chunk, loop ? -1 : 0);
}

void MixerAudio::play(SoundHandle sound, const std::string& clip, float volume, bool loop) {
    if (const Clip* c = find(clip)) {
        start(sound, *c, volume, loop);
        return;
    }
    if (std::find(unknown_.begin(), unknown_.end(), clip) != unknown_.end()) return;
    unknown_.push_back(clip);
    unknown_lines_.push_back("sound: no clip \"" + clip + "\": it plays nothing");
}

int MixerAudio::channel_of(SoundHandle sound) const {
    for (int ch = 0; ch < channel_count; ++ch)
        if (channels_[static_cast<std::size_t>(ch)].sound == sound && Mix_Playing(ch)) return ch;
    return -1;
}

void MixerAudio::stop(SoundHandle sound) {
    if (sound == 0) return;
    const int ch = channel_of(sound);
    if (ch < 0) return;
    channels_[static_cast<std::size_t>(ch)].sound = 0;
    Mix_HaltChannel(ch);
}

void MixerAudio::set_master_volume(float volume) {
    master_ = std::clamp(volume, 0.0f, 1.0f);
    for (int ch = 0; ch < channel_count; ++ch)
        Mix_Volume(ch, mixer_level(channels_[static_cast<std::size_t>(ch)].volume * master_));
}

void MixerAudio::keep(bool on, bool& playing, SoundHandle sound, std::string_view clip, float volume) {
    if (on == playing) return;
    playing = on;
    if (!on) {
        stop(sound);
        return;
    }
    if (const Clip* c = find(clip)) start(sound, *c, volume, true);
}

void MixerAudio::follow(const Engine& engine) {
    const FollowWants w = follower_.update(engine);
    keep(w.footsteps, footsteps_on_, footsteps_sound, "footsteps", footsteps_volume);
    keep(w.wind, wind_on_, wind_sound, "wind", wind_volume);
    keep(w.music, music_on_, music_sound, "music", music_volume);
    if (w.complete)
        if (const Clip* c = find("complete")) start(jingle_sound, *c, jingle_volume, false);
    if (w.fail)
        if (const Clip* c = find("fail")) start(jingle_sound, *c, jingle_volume, false);
    if (!unknown_lines_.empty())
        if (const Scene* scene = engine.scene()) {
            for (const std::string& line : unknown_lines_)
                scene->engine().log().debug(line);
            unknown_lines_.clear();
        }
}

void MixerAudio::hold(bool held) {
    if (held)
        Mix_Pause(-1);
    else
        Mix_Resume(-1);
}

int MixerAudio::channels_playing() const {
    return Mix_Playing(-1);
}

bool MixerAudio::playing(SoundHandle sound) const {
    return channel_of(sound) >= 0;
}

int MixerAudio::mixer_volume(SoundHandle sound) const {
    const int ch = channel_of(sound);
    return ch < 0 ? -1 : Mix_Volume(ch, -1);
}

std::unique_ptr<DesktopAudio> DesktopAudio::open(std::string& note) {
    note.clear();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        note = std::string("sound off: ") + SDL_GetError();
        return std::make_unique<SilentAudio>();
    }
    // Exactly the format asked for (SDL converts if the device differs): the clips are made for it.
    if (Mix_OpenAudioDevice(synth::sample_rate, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
        note = std::string("sound off: ") + Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::make_unique<SilentAudio>();
    }
    return std::make_unique<MixerAudio>();
}

} // namespace vantor
