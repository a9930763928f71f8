#pragma once
// The fighting package's health and team of a character, hero or enemy.
//
//   { "type": "Fighter", "health": 100, "team": "hero" }     // or "enemy"
//
// A fighter is knocked out when its health is 0 or less. Damage to a knocked-out fighter does
// nothing. Active fighters are kept in a roster (in the order they were switched on) so that the AI
// and the game controller find the hero without walking the scene.
//
// A hit shows: every damage starts a flash and a stagger (hit_flash(), stagger(), in game time, so
// they hold through a pause or a hit-stop). A blow (hit_in_reach with a Blow) can also knock the
// struck fighter back along the ground, away from the attacker: it slides `knock_back` metres over
// knock_time in the physics steps, along the navigation mesh it walks (the slide stops where the
// mesh ends, at a wall or kerb of an obstacle), its NavAgent's walk paused meanwhile and taken up
// after; a fighter without a NavAgent or off any mesh is not moved. A heavy blow, and any blow that knocks out, holds the game for hit_stop_time (GameTime::hold)
// and shakes the view for shake_time (shake(), in unscaled time: the view shakes through the
// hit-stop). The renderer and the figures read these; the game's rules do not.

#include "platform/core/component.hpp"
#include "platform/physics/physics_system.hpp"

#include <glm/glm.hpp>

#include <vector>

namespace vantor {

class ClassInfo;
class ClassRegistry;
class GameObject;
class Scene;

void register_fighting(ClassRegistry& registry);

// What a blow does besides its damage.
struct Blow {
    float damage = 0.0f;
    float knock_back = 0.0f; // metres the struck fighter slides away from the attacker
    bool heavy = false;      // a hit-stop and a shake of the view, as a knock-out always has
};

class Fighter : public Component, public FixedMover {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    enum class Team { hero, enemy };

    // How a hit shows, in seconds.
    static constexpr float flash_time = 0.12f;   // game time
    static constexpr float stagger_time = 0.4f;  // game time; a staggered enemy neither walks nor hits
    static constexpr float knock_time = 0.16f;   // game time of the knock-back's slide
    static constexpr float hit_stop_time = 0.05f; // unscaled: three frames at 60 fps
    static constexpr float shake_time = 0.25f;   // unscaled

    float health() const { return health_; }
    void set_health(float health) { health_ = health; }
    Team team() const { return team_; }
    void set_team(Team team) { team_ = team; }
    bool knocked_out() const { return health_ <= 0.0f; }
    GameObject* last_attacker() const { return last_attacker_.get(); }

    // Takes `amount` off the health unless already knocked out; `from` is the attacker, if any.
    void take_damage(float amount, GameObject* from);
    // A blow: damages the standing fighters of the other team whose colliders overlap a sphere of
    // `radius` just in front of this fighter (its centre `radius` ahead along the object's forward
    // axis), each once, in body order. Gives how many were hit.
    int hit_in_reach(float radius, float damage) { return hit_in_reach(radius, Blow{damage}); }
    int hit_in_reach(float radius, const Blow& blow);
    // One blow of `from` on this fighter: its damage (take_damage), then the knock-back, hit-stop and
    // shake it brings. Nothing on a fighter already knocked out.
    void take_blow(const Blow& blow, GameObject& from);

    // The last hit's look. Each runs from 1 at the hit down to 0 (0 before any hit).
    float hit_flash() const;
    float stagger() const;
    bool staggered() const { return stagger() > 0.0f; }
    float shake() const;
    // Seconds of game time since the last hit (a large number before any).
    double since_hit() const;
    // Along the ground, away from the last attacker (zero before any hit or without one).
    glm::vec3 hit_direction() const { return hit_direction_; }
    // Whether the last hit was the one that knocked it out.
    bool knocked_out_by_last_hit() const { return knocked_out() && last_hit_knocked_out_; }
    // The health it had when first switched on (the scene's value), and what is left of it, 0 to 1.
    float full_health() const { return full_health_; }
    float health_fraction() const;
    // Metres of knock-back still to slide.
    float knock_back_left() const;

    // The active fighters of `scene`, in the order they were switched on.
    static void active_in(const Scene& scene, std::vector<Fighter*>& out);
    // The hero: the first active fighter of team hero whose object carries the hero's tag
    // (GameHooks::hero_tag), or nullptr (always when the game has set no hero tag).
    static Fighter* hero_of(const Scene& scene);

    void on_activated() override;
    void on_deactivated() override;

    // The knock-back's slide, in the physics steps.
    void fixed_step(float dt) override;
    std::uint64_t mover_order() const override;

private:
    void start_knock_back(const glm::vec3& direction, float distance);

    float health_ = 100.0f;
    float full_health_ = 0.0f; // 0 until first switched on
    Team team_ = Team::enemy;
    Ref<GameObject> last_attacker_;
    double hit_at_ = -1.0e9;          // game time
    double shake_at_ = -1.0e9;        // unscaled time of the last heavy blow
    glm::vec3 hit_direction_{0.0f};
    bool last_hit_knocked_out_ = false;
    glm::vec3 knock_velocity_{0.0f}; // metres a second along the ground
    float knock_left_ = 0.0f;        // seconds of slide left
    bool resume_walk_ = false;       // the agent's destination, taken up again after the slide
    glm::vec3 resume_to_{0.0f};
};

} // namespace vantor
