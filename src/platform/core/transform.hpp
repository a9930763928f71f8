#pragma once
// Position, rotation and scale of an object, relative to its parent. World values are derived through
// the parent chain and kept until a local value of the object or of a parent changes (a change marks
// the object's subtree stale; a read of a stale object refreshes it from its parent once).
// Axes: +x right, +y up, +z forward; Euler angles are in degrees and applied z, then x, then y.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>

namespace vantor {

class GameObject;

glm::quat quat_from_euler_deg(const glm::vec3& euler);
glm::vec3 euler_deg_from_quat(const glm::quat& q);

enum class Space { self, world };

// Told when an object's world values go stale: a set position, rotation or scale of the object or of
// a parent, or a new parent. Told at least once after each such change, and again only once the
// object's world values were read since (whoever follows the object reads them when told).
class TransformWatcher {
public:
    virtual void transform_changed() = 0;

protected:
    virtual ~TransformWatcher() = default;

private:
    friend class Transform;
    TransformWatcher* next_watcher_ = nullptr;
};

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}

    const glm::vec3& local_position() const { return local_position_; }
    const glm::quat& local_rotation() const { return local_rotation_; }
    const glm::vec3& local_scale() const { return local_scale_; }
    void set_local_position(const glm::vec3& p) {
        local_position_ = p;
        changed();
    }
    void set_local_rotation(const glm::quat& r) {
        local_rotation_ = glm::normalize(r);
        changed();
    }
    void set_local_scale(const glm::vec3& s) {
        local_scale_ = s;
        changed();
    }

    glm::vec3 position() const;
    glm::quat rotation() const;
    void set_position(const glm::vec3& world);
    void set_rotation(const glm::quat& world);
    glm::vec3 euler_angles() const { return euler_deg_from_quat(rotation()); }

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }

    // Moves by `delta`, given along the object's own axes (self) or the world's.
    void translate(const glm::vec3& delta, Space space = Space::self);
    // Rotates by Euler angles in degrees about the object's own axes (self) or the world's.
    void rotate(const glm::vec3& euler_deg, Space space = Space::self);
    // Turns so that forward points at `target`, keeping `world_up` as up. No change when at the target.
    void look_at(const glm::vec3& target, const glm::vec3& world_up = glm::vec3(0, 1, 0));

    glm::mat4 local_matrix() const;
    const glm::mat4& world_matrix() const;

    // Changes whenever a set position, rotation or scale of this object or of one of its parents
    // changes, or the object gets another parent; it only grows. Someone that follows the object
    // (a collider after a teleport) keeps the value it last saw and compares. Setting a value equal
    // to the one it replaces counts as a change too.
    std::uint64_t world_version() const;

    GameObject& game_object() const { return *owner_; }

    // Internal: the object was given a parent or lost it.
    void parent_changed() { changed(); }

    // Watchers of the object's moves (colliders that follow it), told as TransformWatcher says.
    void add_watcher(TransformWatcher& w);
    void remove_watcher(TransformWatcher& w);

private:
    void changed();
    void mark_stale();
    void refresh() const;

    GameObject* owner_;
    TransformWatcher* watchers_ = nullptr;
    glm::vec3 local_position_{0.0f};
    glm::quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 local_scale_{1.0f};
    std::uint64_t stamp_ = 0; // when a local value last changed, on the game thread's change clock
    // Derived world values; stale (and so are those of every child) until the next read.
    mutable glm::mat4 world_matrix_{1.0f};
    mutable glm::quat world_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable std::uint64_t world_version_ = 0;
    mutable bool stale_ = true;
    // Every child is stale (and so is its subtree): marking this object stale again need not visit
    // them. A child that refreshes clears it on its parent.
    mutable bool children_stale_ = false;

    static inline std::uint64_t change_clock_ = 0;
};

} // namespace vantor
