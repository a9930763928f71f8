#pragma once
// Base of everything attached to a scene object: behaviours, cameras, animators, widgets, ...

#include "object_ref.hpp"

#include <memory>
#include <string_view>

namespace vantor {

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

    // The scene-file name of the component kind ("Camera", "Text", or a behaviour's class name).
    virtual std::string_view type_name() const = 0;

    GameObject& game_object() const { return *owner_; }
    Transform& transform() const;
    Scene& scene() const;
    Engine& engine() const;

    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    // On and on an object that is active in the hierarchy.
    bool is_active_and_enabled() const;

protected:
    // Called when the enabled flag changes while the object is active (behaviours run their hooks).
    virtual void on_enabled_changed(bool /*on*/) {}

private:
    friend class GameObject;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
};

} // namespace vantor
