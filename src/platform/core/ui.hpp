#pragma once
// User-interface widgets as a model: what the desktop draws and what play scripts inspect.

#include "platform/core/component.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui_screen.hpp"

#include <glm/glm.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace vantor {

// Marks the root of a screen-space user interface; higher sort orders draw on top.
class Canvas : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    int sort_order = 0;
};

// A rectangle placed by an anchor in its parent rectangle (0..1 each way, (0,0) bottom left) and a
// position of its centre relative to that anchor, in reference pixels (ui_screen.hpp: the layout's
// scale and safe area). A canvas's own rectangle is the screen's safe area.
class RectTransform : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    glm::vec2 anchor{0.5f, 0.5f};
    glm::vec2 anchored_position{0.0f};
    glm::vec2 size{100.0f, 30.0f};
    // Fills the parent's rectangle (the safe area at the top), whatever the window's shape: anchor
    // and size are not used, the position still moves it. For full-screen shades and control groups.
    bool stretch = false;
    // Bottom-left corner and size in pixels on that screen.
    glm::vec4 screen_rect(const UiScreen& screen) const;

private:
    glm::vec4 scaled_rect(const UiScreen& screen, float scale) const;
};

class Text : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    std::string text;
    int font_size = 24; // reference pixels
    glm::vec4 color{1.0f};
    bool bold = false;
    bool outline = false; // a dark outline around the letters (reads over the city)
    // The whole text a typewriter is typing into this one (empty: none). While `text` is the start
    // of it, the lines break where the whole text's lines break and each keeps the place it has in
    // the whole, so a word being typed never jumps to the next line.
    std::string wrap_as;
};

class Image : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    glm::vec4 color{1.0f};
    // Corner radius in reference pixels, at most half the shorter side (so a large one makes a
    // square round); below 0 the drawing picks one by what the image is.
    float corner_radius = -1.0f;
    // A panel's backdrop. With an alpha above 0 the image is modal while it shows: everything drawn
    // under it (lower canvases, earlier objects of its own) is shaded with this colour across the
    // whole screen, and a pointer anywhere on the screen meets the image or what lies on top of it,
    // never what lies under it (a HUD behind a pause panel is out of reach, its keys too).
    glm::vec4 shade{0.0f};
    bool modal() const { return shade.w > 0.0f; }
};

// What a button press, release or click does: call a handler of a component (a behaviour's), or
// switch an object.
struct ButtonBinding {
    enum class Kind { call, set_active };
    Kind kind = Kind::call;
    Ref<Component> target;
    const HandlerInfo* handler = nullptr;
    HandlerArg arg;
    ObjRef object;
    bool value = true;
    std::string class_name;   // for calls: the target's class
    std::string arg_text;     // for calls with an argument: as written
    std::string text() const; // "Class.Handler", "Class.Handler(ARG)" or "set_active(/Path, true)"
    void run() const;
};

class Button : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    bool interactable = true;
    std::vector<ButtonBinding> on_click, on_press, on_release;

    bool can_use() const { return interactable && is_active_and_enabled(); }
    void press();
    // Release runs the release bindings, then the click bindings if the button was pressed and the
    // pointer is still over it (`over`).
    void release(bool over = true);
    bool pressed() const { return pressed_; }
    // Bound (press, release or click) to Class.Handler; with `arg`, to that argument only.
    bool bound_to(std::string_view class_name, std::string_view handler, const std::string* arg) const;

private:
    bool pressed_ = false;
};

class Slider : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    float min_value = 0.0f;
    float max_value = 1.0f;
    float value() const { return value_; }
    void set_value(float v); // kept from min_value to max_value

private:
    float value_ = 0.0f;
};

} // namespace vantor
