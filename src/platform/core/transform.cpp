#include "platform/core/transform.hpp"

#include "platform/core/game_object.hpp"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

namespace vantor {

glm::quat quat_from_euler_deg(const glm::vec3& e) {
    const glm::vec3 r = glm::radians(e);
    const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

glm::vec3 euler_deg_from_quat(const glm::quat& q) {
    // Inverse of y * x * z. x and y come from where forward (+z) points; z is whatever turn is left
    // once those two are undone, so that the angles always give back the same rotation, also near the
    // poles, where y and z turn about nearly the same axis and forward says little about y.
    const glm::mat3 m = glm::mat3_cast(q);
    const float cx = std::hypot(m[2][0], m[2][2]); // |cos x|; atan2 keeps x precise near the poles
    const float x = std::atan2(-m[2][1], cx);
    const float y = cx > 1e-6f ? std::atan2(m[2][0], m[2][2]) : std::atan2(-m[0][2], m[0][0]);
    const glm::quat rest =
        glm::inverse(glm::angleAxis(y, glm::vec3(0, 1, 0)) * glm::angleAxis(x, glm::vec3(1, 0, 0))) * q;
    const glm::mat3 r = glm::mat3_cast(rest);
    const float z = std::atan2(r[0][1], r[0][0]);
    glm::vec3 deg = glm::degrees(glm::vec3(x, y, z));
    for (int i = 0; i < 3; ++i)
        if (deg[i] < 0.0f) deg[i] += 360.0f;
    return deg;
}

glm::mat4 Transform::local_matrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), local_position_);
    m *= glm::mat4_cast(local_rotation_);
    return glm::scale(m, local_scale_);
}

void Transform::changed() {
    stamp_ = ++change_clock_;
    stale_ = false; // so that mark_stale walks this subtree
    mark_stale();
}

// A stale object's children are all stale already: the walk stops there. An object changed again
// and again while nothing reads its children's world values (a turning wheel's tyre, headless)
// does not visit them after the first time.
void Transform::mark_stale() {
    if (stale_) return;
    stale_ = true;
    for (TransformWatcher* w = watchers_; w; w = w->next_watcher_)
        w->transform_changed();
    if (children_stale_) return;
    for (const auto& c : owner_->children())
        c->transform().mark_stale();
    children_stale_ = true;
}

void Transform::add_watcher(TransformWatcher& w) {
    w.next_watcher_ = watchers_;
    watchers_ = &w;
}

void Transform::remove_watcher(TransformWatcher& w) {
    for (TransformWatcher** at = &watchers_; *at; at = &(*at)->next_watcher_)
        if (*at == &w) {
            *at = w.next_watcher_;
            w.next_watcher_ = nullptr;
            return;
        }
}

void Transform::refresh() const {
    if (!stale_) return;
    const GameObject* parent = owner_->parent();
    if (parent) {
        const Transform& p = parent->transform();
        p.refresh();
        p.children_stale_ = false;
        world_matrix_ = p.world_matrix_ * local_matrix();
        world_rotation_ = glm::normalize(p.world_rotation_ * local_rotation_);
        world_version_ = std::max(stamp_, p.world_version_);
    } else {
        world_matrix_ = local_matrix();
        world_rotation_ = local_rotation_;
        world_version_ = stamp_;
    }
    stale_ = false;
}

const glm::mat4& Transform::world_matrix() const {
    refresh();
    return world_matrix_;
}

std::uint64_t Transform::world_version() const {
    refresh();
    return world_version_;
}

glm::vec3 Transform::position() const {
    const GameObject* parent = owner_->parent();
    if (!parent) return local_position_;
    return glm::vec3(parent->transform().world_matrix() * glm::vec4(local_position_, 1.0f));
}

glm::quat Transform::rotation() const {
    refresh();
    return world_rotation_;
}

void Transform::set_position(const glm::vec3& world) {
    const GameObject* parent = owner_->parent();
    set_local_position(
        parent ? glm::vec3(glm::inverse(parent->transform().world_matrix()) * glm::vec4(world, 1.0f))
               : world);
}

void Transform::set_rotation(const glm::quat& world) {
    const GameObject* parent = owner_->parent();
    set_local_rotation(parent ? glm::inverse(parent->transform().rotation()) * world : world);
}

void Transform::translate(const glm::vec3& delta, Space space) {
    set_position(position() + (space == Space::self ? rotation() * delta : delta));
}

void Transform::rotate(const glm::vec3& euler_deg, Space space) {
    // A turn about one axis (wheels, every frame) needs no three-angle composition.
    const glm::quat q = euler_deg.y == 0.0f && euler_deg.z == 0.0f
                            ? glm::angleAxis(glm::radians(euler_deg.x), glm::vec3(1, 0, 0))
                            : quat_from_euler_deg(euler_deg);
    if (space == Space::self)
        set_local_rotation(local_rotation_ * q);
    else
        set_rotation(q * rotation());
}

void Transform::look_at(const glm::vec3& target, const glm::vec3& world_up) {
    const glm::vec3 dir = target - position();
    if (glm::dot(dir, dir) < 1e-12f) return;
    const glm::vec3 f = glm::normalize(dir);
    glm::vec3 up = world_up;
    // Looking along `up`: any other axis not parallel to forward will do.
    if (std::abs(glm::dot(f, glm::normalize(up))) > 0.9999f)
        up = std::abs(f.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    const glm::vec3 r = glm::normalize(glm::cross(up, f));
    const glm::vec3 u = glm::cross(f, r);
    set_rotation(glm::quat_cast(glm::mat3(r, u, f)));
}

} // namespace vantor
