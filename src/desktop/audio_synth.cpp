#include "audio_synth.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace vantor::synth {

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float two_pi = 2.0f * pi;

constexpr std::array<ClipInfo, 17> clips{{
    {"click", false, true},
    {"footsteps", true, false},
    {"zap", false, false},
    {"laser", true, false},
    {"wind", true, false},
    {"horn", false, false},
    {"explosion", false, false},
    {"help", false, false},
    {"complete", false, true},
    {"fail", false, true},
    {"music", true, false},
    {"music_calm", true, false},
    {"music_fight", true, false},
    {"punch", false, false},
    {"shock", false, false},
    {"sizzle", false, false},
    {"knockout", false, false},
}};

// xorshift32: the same noise every run.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : s_(seed ? seed : 1u) {}
    float next() { // -1 to 1, centred: the top 24 bits over 2^24 are 0 to 1
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return static_cast<float>(s_ >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    }

private:
    std::uint32_t s_;
};

// One-pole low-pass: the coefficient for a cut-off of `hz`.
float lowpass_k(float hz, int rate) {
    return 1.0f - std::exp(-two_pi * hz / static_cast<float>(rate));
}

// Attack ramp from 0, exponential decay (`decay` seconds to 1/e), linear release to exactly 0 at the
// last sample of a `length`-second note.
float envelope(float t, float length, float attack, float decay, float release) {
    if (t < 0.0f || t >= length) return 0.0f;
    float e = attack > 0.0f ? std::min(t / attack, 1.0f) : 1.0f;
    if (decay > 0.0f) e *= std::exp(-std::max(t - attack, 0.0f) / decay);
    const float left = length - t;
    if (left < release) e *= left / release;
    return e;
}

// Scales to `peak` and makes the first and last samples exactly 0 (one-shots and zero-ended loops).
void finish(std::vector<float>& s, float peak, bool zero_ends) {
    if (s.empty()) return;
    if (zero_ends) {
        s.front() = 0.0f;
        s.back() = 0.0f;
    }
    float top = 0.0f;
    for (float x : s)
        top = std::max(top, std::fabs(x));
    if (top <= 0.0f) return;
    const float g = std::min(peak, max_peak) / top;
    for (float& x : s)
        x *= g;
}

// Turns a seamless loop round so that it starts where its wave rises through 0 (at the crossing's
// sample nearest 0): still seamless, and its first and last samples sit next to silence.
void start_at_crossing(std::vector<float>& s) {
    std::size_t best = 0;
    float best_step = 2.0f;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f && s[i] - s[i - 1] < best_step) {
            best_step = s[i] - s[i - 1];
            best = std::fabs(s[i]) < std::fabs(s[i - 1]) ? i : i - 1;
        }
    std::rotate(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(best), s.end());
    s.front() = 0.0f;
}

std::vector<float> buffer(float seconds, int rate) {
    return std::vector<float>(static_cast<std::size_t>(seconds * static_cast<float>(rate)) + 1, 0.0f);
}

float time_of(std::size_t i, int rate) {
    return static_cast<float>(i) / static_cast<float>(rate);
}

// A soft tick: a short, quickly damped 1.4 kHz tone with a breath of noise.
std::vector<float> click(int rate) {
    const float len = 0.04f;
    auto s = buffer(len, rate);
    Noise n(11);
    float lp = 0.0f;
    const float k = lowpass_k(3000.0f, rate);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = time_of(i, rate);
        lp += k * (n.next() - lp);
        s[i] = envelope(t, len, 0.002f, 0.008f, 0.01f) * (std::sin(two_pi * 1400.0f * t) + 0.3f * lp);
    }
    finish(s, 0.4f, true);
    return s;
}

