// F11 where the window manager does not grant fullscreen (a bare X server grants nothing): SDL
// announces the screen's size while the window keeps its own, and the window lays out and draws
// for the size it really has. Needs an X display: ctest runs it under xvfb-run.

#include "app/game_classes.hpp"
#include "desktop/desktop_window.hpp"
#include "platform/core/engine.hpp"
#include "platform/test_support.hpp"

#include <SDL_syswm.h>
#include <glm/gtx/string_cast.hpp>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <fstream>

namespace vantor {
namespace {

// The window's size as the X server has it.
glm::ivec2 x_window_size(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {0, 0};
    XWindowAttributes a;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a)) return {0, 0};
    return {a.width, a.height};
}

// SDL's events for half a second, as the play loop reads them: each size event measures anew.
void settle(DesktopWindow& window) {
    const Uint32 until = SDL_GetTicks() + 500;
    while (SDL_GetTicks() < until) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) window.measure();
        SDL_Delay(10);
    }
}

TEST(WindowSize, ARefusedFullscreenKeepsTheLayoutToTheWindowsRealSize) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const auto dir = test::temp_dir("window-size");
    // A red square in the top-right corner of the interface.
    std::ofstream(dir / "Corner.json") << R"({"scene": "Corner", "objects": [{"name": "Canvas",
        "components": [{"type": "Canvas"}], "children": [{"name": "Mark", "components": [
        {"type": "Rect", "anchor": [1, 1], "position": [-40, -40], "size": [60, 60]},
        {"type": "Image", "color": [1, 0, 0, 1], "radius": 0}]}]}]})";
    std::string error;
    bool no_display = false;
    auto window = DesktopWindow::open({640, 360}, error, no_display);
    ASSERT_TRUE(window) << error;
    settle(*window);
    ASSERT_EQ(glm::to_string(window->drawable_size()), glm::to_string(glm::ivec2(640, 360)));

    window->toggle_fullscreen();
    settle(*window);
    const glm::ivec2 real = x_window_size(window->sdl());
    int sdl_w = 0, sdl_h = 0;
    SDL_GetWindowSize(window->sdl(), &sdl_w, &sdl_h);
    RecordProperty("sdl_size", std::to_string(sdl_w) + "x" + std::to_string(sdl_h));
    EXPECT_EQ(glm::to_string(window->drawable_size()), glm::to_string(real))
        << "SDL says " << sdl_w << "x" << sdl_h;

    // The frame is drawn for that size: the picture has it, and the mark sits in its corner.
    Engine engine(game_classes(), dir);
    engine.program_start();
    ASSERT_FALSE(engine.load_scene_now("Corner"));
    engine.set_screen_size(glm::vec2(window->drawable_size()));
    window->draw(engine, 0.0, nullptr, 0.0f);
    const auto file = dir / "corner.png";
    ASSERT_EQ(window->save_picture(file), std::nullopt);
    int w = 0, h = 0, channels = 0;
    unsigned char* rgb = stbi_load(file.c_str(), &w, &h, &channels, 3);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(glm::to_string(glm::ivec2(w, h)), glm::to_string(real));
    const unsigned char* corner =
        rgb +
        (static_cast<std::size_t>(20) * static_cast<std::size_t>(w) + static_cast<std::size_t>(w - 20)) * 3;
    EXPECT_GT(corner[0], 200);
    EXPECT_LT(corner[1], 60);
    stbi_image_free(rgb);
    window.reset();
    test::remove_temp_dir(dir);
}

} // namespace
} // namespace vantor
