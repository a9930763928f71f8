#pragma once
// The hero's car at the level's start. Each player object names its car (the car picked in the
// garage, an object of its own in the scene, switched off); when the player object starts in a
// level (it has been put at the level's start point), the car is parked beside him once and
// switched on. It carries a static collider and nothing moves it: the hero walks away from it,
// and what is solid (traffic is kept off it, goons, the hero) meets it as a wall.
//
//   { "type": "CarPark", "fields": { "car": "/HeroCars/Taxi",
//     "lanes": ["/Traffic/Paths/Block_SW"], "lane_clearance": 3.2 } }
//
// The place is the first of a fixed list of spots around the hero (ahead of him well to his right,
// then to his left, where the chase camera shows it clear of the on-screen controls; then beside him,
// behind, farther out; the car facing as he does) where the car stands on solid ground at his feet'
// height (not over the water beyond the beach), touches nothing solid and no mission volume, and
// keeps `lane_clearance` metres from the centre line of every traffic lane (the segments between the
// children of each `lanes` object, a closed loop), so that no traffic car drives into it. With no
// such spot the first spot on ground is used, and the log says so.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

#include <glm/glm.hpp>

#include <optional>
#include <vector>

namespace vantor {

class Collider;

class CarPark : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    ObjRef car;
    std::vector<ObjRef> lanes;
    float lane_clearance = 3.2f;

    // Footprint of a parked car, metres: width, height and length (x, y, z of the car).
    static constexpr glm::vec3 car_size{2.2f, 1.6f, 4.8f};

    void start() override;

    // Where the car stands when parked beside a hero at `feet` facing `heading` (radians about y,
    // 0 = +z), and whether that spot met every rule above (false: the fallback spot).
    struct Spot {
        glm::vec3 position{0.0f};
        bool clear = false;
    };
    std::optional<Spot> find_spot(glm::vec3 feet, float heading);

private:
    bool on_ground(glm::vec3 at, float heading, float feet_y) const;
    bool touches_nothing(glm::vec3 at, float heading);
    bool off_lanes(glm::vec3 at, float heading) const;
    std::vector<Collider*> found_;
};

} // namespace vantor
