#pragma once
// The desktop's software mixer: up to voice_count clips at once, each with its own volume that moves
// in a ramp, never a step (a loop fades in and out, a stopped sound fades out over a few
// milliseconds), on one of three buses. The game bus (the sound effects) plays at the master volume
// times the effects volume, the music bus at the master volume times the music volume; the interface
// bus (the win and fail jingles, button clicks) at the effects volume alone, whatever the master.
//
// It makes no sound by itself: render() fills the device's buffer (the audio callback) or a test's.
// Every call but render() comes from the game thread; whoever owns the mixer keeps them apart (the
// audio device's lock). Nothing here allocates after construction: the voices are a fixed array and
// the samples belong to the caller, who keeps them for as long as the mixer lives.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vantor {

class SoundMix {
public:
    static constexpr int voice_count = 32;
    // A stopped sound, or a change of volume given no fade of its own, ramps over this long.
    static constexpr float short_fade = 0.012f;

    enum class Bus { game, interface, music };
    static constexpr int bus_count = 3;
    using Handle = std::uint32_t; // 0: none

    explicit SoundMix(int rate) : rate_(rate) {}

    int rate() const { return rate_; }

    // Starts `samples` (mono) as `sound`, fading in from silence over `fade_in` seconds (0: at
    // once, for one-shots that start at 0 by themselves). False when every voice is busy: the sound
    // is dropped.
    bool start(Handle sound, std::span<const float> samples, float volume, bool loop, Bus bus, float fade_in);
    // Fades `sound` out over `fade` seconds and frees its voice. Its handle is free at once: a sound
    // started again under it plays beside the one fading out.
    void stop(Handle sound, float fade = short_fade);
    // Moves the volume of `sound` to `volume` over `fade` seconds.
    void set_volume(Handle sound, float volume, float fade = short_fade);
    // The master volume, 0 to 1, ramped over short_fade.
    void set_master(float volume);
    float master() const { return master_; }
    // The music's and the effects' volumes under it, each 0 to 1, ramped the same way.
    void set_shares(float music, float effects);
    float music() const { return music_; }
    float effects() const { return effects_; }
    // The gain a bus is heading for.
    float bus_gain(Bus bus) const { return buses_[static_cast<std::size_t>(bus)].target; }
    // Held: the mix ramps to silence and then stands still, every sound where it was.
    void hold(bool held);
    bool held() const { return held_; }

    // Sounding and not fading out.
    bool playing(Handle sound) const;
    // The volume `sound` is heading for (its own, times its bus's); -1 when it is not playing.
    float volume(Handle sound) const;
    // Sounds playing, those fading out after a stop not counted.
    int voices_playing() const;
    // Voices in use, those fading out included.
    int voices_in_use() const;

    // Mixes the next frames into `stereo` (left and right interleaved, overwritten), each sample
    // within -1 to 1 (a soft knee above 0.8 keeps overlapping sounds from clipping hard).
    void render(std::span<float> stereo);

private:
    // A gain that walks to its target by a fixed step a sample.
    struct Ramp {
        float value = 0.0f;
        float target = 0.0f;
        float step = 0.0f;
        void go(float to, float seconds, int rate);
        float next();
    };
    struct Voice {
        Handle sound = 0;
        const float* samples = nullptr;
        std::size_t length = 0;
        std::size_t position = 0;
        bool loop = false;
        bool releasing = false; // fading out: freed when its gain reaches 0
        bool in_use = false;
        Bus bus = Bus::game;
        float volume = 0.0f; // the volume asked for, before its bus
        Ramp gain;
    };
    Voice* find(Handle sound);
    void aim_buses();
    const Voice* find(Handle sound) const;

    int rate_;
    std::array<Voice, voice_count> voices_{};
    float master_ = 1.0f, music_ = 1.0f, effects_ = 1.0f;
    std::array<Ramp, bus_count> buses_{{{1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}}};
    Ramp hold_{1.0f, 1.0f, 0.0f};
    bool held_ = false;
};

} // namespace vantor
