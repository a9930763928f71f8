#pragma once
// The game's sounds, synthesised in memory at start-up: mono samples from -1 to 1 with envelopes,
// the same every run (seeded noise). One-shots start and end at 0; loops wrap without a seam.

#include <span>
#include <string_view>
#include <vector>

namespace vantor::synth {

inline constexpr int sample_rate = 44100;
// The loudest sample of any clip: headroom so that a few overlapping sounds stay clean.
inline constexpr float max_peak = 0.9f;

struct ClipInfo {
    std::string_view name;
    bool loop;      // made to repeat seamlessly
    bool interface; // a sound of the interface (buttons, the win and fail jingles): it plays whatever
                    // the master volume of the game's own sounds is
};

// Every clip, in a fixed order.
std::span<const ClipInfo> clip_table();
// The samples of clip `name` (one of clip_table()) at `rate` samples a second; empty for other names.
std::vector<float> make(std::string_view name, int rate = sample_rate);

} // namespace vantor::synth