// Two steps on pavement: a dull noise scuff and a low knock each, half a second apart.
std::vector<float> footsteps(int rate) {
    const float len = 0.7f;
    auto s = buffer(len, rate);
    Noise n(23);
    float lp = 0.0f;
    const float k = lowpass_k(900.0f, rate);
    const float step_len = 0.16f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = time_of(i, rate);
        lp += k * (n.next() - lp);
        float v = 0.0f;
        for (const float at : {0.0f, 0.35f}) {
            const float u = t - at;
            if (u < 0.0f || u >= step_len) continue;
            const float e = envelope(u, step_len, 0.004f, 0.035f, 0.03f);
            v += e * (1.6f * lp + 0.7f * std::sin(two_pi * 85.0f * u));
        }
        s[i] = v;
    }
    finish(s, 0.55f, true);
    return s;
}

// A crackling discharge: a buzzing 90 Hz edge under bursts of bright noise that switch on and off.
std::vector<float> zap(int rate) {
    const float len = 0.6f;
    auto s = buffer(len, rate);
    Noise n(37);
    Noise gate(41);
    float lp = 0.0f;
    const float k = lowpass_k(250.0f, rate);
    bool on = true;
    std::size_t next_flip = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = time_of(i, rate);
        if (i >= next_flip) {
            on = gate.next() > -0.3f;
            next_flip = i + static_cast<std::size_t>((0.004f + 0.012f * (gate.next() * 0.5f + 0.5f)) *
                                                     static_cast<float>(rate));
        }
        const float w = n.next();
        lp += k * (w - lp);
        const float bright = w - lp; // high-passed noise: the crackle
        float buzz = 0.0f;
        for (int h = 1; h <= 7; h += 2) // a soft square: odd harmonics
            buzz += std::sin(two_pi * 90.0f * static_cast<float>(h) * t) / static_cast<float>(h);
        s[i] = envelope(t, len, 0.003f, 0.25f, 0.08f) * ((on ? 0.9f : 0.1f) * bright + 0.35f * buzz);
    }
    finish(s, 0.7f, true);
    return s;
}

// A steady beam hum: 110 Hz with its harmonics and a slow shimmer, whole cycles only (a seamless loop
// that starts and ends at 0).
std::vector<float> laser(int rate) {
    const float len = 1.0f;
    const std::size_t n = static_cast<std::size_t>(len * static_cast<float>(rate));
    std::vector<float> s(n + 1, 0.0f);
    for (std::size_t i = 0; i <= n; ++i) {
        const float t = time_of(i, rate);
        const float shimmer = 0.75f + 0.25f * std::sin(two_pi * 5.0f * t);
        s[i] = std::sin(two_pi * 110.0f * t) + 0.5f * shimmer * std::sin(two_pi * 220.0f * t) +
               0.25f * shimmer * std::sin(two_pi * 440.0f * t) + 0.12f * std::sin(two_pi * 1320.0f * t);
    }
    s.pop_back(); // the sample at `len` is the loop's first again
    finish(s, 0.5f, false);
    s.front() = 0.0f;
    return s;
}

// Filtered noise that swells and falls in gusts. The filters run over the loop twice and the second
// pass is kept, so their state wraps round and the loop has no seam.
std::vector<float> wind(int rate) {
    const float len = 4.0f;
    const std::size_t n = static_cast<std::size_t>(len * static_cast<float>(rate));
    std::vector<float> white(n);
    Noise noise(53);
    for (float& w : white)
        w = noise.next();
    std::vector<float> s(n, 0.0f);
    float a = 0.0f;
    float b = 0.0f;
    const float ka = lowpass_k(700.0f, rate);
    const float kb = lowpass_k(120.0f, rate);
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < n; ++i) {
            a += ka * (white[i] - a);
            b += kb * (a - b);
            const float t = time_of(i, rate);
            const float gust =
                0.65f + 0.25f * std::sin(two_pi * t / len) + 0.1f * std::sin(two_pi * 3.0f * t / len);
            if (pass == 1) s[i] = gust * (a - 0.6f * b);
        }
    finish(s, 0.5f, false);
    start_at_crossing(s);
    return s;
}

