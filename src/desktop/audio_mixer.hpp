#pragma once
// The two desktop audio backends: the SDL2_mixer one (the synthesised clips on a pool of channels) and
// the silent one used when no sound device opens. DesktopAudio::open picks between them.

#include "audio_follow.hpp"
#include "desktop_audio.hpp"

#include <SDL_mixer.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

class SilentAudio final : public DesktopAudio {
public:
    void play(SoundHandle, const std::string&, float, bool) override {}
    void stop(SoundHandle) override {}
    void set_master_volume(float) override {}
    void follow(const Engine&) override {}
};

class MixerAudio final : public DesktopAudio {
public:
    // Enough for every loop at once and a burst of overlapping one-shots.
    static constexpr int channel_count = 32;

    // Needs an open mixer device (Mix_OpenAudioDevice); closes it when destroyed.
    MixerAudio();
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    void play(SoundHandle sound, const std::string& clip, float volume, bool loop) override;
    void stop(SoundHandle sound) override;
    void set_master_volume(float volume) override;
    void follow(const Engine& engine) override;
    void hold(bool held) override;

    // For tests and the inspector.
    int channels_playing() const;
    bool playing(SoundHandle sound) const;
    // The mixer volume (0-128) of the channel playing `sound`; -1 when it is not playing.
    int mixer_volume(SoundHandle sound) const;
    float master_volume() const { return master_; }

    // The follow() sounds use handles of their own, above any the audio system hands out.
    static constexpr SoundHandle footsteps_sound = 0xFFFFFF01u;
    static constexpr SoundHandle wind_sound = 0xFFFFFF02u;
    static constexpr SoundHandle music_sound = 0xFFFFFF03u;
    static constexpr SoundHandle jingle_sound = 0xFFFFFF04u;

private:
    struct Clip {
        std::string_view name;
        std::vector<Sint16> pcm; // interleaved stereo at the device's rate
        Mix_Chunk* chunk = nullptr;
    };
    struct Channel {
        SoundHandle sound = 0;
        float volume = 0.0f; // the play's own volume, before the master volume
    };
    const Clip* find(std::string_view name) const;
    void start(SoundHandle sound, const Clip& clip, float volume, bool loop);
    void keep(bool on, bool& playing, SoundHandle sound, std::string_view clip, float volume);
    int channel_of(SoundHandle sound) const;

    std::vector<Clip> clips_;
    std::array<Channel, channel_count> channels_{};
    float master_ = 1.0f;
    SoundFollower follower_;
    bool footsteps_on_ = false;
    bool wind_on_ = false;
    bool music_on_ = false;
    std::vector<std::string> unknown_;       // clip names asked for that do not exist, each once
    std::vector<std::string> unknown_lines_; // their debug lines, written at the next follow()
};

} // namespace vantor
