#pragma once
// Base of everything attached to a scene object: behaviours, cameras, animators, widgets, ...

#include "platform/core/object_ref.hpp"

#include <cstdint>
#include <memory>
#include <string_view>

namespace vantor {

class ClassInfo;
class GameObject;
class Transform;
class Scene;
class Engine;

class Component : public std::enable_shared_from_this<Component>, public LiveAnchor {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() { mark_dead(); }

    // Every component class, built in or a behaviour, describes itself once in a table (reflection.hpp).
    virtual const ClassInfo& class_info() const = 0;
    // The scene-file name of the component's class ("Camera", "Text", or a behaviour's class name).
    virtual std::string_view type_name() const;

    GameObject& game_object() const { return *owner_; }
    Transform& transform() const;
    Scene& scene() const;
    Engine& engine() const;

    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    // On and on an object that is active in the hierarchy.
    bool is_active_and_enabled() const;

    // Lifecycle hooks of every component (docs/lifecycle.md). on_activated when it becomes active and
    // enabled (its object or a parent switched on, or its enabled flag set), on_deactivated when it
    // stops being so; always in pairs. on_destroyed once, when its object (or a parent) is destroyed
    // or its scene leaves; after it no hook comes. A behaviour gets on_activated after its on_enable
    // and on_deactivated after its on_disable.
    virtual void on_activated() {}
    virtual void on_deactivated() {}
    virtual void on_destroyed() {}
    bool activated() const { return activated_; }
    // Place among its object's components.
    std::uint32_t slot() const { return slot_; }
    // Its class's number (ClassInfo::index) and whether it is a behaviour, noted as it joins its
    // object, so that lookups by class on the frame path need no cast.
    std::uint32_t class_index() const { return class_index_; }
    bool is_behaviour() const { return behaviour_; }
    bool destroyed() const { return destroyed_; }

protected:
    // Called when the enabled flag changes while the object is active (behaviours run their hooks).
    virtual void on_enabled_changed(bool /*on*/) {}

private:
    friend class GameObject;
    friend class Scene;
    // Hooks in pairs; none after on_destroyed.
    void send_activated();
    void send_deactivated();
    void send_destroyed();

    GameObject* owner_ = nullptr;
    std::uint32_t slot_ = 0; // place among its object's components
    std::uint32_t class_index_ = 0;
    bool behaviour_ = false;
    bool enabled_ = true;
    bool activated_ = false;
    bool destroyed_ = false;
};

} // namespace vantor
