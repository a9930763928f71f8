#pragma once
// The interface's rectangles as a player sees them, over a running scene: every text and button
// that shows (an opaque image of something else drawn later may hide one), the key hints' chips
// beside the buttons as the renderer places them, and what is wrong with their layout: two texts
// that meet, a text over a button it is not part of, two buttons that meet, something under the
// banner, outside the safe area or in a phone's cutout, a control (a button, a stick) that a panel
// drawn over it covers in part. Rectangles, not pixels: it runs headless.

#include "desktop/input_mapping.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/ui.hpp"
#include "platform/interface/virtual_controls.hpp"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantor::layout_check {

// What a player sees of one object: its rectangle, drawn in the renderer's order. A key hint's chip
// is a text of its button's object.
struct Drawn {
    const GameObject* object;
    glm::vec4 rect;
    int sort, order;
    bool text, button, opaque;
    std::string hint; // the chip's label; empty for the object's own rectangle
    bool stick;       // an on-screen stick
    bool panel;       // a modal panel's backdrop (everything under it is shaded)
};

// Key hint labels measured as the renderer draws them: DejaVu Sans Bold at the hint's size.
class HintLabels {
public:
    HintLabels() { started_ = TTF_Init() == 0; }
    ~HintLabels() {
        for (auto& [px, font] : fonts_)
            TTF_CloseFont(font);
        if (started_) TTF_Quit();
    }
    HintLabels(const HintLabels&) = delete;
    HintLabels& operator=(const HintLabels&) = delete;

    glm::vec2 size(const std::string& label, int px) {
        TTF_Font*& font = fonts_[px];
        if (!font) font = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", px);
        int w = 0, h = 0;
        if (!font || TTF_SizeUTF8(font, label.c_str(), &w, &h) != 0) ADD_FAILURE() << "no font for " << label;
        return {static_cast<float>(w), static_cast<float>(h)};
    }

private:
    bool started_ = false;
    std::map<int, TTF_Font*> fonts_;
};

// The window's key hints whose handler the button is bound to (as the renderer matches them).
inline std::vector<std::string> hints_of(const Button& b) {
    std::vector<std::string> out;
    for (const KeyHint& h : key_hints()) {
        std::string handler = h.handler, arg;
        const auto open = handler.find('(');
        if (open != std::string::npos) {
            arg = handler.substr(open + 1, handler.size() - open - 2);
            handler.resize(open);
        }
        if (b.bound_to(h.class_name, handler, open != std::string::npos ? &arg : nullptr)) {
            out.push_back(h.label);
            break; // one chip a button: the first hint that matches
        }
    }
    return out;
}

inline bool inside(const GameObject& o, const GameObject& ancestor) {
    for (const GameObject* p = &o; p; p = p->parent())
        if (p == &ancestor) return true;
    return false;
}

// Overlap of more than half a pixel each way (rectangles that only touch are clear).
inline bool meet(glm::vec4 a, glm::vec4 b) {
    const float w = std::min(a.x + a.z, b.x + b.z) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.w, b.y + b.w) - std::max(a.y, b.y);
    return w > 0.5f && h > 0.5f;
}

inline bool covers(glm::vec4 outer, glm::vec4 r) {
    return outer.x <= r.x + 0.5f && outer.y <= r.y + 0.5f && outer.x + outer.z >= r.x + r.z - 0.5f &&
           outer.y + outer.w >= r.y + r.w - 0.5f;
}

template <class T> inline const T* enabled(const GameObject& o) {
    const T* c = o.get_component<T>();
    return c && c->enabled() ? c : nullptr;
}

// The renderer's walk: active objects under an enabled canvas, by canvas sort order, then scene order.
inline void collect(const GameObject& o, std::optional<int> sort, int& order, const UiScreen& screen,
                    HintLabels* labels, std::vector<Drawn>& out) {
    if (!o.active_self()) return;
    if (const auto* canvas = o.get_component<Canvas>()) {
        if (!canvas->enabled()) return;
        sort = canvas->sort_order;
    }
    if (const auto* rect = o.get_component<RectTransform>(); sort && rect) {
        const Text* text = enabled<Text>(o);
        const Image* image = enabled<Image>(o);
        const bool shows_text = text && !text->text.empty() && text->color.w > 0.0f;
        const bool button = enabled<Button>(o) != nullptr;
        const bool stick = enabled<Joystick>(o) != nullptr;
        const glm::vec4 r = rect->screen_rect(screen);
        if (shows_text || button || image || stick)
            out.push_back({&o, r, *sort, order++, shows_text, button, image && image->color.w >= 0.9f, {}, stick,
                           image && image->modal()});
        if (button && labels) {
            const float scale = ui_scale(screen);
            for (const std::string& label : hints_of(*o.get_component<Button>()))
                out.push_back({&o, key_hint_chip(r, labels->size(label, key_hint_pixels(scale)), scale),
                               *sort, order++, true, false, false, label, false, false});
        }
    }
    for (const auto& child : o.children())
        collect(*child, sort, order, screen, labels, out);
}

