/*
 * Queues posted input and applies it once a frame: deliver empties the queue in order, updates the
 * key sets and axes, and sends pointer events through deliver_pointer. A pointer going down is hit
 * tested by target_at, and what it takes is remembered as a weak reference in its Pointer entry.
 * Later moves and the up go by that entry, not by what lies under the point then. Buttons and
 * controls can thus vanish between events, and several fingers can share one button.
 */
#include "platform/core/input.hpp"

#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/ui.hpp"

#include <algorithm>

namespace vantor {

namespace {

// An enabled modal image (Image::shade): it holds every point of the screen.
bool modal(const GameObject& o) {
    const auto* image = o.get_component<Image>();
    return image && image->enabled() && image->modal();
}

bool blocks_pointer(const GameObject& o) {
    for (const auto& c : o.components())
        if (c->enabled() &&
            (dynamic_cast<const Image*>(c.get()) || dynamic_cast<const Button*>(c.get()) ||
             dynamic_cast<const Slider*>(c.get()) || dynamic_cast<const PointerControl*>(c.get())))
            return true;
    return false;
}

// The rectangle is x, y, width, height, with its right and top edges left out: x 100 and width 50
// hold 100 but not 150, so two touching rectangles never both hold a point.
bool holds(const glm::vec4& r, glm::vec2 p) {
    return p.x >= r.x && p.x < r.x + r.z && p.y >= r.y && p.y < r.y + r.w;
}

// Depth-first over the active objects; `sort` is the sort order of the canvas above, if any.
void hit_walk(GameObject& o, std::optional<int> sort, const UiScreen& screen, glm::vec2 point,
              GameObject*& best, int& best_sort) {
    if (!o.active_self()) return;
    if (const auto* canvas = o.get_component<Canvas>()) {
        if (!canvas->enabled()) return; // a canvas switched off draws nothing
        // A nested canvas replaces the sort order from above for its whole subtree. Without any
        // canvas above, sort stays empty and the object cannot be hit.
        sort = canvas->sort_order;
    }
    if (sort && blocks_pointer(o))
        if (const auto* rect = o.get_component<RectTransform>();
            rect && (modal(o) || holds(rect->screen_rect(screen), point)))
            if (!best || *sort >= best_sort) {
                // The first hit is taken whatever its order, even a negative one. After that an
                // equal order wins, because later objects draw on top: of hits with orders 5, 3
                // and 5 in walk order, the last one stays.
                best = &o;
                best_sort = *sort;
            }
    for (const auto& child : o.children())
        hit_walk(*child, sort, screen, point, best, best_sort);
}

} // namespace

std::optional<glm::vec2> Input::pointer(int id) const {
    for (const auto& p : pointers_)
        if (p.id == id) return p.point;
    return std::nullopt;
}

std::optional<int> Input::pointer_holding(const Button& button) const {
    return pointer_holding_component(&button);
}

// `held` must not be null: a pointer that holds nothing locks to null and would match it.
std::optional<int> Input::pointer_holding_component(const Component* held) const {
    for (const auto& p : pointers_)
        if (p.pressed.lock().get() == held) return p.id;
    return std::nullopt;
}

Input::Pointer* Input::find_pointer(int id) {
    for (auto& p : pointers_)
        if (p.id == id) return &p;
    return nullptr;
}

GameObject* Input::top_most_at(const Scene& scene, const UiScreen& screen, glm::vec2 point) {
    GameObject* best = nullptr;
    int best_sort = 0;
    for (const auto& root : scene.roots())
        hit_walk(*root, std::nullopt, screen, point, best, best_sort);
    return best;
}

Button* Input::button_at(const Scene& scene, const UiScreen& screen, glm::vec2 point) {
    for (GameObject* o = top_most_at(scene, screen, point); o; o = o->parent())
        if (auto* b = o->get_component<Button>(); b && b->enabled()) return b;
    return nullptr;
}

Component* Input::target_at(const Scene& scene, const UiScreen& screen, glm::vec2 point) {
    for (GameObject* o = top_most_at(scene, screen, point); o; o = o->parent())
        for (const auto& c : o->components()) {
            // A disabled component lets the search go on, but an enabled button that can_use
            // refuses still ends it, so nothing behind it gets the press.
            if (!c->enabled()) continue;
            if (auto* b = dynamic_cast<Button*>(c.get())) return b;
            if (auto* p = dynamic_cast<PointerControl*>(c.get())) return p;
        }
    return nullptr;
}

std::optional<glm::vec2> Input::centre_of(const GameObject& object, const UiScreen& screen) {
    const auto* rect = object.get_component<RectTransform>();
    if (!rect) return std::nullopt;
    const glm::vec4 r = rect->screen_rect(screen);
    return glm::vec2{r.x + r.z * 0.5f, r.y + r.w * 0.5f};
}

void Input::deliver(Scene* scene, const UiScreen& screen) {
    // Cleared even when nothing was posted, so a key counts as gone down or up for one input phase
    // only.
    went_down_.clear();
    went_up_.clear();
    if (queue_.empty()) return;
    // Events posted while these are delivered land in the emptied queue_ and wait for the next
    // call.
    delivering_.swap(queue_);
    for (const Event& e : delivering_) {
        switch (e.kind) {
        case Kind::key_down:
            // A repeated down of a held key changes nothing. A down and an up in the same phase
            // leave the key in both went sets but not held.
            if (held_keys_.insert(e.name).second) went_down_.insert(e.name);
            break;
        case Kind::key_up:
            if (held_keys_.erase(e.name) > 0) went_up_.insert(e.name);
            break;
        case Kind::axis:
            set_axis(e.name, e.value);
            break;
        default:
            deliver_pointer(e, scene, screen);
        }
    }
    delivering_.clear();
}

void Input::deliver_pointer(const Event& e, Scene* scene, const UiScreen& screen) {
    if (e.kind == Kind::down) {
        Pointer* p = find_pointer(e.pointer);
        if (!p) p = &pointers_.emplace_back(Pointer{e.pointer, e.point, {}});
        p->point = e.point;
        // Forgets an earlier press of this same finger, which would otherwise make its own target
        // look taken below.
        p->pressed.reset();
        Component* target = scene ? target_at(*scene, screen, e.point) : nullptr;
        // Held by another finger already: a control stays with the finger that took it, a button
        // counts this finger among those that hold it (pressed once, released by the last).
        const bool taken = target && pointer_holding_component(target).has_value();
        if (auto* control = dynamic_cast<PointerControl*>(target)) {
            if (control->is_active_and_enabled() && !taken) {
                // Recorded before the call, so the hold is already in place while the control
                // handles the press.
                p->pressed = control->weak_from_this();
                control->pointer_pressed(e.point, screen);
            }
        } else if (auto* over = static_cast<Button*>(target); over && over->can_use()) {
            // Recorded even when another finger pressed the button first, because the last finger
            // to lift is the one that releases it.
            p->pressed = over->weak_from_this();
            if (!taken) over->press();
        }
    } else if (e.kind == Kind::move) {
        if (Pointer* p = find_pointer(e.pointer)) {
            p->point = e.point;
            if (auto held = p->pressed.lock())
                if (auto* control = dynamic_cast<PointerControl*>(held.get());
                    control && control->activated())
                    control->pointer_dragged(e.point, screen);
        }
    } else {
        Button* over = scene ? button_at(*scene, screen, e.point) : nullptr;
        std::shared_ptr<Component> pressed;
        if (Pointer* p = find_pointer(e.pointer)) {
            // The shared pointer keeps the component alive through the calls below.
            pressed = p->pressed.lock();
            // This finger leaves the list before the check for other holders. With fingers 1 and 2
            // on a button, lifting 1 finds 2 and does nothing; lifting 2 finds nobody and
            // releases, as a click if it is still over the button.
            std::erase_if(pointers_, [&](const Pointer& q) { return q.id == e.pointer; });
        }
        if (pressed && pointer_holding_component(pressed.get())) {
            // another finger still holds the button: it stays pressed
        } else if (auto* control = dynamic_cast<PointerControl*>(pressed.get())) {
            if (control->activated()) control->pointer_released();
        } else if (pressed) {
            static_cast<Button*>(pressed.get())->release(pressed.get() == over);
        } else if (over && !pointer_holding(*over)) {
            over->release(false); // a button another finger holds keeps its press
        }
    }
}

// The tap is left in place, so a watcher goes on seeing events after a program start.
void Input::reset() {
    queue_.clear();
    pointers_.clear();
    axes_.clear(); // registrations, held values and the always-virtual names
    held_keys_.clear();
    went_down_.clear();
    went_up_.clear();
}

} // namespace vantor
