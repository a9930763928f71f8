/*
 * Turns changes of on/off state in the object tree into hooks on components. set_active works out
 * whether the object's state in the hierarchy really changes and passes that on to
 * set_hierarchy_active, which runs the hooks of the object's own components first and then
 * descends into its children. Hooks may call back into this code, so state flags are written
 * before a hook runs and read again after it. The scene's live and can_switch_on gate all this:
 * while they refuse, set_active just records the object's own flag.
 */
#include "platform/core/game_object.hpp"

#include "platform/core/behaviour.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/scene.hpp"

namespace vantor {

GameObject::GameObject(Scene& scene, std::string name)
    : scene_(&scene), number_(scene.next_object_number()), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() {
    // References to it read empty while its components and children go.
    mark_dead();
}

GameObject* GameObject::child(std::size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
}

GameObject* GameObject::find_child(std::string_view name) const {
    for (const auto& c : children_)
        if (c->name() == name) return c.get();
    return nullptr;
}

void GameObject::add_child(std::shared_ptr<GameObject> child) {
    GameObject& c = *child;
    c.parent_ = this;
    c.order_label_ = next_child_label_++;
    c.transform_.parent_changed();
    children_.push_back(std::move(child));
    scene_->structure_changed();
    // A child whose own flag is off joins the tree without hooks and waits for its own
    // set_active(true).
    if (scene_->can_switch_on() && active_in_hierarchy_ && c.active_self_) c.set_hierarchy_active(true);
}

void GameObject::add_component(std::shared_ptr<Component> component) {
    Component& c = *component;
    c.owner_ = this;
    c.slot_ = static_cast<std::uint32_t>(components_.size());
    const ClassInfo& info = c.class_info();
    // component_lookup::as picks its learnt verdict by this number, so it is stored before a hook
    // can search the object's components.
    c.class_index_ = info.index;
    c.behaviour_ = dynamic_cast<Behaviour*>(&c) != nullptr;
    components_.push_back(std::move(component));
    scene_->structure_changed();
    if (!active_in_hierarchy_ || destroy_pending_ || !scene_->can_switch_on()) return;
    if (c.is_behaviour()) {
        auto* b = static_cast<Behaviour*>(&c);
        b->wake();
        // wake may have switched the component or its object off, so the state is read again
        // before the enable hook.
        if (b->is_active_and_enabled()) b->send_enable();
    }
    c.send_activated();
}

// Lifts the deeper object to the other's depth, then both together until they are siblings, whose
// labels decide. With a = /R/A/X and b = /R/B, x climbs from X to A, and the labels of A and B
// under R are compared. Roots meet at a null parent. An object is not before itself.
bool GameObject::scene_before(const GameObject& a, const GameObject& b) {
    auto depth = [](const GameObject* o) {
        int d = 0;
        for (; o->parent_; o = o->parent_)
            ++d;
        return d;
    };
    const GameObject* x = &a;
    const GameObject* y = &b;
    int dx = depth(x);
    int dy = depth(y);
    for (; dx > dy; --dx) {
        x = x->parent_;
        if (x == y) return false; // b is a parent of a
    }
    for (; dy > dx; --dy) {
        y = y->parent_;
        if (y == x) return true; // a is a parent of b
    }
    if (x == y) return false;
    while (x->parent_ != y->parent_) {
        x = x->parent_;
        y = y->parent_;
    }
    return x->order_label_ < y->order_label_;
}

std::string GameObject::path() const {
    return parent_ ? parent_->path() + "/" + name_ : "/" + name_;
}

void GameObject::set_active(bool on) {
    if (active_self_ == on) return;
    active_self_ = on;
    // Switching off needs only a live scene, while switching on also needs can_switch_on.
    if (!scene_->live() || destroy_pending_ || (on && !scene_->can_switch_on())) return;
    const bool parent_active = parent_ ? parent_->active_in_hierarchy_ : true;
    const bool now = on && parent_active;
    if (now != active_in_hierarchy_) set_hierarchy_active(now);
}

void GameObject::set_hierarchy_active(bool now) {
    active_in_hierarchy_ = now;
    // Hooks may switch objects again: each step checks that this object is still where it was.
    const auto components = components_;
    // The loop runs over a copy, since a hook that adds a component would otherwise invalidate the
    // iteration.
    for (const auto& c : components) {
        auto* b = c->is_behaviour() ? static_cast<Behaviour*>(c.get()) : nullptr;
        if (now) {
            if (b) {
                b->wake();
                if (!active_in_hierarchy_) return;
                if (b->enabled()) b->send_enable();
                if (!active_in_hierarchy_) return;
            }
            c->send_activated();
            if (!active_in_hierarchy_) return;
        } else {
            if (b) b->send_disable();
            if (active_in_hierarchy_) return; // the hook switched it back on: its actions go on
            c->send_deactivated();
            if (active_in_hierarchy_) return;
            if (b && b->running_actions() > 0) scene_->engine().scheduler().end_owned_by(*b);
        }
    }
    const auto children = children_;
    for (const auto& c : children) {
        if (active_in_hierarchy_ != now) return;
        // Children whose own flag is off stay inactive with their whole subtree, and those a hook
        // has already brought to this state are not sent through twice.
        if (c->active_self_ && c->active_in_hierarchy_ != now) c->set_hierarchy_active(now);
    }
}

Transform& Component::transform() const {
    return owner_->transform();
}
Scene& Component::scene() const {
    return owner_->scene();
}
Engine& Component::engine() const {
    return owner_->scene().engine();
}

void Component::set_enabled(bool on) {
    if (enabled_ == on || destroyed_) return;
    enabled_ = on;
    if (owner_ && owner_->active_in_hierarchy() &&
        (on ? owner_->scene().can_switch_on() : owner_->scene().live())) {
        on_enabled_changed(on);
        // The hook may have switched the flag back: the component hooks follow what holds now.
        if (enabled_ == on) {
            if (on)
                send_activated();
            else
                send_deactivated();
        }
    }
}

void Component::send_activated() {
    if (activated_ || destroyed_ || !is_active_and_enabled()) return;
    // Set before the hook, so a nested call from inside on_activated returns at the check above.
    activated_ = true;
    on_activated();
}

void Component::send_deactivated() {
    if (!activated_) return;
    activated_ = false;
    on_deactivated();
}

void Component::send_destroyed() {
    if (destroyed_) return;
    // Deactivation comes before the destroyed mark, so an activated component gets on_deactivated
    // and then on_destroyed, each once.
    send_deactivated();
    destroyed_ = true;
    on_destroyed();
}

bool Component::is_active_and_enabled() const {
    return enabled_ && owner_ && owner_->active_in_hierarchy() && !owner_->destroy_pending();
}

} // namespace vantor
