// The audio callback's work: one device buffer (1024 frames of stereo) mixed from 8 and from all 32
// voices, loops and one-shots, ramps running. Budget: a buffer is 23 ms of sound; the mix must take a
// small part of it.

#include "desktop/audio_mix.hpp"
#include "desktop/audio_synth.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>
#include <vector>

namespace {

using vantor::SoundMix;

void BM_MixBuffer(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    constexpr std::array<std::string_view, 4> names{"wind", "music_fight", "footsteps", "laser"};
    std::vector<std::vector<float>> clips;
    for (std::string_view name : names)
        clips.push_back(vantor::synth::make(name));
    SoundMix mix(vantor::synth::sample_rate);
    for (int i = 0; i < voices; ++i)
        mix.start(static_cast<SoundMix::Handle>(i + 1), clips[static_cast<std::size_t>(i) % clips.size()],
                  0.2f, true, i % 5 == 0 ? SoundMix::Bus::interface : SoundMix::Bus::game, 0.5f);
    std::vector<float> buffer(2 * 1024);
    bool low = false;
    for (auto _ : state) {
        mix.set_master((low = !low) ? 0.5f : 1.0f); // a ramp in every buffer
        mix.render(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_MixBuffer)->Arg(8)->Arg(32);

} // namespace

BENCHMARK_MAIN();
