// Ground movement of a character's capsule, and the static-geometry tests that every locomotion
// behaviour moves with (push-out of solids, the ground ray).

#include "platform/kit/locomotion.hpp"

#include "platform/physics/collider.hpp"
#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/transform.hpp"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace vantor {

namespace {

// Compared with plain lengths in the solid tests, but with squared lengths in turn_towards and
// camera_axes, where it stands for a length of 0.001.
constexpr float tiny = 1e-6f;

// How far `p` must move to leave the static solid `c` by at least `r`; zero when it is clear.
// `floor_y`: with `horizontal_only`, contacts at or below it are floors and kerbs (the ground ray's).
glm::vec3 push_from(const Collider& c, glm::vec3 p, float r, bool horizontal_only, float floor_y) {
    const BodyDesc d = c.describe();
    const glm::vec3 at = d.position + d.rotation * d.shape.center;
    glm::vec3 q; // closest point of the shape to p
    switch (d.shape.kind) {
    case ShapeKind::box: {
        // The conjugate of a unit quaternion is its inverse, so this brings the point into the
        // box's own frame, where the box is axis-aligned around the origin.
        const glm::vec3 local = glm::conjugate(d.rotation) * (p - at);
        const glm::vec3 half = d.shape.size * 0.5f;
        const glm::vec3 clamped = glm::clamp(local, -half, half);
        // Clamping leaves a point unchanged only when it lies in the box or on its surface. The
        // closest point is then the point itself and gives no direction to push in, so a face has
        // to be chosen.
        if (clamped == local) {
            // Inside: out through the nearest face (a side face when only sideways pushes count).
            if (horizontal_only) {
                // Highest world y of the turned box: each half extent counts by the upward share
                // of its axis. Half extents 1 and 0.5 rolled by 45 degrees reach 0.71 + 0.35 =
                // 1.06 above the centre. A box that ends at or below floor_y is a step for the
                // ground ray, not a wall.
                const glm::mat3 axes = glm::mat3_cast(d.rotation);
                const float top = at.y + std::abs(axes[0].y) * half.x + std::abs(axes[1].y) * half.y +
                                  std::abs(axes[2].y) * half.z;
                if (top <= floor_y) return glm::vec3(0.0f);
            }
            int axis = -1;
            float least = 0.0f;
            for (int i = 0; i < 3; ++i) {
                if (horizontal_only && i == 1) continue;
                const float depth = half[i] - std::abs(local[i]);
                if (axis < 0 || depth < least) axis = i, least = depth;
            }
            glm::vec3 out(0.0f);
            // Out to the face and r beyond it: with half 1, local 0.7 and r 0.4 the depth is 0.3,
            // the push 0.7, and the point ends at 1.4. The sign picks the nearer of the two
            // opposite faces.
            out[axis] = (local[axis] < 0.0f ? -1.0f : 1.0f) * (least + r);
            glm::vec3 push = d.rotation * out;
            // A tilted box's side axis can point partly up, and a ground push must not change the
            // height.
            if (horizontal_only) push.y = 0.0f;
            return push;
        }
        q = at + d.rotation * clamped;
        break;
    }
    case ShapeKind::sphere:
    case ShapeKind::capsule: {
        glm::vec3 core = at;
        float radius = d.shape.radius;
        if (d.shape.kind == ShapeKind::capsule) {
            const glm::vec3 axis = d.rotation * glm::vec3(0.0f, 1.0f, 0.0f);
            // The height includes both caps, so a capsule of height 2 and radius 0.5 has a core
            // segment reaching 0.5 each way. The lower bound of 0 turns a too short capsule into a
            // sphere.
            const float half = std::max(0.0f, d.shape.height * 0.5f - radius);
            core = at + axis * std::clamp(glm::dot(p - at, axis), -half, half);
        }
        const glm::vec3 n = p - core;
        const float dist = glm::length(n);
        // A point right on the core has no direction of its own; a fixed one avoids dividing by
        // zero.
        const glm::vec3 dir = dist > tiny ? n / dist : glm::vec3(1.0f, 0.0f, 0.0f);
        q = core + dir * radius;
        if (dist <= radius) { // inside: straight out
            // With radius 1, dist 0.6 and r 0.4 the push is 0.8, which leaves the point 1.4 from
            // the core: just touching.
            glm::vec3 push = dir * (radius - dist + r);
            if (horizontal_only) {
                if (q.y <= floor_y) return glm::vec3(0.0f);
                push.y = 0.0f;
            }
            return push;
        }
        break;
    }
    }
    const glm::vec3 n = p - q;
    const float dist = glm::length(n);
    if (dist >= r) return glm::vec3(0.0f);
    if (!horizontal_only) return dist > tiny ? n / dist * (r - dist) : glm::vec3(0.0f, r, 0.0f);
    if (q.y <= floor_y) return glm::vec3(0.0f);
    const glm::vec2 flat(n.x, n.z);
    const float flat_len = glm::length(flat);
    // The contact is straight above or below, so no sideways direction would clear it.
    if (flat_len < tiny) return glm::vec3(0.0f);
    // The level distance at which the full distance to q becomes r, less the one already there.
    // For r 0.5 and a height difference of 0.3 it is 0.4; with flat_len 0.1 the push is 0.3.
    const float need = std::sqrt(std::max(0.0f, r * r - n.y * n.y)) - flat_len;
    return glm::vec3(flat.x / flat_len * need, 0.0f, flat.y / flat_len * need);
}

// Where the segment from `a` to `b` first enters the static box `c` (as a fraction), exactly: the
// world's ray test on convex shapes is a few centimetres off, too much for standing on a kerb.
std::optional<float> enter_box(const Collider& c, glm::vec3 a, glm::vec3 b) {
    const BodyDesc d = c.describe();
    const glm::quat back = glm::conjugate(d.rotation);
    const glm::vec3 at = d.position + d.rotation * d.shape.center;
    const glm::vec3 from = back * (a - at);
    const glm::vec3 way = back * (b - a);
    const glm::vec3 half = d.shape.size * 0.5f;
    // Slab test: the range of fractions inside the box starts as the whole segment and shrinks
    // with each axis. A start inside the box gives 0.
    float enter = 0.0f, leave = 1.0f;
    for (int i = 0; i < 3; ++i) {
        // Parallel to this pair of faces: dividing would blow up, and the segment is either
        // between them all along or misses the box.
        if (std::abs(way[i]) < tiny) {
            if (std::abs(from[i]) > half[i]) return std::nullopt;
            continue;
        }
        float t0 = (-half[i] - from[i]) / way[i];
        float t1 = (half[i] - from[i]) / way[i];
        // Moving in the negative direction meets the far face first. From 1.5 with way -2 and half
        // 0.5 the fractions come out as 1 and 0.5, and are swapped to enter at 0.5.
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return std::nullopt;
    }
    return enter;
}

bool inside_box(const Collider& c, glm::vec3 p) {
    if (c.shape != Collider::Shape::box || c.trigger || !c.is_static()) return false;
    const BodyDesc d = c.describe();
    const glm::vec3 local = glm::conjugate(d.rotation) * (p - (d.position + d.rotation * d.shape.center));
    // Deeper than a rounding error: feet standing on a top face are not inside.
    const glm::vec3 half = d.shape.size * 0.5f - glm::vec3(0.05f);
    // A box thinner than about 0.1 along one axis has no inside by this measure, as its shrunken
    // half extent is no longer positive.
    return std::abs(local.x) < half.x && std::abs(local.y) < half.y && std::abs(local.z) < half.z;
}

} // namespace

