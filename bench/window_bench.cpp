// The desktop window's costs: a level-3 frame built and submitted in the window (the game's frame,
// the drawing, the swap), the time from start to the first frame on screen, and the memory in use
// while playing. Runs on any display; without one it uses SDL's offscreen driver.

#include "app/session.hpp"
#include "core/level_manager.hpp"
#include "core/store_keys.hpp"
#include "desktop/desktop_window.hpp"
#include "desktop/input_mapping.hpp"
#include "frontend/instruction.hpp"
#include "platform/core/engine.hpp"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

const std::filesystem::path scenes = VANTOR_SOURCE_DIR "/scenes";

// Resident memory of this process in MB (VmRSS of /proc/self/status).
double rss_mb() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
    return 0.0;
}

void use_offscreen_without_display() {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

std::unique_ptr<vantor::DesktopWindow> open_window(benchmark::State& state) {
    use_offscreen_without_display();
    std::string error;
    bool no_display = false;
    auto window = vantor::DesktopWindow::open({1280, 720}, error, no_display);
    if (!window) state.SkipWithError(error.c_str());
    return window;
}

std::unique_ptr<vantor::Session> level3_session() {
    vantor::SessionOptions options;
    options.scenes_dir = scenes;
    auto session = std::make_unique<vantor::Session>(options);
    session->engine().store().set_int(vantor::keys::Levels, 3);
    session->engine().load_scene_now("Gameplay");
    session->frame(1.0 / 60);
    vantor::Instruction::instance->InstructionOk();
    session->frame(1.0 / 60);
    return session;
}

// One frame of level 3 in play: the game's frame, the world and UI drawn, the swap. With the GL
// driver finishing its work each iteration so that a frame's drawing is not queued up behind others.
// The argument is the graphics quality (0 Low, 1 Medium, 2 High: as always before; 3 Auto, which
// adapts over the frames before the timing starts and goes on adapting). Counters: the quality
// step in use at the end, draw calls, instances drawn.
void BM_WindowFrameLevel3(benchmark::State& state) {
    auto window = open_window(state);
    if (!window) return;
    auto session = level3_session();
    vantor::Engine& engine = session->engine();
    engine.set_screen_size(glm::vec2(window->drawable_size()));
    vantor::InputMapping input(engine);
    window->set_graphics(static_cast<vantor::GraphicsQuality>(state.range(0)));
    double time = 0.0;
    auto frame = [&] {
        const auto start = std::chrono::steady_clock::now();
        input.sync_axes();
        session->frame(1.0 / 60);
        time += 1.0 / 60;
        window->draw(engine, time, nullptr, 0.0f);
        window->swap();
        glFinish();
        window->frame_cost(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (engine.time().frame() % 6000 == 0) vantor::Level_Manager::instance->time = 250.0f;
    };
    for (int i = 0; i < 120; ++i) frame(); // Auto finds its step; the driver compiles what it needs
    for (auto _ : state) frame();
    state.counters["rss_mb"] = rss_mb();
    state.counters["step"] = static_cast<double>(window->graphics().step());
    state.counters["draw_calls"] = window->world_stats().draw_calls;
    state.counters["instances"] = window->world_stats().instances;
}
BENCHMARK(BM_WindowFrameLevel3)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// From nothing to the first menu frame on screen: SDL and the window, the GL context and the
// renderers, the session with its store, "Main_Menu" built, one frame run, drawn and shown.
void BM_StartToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto window = open_window(state);
        if (!window) return;
        vantor::SessionOptions options;
        options.scenes_dir = scenes;
        vantor::Session session(options);
        if (session.start()) {
            state.SkipWithError("Main_Menu did not load");
            return;
        }
        session.engine().set_screen_size(glm::vec2(window->drawable_size()));
        session.frame(1.0 / 60);
        window->draw(session.engine(), 0.0, nullptr, 0.0f);
        window->swap();
        glFinish();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Memory while playing: level 3 run for ten seconds of frames in the window.
void BM_PlayingMemory(benchmark::State& state) {
    auto window = open_window(state);
    if (!window) return;
    auto session = level3_session();
    vantor::Engine& engine = session->engine();
    const double before = rss_mb();
    for (auto _ : state) {
        for (int i = 0; i < 600; ++i) {
            session->frame(1.0 / 60);
            window->draw(engine, i / 60.0, nullptr, 0.0f);
            window->swap();
        }
    }
    state.counters["rss_mb"] = rss_mb();
    state.counters["rss_growth_mb"] = rss_mb() - before;
}
BENCHMARK(BM_PlayingMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
