#pragma once
// A scene object: name, tag, own on/off state, parent and children, a transform and components.
// It is active in the hierarchy when it and all its parents are on; only then do its behaviours run.

#include "component.hpp"
#include "transform.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

class Scene;

class GameObject : public std::enable_shared_from_this<GameObject>, public LiveAnchor {
public:
    GameObject(Scene& scene, std::string name);
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void set_tag(std::string tag) { tag_ = std::move(tag); }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool active_self() const { return active_self_; }
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    // Switches the object on or off. Behaviours of objects that leave the hierarchy's active part get
    // on_disable and lose their delayed actions; those that join it get awake (once) and on_enable.
    void set_active(bool on);

    GameObject* parent() const { return parent_; }
    const std::vector<std::shared_ptr<GameObject>>& children() const { return children_; }
    GameObject* child(std::size_t index) const;
    GameObject* find_child(std::string_view name) const;
    // Appends `child` (which must have no parent) to this object's children.
    void add_child(std::shared_ptr<GameObject> child);

    void add_component(std::shared_ptr<Component> component);
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
    template <class T> T* get_component() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T> std::shared_ptr<T> get_component_shared() const {
        for (const auto& c : components_)
            if (auto t = std::dynamic_pointer_cast<T>(c)) return t;
        return nullptr;
    }

    Scene& scene() const { return *scene_; }
    // "/Root/Child/Name"
    std::string path() const;
    bool destroy_pending() const { return destroy_pending_; }

private:
    friend class Scene;
    void set_hierarchy_active(bool now);
    void set_parent_only(GameObject* parent) { parent_ = parent; }

    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    Transform transform_;
    bool active_self_ = true;
    bool active_in_hierarchy_ = false;
    bool destroy_pending_ = false;
    GameObject* parent_ = nullptr;
    std::vector<std::shared_ptr<GameObject>> children_;
    std::vector<std::shared_ptr<Component>> components_;
};

} // namespace vantor