const ClassInfo& Locomotion::info() {
    static const ClassInfo table = ClassBuilder<Locomotion>("Locomotion")
                                       .field("horizontal_axis", &Locomotion::horizontal_axis)
                                       .field("vertical_axis", &Locomotion::vertical_axis)
                                       .field("camera", &Locomotion::camera)
                                       .field("walk_speed", &Locomotion::walk_speed)
                                       .field("run_multiplier", &Locomotion::run_multiplier)
                                       .field("turn_speed", &Locomotion::turn_speed)
                                       .field("gravity", &Locomotion::gravity)
                                       .field("max_fall_speed", &Locomotion::max_fall_speed)
                                       .field("step_height", &Locomotion::step_height)
                                       .field("ground_snap", &Locomotion::ground_snap)
                                       .field("dead_zone", &Locomotion::dead_zone)
                                       .field("moving_parameter", &Locomotion::moving_parameter)
                                       .state("running", &Locomotion::running_)
                                       .state("grounded", &Locomotion::grounded_)
                                       .state("moving", &Locomotion::moving_)
                                       .check([](const Locomotion& l) -> LoadError {
                                           // These checks are negated comparisons so that a NaN is
                                           // refused as well.
                                           if (!(l.walk_speed >= 0.0f) || !(l.run_multiplier >= 0.0f))
                                               return "walk_speed and run_multiplier must be 0 or more";
                                           if (!(l.step_height >= 0.0f) || !(l.ground_snap >= 0.0f))
                                               return "step_height and ground_snap must be 0 or more";
                                           if (!(l.gravity >= 0.0f) || !(l.max_fall_speed > 0.0f))
                                               return "gravity must be 0 or more, max_fall_speed above 0";
                                           return std::nullopt;
                                       })
                                       .build();
    return table;
}

