/*
 * Places nested rectangles on the screen and turns button presses and releases into actions on
 * game objects. screen_rect() climbs through the parents and lays out each rectangle within the
 * one above. A Button holds pressed_ from press() to release(), and a click needs both; each event
 * runs its own list of bindings.
 */
#include "ui.hpp"

#include "behaviour.hpp"
#include "game_object.hpp"

namespace vantor {

glm::vec4 RectTransform::screen_rect(glm::vec2 screen) const {
    // The whole screen is the frame unless the direct parent has a RectTransform; a grandparent's
    // is not looked for past a parent without one.
    glm::vec2 origin{0.0f};
    glm::vec2 extent = screen;
    // Nested rectangles place themselves inside their parent's rectangle.
    if (GameObject* p = game_object().parent())
        if (auto* pr = p->get_component<RectTransform>()) {
            const glm::vec4 r = pr->screen_rect(screen);
            origin = {r.x, r.y};
            extent = {r.z, r.w};
        }
    // The anchor is a fraction of the frame and places the centre: in an 800x600 frame at 0,0,
    // anchor 0.5,0.5 with position 0,100 and size 200,50 gives centre 400,400 and the result
    // 300,375,200,50.
    const glm::vec2 centre = origin + anchor * extent + anchored_position;
    return {centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, size.x, size.y};
}

std::string ButtonBinding::text() const {
    if (kind == Kind::set_active)
        return "set_active(" + object_label(object.get()) + ", " + (value ? "true" : "false") + ")";
    std::string s = class_name + "." + (handler ? handler->name : std::string("?"));
    if (handler && handler->arg != ArgKind::none) s += "(" + arg_text + ")";
    return s;
}

void ButtonBinding::run() const {
    if (kind == Kind::set_active) {
        if (GameObject* o = object.get()) o->set_active(value);
        return;
    }
    if (Behaviour* b = target.get(); b && handler) handler->call(*b, arg);
}

void Button::press() {
    if (!can_use()) return;
    pressed_ = true;
    // Runs a copy, so a handler may change on_press without breaking the loop.
    for (const auto& b : std::vector<ButtonBinding>(on_press))
        b.run();
}

void Button::release(bool over) {
    const bool was_pressed = pressed_;
    // Cleared before the can_use() test, so a button that became unusable while held does not stay
    // pressed.
    pressed_ = false;
    if (!can_use()) return;
    for (const auto& b : std::vector<ButtonBinding>(on_release))
        b.run();
    // can_use() is asked again because an on_release handler may have changed the answer.
    if (was_pressed && over && can_use())
        for (const auto& b : std::vector<ButtonBinding>(on_click))
            b.run();
}

// A null arg matches whatever argument the binding has; otherwise the argument's text must be
// equal.
bool Button::bound_to(std::string_view cls, std::string_view handler, const std::string* arg) const {
    for (const auto* list : {&on_click, &on_press, &on_release})
        for (const auto& b : *list)
            if (b.kind == ButtonBinding::Kind::call && b.handler && b.class_name == cls &&
                b.handler->name == handler && (!arg || b.arg_text == *arg))
                return true;
    return false;
}

void Slider::set_value(float v) {
    value_ = v < min_value ? min_value : (v > max_value ? max_value : v);
}

} // namespace vantor
