/*
 * Mixes the active voices frame by frame into an interleaved stereo buffer. The control calls set
 * flags and ramp targets; render() then moves the ramps one step a frame, so a fade advances only
 * while frames are rendered. Each voice's sample is multiplied by its own gain and its bus's gain,
 * and the sum by the hold gain before it is limited.
 */
#include "audio_mix.hpp"

#include <algorithm>
#include <cmath>

namespace vantor {

void SoundMix::Ramp::go(float to, float seconds, int rate) {
    target = to;
    // At least one sample, so a fade of 0 seconds does not divide by zero. A ramp from 0 to 1 over
    // 0.012 s at 48000 Hz takes 576 samples, a step of about 0.0017.
    const float samples = std::max(seconds * static_cast<float>(rate), 1.0f);
    step = std::fabs(target - value) / samples;
    if (step <= 0.0f) value = target;
}

// The clamps land the last step exactly on the target instead of swinging around it; render()
// relies on this to see a gain reach 0.
float SoundMix::Ramp::next() {
    if (value < target)
        value = std::min(value + step, target);
    else if (value > target)
        value = std::max(value - step, target);
    return value;
}

SoundMix::Voice* SoundMix::find(Handle sound) {
    if (sound == 0) return nullptr;
    for (Voice& v : voices_)
        if (v.in_use && !v.releasing && v.sound == sound) return &v;
    return nullptr;
}

const SoundMix::Voice* SoundMix::find(Handle sound) const {
    return const_cast<SoundMix*>(this)->find(sound);
}

bool SoundMix::start(Handle sound, std::span<const float> samples, float volume, bool loop, Bus bus,
                     float fade_in) {
    // render() reads a sample before it checks the length, so an empty clip must never get a
    // voice.
    if (samples.empty()) return false;
    auto free = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.in_use; });
    if (free == voices_.end()) return false;
    Voice& v = *free;
    // Clears the position, release flag and gain left by the voice's last sound, so a fade-in
    // starts from 0.
    v = Voice{};
    v.sound = sound;
    v.samples = samples.data();
    v.length = samples.size();
    v.loop = loop;
    v.bus = bus;
    v.in_use = true;
    v.volume = std::clamp(volume, 0.0f, 1.0f);
    if (fade_in > 0.0f) {
        v.gain.go(v.volume, fade_in, rate_);
    } else {
        v.gain.value = v.volume;
        v.gain.target = v.volume;
    }
    return true;
}

void SoundMix::stop(Handle sound, float fade) {
    if (Voice* v = find(sound)) {
        v->releasing = true;
        v->sound = 0;
        v->gain.go(0.0f, fade, rate_);
    }
}

void SoundMix::set_volume(Handle sound, float volume, float fade) {
    if (Voice* v = find(sound)) {
        v->volume = std::clamp(volume, 0.0f, 1.0f);
        v->gain.go(v->volume, fade, rate_);
    }
}

// With master 0.5, music 0.6 and effects 0.8, the targets are game 0.4, interface 0.8 and music
// 0.3.
void SoundMix::aim_buses() {
    buses_[static_cast<std::size_t>(Bus::game)].go(master_ * effects_, short_fade, rate_);
    buses_[static_cast<std::size_t>(Bus::interface)].go(effects_, short_fade, rate_);
    buses_[static_cast<std::size_t>(Bus::music)].go(master_ * music_, short_fade, rate_);
}

void SoundMix::set_master(float volume) {
    master_ = std::clamp(volume, 0.0f, 1.0f);
    aim_buses();
}

void SoundMix::set_shares(float music, float effects) {
    music_ = std::clamp(music, 0.0f, 1.0f);
    effects_ = std::clamp(effects, 0.0f, 1.0f);
    aim_buses();
}

void SoundMix::hold(bool held) {
    held_ = held;
    hold_.go(held ? 0.0f : 1.0f, short_fade, rate_);
}

bool SoundMix::playing(Handle sound) const {
    return find(sound) != nullptr;
}

float SoundMix::volume(Handle sound) const {
    const Voice* v = find(sound);
    if (!v) return -1.0f;
    return v->volume * bus_gain(v->bus);
}

int SoundMix::voices_playing() const {
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.in_use && !v.releasing; }));
}

int SoundMix::voices_in_use() const {
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.in_use; }));
}

namespace {

// Straight up to 0.8, then bending towards 1 and never past it.
float soft_limit(float x) {
    constexpr float knee = 0.8f;
    const float a = std::fabs(x);
    if (a <= knee) return x;
    // The curve leaves the knee with slope 1, so there is no corner: an input of 1.0 gives over =
    // 1 and comes out at about 0.95.
    const float over = (a - knee) / (1.0f - knee);
    const float bent = knee + (1.0f - knee) * std::tanh(over);
    return x < 0.0f ? -bent : bent;
}

} // namespace

void SoundMix::render(std::span<float> stereo) {
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t f = 0; f < frames; ++f) {
        const float hold = hold_.next();
        if (held_ && hold <= 0.0f) { // held and silent: everything waits where it is
            std::fill(stereo.begin() + static_cast<std::ptrdiff_t>(2 * f), stereo.end(), 0.0f);
            return;
        }
        // Bus ramps step once a frame, outside the voice loop; otherwise a fade would run faster
        // the more voices share the bus.
        std::array<float, bus_count> bus{};
        for (std::size_t b = 0; b < bus.size(); ++b)
            bus[b] = buses_[b].next();
        float sum = 0.0f;
        for (Voice& v : voices_) {
            if (!v.in_use) continue;
            const float g = v.gain.next() * bus[static_cast<std::size_t>(v.bus)];
            sum += v.samples[v.position] * g;
            if (++v.position >= v.length) {
                if (v.loop) {
                    v.position = 0;
                } else {
                    v.in_use = false;
                    continue;
                }
            }
            // A looping voice is freed only here; a one-shot may run out of samples first.
            if (v.releasing && v.gain.value <= 0.0f) v.in_use = false;
        }
        const float out = soft_limit(sum * hold);
        stereo[2 * f] = out;
        stereo[2 * f + 1] = out;
    }
    // An odd-sized buffer has a last sample that belongs to no frame.
    if (stereo.size() % 2 != 0) stereo.back() = 0.0f;
}

} // namespace vantor
