#pragma once
// The fighting package's health and team of a character, hero or enemy.
//
//   { "type": "Fighter", "health": 100, "team": "hero" }     // or "enemy"
//
// A fighter is knocked out when its health is 0 or less. Damage to a knocked-out fighter does
// nothing. Active fighters are kept in a roster (in the order they were switched on) so that the AI
// and the game controller find the hero without walking the scene.

#include "platform/core/component.hpp"

#include <glm/glm.hpp>

#include <vector>

namespace vantor {

class ClassInfo;
class ClassRegistry;
class GameObject;
class Scene;

void register_fighting(ClassRegistry& registry);

class Fighter : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    enum class Team { hero, enemy };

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
    int hit_in_reach(float radius, float damage);

    // The active fighters of `scene`, in the order they were switched on.
    static void active_in(const Scene& scene, std::vector<Fighter*>& out);
    // The hero: the first active fighter of team hero whose object carries the hero's tag
    // (GameHooks::hero_tag), or nullptr (always when the game has set no hero tag).
    static Fighter* hero_of(const Scene& scene);

    void on_activated() override;
    void on_deactivated() override;

private:
    float health_ = 100.0f;
    Team team_ = Team::enemy;
    Ref<GameObject> last_attacker_;
};

} // namespace vantor
