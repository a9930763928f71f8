#pragma once
// Screen-space drawing: the scene's canvases (panels, images, texts, buttons with hover and press
// looks, sliders), and primitives for the front end's own overlays (ad placeholders, key hints).
// Points and rectangles are in window pixels from the bottom-left corner, as the input service's.

#include "platform/core/ui_screen.hpp"

#include <glm/glm.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

class Input;
class Scene;

// A key or pad button shown beside the buttons bound to Class.Handler (the HUD's abilities).
struct KeyHint {
    std::string class_name;
    std::string handler; // "Handler", or "Handler(ARG)" for the buttons passing that argument only
    std::string label;   // "J", "Space", "Ⓐ"
};

// Where a key hint's chip sits: beside the top-left corner of its button's rectangle `button`, half
// outside it. `label` is the size of the label's image in pixels, drawn in bold at
// key_hint_pixels(scale). Both in window pixels.
glm::vec4 key_hint_chip(glm::vec4 button, glm::vec2 label, float scale);
int key_hint_pixels(float scale);

namespace render {
class ProgramCache;
}

class UiRenderer {
public:
    UiRenderer();
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Needs a current GL 3.3 core or ES 3.0 context; loads the DejaVu fonts. False with the reason.
    // The program comes from `cache` when it has it.
    bool init(std::string& error, render::ProgramCache* cache = nullptr);
    void set_key_hints(std::vector<KeyHint> hints);
    // Where the mouse is while no button is held (window pixels, bottom-left origin), for the hover
    // look; nullopt when it is outside the window. Pointers that are down show their press instead.
    void set_hover_point(std::optional<glm::vec2> point);
    // Draws every active canvas of the scene on `screen` (its size in pixels and the safe area the
    // interface lays out in), lowest sort order first; a button under a pointer of `input` shows its
    // hover look, a pressed one its press look.
    void draw(const Scene& scene, const UiScreen& screen, const Input& input);
    // The same on a window of `size` pixels that is free all over.
    void draw(const Scene& scene, glm::ivec2 size, const Input& input) {
        draw(scene, UiScreen(glm::vec2(size)), input);
    }

    // Overlay primitives, drawn at once over what is there.
    void fill_rect(glm::vec4 rect, glm::vec4 fill, float corner_radius = 0.0f);
    void text(std::string_view utf8, glm::vec2 centre, float pixel_size, glm::vec4 ink, bool bold = false);

    // What the last draw cost: GL draw calls, and text images rendered since init (a steady frame
    // adds none).
    struct Stats {
        int draw_calls = 0;
        std::size_t text_renders = 0;
    };
    Stats stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vantor
