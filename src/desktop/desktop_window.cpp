#include "desktop_window.hpp"

#include "desktop_ads.hpp"
#include "platform/core/engine.hpp"
#include "render/screenshot.hpp"
#include "start_trace.hpp"

#include <SDL_syswm.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>
#include <optional>

namespace vantor {

namespace {

// The notice strip's colour: opaque, so that nothing of the game shows through.
constexpr glm::vec4 notice_fill{0.55f, 0.12f, 0.08f, 1.0f};

} // namespace

bool DesktopWindow::has_display() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver) return true; // offscreen, or a driver the user chose: SDL says the rest
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

std::unique_ptr<DesktopWindow> DesktopWindow::open(glm::ivec2 size, std::string& error, bool& no_display,
                                                   const std::filesystem::path& program_cache) {
    no_display = false;
    if (!has_display()) {
        no_display = true;
        error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    std::unique_ptr<DesktopWindow> w(new DesktopWindow());
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        no_display = true;
        error = std::string("no display to open a window on (") + SDL_GetError() + ")";
        return nullptr;
    }
    w->sdl_started_ = true;
    start_trace::mark("video");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    w->window_ =
        SDL_CreateWindow("Vantor Rescue", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w->window_) {
        error = std::string("the window could not be made: ") + SDL_GetError();
        return nullptr;
    }
    start_trace::mark("window");
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->window_, w->context_);
    start_trace::mark("context");
    if (epoxy_gl_version() < 33) {
        error = "no OpenGL 3.3 core context (the driver gives " + std::to_string(epoxy_gl_version() / 10) +
                "." + std::to_string(epoxy_gl_version() % 10) + ")";
        return nullptr;
    }
    if (const auto* name = glGetString(GL_RENDERER)) w->renderer_ = reinterpret_cast<const char*>(name);
    w->adaptive_ = AdaptiveQuality(w->renderer_, 60);
    w->vsync_ = SDL_GL_SetSwapInterval(1) == 0;
    w->measure();
    if (!program_cache.empty())
        w->programs_ = std::make_unique<render::ProgramCache>(
            program_cache, [](const std::string& line) { std::cerr << "vantor: " << line << '\n'; });
    start_trace::mark("program cache read");
    if (!w->world_.init(error, w->programs_.get())) return nullptr;
    start_trace::mark("world renderer");
    if (!w->ui_.init(error, w->programs_.get())) return nullptr;
    start_trace::mark("interface renderer");
    return w;
}

DesktopWindow::~DesktopWindow() {
    drawers_.reset(); // their GL objects while the context is still current
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (pads_started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (sdl_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace {

// The window's size in points as the window system has it, when SDL can ask it directly (X11).
std::optional<glm::ivec2> system_window_size(SDL_Window* window) {
#if defined(VANTOR_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        XWindowAttributes a;
        if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a) && a.width > 0 &&
            a.height > 0)
            return glm::ivec2(a.width, a.height);
    }
#else
    (void)window;
#endif
    return std::nullopt;
}

} // namespace

void DesktopWindow::measure() {
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    if (w > 0 && h > 0 && dw > 0 && dh > 0)
        pixel_scale_ = {static_cast<float>(dw) / static_cast<float>(w),
                        static_cast<float>(dh) / static_cast<float>(h)};
    size_ = {dw, dh};
    // What the window system says wins over SDL's figure, which is what SDL asked for.
    if (const auto real = system_window_size(window_))
        size_ = glm::ivec2(glm::round(glm::vec2(*real) * pixel_scale_));
}

void DesktopWindow::swap() {
    SDL_GL_SwapWindow(window_);
    if (++swaps_ == 1) {
        start_trace::mark("first swap");
        after_first_frame();
    }
    // With the second frame: the first is on the screen by then.
    if (swaps_ == 2 && programs_) programs_->save();
}

void DesktopWindow::after_first_frame() {
    // The pads announce themselves as they are found (SDL_CONTROLLERDEVICEADDED), so the input
    // mapping opens them as it does a pad plugged in later.
    pads_started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!pads_started_) std::cerr << "vantor: no game pads (" << SDL_GetError() << ")\n";
    // The inspector's font and programs, before F1 can open it.
    if (!inspector_.init(window_, context_)) std::cerr << "vantor: the inspector could not start\n";
}

void DesktopWindow::toggle_fullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    measure();
}

bool DesktopWindow::window_key(const SDL_Event& e) {
    if (e.type != SDL_KEYDOWN || e.key.repeat) return false;
    const SDL_Keycode key = e.key.keysym.sym;
    const bool alt_enter = (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT);
    if (key != SDLK_F11 && !alt_enter) return false;
    toggle_fullscreen();
    return true;
}

void DesktopWindow::draw(Engine& engine, double time, DesktopAds* ads, float frame_ms) {
    const glm::ivec2 size = drawable_size();
    glViewport(0, 0, size.x, size.y);
    RenderQuality quality = follow_quality_ ? adaptive_.quality() : RenderQuality{}; // else High, as always
    // A plain first frame: no shadow pass and no scaling, the fewest programs the driver has to make
    // before anything is on the screen; the next frame draws at the chosen quality.
    if (plain_first_frame_ && swaps_ == 0) quality = plain_frame(quality);
    if (!(world_.quality() == quality)) world_.set_quality(quality);
    if (const Scene* scene = engine.scene()) {
        world_.draw(*scene, size, time);
        if (swaps_ == 0) start_trace::mark("first world draw");
        ui_.draw(*scene, engine.ui_screen(), engine.input());
        if (swaps_ == 0) start_trace::mark("first interface draw");
    } else {
        glClearColor(0.62f, 0.78f, 0.92f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    const float safe_top = engine.safe_insets().top;
    if (ads)
        ads->draw(ui_, glm::vec2(size));
    else if (engine.ads().top_kept(static_cast<float>(size.y)) > 0.0f) // a script run's ads show nothing
        DesktopAds::draw_banner(ui_, glm::vec2(size), safe_top);
    for (const auto& [rect, radius] : cutout_)
        ui_.fill_rect(rect, {0.0f, 0.0f, 0.0f, 1.0f}, radius);
    if (!notice_.empty()) {
        const float text = std::max(14.0f, static_cast<float>(size.y) * 0.026f);
        const float line = text * 1.5f;
        const float height = line * static_cast<float>(notice_.size()) + text * 0.6f;
        ui_.fill_rect({0.0f, 0.0f, static_cast<float>(size.x), height}, notice_fill);
        for (std::size_t i = 0; i < notice_.size(); ++i)
            ui_.text(notice_[i],
                     {static_cast<float>(size.x) * 0.5f,
                      height - text * 0.3f - line * (static_cast<float>(i) + 0.5f)},
                     text, glm::vec4(1.0f), i == 0);
    }
    inspector_.draw(engine, frame_ms); // draws nothing while closed
}

std::optional<std::string> DesktopWindow::save_picture(const std::filesystem::path& file) const {
    const glm::ivec2 size = drawable_size();
    glReadBuffer(GL_BACK);
    return write_png(file, size, read_pixels(size));
}

} // namespace vantor
