// Speed of the things that run often: one Gameplay frame, one Gameplay scene load, store writes.

#include "app/game_classes.hpp"
#include "core/level_manager.hpp"
#include "core/store_keys.hpp"
#include "frontend/instruction.hpp"
#include "platform/engine.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

const std::filesystem::path scenes = VANTOR_SOURCE_DIR "/scenes";

// A running level 3 with the briefing confirmed and the countdown going.
void BM_GameplayFrame(benchmark::State& state) {
    vantor::Engine engine(vantor::game_classes(), scenes);
    engine.program_start();
    engine.store().set_int(vantor::keys::Levels, 3);
    if (engine.load_scene_now("Gameplay")) {
        state.SkipWithError("Gameplay did not load");
        return;
    }
    engine.frame(1.0 / 60);
    vantor::Instruction::instance->InstructionOk();
    for (auto _ : state) {
        engine.frame(1.0 / 60);
        // Keep the countdown from expiring, which would stop time.
        if (engine.time().frame() % 6000 == 0) vantor::Level_Manager::instance->time = 250.0f;
    }
}
BENCHMARK(BM_GameplayFrame);

void BM_GameplaySceneLoad(benchmark::State& state) {
    vantor::Engine engine(vantor::game_classes(), scenes);
    engine.program_start();
    engine.store().set_int(vantor::keys::Levels, 5);
    for (auto _ : state) {
        if (engine.load_scene_now("Gameplay")) {
            state.SkipWithError("Gameplay did not load");
            return;
        }
        engine.frame(1.0 / 60);
    }
}
BENCHMARK(BM_GameplaySceneLoad)->Unit(benchmark::kMillisecond);

// A write and the hand-over to the writer thread, as at the end of a frame with writes.
void BM_StoreWriteAndPersist(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "vantor-bench-store";
    std::filesystem::remove_all(dir);
    {
        vantor::ProgressStore store;
        store.open(dir, [](const std::string&) {});
        std::int32_t v = 0;
        for (auto _ : state) {
            store.set_int(vantor::keys::Secore, ++v);
            store.persist();
        }
        store.wait_idle();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StoreWriteAndPersist);

} // namespace

BENCHMARK_MAIN();