// A car horn: two tones a major third apart, reedy (a few harmonics), short attack and release.
std::vector<float> horn(int rate) {
    const float len = 0.55f;
    auto s = buffer(len, rate);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = time_of(i, rate);
        float v = 0.0f;
        for (const float f : {392.0f, 494.0f})
            for (int h = 1; h <= 5; ++h)
                v += std::sin(two_pi * f * static_cast<float>(h) * t) / static_cast<float>(h * h) *
                     (h == 2 ? 1.5f : 1.0f);
        s[i] = envelope(t, len, 0.015f, 0.0f, 0.06f) * v;
    }
    finish(s, 0.5f, true);
    return s;
}

// A burst of noise whose brightness falls away, over a low thump that drops in pitch.
std::vector<float> explosion(int rate) {
    const float len = 1.6f;
    auto s = buffer(len, rate);
    Noise n(67);
    float lp = 0.0f;
    float phase = 0.0f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = time_of(i, rate);
        const float cutoff = 200.0f + 5000.0f * std::exp(-t / 0.12f);
        lp += lowpass_k(cutoff, rate) * (n.next() - lp);
        const float f = 40.0f + 60.0f * std::exp(-t / 0.15f);
        phase += two_pi * f / static_cast<float>(rate);
        const float thump = envelope(t, 0.9f, 0.004f, 0.22f, 0.2f) * std::sin(phase);
        s[i] = envelope(t, len, 0.003f, 0.35f, 0.3f) * 2.2f * lp + 0.9f * thump;
    }
    finish(s, 0.85f, true);
    return s;
}

// A voice's vowel: the harmonics of a glottal buzz at `f0`, each weighted by how near it lies to the
// vowel's three formants (resonances of the mouth), so that the ear hears a vowel, not a tone.
float vowel(float phase, float f0, const std::array<float, 3>& formants) {
    constexpr std::array<float, 3> gain{1.0f, 0.55f, 0.25f};
    constexpr std::array<float, 3> width{90.0f, 130.0f, 180.0f};
    float v = 0.0f;
    for (int h = 1; static_cast<float>(h) * f0 < 4500.0f; ++h) {
        const float f = static_cast<float>(h) * f0;
        float a = 0.0f;
        for (std::size_t k = 0; k < formants.size(); ++k) {
            const float d = (f - formants[k]) / width[k];
            a += gain[k] / (1.0f + d * d);
        }
        v += a / std::sqrt(static_cast<float>(h)) * std::sin(phase * static_cast<float>(h));
    }
    return v;
}

// A person calling for help: two falling vowels, "hel-" high and "-lp" lower, each gliding down in
// pitch with a little vibrato; a breath of "h" before the first, the second longer and trailing off.
std::vector<float> help(int rate) {
    struct Syllable {
        float start, length;
        float f0_from, f0_to; // its pitch falls from one to the other
        std::array<float, 3> formants;
        float aspiration; // the breath before the voice sets in
        float loudness;   // the first, stressed, is the louder
    };
    constexpr std::array<Syllable, 2> call{{
        {0.0f, 0.38f, 520.0f, 450.0f, {600.0f, 1850.0f, 2600.0f}, 0.25f, 1.0f}, // "he": an open "e"
        {0.46f, 0.5f, 430.0f, 330.0f, {700.0f, 1250.0f, 2500.0f}, 0.0f, 0.6f}, // "lp": an "u" as in "up"
    }};
    constexpr float breath_length = 0.06f; // the "h" before the voice
    const float len = 0.98f;
    auto s = buffer(len, rate);
    Noise n(89);
    float breath = 0.0f;
    const float k = lowpass_k(2500.0f, rate);
    for (const Syllable& syl : call) {
        float phase = 0.0f;
        const auto first = static_cast<std::size_t>(syl.start * static_cast<float>(rate));
        const auto count = static_cast<std::size_t>(syl.length * static_cast<float>(rate));
        const float voice_at = syl.aspiration > 0.0f ? breath_length : 0.0f;
        for (std::size_t j = 0; j < count && first + j < s.size(); ++j) {
            const float u = time_of(j, rate);
            const float v = u - voice_at; // time since the voice set in
            const float fall = std::max(v, 0.0f) / (syl.length - voice_at);
            const float f0 = (syl.f0_from + (syl.f0_to - syl.f0_from) * fall * fall) *
                             (1.0f + 0.012f * std::sin(two_pi * 5.5f * u));
            phase += two_pi * f0 / static_cast<float>(rate);
            if (phase > two_pi) phase -= two_pi;
            breath += k * (n.next() - breath);
            const float voice = syl.loudness * envelope(v, syl.length - voice_at, 0.035f, 0.0f, (syl.length - voice_at) * 0.45f);
            const float h = syl.aspiration * envelope(u, breath_length + 0.03f, 0.01f, 0.0f, 0.04f);
            s[first + j] += voice * vowel(phase, f0, syl.formants) + (h + 0.04f * voice) * 3.0f * breath;
        }
    }
    finish(s, 0.75f, true);
    return s;
}

