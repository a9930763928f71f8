#pragma once
// The fighting package's enemy AI. It runs in cycles, as one delayed action: at the top of each
// cycle it selects its target; then it chases the hero through its NavAgent and attacks on foot when
// in reach. An enemy whose Fighter is knocked out gets the knocked-out selection (the game's hook,
// GameHooks::knocked_out_selection, or stand_down) in its next cycle, at most 0.5 s of game time after
// the knock-out, and then stays down: it waits for as long as its health stays at 0 or less and runs
// no selection in that time. A cycle that finds its enemy sliding back from a blow stops it; one
// that finds it staggered (Fighter::staggered, just hit) lets it walk but not attack.
//
//   { "type": "EnemyAI", "fields": { "cycle": 0.25, "sight": 20, "attack_range": 1.5,
//     "attack_damage": 10, "attack_interval": 1 } }
//
// Its object needs a Fighter and a NavAgent (a load error otherwise).

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"

#include <glm/glm.hpp>

#include <cstdint>

namespace vantor {

class Fighter;
class NavAgent;

class EnemyAI : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    // Longest wait between the knock-out and the cycle that sees it.
    static constexpr float down_check = 0.5f;

    float cycle = 0.25f;          // seconds from one cycle to the next
    float sight = 20.0f;          // the hero is chased when this close
    float attack_range = 1.5f;    // and hit when this close
    float attack_damage = 10.0f;  // per hit
    float attack_interval = 1.0f; // seconds between hits

    // Times the game's knock-out step has run for this enemy (the game counts here).
    std::int32_t Count = 0;

    Fighter* fighter() const;
    NavAgent* agent() const;
    GameObject* target() const { return target_.get(); }
    // The knocked-out selection of the package: the destination where the enemy stands, no target.
    void stand_down();

    void on_enable() override;

private:
    DelayedAction run();
    bool down() const; // knocked out (or no Fighter at all)
    void select_target();
    void chase_and_attack(double now);
    // Navigation, through the NavAgent on the object.
    void go_to(const glm::vec3& point);
    void halt();

    ObjRef target_;
    double last_attack_ = -1.0e9;
};

} // namespace vantor