inline std::string name(const Drawn& d) {
    if (!d.hint.empty()) return fmt::format("the key hint \"{}\" of {}", d.hint, d.object->path());
    const Text* t = d.object->get_component<Text>();
    return t && !t->text.empty() ? fmt::format("{} (\"{}\")", d.object->path(), t->text) : d.object->path();
}

// What the layout must keep to besides keeping its texts and buttons apart.
struct LayoutRules {
    glm::vec4 banner{0.0f};        // nothing seen lies under it (a height of 0: no banner)
    std::optional<glm::vec4> safe; // everything seen lies inside it
    std::vector<glm::vec4> cutout; // nothing seen meets these (where a phone has no screen)
    bool key_hints = true;         // the window's key hints are drawn beside the buttons
};

// What is wrong with the layout of the running scene on `screen` by `rules`, one line each.
inline std::vector<std::string> layout_faults(const Scene& scene, const UiScreen& screen,
                                              const LayoutRules& rules, HintLabels& labels) {
    std::vector<Drawn> drawn;
    int order = 0;
    for (const auto& root : scene.roots())
        collect(*root, std::nullopt, order, screen, rules.key_hints ? &labels : nullptr, drawn);
    std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) {
        return a.sort != b.sort ? a.sort < b.sort : a.order < b.order;
    });
    // A text or button is seen unless an opaque image of something else drawn later hides all of it.
    std::vector<const Drawn*> seen;
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const Drawn& d = drawn[i];
        if (!d.text && !d.button && !d.stick) continue;
        bool hidden = false;
        for (std::size_t j = i + 1; j < drawn.size() && !hidden; ++j)
            hidden = drawn[j].opaque && !inside(*drawn[j].object, *d.object) && covers(drawn[j].rect, d.rect);
        if (hidden) continue;
        // A control under a panel shows dimmed around it: the panel keeps clear of it.
        if (d.button || d.stick)
            for (std::size_t j = i + 1; j < drawn.size(); ++j)
                if (drawn[j].panel && !inside(*d.object, *drawn[j].object) && meet(d.rect, drawn[j].rect))
                    faults.push_back(fmt::format("{} lies under the panel {}", name(d), drawn[j].object->path()));
        if (d.text || d.button) seen.push_back(&d);
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const Drawn& a = *seen[i];
        if (rules.banner.w > 0.0f && meet(a.rect, rules.banner))
            faults.push_back(name(a) + " lies under the banner");
        if (rules.safe && !covers(*rules.safe, a.rect))
            faults.push_back(fmt::format("{} at ({:.0f}, {:.0f}, {:.0f}, {:.0f}) leaves the safe area",
                                         name(a), a.rect.x, a.rect.y, a.rect.z, a.rect.w));
        for (const glm::vec4& c : rules.cutout)
            if (meet(a.rect, c)) faults.push_back(name(a) + " lies in the screen's cutout");
        for (std::size_t j = i + 1; j < seen.size(); ++j) {
            const Drawn& b = *seen[j];
            if (!meet(a.rect, b.rect)) continue;
            // A button's own label, icons and key hint are part of it.
            const bool a_button = a.button || !a.hint.empty(), b_button = b.button || !b.hint.empty();
            if ((a_button && inside(*b.object, *a.object)) || (b_button && inside(*a.object, *b.object)))
                continue;
            const char* what = a.text && b.text       ? "text meets text"
                               : a.button && b.button ? "button meets button"
                                                      : "text meets button";
            faults.push_back(fmt::format("{}: {} and {}", what, name(a), name(b)));
        }
    }
    return faults;
}

} // namespace vantor::layout_check
