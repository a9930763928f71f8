#include "platform/kit/fighter.hpp"

#include "platform/physics/collider.hpp"
#include "platform/kit/enemy_ai.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/game_controller.hpp"
#include "platform/core/game_object.hpp"
#include "platform/physics/physics_system.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/scene.hpp"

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
            // Blows find fighters by their bodies (overlap queries): a fighter without one could
            // never be hit.
            .check([](const Fighter& f) -> LoadError {
                if (!f.game_object().get_component<Collider>())
                    return "Fighter needs a Collider on its object " + f.game_object().path();
                return std::nullopt;
            })
            .build();
    return table;
}

void Fighter::take_damage(float amount, GameObject* from) {
    if (knocked_out()) return;
    health_ -= amount;
    last_attacker_ = from ? Ref<GameObject>(from->shared_from_this()) : Ref<GameObject>();
}

int Fighter::hit_in_reach(float radius, float damage) {
    if (!(radius > 0.0f)) return 0;
    const glm::vec3 centre = transform().position() + transform().forward() * radius;
    std::vector<Collider*> found;
    physics_of(engine()).overlap_sphere(centre, radius, found);
    std::vector<Fighter*> hit;
    for (Collider* c : found) {
        // The fighter on the collider's object or, for a part of a body, on an ancestor.
        Fighter* f = nullptr;
        for (GameObject* o = &c->game_object(); o && !f; o = o->parent())
            f = o->get_component<Fighter>();
        if (!f || f == this || f->team_ == team_ || f->knocked_out() || !f->activated()) continue;
        if (std::find(hit.begin(), hit.end(), f) != hit.end()) continue;
        hit.push_back(f);
        f->take_damage(damage, &game_object());
    }
    return static_cast<int>(hit.size());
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

Fighter* Fighter::hero_of(const Scene& scene) {
    const GameHooks& game = scene.engine().classes().hooks;
    for (Fighter* f : roster())
        if (f->team_ == Team::hero && &f->scene() == &scene && game.is_hero(f->game_object().tag())) return f;
    return nullptr;
}

} // namespace vantor