// A note of a bell-like tone (sine and a soft octave), its envelope ending at 0 with the note.
void add_note(std::vector<float>& s, int rate, float start, float length, float hz, float gain) {
    const auto first = static_cast<std::size_t>(start * static_cast<float>(rate));
    const auto count = static_cast<std::size_t>(length * static_cast<float>(rate));
    for (std::size_t j = 0; j < count && first + j < s.size(); ++j) {
        const float u = time_of(j, rate);
        const float e = envelope(u, length, 0.006f, length * 0.45f, std::min(0.05f, length * 0.3f));
        s[first + j] += gain * e * (std::sin(two_pi * hz * u) + 0.3f * std::sin(two_pi * 2.0f * hz * u));
    }
}

float midi(int note) {
    return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f);
}

// Rising: C5 E5 G5 and a held C6.
std::vector<float> complete(int rate) {
    auto s = buffer(0.95f, rate);
    const std::array<int, 4> notes{72, 76, 79, 84};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const bool last = i + 1 == notes.size();
        add_note(s, rate, 0.11f * static_cast<float>(i), last ? 0.6f : 0.2f, midi(notes[i]), 1.0f);
    }
    finish(s, 0.6f, true);
    return s;
}

// Falling: G4 E♭4 C4, slower, the last one held low.
std::vector<float> fail(int rate) {
    auto s = buffer(1.05f, rate);
    const std::array<int, 3> notes{67, 63, 60};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const bool last = i + 1 == notes.size();
        add_note(s, rate, 0.2f * static_cast<float>(i), last ? 0.65f : 0.3f, midi(notes[i]), 1.0f);
    }
    finish(s, 0.55f, true);
    return s;
}

// The menu's loop: four bars of one second (C, A minor, F, G), an arpeggio of quarter-second notes over
// a soft bass note per bar. Every note ends inside the loop, so it starts and ends at 0.
std::vector<float> music(int rate) {
    const float bar = 1.0f;
    const std::size_t n = static_cast<std::size_t>(4.0f * bar * static_cast<float>(rate));
    std::vector<float> s(n, 0.0f);
    const std::array<std::array<int, 4>, 4> chords{
        {{60, 64, 67, 72}, {57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67}}};
    for (std::size_t c = 0; c < chords.size(); ++c) {
        const float at = bar * static_cast<float>(c);
        add_note(s, rate, at, bar * 0.98f, midi(chords[c][0] - 24), 0.55f);
        for (std::size_t k = 0; k < 4; ++k)
            add_note(s, rate, at + 0.25f * static_cast<float>(k), 0.245f, midi(chords[c][k] + 12), 0.35f);
    }
    finish(s, 0.3f, true);
    return s;
}

