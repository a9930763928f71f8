#pragma once
// Input: pointer events (touch or mouse) routed to the top-most active button under the point,
// named virtual axes (on-screen sticks, keyboard mappings) and keys. Front ends post events; the
// engine delivers them in the next frame's input phase, in the order they came.
//
// What a pointer meets: among the active objects under a Canvas that carry an enabled Image, Button
// or Slider, the one whose rectangle (RectTransform::screen_rect on the engine's screen) holds the
// point and that draws on top: the higher canvas sort order, then the later object in scene order
// (children over their parent, later siblings over earlier ones). The event goes to the first
// enabled Button on that object or its parents; a panel on top takes the event from what it covers.

#include <glm/glm.hpp>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

class Button;
class Component;
class GameObject;
class Scene;

class Input {
public:
    // Pointer events in screen pixels from the bottom-left corner; `pointer` tells fingers apart.
    // Down presses the button it meets; up releases the button that pointer pressed, which clicks
    // when the pointer is still over it (an up without a press releases the button under it, unless
    // another pointer holds it).
    void pointer_down(int pointer, glm::vec2 point) { post({Kind::down, pointer, point, {}, 0.0f}); }
    void pointer_move(int pointer, glm::vec2 point) { post({Kind::move, pointer, point, {}, 0.0f}); }
    void pointer_up(int pointer, glm::vec2 point) { post({Kind::up, pointer, point, {}, 0.0f}); }
    void key_down(std::string_view key) { post({Kind::key_down, 0, {}, std::string(key), 0.0f}); }
    void key_up(std::string_view key) { post({Kind::key_up, 0, {}, std::string(key), 0.0f}); }
    // Holds the axis `name` at `value` from the next input phase on; 0 releases it.
    void post_axis(std::string_view name, float value) {
        post({Kind::axis, 0, {}, std::string(name), value});
    }

    // The game's side. An axis not held reads 0.
    float axis(std::string_view name) const;
    // At once, for on-screen controls that move an axis in their own update; 0 releases it.
    void set_axis(std::string_view name, float value);
    const std::map<std::string, float, std::less<>>& axes() const { return axes_; }
    bool key_held(std::string_view key) const { return held_keys_.contains(key); }
    // Went down / up in this frame's input phase.
    bool key_went_down(std::string_view key) const { return went_down_.contains(key); }
    bool key_went_up(std::string_view key) const { return went_up_.contains(key); }
    // Where a pointer that is down is, or nullopt.
    std::optional<glm::vec2> pointer(int pointer) const;
    // The pointer that holds `button` pressed, or nullopt.
    std::optional<int> pointer_holding(const Button& button) const;

    // Hit testing on a screen of `screen` pixels (see the top of this file).
    static GameObject* top_most_at(const Scene& scene, glm::vec2 screen, glm::vec2 point);
    static Button* button_at(const Scene& scene, glm::vec2 screen, glm::vec2 point);
    // The centre of the object's rectangle, or nullopt when it has no RectTransform.
    static std::optional<glm::vec2> centre_of(const GameObject& object, glm::vec2 screen);

    // The engine's input phase: every posted event, in order.
    void deliver(Scene* scene, glm::vec2 screen);
    // Program start: nothing held, pressed or waiting.
    void reset();

private:
    enum class Kind { down, move, up, key_down, key_up, axis };
    struct Event {
        Kind kind;
        int pointer;
        glm::vec2 point;
        std::string name;
        float value;
    };
    struct Pointer {
        int id;
        glm::vec2 point;
        std::weak_ptr<Component> pressed;
    };
    void post(Event event) { queue_.push_back(std::move(event)); }
    void deliver_pointer(const Event& event, Scene* scene, glm::vec2 screen);
    Pointer* find_pointer(int id);

    std::vector<Event> queue_, delivering_;
    std::vector<Pointer> pointers_;
    std::map<std::string, float, std::less<>> axes_;
    std::set<std::string, std::less<>> held_keys_, went_down_, went_up_;
};

} // namespace vantor
