#pragma once
// A scene object: name, tag, own on/off state, parent and children, a transform and components.
// It is active in the hierarchy when it and all its parents are on; only then do its behaviours run.

#include "platform/core/component.hpp"
#include "platform/core/transform.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

class Scene;

namespace component_lookup {

// Class numbers below this are learnt; a component of a class past it is cast each time.
inline constexpr std::uint32_t learnt_classes = 1024;
enum : std::uint8_t { unknown = 0, is_not = 1, is = 2 };

// For each class T asked for: whether a component of each class number is a T.
template <class T> inline std::array<std::atomic<std::uint8_t>, learnt_classes> verdicts{};

// `c` as a T, or null. A class's verdict is the same for every component of it, so the cast runs
// once per class; after that a component that is a T is reached by a static cast.
template <class T> T* as(Component* c) {
    const std::uint32_t index = c->class_index();
    if (index == 0 || index >= learnt_classes) return dynamic_cast<T*>(c);
    std::atomic<std::uint8_t>& verdict = verdicts<T>[index];
    switch (verdict.load(std::memory_order_relaxed)) {
    case is_not:
        return nullptr;
    case is:
        if constexpr (std::is_base_of_v<Component, T>)
            return static_cast<T*>(c);
        else
            return dynamic_cast<T*>(c); // an interface beside Component: the cast finds its place
    default:
        break;
    }
    T* t = dynamic_cast<T*>(c);
    verdict.store(t ? is : is_not, std::memory_order_relaxed);
    return t;
}

} // namespace component_lookup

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

    // Appends a component. On an object that is active in a live scene it gets its hooks at once.
    void add_component(std::shared_ptr<Component> component);
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
    // The first component that is a T (its class or one derived from it). Whether a class is a T
    // is learnt once, by a cast, and kept under the class's number (component_lookup below).
    template <class T> T* get_component() const {
        for (const auto& c : components_)
            if (T* t = component_lookup::as<T>(c.get())) return t;
        return nullptr;
    }
    template <class T> std::shared_ptr<T> get_component_shared() const {
        for (const auto& c : components_)
            if (T* t = component_lookup::as<T>(c.get())) return std::shared_ptr<T>(c, t);
        return nullptr;
    }

    Scene& scene() const { return *scene_; }
    // "/Root/Child/Name"
    std::string path() const;
    bool destroy_pending() const { return destroy_pending_; }
    // Made as the scene's n-th object.
    std::uint64_t number() const { return number_; }

    // Scene order: depth first, parents before children, siblings in the order they were added.
    static bool scene_before(const GameObject& a, const GameObject& b);

private:
    friend class Scene;
    void set_hierarchy_active(bool now);
    void set_parent_only(GameObject* parent) {
        parent_ = parent;
        transform_.parent_changed();
    }

    Scene* scene_;
    std::uint64_t number_;
    std::string name_;
    std::string tag_ = "Untagged";
    Transform transform_;
    bool active_self_ = true;
    bool active_in_hierarchy_ = false;
    bool destroy_pending_ = false;
    GameObject* parent_ = nullptr;
    // Place among its siblings (labels only grow: children and roots are only ever appended).
    std::uint64_t order_label_ = 0;
    std::uint64_t next_child_label_ = 0;
    std::vector<std::shared_ptr<GameObject>> children_;
    std::vector<std::shared_ptr<Component>> components_;
};

} // namespace vantor