// The level's theme while the hero explores: D, B minor, G, A, two seconds a bar, slow arpeggios of
// half-second notes over a held bass, soft. Every note ends inside the loop (it starts and ends at 0).
std::vector<float> music_calm(int rate) {
    const float bar = 2.0f;
    const std::size_t n = static_cast<std::size_t>(4.0f * bar * static_cast<float>(rate));
    std::vector<float> s(n, 0.0f);
    const std::array<std::array<int, 4>, 4> chords{
        {{62, 66, 69, 74}, {59, 62, 66, 71}, {55, 59, 62, 67}, {57, 61, 64, 69}}};
    for (std::size_t c = 0; c < chords.size(); ++c) {
        const float at = bar * static_cast<float>(c);
        add_note(s, rate, at, bar * 0.98f, midi(chords[c][0] - 24), 0.5f);
        for (std::size_t k = 0; k < 4; ++k)
            add_note(s, rate, at + 0.5f * static_cast<float>(k), 0.49f, midi(chords[c][k] + 12), 0.28f);
    }
    finish(s, 0.3f, true);
    return s;
}

// A short tick of bright noise (high-passed: no offset), for the fight theme's off-beats.
void add_tick(std::vector<float>& s, int rate, float start, float gain, Noise& noise) {
    const auto first = static_cast<std::size_t>(start * static_cast<float>(rate));
    const float len = 0.05f;
    const auto count = static_cast<std::size_t>(len * static_cast<float>(rate));
    const float k = lowpass_k(4000.0f, rate);
    float lp = 0.0f;
    for (std::size_t j = 0; j < count && first + j < s.size(); ++j) {
        const float w = noise.next();
        lp += k * (w - lp);
        s[first + j] += gain * envelope(time_of(j, rate), len, 0.001f, 0.012f, 0.01f) * (w - lp);
    }
}

// The level's theme in a fight or with under 20 s left: A minor, F, C, G at twice the calm theme's
// pace, a driving bass of eighth notes, quick arpeggios and off-beat ticks.
std::vector<float> music_fight(int rate) {
    const float bar = 1.0f;
    const std::size_t n = static_cast<std::size_t>(4.0f * bar * static_cast<float>(rate));
    std::vector<float> s(n, 0.0f);
    const std::array<std::array<int, 4>, 4> chords{
        {{57, 60, 64, 69}, {53, 57, 60, 65}, {48, 52, 55, 60}, {55, 59, 62, 67}}};
    Noise noise(71);
    for (std::size_t c = 0; c < chords.size(); ++c) {
        const float at = bar * static_cast<float>(c);
        for (int e = 0; e < 8; ++e) {
            const float t = at + 0.125f * static_cast<float>(e);
            add_note(s, rate, t, 0.12f, midi(chords[c][0] - 12), e % 2 == 0 ? 0.5f : 0.35f);
            add_note(s, rate, t, 0.12f, midi(chords[c][static_cast<std::size_t>(e % 4)] + 12), 0.22f);
            if (e % 2 == 1) add_tick(s, rate, t, 0.25f, noise);
        }
    }
    finish(s, 0.32f, true);
    return s;
}

// A blow that lands: a dull knock that drops in pitch under a short crack of noise.
std::vector<float> punch(int rate) {
    const float len = 0.28f;
    auto s = buffer(len, rate);
    Noise n(83);
    float lp = 0.0f;
    const float k = lowpass_k(1800.0f, rate);
    float phase = 0.0f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = time_of(i, rate);
        const float w = n.next();
        lp += k * (w - lp);
        phase += two_pi * (70.0f + 110.0f * std::exp(-t / 0.04f)) / static_cast<float>(rate);
        const float knock = envelope(t, len, 0.003f, 0.06f, 0.05f) * std::sin(phase);
        const float crack = envelope(t, 0.08f, 0.001f, 0.015f, 0.02f) * lp;
        s[i] = knock + 1.4f * crack;
    }
    finish(s, 0.7f, true);
    return s;
}

