// The interface's draw on a hidden window's GL context (SDL's offscreen driver): the Gameplay HUD
// and the main menu as the window draws them each frame. Counters per draw: heap allocations (C++
// operator new on this thread; none in a steady frame), GL draw calls, and the time with the GL
// work finished (glFinish; llvmpipe here, so that part is the CPU's too).

#include "app/session.hpp"
#include "render/ui_renderer.hpp"
#include "support/counting_new.hpp"
#include "support/offscreen_gl.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdlib>
#include <new>

using vantor::test::heap_allocations;

namespace {

using namespace vantor;

void draw_scene(benchmark::State& state, bool gameplay) {
    const glm::ivec2 size{1920, 1080};
    const test::OffscreenGl gl({.title = "ui bench"});
    if (!gl.ok()) {
        state.SkipWithError(("no GL 3.3 core context: " + gl.error()).c_str());
        return;
    }
    const test::GlTarget target(size);
    SessionOptions options;
    options.scenes_dir = std::filesystem::path(VANTOR_SOURCE_DIR) / "scenes";
    Session session(options);
    session.start();
    Engine& engine = session.engine();
    engine.set_screen_size(glm::vec2(size));
    if (gameplay) {
        engine.store().set_int("Levels", 3);
        engine.load_scene_now("Gameplay");
        engine.scene()->find_path("/HUD")->set_active(true);
    }
    session.frame(1.0 / 60);
    UiRenderer ui;
    std::string error;
    if (!ui.init(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ui.set_key_hints({{"Game_Play", "kick", "J"}, {"Game_Play", "Run", "Shift"}});
    ui.draw(*engine.scene(), size, engine.input()); // the texts' first images
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const std::uint64_t before = heap_allocations;
        ui.draw(*engine.scene(), size, engine.input());
        allocs += heap_allocations - before;
        glFinish();
    }
    using C = benchmark::Counter;
    state.counters["allocs"] = C(static_cast<double>(allocs), C::kAvgIterations);
    state.counters["draw_calls"] = ui.stats().draw_calls;
}

void BM_UiDrawHud1080p(benchmark::State& state) {
    draw_scene(state, true);
}
void BM_UiDrawMainMenu1080p(benchmark::State& state) {
    draw_scene(state, false);
}
BENCHMARK(BM_UiDrawHud1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UiDrawMainMenu1080p)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
