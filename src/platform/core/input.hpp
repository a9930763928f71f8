#pragma once
// Input: pointer events (touch or mouse) routed to the top-most active button under the point,
// named virtual axes (on-screen sticks, keyboard mappings) and keys. Front ends post events; the
// engine delivers them in the next frame's input phase, in the order they came.
//
// What a pointer meets: among the active objects under a Canvas that carry an enabled Image, Button
// or Slider, the one whose rectangle (RectTransform::screen_rect on the engine's
// Engine::ui_screen, the screen with its safe area) holds the
// point and that draws on top: the higher canvas sort order, then the later object in scene order
// (children over their parent, later siblings over earlier ones). The event goes to the first
// enabled Button on that object or its parents; a panel on top takes the event from what it covers.
// A modal image (Image::shade) covers the whole screen that way, whatever its rectangle.
// An on-screen control (a PointerControl such as a Joystick) on that object or a parent, met before
// any Button, takes the pointer instead: it gets the down, every move of that pointer and its up.
//
// Axes by name are the virtual axes registry (virtual_axes.hpp): posted values, set_axis and the
// axes of on-screen controls all meet there.

#include "platform/core/component.hpp"
#include "platform/core/ui_screen.hpp"
#include "platform/core/virtual_axes.hpp"

#include <glm/glm.hpp>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

class Button;
class GameObject;
class Scene;

// A component that follows one pointer from its down on the object's rectangle to its up (sticks,
// touch pads). Points are in screen pixels from the bottom-left corner.
class PointerControl : public Component {
public:
    virtual void pointer_pressed(glm::vec2 point, const UiScreen& screen) = 0;
    virtual void pointer_dragged(glm::vec2 point, const UiScreen& screen) = 0;
    virtual void pointer_released() = 0;
};

// One posted input event, as a front end handed it over.
enum class InputKind { down, move, up, key_down, key_up, axis };
struct InputEvent {
    InputKind kind;
    int pointer;      // down, move, up
    glm::vec2 point;  // down, move, up
    std::string name; // key_down, key_up, axis
    float value;      // axis
};

// Watches the input service: told of every event at the moment it is posted (a recorder of a
// session writes them down). Set with Input::set_tap.
class InputTap {
public:
    virtual ~InputTap() = default;
    virtual void posted(const InputEvent& event) = 0;
};

class Input {
public:
    using Kind = InputKind;
    using Event = InputEvent;

    // Pointer events in screen pixels from the bottom-left corner; `pointer` tells fingers apart.
    // Down presses the button it meets; up releases the button that pointer pressed, which clicks
    // when the pointer is still over it (an up without a press releases the button under it, unless
    // another pointer holds it). A button stays held while any pointer that went down on it is down:
    // a second finger on a held button does not press it again, and the first one lifting does not
    // release it; the last one up releases it (a click when that one is over it). An on-screen
    // control stays with the pointer that took it: another one going down on it takes nothing.
    void pointer_down(int pointer, glm::vec2 point) { post({Kind::down, pointer, point, {}, 0.0f}); }
    void pointer_move(int pointer, glm::vec2 point) { post({Kind::move, pointer, point, {}, 0.0f}); }
    void pointer_up(int pointer, glm::vec2 point) { post({Kind::up, pointer, point, {}, 0.0f}); }
    void key_down(std::string_view key) { post({Kind::key_down, 0, {}, std::string(key), 0.0f}); }
    void key_up(std::string_view key) { post({Kind::key_up, 0, {}, std::string(key), 0.0f}); }
    // Holds the axis `name` at `value` from the next input phase on; 0 releases it.
    void post_axis(std::string_view name, float value) {
        post({Kind::axis, 0, {}, std::string(name), value});
    }

    // The game's side: the registered axis of that name, else the value held under it, else 0.
    float axis(std::string_view name) const { return axes_.value(name); }
    // At once: writes the registered axis, or holds the value under the name; 0 releases it.
    void set_axis(std::string_view name, float value) { axes_.set_value(name, value); }
    const VirtualAxes& axes() const { return axes_; }
    VirtualAxes& axes() { return axes_; }
    bool key_held(std::string_view key) const { return held_keys_.contains(key); }
    // Went down / up in this frame's input phase.
    bool key_went_down(std::string_view key) const { return went_down_.contains(key); }
    bool key_went_up(std::string_view key) const { return went_up_.contains(key); }
    // Every key that went down in this frame's input phase, by name.
    const std::set<std::string, std::less<>>& keys_went_down() const { return went_down_; }
    // Where a pointer that is down is, or nullopt.
    std::optional<glm::vec2> pointer(int pointer) const;
    // The pointer that holds `button` pressed, or nullopt.
    std::optional<int> pointer_holding(const Button& button) const;

    // Hit testing on a screen of `screen` pixels (see the top of this file).
    static GameObject* top_most_at(const Scene& scene, const UiScreen& screen, glm::vec2 point);
    static Button* button_at(const Scene& scene, const UiScreen& screen, glm::vec2 point);
    // The Button or PointerControl a pointer down at `point` reaches, or nullptr.
    static Component* target_at(const Scene& scene, const UiScreen& screen, glm::vec2 point);
    // The centre of the object's rectangle, or nullopt when it has no RectTransform.
    static std::optional<glm::vec2> centre_of(const GameObject& object, const UiScreen& screen);

    // The watcher of posted events, or nullptr (none: posting costs nothing more). Not owned.
    void set_tap(InputTap* tap) { tap_ = tap; }
    InputTap* tap() const { return tap_; }

    // The engine's input phase: every posted event, in order.
    void deliver(Scene* scene, const UiScreen& screen);
    // Program start: nothing held, pressed or waiting.
    void reset();

private:
    struct Pointer {
        int id;
        glm::vec2 point;
        std::weak_ptr<Component> pressed;
    };
    void post(Event event) {
        if (tap_) tap_->posted(event);
        queue_.push_back(std::move(event));
    }
    void deliver_pointer(const Event& event, Scene* scene, const UiScreen& screen);
    std::optional<int> pointer_holding_component(const Component* held) const;
    Pointer* find_pointer(int id);

    std::vector<Event> queue_, delivering_;
    std::vector<Pointer> pointers_;
    VirtualAxes axes_;
    InputTap* tap_ = nullptr;
    std::set<std::string, std::less<>> held_keys_, went_down_, went_up_;
};

} // namespace vantor