// The electric bolt striking: a short, bright crackle over a hard 180 Hz buzz.
std::vector<float> shock(int rate) {
    const float len = 0.3f;
    auto s = buffer(len, rate);
    Noise n(89);
    Noise gate(97);
    float lp = 0.0f;
    const float k = lowpass_k(600.0f, rate);
    bool on = true;
    std::size_t next_flip = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = time_of(i, rate);
        if (i >= next_flip) {
            on = gate.next() > -0.5f;
            next_flip = i + static_cast<std::size_t>((0.002f + 0.008f * (gate.next() * 0.5f + 0.5f)) *
                                                     static_cast<float>(rate));
        }
        const float w = n.next();
        lp += k * (w - lp);
        float buzz = 0.0f;
        for (int h = 1; h <= 9; h += 2)
            buzz += std::sin(two_pi * 180.0f * static_cast<float>(h) * t) / static_cast<float>(h);
        s[i] = envelope(t, len, 0.002f, 0.09f, 0.05f) * ((on ? 1.0f : 0.15f) * (w - lp) + 0.3f * buzz);
    }
    finish(s, 0.65f, true);
    return s;
}

// The laser burning what it hits: a hiss of bright noise with a tone that rises.
std::vector<float> sizzle(int rate) {
    const float len = 0.35f;
    auto s = buffer(len, rate);
    Noise n(101);
    float lp = 0.0f;
    const float k = lowpass_k(2500.0f, rate);
    float phase = 0.0f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = time_of(i, rate);
        const float w = n.next();
        lp += k * (w - lp);
        phase += two_pi * (900.0f + 1400.0f * t / len) / static_cast<float>(rate);
        s[i] = envelope(t, len, 0.004f, 0.12f, 0.08f) * (0.8f * (w - lp) + 0.35f * std::sin(phase));
    }
    finish(s, 0.5f, true);
    return s;
}

// A fighter going down: the thump of a body on the ground, then a few stars twinkling (three high,
// soft bell notes, rising).
std::vector<float> knockout(int rate) {
    const float len = 0.9f;
    auto s = buffer(len, rate);
    Noise n(107);
    float lp = 0.0f;
    const float k = lowpass_k(500.0f, rate);
    float phase = 0.0f;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const float t = time_of(i, rate);
        const float w = n.next();
        lp += k * (w - lp);
        phase += two_pi * (55.0f + 70.0f * std::exp(-t / 0.05f)) / static_cast<float>(rate);
        s[i] = envelope(t, 0.3f, 0.004f, 0.08f, 0.08f) * (std::sin(phase) + 0.8f * lp);
    }
    const std::array<int, 3> stars{93, 97, 100};
    for (std::size_t i = 0; i < stars.size(); ++i)
        add_note(s, rate, 0.18f + 0.12f * static_cast<float>(i), 0.3f, midi(stars[i]), 0.25f);
    finish(s, 0.6f, true);
    return s;
}

} // namespace

std::span<const ClipInfo> clip_table() {
    return clips;
}

std::vector<float> make(std::string_view name, int rate) {
    if (name == "click") return click(rate);
    if (name == "footsteps") return footsteps(rate);
    if (name == "zap") return zap(rate);
    if (name == "laser") return laser(rate);
    if (name == "wind") return wind(rate);
    if (name == "horn") return horn(rate);
    if (name == "explosion") return explosion(rate);
    if (name == "help") return help(rate);
    if (name == "complete") return complete(rate);
    if (name == "fail") return fail(rate);
    if (name == "music") return music(rate);
    if (name == "music_calm") return music_calm(rate);
    if (name == "music_fight") return music_fight(rate);
    if (name == "punch") return punch(rate);
    if (name == "shock") return shock(rate);
    if (name == "sizzle") return sizzle(rate);
    if (name == "knockout") return knockout(rate);
    return {};
}

} // namespace vantor::synth
