// Cost of the 3D view: building and submitting one frame of Gameplay level 3 (the scene walk, the
// instance lists, their upload and the draw calls), in a hidden window's GL context; the Fight
// benchmarks draw level 10 in the thick of a fight instead (the electric bolts and the laser on, two
// thugs just struck and flashing, two knocked out under their stars, every health bar up). Run it under
// xvfb-run (without a screen it runs on SDL's offscreen driver). Counters: draw calls and instances
// per frame. The GL driver's own rasterising is not in the time (the frame is not waited for), except
// in BM_WorldFrameFinished, which waits for it. `allocs`: heap allocations per frame on this thread
// and the driver's (the renderer's own part makes none).

#include "app/game_classes.hpp"
#include "core/store_keys.hpp"
#include "render/world_renderer.hpp"
#include "frontend/instruction.hpp"
#include "hero/game_play.hpp"
#include "platform/kit/fighter.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "support/counting_new.hpp"
#include "support/offscreen_gl.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

enum class Part { prepare, submit, finished };

void world_frame(benchmark::State& state, Part part, int level = 3, bool fight = false) {
    // A 1280x720 window, on the screen when there is one (xvfb-run), else on the offscreen driver.
    using vantor::test::OffscreenGl;
    const OffscreenGl context(
        {.window_size = {1280, 720}, .title = "render bench", .video = OffscreenGl::Video::screen_if_any});
    if (!context.ok()) {
        state.SkipWithError(("no GL 3.3 core context: " + context.error()).c_str());
        return;
    }
    vantor::Engine engine(vantor::game_classes(), VANTOR_SOURCE_DIR "/scenes");
    engine.program_start();
    engine.store().set_int(vantor::keys::Levels, fight ? 10 : level);
    if (engine.load_scene_now("Gameplay")) {
        state.SkipWithError("Gameplay did not load");
        return;
    }
    engine.frame(1.0 / 60);
    vantor::Instruction::instance->InstructionOk();
    for (int i = 0; i < 30; ++i)
        engine.frame(1.0 / 60);
    if (fight) {
        auto* panel = engine.scene()->find_path("/GamePlay")->get_component<vantor::Game_Play>();
        panel->Elactric();
        panel->LazerOn();
        engine.frame(1.0 / 60);
        std::vector<vantor::Fighter*> fighters;
        vantor::Fighter::active_in(*engine.scene(), fighters);
        int n = 0;
        for (vantor::Fighter* f : fighters)
            if (f->team() == vantor::Fighter::Team::enemy)
                f->take_damage(n++ < 2 ? f->health() : 10.0f, nullptr);
    }
    vantor::WorldRenderer renderer;
    std::string error;
    if (!renderer.init(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // A 1280x720 target of its own, as the window's frame would be.
    const vantor::test::GlTarget target({1280, 720});
    double time = 0.0;
    for (int i = 0; i < 3; ++i)
        renderer.draw(*engine.scene(), {1280, 720}, time);
    glFinish();
    const std::uint64_t allocs_before = vantor::test::heap_allocations_all.load();
    for (auto _ : state) {
        time += 1.0 / 60;
        if (part == Part::prepare) {
            renderer.prepare(*engine.scene(), {1280, 720}, time);
            continue;
        }
        renderer.draw(*engine.scene(), {1280, 720}, time);
        if (part == Part::finished) {
            glFinish();
        } else {
            // Let the driver drain outside the timed part, so frames do not pile up.
            state.PauseTiming();
            glFinish();
            state.ResumeTiming();
        }
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(vantor::test::heap_allocations_all.load() - allocs_before),
                           benchmark::Counter::kAvgIterations);
    state.counters["draw_calls"] = renderer.stats().draw_calls;
    state.counters["instances"] = renderer.stats().instances;
}

// The scene walk and the instance lists alone, no GL; level 3, and the levels with the most people
// (the fire's rescue of 4, the fight of 10).
void BM_WorldFramePrepare(benchmark::State& state) {
    world_frame(state, Part::prepare, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_WorldFramePrepare)
    ->Arg(3)
    ->Arg(4)
    ->Arg(10)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_WorldFrameSubmit(benchmark::State& state) {
    world_frame(state, Part::submit);
}
BENCHMARK(BM_WorldFrameSubmit)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_WorldFrameFinished(benchmark::State& state) {
    world_frame(state, Part::finished);
}
BENCHMARK(BM_WorldFrameFinished)->Unit(benchmark::kMillisecond);

void BM_WorldFightPrepare(benchmark::State& state) {
    world_frame(state, Part::prepare, 10, true);
}
BENCHMARK(BM_WorldFightPrepare)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_WorldFightSubmit(benchmark::State& state) {
    world_frame(state, Part::submit, 10, true);
}
BENCHMARK(BM_WorldFightSubmit)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
