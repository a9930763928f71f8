// Cost of the 3D view: building and submitting one frame of Gameplay level 3 (the scene walk, the
// instance lists, their upload and the draw calls), in a hidden window's GL context; the Fight
// benchmarks draw level 10 in the thick of a fight instead (the electric bolts and the laser on, two
// thugs just struck and flashing, two knocked out under their stars, every health bar up). Run it under
// xvfb-run (or SDL_VIDEODRIVER=offscreen). Counters: draw calls and instances per frame. The GL
// driver's own rasterising is not in the time (the frame is not waited for), except in
// BM_WorldFrameFinished, which waits for it. `allocs`: heap allocations per frame on this thread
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

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

struct Context {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    Context() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = SDL_CreateWindow("render bench", 0, 0, 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window) gl = SDL_GL_CreateContext(window);
    }
    ~Context() {
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

enum class Part { prepare, submit, finished };

void world_frame(benchmark::State& state, Part part, bool fight = false) {
    Context context;
    if (!context.gl) {
        state.SkipWithError("no GL 3.3 core context");
        return;
    }
    vantor::Engine engine(vantor::game_classes(), VANTOR_SOURCE_DIR "/scenes");
    engine.program_start();
    engine.store().set_int(vantor::keys::Levels, fight ? 10 : 3);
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
    GLuint fbo = 0, colour = 0;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1280, 720);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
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
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
}

// The scene walk and the instance lists alone, no GL.
void BM_WorldFramePrepare(benchmark::State& state) {
    world_frame(state, Part::prepare);
}
BENCHMARK(BM_WorldFramePrepare)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_WorldFrameSubmit(benchmark::State& state) {
    world_frame(state, Part::submit);
}
BENCHMARK(BM_WorldFrameSubmit)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_WorldFrameFinished(benchmark::State& state) {
    world_frame(state, Part::finished);
}
BENCHMARK(BM_WorldFrameFinished)->Unit(benchmark::kMillisecond);

void BM_WorldFightPrepare(benchmark::State& state) {
    world_frame(state, Part::prepare, true);
}
BENCHMARK(BM_WorldFightPrepare)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_WorldFightSubmit(benchmark::State& state) {
    world_frame(state, Part::submit, true);
}
BENCHMARK(BM_WorldFightSubmit)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
