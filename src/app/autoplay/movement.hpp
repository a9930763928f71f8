#pragma once
// The autoplay bot's movement: steering the hero with his own controls. On foot it pushes the ground
// stick along a path of the navigation mesh, runs on long straight legs, walks round the traffic cars'
// sensors and steps aside when it makes no headway; in flight it takes off with the fly button, holds
// Up to climb, turns and flies with the flight stick and lands with Land; in a fight it walks up to
// the nearest standing enemy, faces him and kicks or fires the laser.

#include "controls.hpp"

#include "platform/kit/fighter.hpp"

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace vantor::autoplay {

class Movement {
public:
    Movement(Engine& engine, Controls& controls, const std::int64_t& frames);

    // A level's scene was entered: finds the traffic cars' sensors.
    void enter(Scene& scene);
    // The next walk plans its path afresh.
    void replan() { path_frame_ = -1000; }

    // Both sticks of the ground let go, and run, kick and the laser.
    void stand();
    // The ground stick pushed toward world direction `dir` (x, z), relative to the camera's heading.
    void steer(const GameObject& me, glm::vec3 dir, float amount);
    // On foot toward `to` along the navigation mesh; true once within `near` (on the ground plane).
    bool walk_to(const GameObject& me, glm::vec3 to, float near);
    // By air to `to`; true once the hero stands within reach of it again.
    bool fly_to(const GameObject& me, glm::vec3 to);
    // The nearest standing enemy fought; false when nobody is standing.
    bool fight(const GameObject& me);

    static bool flying(const GameObject& me);

private:
    std::int64_t frame() const { return frames_; }
    glm::vec3 around_traffic(glm::vec3 at, glm::vec3 dir, glm::vec3 goal);
    void plan_path(glm::vec3 from, glm::vec3 to);

    Engine& engine_;
    Controls& controls_;
    const std::int64_t& frames_;

    // The walk: the path's corners and where it was planned to.
    std::vector<glm::vec3> corners_;
    std::size_t corner_ = 0;
    glm::vec3 path_to_{0.0f};
    std::int64_t path_frame_ = -1000;
    // Headway: where the hero was at the last look, and the sidestep when he made none.
    glm::vec3 progress_at_{0.0f};
    std::int64_t progress_frame_ = 0;
    std::int64_t sidestep_until_ = 0;
    float sidestep_sign_ = 1.0f;
    // The fly button's last press (the hero takes a moment to lift off).
    std::int64_t fly_pressed_ = -1000;
    std::vector<Fighter*> roster_;
    // The sensors of the traffic cars (a car halts while the hero stands in its sensor).
    std::vector<std::weak_ptr<GameObject>> car_sensors_;
};

} // namespace vantor::autoplay