void Locomotion::on_enable() {
    GameObject& self = game_object();
    body_ = ref_to(self.get_component<RigidBody>());
    // The body's own collider comes first; one on this object is looked up only when there is no
    // RigidBody.
    collider_ = ref_to(body_ ? body_->collider() : self.get_component<Collider>());
    animator_ = ref_to(self.get_component<Animator>());
    manager_.set_default(this);
    velocity_ = glm::vec3(0.0f);
    grounded_ = true; // placed by the game: start from the ground below, if it is near
    physics_of(engine()).add_mover(*this);
}

void Locomotion::on_disable() {
    physics_of(engine()).remove_mover(*this);
    velocity_ = glm::vec3(0.0f);
}

std::uint64_t Locomotion::mover_order() const {
    return game_object().number();
}

// The manager picks the behaviour for this step, the ground movement below or another such as
// flight, and exactly that one moves the object. When it returns none, the position is left alone.
void Locomotion::fixed_step(float dt) {
    if (!is_active_and_enabled()) return;
    if (LocomotionBehaviour* now = manager_.step(*this, dt)) now->locomotion_step(*this, dt);
    // The motion is this package's: a body switched to dynamic keeps no speed of its own.
    if (RigidBody* body = body_.get(); body && body->is_active_and_enabled() && !body->is_kinematic())
        body->set_velocity(glm::vec3(0.0f));
}

CapsuleShape Locomotion::capsule() const {
    CapsuleShape s;
    if (const Collider* c = collider_.get(); c && c->shape == Collider::Shape::capsule) {
        const BodyDesc d = c->describe();
        s.radius = d.shape.radius;
        // At least two radii, so the distance from the middle to the cap centres in push_out can't
        // go negative. Without a capsule collider the defaults of CapsuleShape stand.
        s.height = std::max(d.shape.height, 2.0f * s.radius);
        s.center = d.shape.center;
    }
    return s;
}

// Moves feet in place until a row of spheres along the capsule is clear of static solids, as far
// as the passes below get. The object's transform is only read, so callers can try positions
// before setting one.
void Locomotion::push_out(glm::vec3& feet, bool horizontal_only) {
    const CapsuleShape s = capsule();
    const glm::quat rot = transform().rotation();
    const glm::vec3 mid = feet + rot * s.center;
    const float half = s.height * 0.5f - s.radius; // from the middle to the caps' centres
    // The spheres that stand for the capsule: along y standing, along forward when lying. On the
    // ground the part below step_height is left to the ground ray.
    glm::vec3 from, to;
    if (direction_ == CapsuleDirection::y) {
        float low = mid.y - half;
        // Lifts the lowest sphere until its underside is step_height above the feet. With radius
        // 0.3, step 0.4, height 1.8 and the middle at 0.9, low goes from 0.3 to 0.7; otherwise a
        // low kerb would stop the walk.
        if (horizontal_only) low = std::max(low, feet.y + step_height + s.radius);
        // Never below low, even when the step height reaches past the upper cap; the row is then a
        // single sphere.
        const float high = std::max(low, mid.y + half);
        from = glm::vec3(mid.x, low, mid.z);
        to = glm::vec3(mid.x, high, mid.z);
    } else {
        const glm::vec3 axis =
            rot * (direction_ == CapsuleDirection::z ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0));
        from = mid - axis * half;
        to = mid + axis * half;
    }
    // Neighbours are at most three quarters of a radius apart, so little of the capsule's side is
    // left uncovered. From 0.7 to 1.5 with radius 0.3: 0.8 / 0.225 rounds up to 4, plus 1 makes 5
    // spheres.
    const int spheres = 1 + static_cast<int>(std::ceil(glm::length(to - from) / (s.radius * 0.75f)));
    // The extra 0.01 matches the start of the ground ray in locomotion_step, so a kerb of exactly
    // step_height is climbed and not also treated as a wall.
    const float floor_y = feet.y + step_height + 0.01f;
    // One query covers the whole row. The half radius beyond the spheres leaves room for pushes,
    // because the list isn't gathered again between passes.
    physics_of(engine()).overlap_sphere((from + to) * 0.5f, glm::length(to - from) * 0.5f + s.radius * 1.5f,
                                      near_, collision_group::static_geometry);
    if (near_.empty()) return;
    glm::vec3 moved(0.0f);
    // Leaving one solid can push the capsule into the next, as in a corner, so the row is tested
    // again until a pass pushes nothing, three times at most.
    for (int pass = 0; pass < 3; ++pass) {
        bool pushed = false;
        for (int i = 0; i < spheres; ++i) {
            const float t = spheres > 1 ? static_cast<float>(i) / static_cast<float>(spheres - 1) : 0.0f;
            for (const Collider* c : near_) {
                if (c->trigger || !c->is_static()) continue;
                // Includes the pushes made so far, so each test sees the capsule where it now
                // stands and two solids don't both push for the same overlap.
                const glm::vec3 p = glm::mix(from, to, t) + moved;
                const glm::vec3 push = push_from(*c, p, s.radius, horizontal_only, floor_y);
                // A squared length: pushes below 0.00001 are ignored, or rounding would keep the
                // passes going.
                if (glm::dot(push, push) > 1e-10f) {
                    moved += push;
                    pushed = true;
                }
            }
        }
        if (!pushed) break;
    }
    // The list is a member shared with embedded(), so it is left empty after use.
    near_.clear();
    feet += moved;
}

