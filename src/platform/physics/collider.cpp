#include "platform/physics/collider.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/physics/physics_system.hpp"
#include "platform/core/reflection.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vantor {

namespace {

std::string vec_text(glm::vec3 v) {
    return fmt::format("[{:g}, {:g}, {:g}]", v.x, v.y, v.z);
}

glm::vec3 world_scale(const Transform& t) {
    const glm::mat4& m = t.world_matrix();
    return {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))};
}

// A turn alone changes the lengths read from the matrix in their last bits: that is no new size, and
// making the shape again (in every step an agent turns) would cost allocations and a re-insertion.
bool scale_changed(glm::vec3 now, glm::vec3 seen) {
    const glm::vec3 d = glm::abs(now - seen);
    const glm::vec3 tol = 1e-5f * glm::max(glm::abs(now), glm::abs(seen));
    return d.x > tol.x || d.y > tol.y || d.z > tol.z;
}

} // namespace

const ClassInfo& Collider::info() {
    static const ClassInfo table =
        ClassBuilder<Collider>("Collider")
            .field("shape", &Collider::shape,
                   enum_kind<Shape>(
                       {{"box", Shape::box}, {"sphere", Shape::sphere}, {"capsule", Shape::capsule}}))
            .field("size", &Collider::size)
            .field("radius", &Collider::radius)
            .field("height", &Collider::height)
            .field("center", &Collider::center)
            .field("trigger", &Collider::trigger)
            .field("sensor", &Collider::sensor)
            .check([](const Collider& c) -> LoadError {
                if (c.sensor && !c.trigger) return std::string("/sensor: only a trigger volume can be a sensor");
                if (!(c.size.x > 0.0f && c.size.y > 0.0f && c.size.z > 0.0f))
                    return "/size: expected sizes above 0, found " + vec_text(c.size);
                if (!(c.radius > 0.0f))
                    return fmt::format("/radius: expected a radius above 0, found {:g}", c.radius);
                if (!(c.height > 0.0f))
                    return fmt::format("/height: expected a height above 0, found {:g}", c.height);
                // A static solid box is ground or an obstacle of the navigation mesh, whichever level
                // switches it on: one past what the mesh can cover would leave every agent standing.
                const bool ground = c.shape == Shape::box && !c.trigger &&
                                    !c.game_object().get_component<RigidBody>() && !c.body_owner();
                if (ground) return PhysicsSystem::nav_box_problem(c);
                return std::nullopt;
            })
            .build();
    return table;
}

const ClassInfo& RigidBody::info() {
    static const ClassInfo table =
        ClassBuilder<RigidBody>("RigidBody")
            .field("kinematic", &RigidBody::kinematic)
            .field("gravity", &RigidBody::gravity)
            .field("mass", &RigidBody::mass)
            .field("lock_rotation", &RigidBody::lock_rotation)
            .check([](const RigidBody& r) -> LoadError {
                if (!r.game_object().get_component<Collider>())
                    return std::string("a RigidBody needs a Collider on the same object");
                if (!(r.mass > 0.0f))
                    return fmt::format("/mass: expected a mass above 0, found {:g}", r.mass);
                return std::nullopt;
            })
            .build();
    return table;
}

RigidBody* Collider::rigid_body() const {
    // A body drives the first collider of its object; others on it are parts that follow it.
    if (game_object().get_component<Collider>() != this) return nullptr;
    return game_object().get_component<RigidBody>();
}

GameObject* Collider::body_owner() const {
    if (game_object().get_component<RigidBody>()) return nullptr;
    for (GameObject* p = game_object().parent(); p; p = p->parent())
        if (p->get_component<RigidBody>()) return p;
    return nullptr;
}

glm::vec3 Collider::world_center() const {
    return glm::vec3(transform().world_matrix() * glm::vec4(center, 1.0f));
}

BodyDesc Collider::describe() const {
    BodyDesc d;
    const glm::vec3 s = world_scale(transform());
    d.shape.center = center * s;
    switch (shape) {
    case Shape::box:
        d.shape.kind = ShapeKind::box;
        d.shape.size = size * s;
        break;
    case Shape::sphere:
        d.shape.kind = ShapeKind::sphere;
        d.shape.radius = radius * std::max({s.x, s.y, s.z});
        break;
    case Shape::capsule:
        d.shape.kind = ShapeKind::capsule;
        d.shape.radius = radius * std::max(s.x, s.z);
        d.shape.height = height * s.y;
        d.shape.axis = 1;
        break;
    }
    d.trigger = trigger;
    d.position = transform().position();
    d.rotation = transform().rotation();
    // A volume follows its object as static geometry does, whatever drives the object.
    const RigidBody* rb = trigger ? nullptr : rigid_body();
    if (rb && rb->is_active_and_enabled()) {
        d.kind = rb->kinematic ? BodyKind::kinematic : BodyKind::dynamic;
        d.mass = rb->mass;
        d.gravity = rb->gravity;
        d.lock_rotation = rb->lock_rotation;
    }
    // The hero's solid collider is in the hero group, which volumes meet (GameHooks::hero_tag).
    if (!trigger && engine().classes().hooks.is_hero(game_object().tag())) d.group = collision_group::hero;
    if (!trigger && d.kind == BodyKind::static_body && body_owner()) {
        // A part of a body's object on a child: it moves with the body and meets volumes only, so
        // that it never pushes the body it belongs to.
        if (!d.group) d.group = collision_group::moving;
        d.mask = collision_group::volume;
    }
    return d;
}

