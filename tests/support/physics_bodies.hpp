#pragma once
// Bodies for the physics tests, described as the world takes them: boxes (solid or volumes), balls,
// the hero's capsule (2 m tall, 0.5 m radius, in the hero's collision group) and a 40 m ground.

#include "platform/physics/physics_world.hpp"

namespace vantor::test {

inline BodyDesc box(BodyKind kind, glm::vec3 pos, glm::vec3 size, glm::vec3 center = glm::vec3(0.0f)) {
    BodyDesc d;
    d.kind = kind;
    d.shape.kind = ShapeKind::box;
    d.shape.size = size;
    d.shape.center = center;
    d.position = pos;
    return d;
}

// A trigger volume: a static box that reports what enters, stays and leaves.
inline BodyDesc volume(glm::vec3 pos, glm::vec3 size, glm::vec3 center = glm::vec3(0.0f)) {
    BodyDesc d = box(BodyKind::static_body, pos, size, center);
    d.trigger = true;
    return d;
}

inline BodyDesc sphere(glm::vec3 pos, float radius) {
    BodyDesc d;
    d.kind = BodyKind::dynamic;
    d.shape.kind = ShapeKind::sphere;
    d.shape.radius = radius;
    d.position = pos;
    return d;
}

inline BodyDesc hero(glm::vec3 pos) {
    BodyDesc d;
    d.kind = BodyKind::kinematic;
    d.shape.kind = ShapeKind::capsule;
    d.shape.radius = 0.5f;
    d.shape.height = 2.0f;
    d.group = collision_group::hero;
    d.position = pos;
    return d;
}

inline BodyDesc ground() {
    return box(BodyKind::static_body, {0, -0.5f, 0}, {40, 1, 40});
}

} // namespace vantor::test
