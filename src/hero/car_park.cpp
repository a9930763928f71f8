// Parks the hero's car beside him at the level's start.

#include "car_park.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics_system.hpp"

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>

namespace vantor {

namespace {

// Spots in the hero's frame (x to his right, z ahead), tried in order. First ahead of him well to
// the right, then to the left, out of his way and of the way of those who come at him: the chase
// camera behind him shows the car above the ability buttons (bottom right) and clear of the stick
// (bottom left), where a car right beside him would stand under the buttons. Then beside him,
// behind and farther out, so that the car is near the start wherever the ground allows.
constexpr std::array<glm::vec2, 22> spots = {{
    {6.0f, 8.0f}, {5.0f, 10.0f}, {-6.0f, 6.0f}, {-5.0f, 9.0f}, {4.5f, 7.0f}, {-4.0f, 6.0f},
    {3.4f, 1.5f}, {-3.4f, 1.5f}, {3.2f, -2.0f}, {-3.2f, -2.0f}, {4.5f, 4.0f}, {-4.5f, 4.0f},
    {6.0f, 0.0f}, {-6.0f, 0.0f}, {0.0f, -6.0f}, {6.0f, -5.0f}, {-6.0f, -5.0f}, {9.0f, 0.0f},
    {-9.0f, 0.0f}, {0.0f, -10.0f}, {12.0f, 0.0f}, {-12.0f, 0.0f},
}};

// Feet this far above or below the hero's are not the same ground (a roof, a step down to the sea).
constexpr float ground_tolerance = 0.3f;

glm::vec3 along(float heading, glm::vec2 local) {
    const float s = std::sin(heading), c = std::cos(heading);
    // +z ahead, +x to the right (the hero's own axes).
    return {local.x * c + local.y * s, 0.0f, -local.x * s + local.y * c};
}

float distance_to_segment(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 1e-8f ? glm::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

} // namespace

const ClassInfo& CarPark::info() {
    static const ClassInfo table = ClassBuilder<CarPark>("CarPark")
                                       .field("car", &CarPark::car)
                                       .field("lanes", &CarPark::lanes)
                                       .field("lane_clearance", &CarPark::lane_clearance)
                                       .check([](const CarPark& p) -> LoadError {
                                           if (!(p.lane_clearance >= 0.0f)) return "lane_clearance must be 0 or more";
                                           return std::nullopt;
                                       })
                                       .build();
    return table;
}

bool CarPark::on_ground(glm::vec3 at, float heading, float feet_y) const {
    const PhysicsSystem& physics = physics_of(engine());
    const glm::vec2 half(car_size.x * 0.5f, car_size.z * 0.5f);
    for (const glm::vec2 corner : {glm::vec2(-half.x, -half.y), glm::vec2(half.x, -half.y),
                                   glm::vec2(-half.x, half.y), glm::vec2(half.x, half.y), glm::vec2(0.0f)}) {
        const glm::vec3 p = at + along(heading, corner);
        const auto hit = physics.ray_cast(p + glm::vec3(0.0f, 2.0f, 0.0f), p - glm::vec3(0.0f, 1.0f, 0.0f),
                                          collision_group::static_geometry);
        if (!hit || std::abs(hit->point.y - feet_y) > ground_tolerance) return false;
    }
    return true;
}

bool CarPark::touches_nothing(glm::vec3 at, float heading) {
    const PhysicsSystem& physics = physics_of(engine());
    // Three spheres along the car, lifted clear of the ground it stands on.
    const float r = car_size.x * 0.5f;
    const float step = car_size.z * 0.5f - r;
    for (const float z : {-step, 0.0f, step}) {
        const glm::vec3 centre = at + along(heading, {0.0f, z}) + glm::vec3(0.0f, r + 0.25f, 0.0f);
        physics.overlap_sphere(centre, r, found_, collision_group::all);
        for (Collider* c : found_)
            if (&c->game_object() != car.get()) return false;
    }
    return true;
}

bool CarPark::off_lanes(glm::vec3 at, float heading) const {
    const float reach = car_size.z * 0.5f;
    const std::array<glm::vec3, 3> points = {at, at + along(heading, {0.0f, reach}),
                                             at + along(heading, {0.0f, -reach})};
    for (const ObjRef& lane : lanes) {
        const GameObject* path = lane.get();
        if (!path) continue;
        const auto& children = path->children();
        const std::size_t n = children.size();
        for (std::size_t i = 0; i < n; ++i) {
            const glm::vec3 a3 = children[i]->transform().position();
            const glm::vec3 b3 = children[(i + 1) % n]->transform().position();
            for (const glm::vec3& p : points)
                if (distance_to_segment({p.x, p.z}, {a3.x, a3.z}, {b3.x, b3.z}) < lane_clearance)
                    return false;
        }
    }
    return true;
}

std::optional<CarPark::Spot> CarPark::find_spot(glm::vec3 feet, float heading) {
    std::optional<Spot> fallback;
    for (const glm::vec2 local : spots) {
        const glm::vec3 at = feet + along(heading, local);
        if (!on_ground(at, heading, feet.y)) continue;
        if (touches_nothing(at, heading) && off_lanes(at, heading)) return Spot{at, true};
        if (!fallback) fallback = Spot{at, false};
    }
    return fallback;
}

void CarPark::start() {
    GameObject* parked = need(car);
    if (!parked) return;
    const Transform& hero = transform();
    const glm::vec3 f = hero.forward();
    const float heading = std::atan2(f.x, f.z);
    // The car is off while the spots are tried, so that it is not in their way.
    parked->set_active(false);
    const std::optional<Spot> spot = find_spot(hero.position(), heading);
    const glm::vec3 at = spot ? spot->position : hero.position() + along(heading, spots[0]);
    if (!spot || !spot->clear)
        engine().log().error(fmt::format("CarPark: no clear spot beside ({:.1f}, {:.1f}, {:.1f}); the car stands at "
                                         "({:.1f}, {:.1f}, {:.1f})",
                                         hero.position().x, hero.position().y, hero.position().z, at.x, at.y, at.z));
    parked->transform().set_position(at);
    parked->transform().set_rotation(glm::angleAxis(heading, glm::vec3(0.0f, 1.0f, 0.0f)));
    parked->set_active(true);
}

} // namespace vantor