bool Collider::shapes_ground() const {
    return kind_ == BodyKind::static_body && !trigger && shape == Shape::box && !body_owner();
}

void Collider::join() {
    PhysicsSystem& sys = physics_of(engine());
    if (system_ != &sys) {
        // A body in a system that is gone: nothing of it is kept, nor its watch of the object.
        if (following_) transform().remove_watcher(*this);
        following_ = false;
        queued_ = false;
        system_ = nullptr;
        body_ = {};
    }
    if (body_ && (describe().kind == BodyKind::static_body) != is_static()) {
        // Its RigidBody was switched while it was off: static and moving bodies are different
        // kinds of Bullet object, so the body is made again.
        sys.remove_collider(*this);
        body_ = {};
    }
    if (body_) {
        // Back in the world where the object stands now.
        PhysicsWorld& w = sys.world();
        const glm::vec3 s = world_scale(transform());
        if (scale_changed(s, seen_scale_)) {
            seen_scale_ = s;
            w.set_shape(body_, describe().shape);
        }
        w.set_pose(body_, Pose{transform().position(), transform().rotation()});
        sys.enable_collider(*this);
    } else {
        const BodyDesc d = describe();
        kind_ = d.kind;
        seen_scale_ = world_scale(transform());
        system_ = &sys; // before the body: from here on its object's moves reach the system
        body_ = sys.add_collider(*this, d);
        if (!body_) {
            system_ = nullptr;
            engine().log().error("Collider on " + game_object().path() +
                                 ": its shape or place is not a finite number; it has no body");
            return;
        }
    }
    seen_version_ = transform().world_version();
    if (shapes_ground()) sys.static_geometry_changed();
}

void Collider::on_activated() {
    join();
}

void Collider::on_deactivated() {
    if (!system_ || !body_) return;
    system_->disable_collider(*this);
    if (shapes_ground()) system_->static_geometry_changed();
}

void Collider::on_destroyed() {
    if (!system_ || !body_) return;
    system_->remove_collider(*this);
    body_ = {};
    system_ = nullptr;
}

void Collider::body_changed() {
    // Switched off, the body is out of the world; its kind is looked at when it comes back.
    if (!system_ || !body_ || trigger || !activated() || !is_active_and_enabled()) return;
    const RigidBody* rb = rigid_body();
    const bool wants_static = !(rb && rb->is_active_and_enabled());
    if (wants_static == is_static()) return;
    // Static and moving bodies are different kinds of Bullet object: the body is made again.
    if (shapes_ground()) system_->static_geometry_changed();
    system_->remove_collider(*this);
    body_ = {};
    system_ = nullptr;
    join();
}

void Collider::push_transform() {
    const std::uint64_t v = transform().world_version();
    if (v == seen_version_) return;
    seen_version_ = v;
    PhysicsWorld& w = system_->world();
    const glm::vec3 s = world_scale(transform());
    if (scale_changed(s, seen_scale_)) {
        seen_scale_ = s;
        w.set_shape(body_, describe().shape);
    }
    const Pose p{transform().position(), transform().rotation()};
    if (kind_ == BodyKind::kinematic &&
        glm::distance(w.pose(body_).position, p.position) <= PhysicsSystem::teleport_distance)
        w.move_kinematic(body_, p);
    else
        w.set_pose(body_, p);
    if (shapes_ground()) system_->static_geometry_changed();
}

void Collider::pull_pose() {
    const Pose p = system_->world().pose(body_);
    transform().set_position(p.position);
    transform().set_rotation(p.rotation);
    seen_version_ = transform().world_version();
}

Collider* RigidBody::collider() const {
    Collider* c = game_object().get_component<Collider>();
    return c && !c->trigger ? c : nullptr;
}

PhysicsWorld* RigidBody::world() const {
    Collider* c = collider();
    if (!c || !c->system_ || !c->body_ || c->is_static()) return nullptr;
    return &c->system_->world();
}

void RigidBody::on_activated() {
    if (Collider* c = collider()) c->body_changed();
}

void RigidBody::on_deactivated() {
    if (Collider* c = collider()) c->body_changed();
}

void RigidBody::add_impulse(glm::vec3 impulse) {
    Collider* c = collider();
    if (PhysicsWorld* w = world(); w && c->in_world()) w->apply_impulse(c->body(), impulse);
}

glm::vec3 RigidBody::velocity() const {
    const PhysicsWorld* w = world();
    return w ? w->velocity(collider()->body()) : glm::vec3(0.0f);
}

void RigidBody::set_velocity(glm::vec3 v) {
    if (PhysicsWorld* w = world()) w->set_velocity(collider()->body(), v);
}

void RigidBody::set_kinematic(bool on) {
    kinematic = on;
    if (PhysicsWorld* w = world()) {
        Collider* c = collider();
        w->set_kinematic(c->body(), on);
        c->kind_ = on ? BodyKind::kinematic : BodyKind::dynamic;
    }
}

void RigidBody::set_use_gravity(bool on) {
    gravity = on;
    if (PhysicsWorld* w = world()) w->set_gravity_enabled(collider()->body(), on);
}

} // namespace vantor