glm::vec3 Locomotion::sweep(glm::vec3 from, glm::vec3 delta, bool horizontal_only) {
    // Half a radius per part keeps a fast move from jumping over a thin wall between two tests.
    // The floor of 0.01 guards the division below.
    const float part = std::max(capsule().radius * 0.5f, 0.01f);
    // A 1 m move with radius 0.3 takes 7 parts. A zero move still takes one, so a resting capsule
    // is pushed out too; beyond 64 parts each part grows longer. Every part goes on from the
    // pushed position, which makes the capsule slide along walls.
    const int steps = std::clamp(static_cast<int>(std::ceil(glm::length(delta) / part)), 1, 64);
    glm::vec3 feet = from;
    for (int i = 0; i < steps; ++i) {
        feet += delta / static_cast<float>(steps);
        push_out(feet, horizontal_only);
    }
    return feet;
}

// World height of the static ground between above over the feet and below under them, or nothing.
// The two distances must add up to more than 0, because the ray's direction is normalized for the
// box correction.
std::optional<float> Locomotion::ground_below(glm::vec3 feet, float above, float below) const {
    const glm::vec3 top = feet + glm::vec3(0.0f, above, 0.0f);
    const glm::vec3 bottom = feet - glm::vec3(0.0f, below, 0.0f);
    const auto hit = physics_of(engine()).ray_cast(top, bottom, collision_group::static_geometry);
    // A normal with y under 0.5 means a slope steeper than 60 degrees, which doesn't count as
    // ground.
    if (!hit || hit->normal.y < 0.5f) return std::nullopt;
    if (hit->collider && hit->collider->shape == Collider::Shape::box) {
        // Corrected by an exact test of the box hit, a hair beyond the reported point.
        const glm::vec3 past = hit->point + glm::normalize(bottom - top) * 0.1f;
        // The fraction belongs to the segment from top to past, so the same two ends are mixed. If
        // the exact test misses, the reported point is used.
        if (const auto t = enter_box(*hit->collider, top, past)) return glm::mix(top, past, *t).y;
    }
    return hit->point.y;
}

bool Locomotion::embedded(glm::vec3 feet) {
    physics_of(engine()).overlap_sphere(feet, 0.01f, near_, collision_group::static_geometry);
    const bool inside =
        std::any_of(near_.begin(), near_.end(), [&](const Collider* c) { return inside_box(*c, feet); });
    near_.clear();
    return inside;
}

