// The interface's draw on a hidden window's GL context (SDL's offscreen driver): the Gameplay HUD
// and the main menu as the window draws them each frame. Counters per draw: heap allocations (C++
// operator new on this thread; none in a steady frame), GL draw calls, and the time with the GL
// work finished (glFinish; llvmpipe here, so that part is the CPU's too).

#include "app/session.hpp"
#include "render/ui_renderer.hpp"
#include "support/counting_new.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdlib>
#include <new>

using vantor::test::heap_allocations;

namespace {

using namespace vantor;

struct Gl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    unsigned fbo = 0, colour = 0;
    Gl(glm::ivec2 size) {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SDL_Init(SDL_INIT_VIDEO);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        window = SDL_CreateWindow("ui bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        context = window ? SDL_GL_CreateContext(window) : nullptr;
        if (!context) return;
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glViewport(0, 0, size.x, size.y);
    }
    ~Gl() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

void draw_scene(benchmark::State& state, bool gameplay) {
    const glm::ivec2 size{1920, 1080};
    Gl gl(size);
    if (!gl.context) {
        state.SkipWithError("no GL 3.3 core context");
        return;
    }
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
