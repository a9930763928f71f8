/*
 * Tracks the switched-on fighters in one process-wide list that lookups search. Activation adds a
 * fighter and deactivation removes it; the list holds raw pointers, so the two must stay paired.
 * Engines share the list, so each lookup filters by scene.
 */
#include "fighter.hpp"

#include "enemy_ai.hpp"
#include "game_controller.hpp"
#include "game_object.hpp"
#include "reflection.hpp"
#include "scene.hpp"

#include <algorithm>

namespace vantor {

namespace {
// Every switched-on fighter of every running engine; each scene's fighters leave as it shuts down.
std::vector<Fighter*>& roster() {
    static std::vector<Fighter*> fighters;
    return fighters;
}
} // namespace

void register_fighting(ClassRegistry& registry) {
    registry.add<Fighter>();
    registry.add<EnemyAI>();
    registry.add<GameController>();
}

const ClassInfo& Fighter::info() {
    static const ClassInfo table =
        ClassBuilder<Fighter>("Fighter")
            .property("health", &Fighter::health, &Fighter::set_health)
            .dumped()
            .property("team", &Fighter::team, &Fighter::set_team,
                      enum_kind<Team>({{"hero", Team::hero}, {"enemy", Team::enemy}}))
            .build();
    return table;
}

void Fighter::take_damage(float amount, GameObject* from) {
    // Hits after the knockout change neither health nor the last attacker, so whoever landed the
    // final blow stays on record.
    if (knocked_out()) return;
    health_ -= amount;
    last_attacker_ = from ? Ref<GameObject>(from->shared_from_this()) : Ref<GameObject>();
}

void Fighter::on_activated() {
    roster().push_back(this);
}

void Fighter::on_deactivated() {
    std::erase(roster(), this);
}

void Fighter::active_in(const Scene& scene, std::vector<Fighter*>& out) {
    out.clear();
    for (Fighter* f : roster())
        if (&f->scene() == &scene) out.push_back(f);
}

// The list is in order of activation, so among several matches the one switched on first wins.
Fighter* Fighter::hero_of(const Scene& scene) {
    for (Fighter* f : roster())
        if (f->team_ == Team::hero && &f->scene() == &scene && f->game_object().tag() == "Player") return f;
    return nullptr;
}

} // namespace vantor