void Locomotion::turn_towards(glm::vec3 direction, float max_degrees) {
    // A direction without a level part has no heading, so the rotation stays as it is.
    if (direction.x * direction.x + direction.z * direction.z < tiny) return;
    const glm::vec3 f = transform().forward();
    const float now = std::atan2(f.x, f.z);
    const float want = std::atan2(direction.x, direction.z);
    // Wraps the difference into half a turn either way, so the turn takes the short side: from 170
    // to -170 degrees is -340, which becomes 20.
    float delta = std::remainder(want - now, 2.0f * glm::pi<float>());
    const float most = glm::radians(max_degrees);
    delta = std::clamp(delta, -most, most);
    transform().set_rotation(glm::angleAxis(now + delta, glm::vec3(0.0f, 1.0f, 0.0f)));
}

void Locomotion::camera_axes(glm::vec3& forward, glm::vec3& right) const {
    forward = glm::vec3(0.0f, 0.0f, 1.0f);
    if (const GameObject* cam = camera.get(); cam && cam->active_in_hierarchy()) {
        glm::vec3 f = cam->transform().forward();
        f.y = 0.0f;
        // A camera looking straight down has no level forward; its up vector, flattened, points to
        // the top of the screen instead. If that is level-less too, the world's +z stays.
        if (glm::dot(f, f) < tiny) f = cam->transform().up() * glm::vec3(1.0f, 0.0f, 1.0f);
        if (glm::dot(f, f) > tiny) forward = glm::normalize(f);
    }
    right = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), forward);
}

// The animator is written only on a change. moving_ follows even without an Animator or the
// parameter, since the ground step reads it to decide on turning.
void Locomotion::set_moving(bool on) {
    if (on == moving_) return;
    moving_ = on;
    if (Animator* a = animator_.get(); a && !moving_parameter.empty() && a->has(moving_parameter))
        a->set_bool(moving_parameter, on);
}

// The ground movement: the default behaviour.
void Locomotion::locomotion_step(Locomotion&, float dt) {
    const Input& input = engine().input();
    glm::vec2 stick(input.axis(horizontal_axis), input.axis(vertical_axis));
    const float amount = glm::length(stick);
    if (amount < dead_zone) stick = glm::vec2(0.0f);
    // Keeps diagonals from being faster: (1, 1) has length 1.41 and becomes (0.71, 0.71). Shorter
    // pushes past the dead zone keep their strength, so half a push walks at half speed.
    if (amount > 1.0f) stick /= amount;

    glm::vec3 forward, right;
    camera_axes(forward, right);
    const glm::vec3 wish = right * stick.x + forward * stick.y;
    const float speed = walk_speed * (running_ ? run_multiplier : 1.0f);
    const glm::vec3 flat = wish * speed;
    set_moving(glm::dot(wish, wish) > 0.0f);
    if (moving_) turn_towards(wish, turn_speed * dt);

    // Feet inside a solid box: the game put the hero there (a touch of a building, a point inside
    // the ground). It stays at that height and walks freely until it is out.
    if (embedded(transform().position())) {
        transform().set_position(transform().position() + flat * dt);
        velocity_ = flat;
        grounded_ = true;
        return;
    }
    // Only the level part is swept, with sideways pushes; the height is settled by the ground ray
    // below.
    glm::vec3 feet = sweep(transform().position(), flat * dt, true);

    const RigidBody* body = body_.get();
    const bool falls = !body || body->use_gravity();
    // Fall speed builds up only in the air: at gravity 20 and dt 0.02, -3 becomes -3.4, down to
    // -max_fall_speed at the lowest. A body without gravity doesn't fall; an object without a body
    // does.
    float vy = grounded_ || !falls ? 0.0f : std::max(velocity_.y - gravity * dt, -max_fall_speed);
    // On the ground the ray reaches ground_snap down, so the feet follow slopes and small steps.
    // In the air it reaches just this step's fall, which lands the feet in the very step that
    // would cross the ground.
    const float below = grounded_ ? ground_snap : std::max(0.0f, -vy * dt);
    const auto ground = ground_below(feet, step_height + 0.01f, below + 0.001f);
    if (ground && vy <= 0.0f) {
        feet.y = *ground;
        vy = 0.0f;
        grounded_ = true;
    } else {
        // vy was held at 0 while grounded, so the first step of a fall gets its speed here.
        if (grounded_ && falls) vy = -gravity * dt; // walked off an edge: the fall begins
        feet.y += vy * dt;
        grounded_ = false;
    }
    // The level part is the wished speed, not the distance left after the sweep; the y part is
    // where the next step's fall goes on from.
    velocity_ = glm::vec3(flat.x, vy, flat.z);
    transform().set_position(feet);
}

} // namespace vantor
