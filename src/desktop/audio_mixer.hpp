#pragma once
// The two desktop audio backends: the mixer one (the synthesised clips through our own mixer,
// SoundMix, on an SDL audio device) and the silent one used when no sound device opens.
// DesktopAudio::open picks between them.

#include "audio_follow.hpp"
#include "audio_mix.hpp"
#include "desktop_audio.hpp"

#include <SDL.h>

#include <memory>
#include <span>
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
    static constexpr int channel_count = SoundMix::voice_count;

    // How a loop starts and ends (the game's loops and the followed ones): faded, never a click.
    static constexpr float loop_fade_in = 0.06f;
    static constexpr float loop_fade_out = 0.15f;
    // The music fades over this long when its theme changes or a level loads; into a fight faster.
    static constexpr float music_fade = 1.5f;
    static constexpr float fight_fade = 0.6f;

    // With no device (`device` 0) nothing plays by itself: the owner calls render(), as a test
    // does. With one, the device's callback renders and every call here takes the device's lock.
    // The clips are made at `rate` samples a second.
    explicit MixerAudio(int rate);
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    // Plays through `device`, opened for this mixer (its callback's user data is this mixer, its
    // samples floats in stereo at rate()); closes it when destroyed.
    void attach(SDL_AudioDeviceID device);
    static void SDLCALL callback(void* mixer, Uint8* stream, int bytes);

    void play(SoundHandle sound, const std::string& clip, float volume, bool loop) override;
    void stop(SoundHandle sound) override;
    void set_master_volume(float volume) override;
    void set_mix_volumes(float music, float effects) override;
    void follow(const Engine& engine) override;
    void hold(bool held) override;

    // For tests and the inspector.
    int rate() const { return mix_.rate(); }
    // The next frames of the mix, left and right interleaved (what the device would play next).
    void render(std::span<float> stereo);
    int channels_playing() const;
    bool playing(SoundHandle sound) const;
    // The volume `sound` plays at (its own times its bus's: the master times the effects volume for
    // the game's sounds, the master times the music volume for the music, the effects volume for the
    // interface's); -1 when it is not playing.
    float volume_of(SoundHandle sound) const;
    float master_volume() const;
    // The music's and the effects' volumes under the master volume.
    float music_share() const;
    float effects_share() const;
    bool held() const;
    MusicTheme music_theme() const { return music_theme_; }

    // The follow() sounds use handles of their own, above any the audio system hands out.
    static constexpr SoundHandle footsteps_sound = 0xFFFFFF01u;
    static constexpr SoundHandle wind_sound = 0xFFFFFF02u;
    static constexpr SoundHandle music_sound = 0xFFFFFF03u;
    static constexpr SoundHandle jingle_sound = 0xFFFFFF04u;
    static constexpr SoundHandle laser_sound = 0xFFFFFF05u;
    static constexpr SoundHandle knockout_sound = 0xFFFFFF06u;

private:
    struct Clip {
        std::string_view name;
        std::vector<float> samples; // mono at rate()
        bool loop = false;
        SoundMix::Bus bus = SoundMix::Bus::game;
    };
    // The device's lock for as long as it lives (none without a device).
    class Lock {
    public:
        explicit Lock(SDL_AudioDeviceID device) : device_(device) {
            if (device_) SDL_LockAudioDevice(device_);
        }
        ~Lock() {
            if (device_) SDL_UnlockAudioDevice(device_);
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        SDL_AudioDeviceID device_;
    };
    const Clip* find(std::string_view name) const;
    void start(SoundHandle sound, const Clip& clip, float volume, bool loop);
    void keep(bool on, bool& playing, SoundHandle sound, std::string_view clip, float volume);
    void follow_music(MusicTheme theme, std::uint64_t scene);

    std::vector<Clip> clips_;
    SoundMix mix_;
    SDL_AudioDeviceID device_ = 0;
    SoundFollower follower_;
    bool footsteps_on_ = false;
    bool wind_on_ = false;
    bool laser_on_ = false;
    MusicTheme music_theme_ = MusicTheme::none;
    std::uint64_t music_scene_ = 0;          // the scene the level theme started in
    std::vector<std::string> unknown_;       // clip names asked for that do not exist, each once
    std::vector<std::string> unknown_lines_; // their debug lines, written at the next follow()
};

} // namespace vantor
