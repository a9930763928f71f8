#pragma once
// The game's window: SDL2 with an OpenGL 3.3 core context (libepoxy), the world and UI renderers and
// the inspector, fullscreen toggling, and pictures of what it shows. The play loop and the script
// front end (desktop_app.hpp) both draw through it.

#include "adaptive_quality.hpp"
#include "inspector.hpp"
// Its parameter `colour` meets the reflection table's `colour` tag when both are seen.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "render/ui_renderer.hpp"
#pragma GCC diagnostic pop
#include "render/program_cache.hpp"
#include "render/world_renderer.hpp"

#include <SDL.h>
#include <glm/glm.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantor {

class DesktopAds;
class Engine;

class DesktopWindow {
public:
    // SDL's video, the window, the context, vsync and the renderers (the pads and the inspector start
    // after the first frame, swap() below). Null with the
    // reason in `error`; `no_display` is set when there is no screen to open a window on.
    // `program_cache`: the folder of the shader program cache (render/program_cache.hpp); empty: none.
    // Its lines (a damaged file) go to stderr.
    static std::unique_ptr<DesktopWindow> open(glm::ivec2 size, std::string& error, bool& no_display,
                                               const std::filesystem::path& program_cache = {});
    // A display to open a window on is named (DISPLAY, WAYLAND_DISPLAY, or SDL_VIDEODRIVER chosen).
    static bool has_display();
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    SDL_Window* sdl() const { return window_; }
    // The drawable size in pixels (the engine's screen size) and drawable pixels per window point,
    // as last measured: what is drawn and laid out is made for this size.
    glm::ivec2 drawable_size() const { return size_; }
    glm::vec2 pixel_scale() const { return pixel_scale_; }
    // Measures the size the window really has: after every size event and fullscreen toggle. A
    // window manager may refuse a fullscreen request, and SDL then still reports the screen's size
    // (it announces the mode it asked for); on X11 the window's own attributes say what it got.
    void measure();
    // SDL accepted a swap interval of 1.
    bool vsync() const { return vsync_; }
    // Fullscreen on or off, and the size measured afresh.
    void toggle_fullscreen();
    // F11 and Alt+Enter: the window's own keys. True when the event was one of them.
    bool window_key(const SDL_Event& event);

    // The driver's name (GL_RENDERER), as the driver gives it.
    const std::string& renderer() const { return renderer_; }
    // The picture quality (adaptive_quality.hpp). Until the first call the window draws at High, the
    // same picture every run; from then on each draw uses what the choice gives, and frame_cost()
    // (one call a frame: its work in seconds) lets Auto follow the machine.
    void set_graphics(GraphicsQuality quality) {
        adaptive_.choose(quality);
        follow_quality_ = true;
    }
    void frame_cost(double seconds) { adaptive_.frame_cost(seconds); }
    const AdaptiveQuality& graphics() const { return adaptive_; }
    // The quality the last frame was drawn at.
    RenderQuality drawn_quality() const { return world_.quality(); }

    UiRenderer& ui() { return ui_; }
    Inspector& inspector() { return inspector_; }
    WorldRenderStats world_stats() const { return world_.stats(); }

    // Lines shown in a strip along the bottom, over everything but the inspector, in every frame drawn
    // from now on (none: no strip): what the player must know about the whole run, such as its saving
    // being off.
    void set_notice(std::vector<std::string> lines) { notice_ = std::move(lines); }
    // Shapes drawn black over everything but the notice and the inspector, in every frame from now on:
    // where a phone's screen has no pixels (rectangles in drawable pixels from the bottom left, each
    // with its corner radius).
    void set_cutout(std::vector<std::pair<glm::vec4, float>> shapes) { cutout_ = std::move(shapes); }

    // The frame's picture into the back buffer: the 3D view, the canvases (laid out in the engine's
    // safe area), the ad overlays (when given; else the banner's placeholder while the engine's ads
    // keep its strip), the notice and the inspector (with `frame_ms`). `time` is unscaled seconds
    // since start.
    void draw(Engine& engine, double time, DesktopAds* ads, float frame_ms);
    // Shows the back buffer. After the first frame, the work that could wait for it: the game pads
    // (SDL's game controller part) and the inspector start after the first, the program cache's file
    // is written with the second.
    void swap();
    // Set: the first frame drawn is plain (plain_frame below), whatever the quality; the next ones
    // draw as chosen. For the player's window, where the first picture should come soon; a run that
    // makes pictures keeps the same picture in every frame.
    void set_plain_first_frame(bool plain) { plain_first_frame_ = plain; }
    // QUALITY without what makes the driver prepare more programs for a frame: no shadow pass, no
    // multisampling, the view at the window's own size (no scaling pass); its draw distance kept.
    static RenderQuality plain_frame(RenderQuality quality) {
        quality.samples = 0;
        quality.shadow_size = 0;
        quality.scale = 1.0f;
        quality.soft_shadow = false;
        return quality;
    }
    render::ProgramCache* program_cache() { return programs_.get(); }
    // Saves the back buffer as it was last drawn as PNG; the error says why not.
    std::optional<std::string> save_picture(const std::filesystem::path& file) const;

private:
    DesktopWindow() = default;
    void after_first_frame();

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    glm::ivec2 size_{0};
    glm::vec2 pixel_scale_{1.0f};
    bool vsync_ = false;
    bool sdl_started_ = false;
    std::vector<std::string> notice_;
    std::vector<std::pair<glm::vec4, float>> cutout_;
    std::string renderer_;
    std::unique_ptr<render::ProgramCache> programs_;
    long swaps_ = 0;
    bool pads_started_ = false;
    bool plain_first_frame_ = false;
    AdaptiveQuality adaptive_{"", 60};
    bool follow_quality_ = false;
    // Held so that the drawers, which free GL objects, go before the context they belong to.
    struct Drawers {
        WorldRenderer world;
        UiRenderer ui;
        Inspector inspector;
    };
    std::unique_ptr<Drawers> drawers_ = std::make_unique<Drawers>();
    WorldRenderer& world_ = drawers_->world;
    UiRenderer& ui_ = drawers_->ui;
    Inspector& inspector_ = drawers_->inspector;
};

} // namespace vantor
