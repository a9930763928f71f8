/*
 * Drives an enemy from one coroutine, started in on_enable(), that loops over choosing a target,
 * acting on it and waiting. select_target() must run before chase_and_attack(), because the two
 * communicate only through target_. Movement goes through go_to() and halt(), which do nothing
 * when the object has no NavAgent.
 */
#include "platform/kit/enemy_ai.hpp"

#include "platform/core/engine.hpp"
#include "platform/kit/fighter.hpp"
#include "platform/physics/nav_agent.hpp"
#include "platform/core/reflection.hpp"

#include <algorithm>

namespace vantor {

const ClassInfo& EnemyAI::info() {
    static const ClassInfo table =
        ClassBuilder<EnemyAI>("EnemyAI")
            .field("cycle", &EnemyAI::cycle)
            .field("sight", &EnemyAI::sight)
            .field("attack_range", &EnemyAI::attack_range)
            .field("attack_damage", &EnemyAI::attack_damage)
            .field("attack_interval", &EnemyAI::attack_interval)
            .state("Count", &EnemyAI::Count)
            .check([](const EnemyAI& ai) -> LoadError {
                if (!ai.game_object().get_component<Fighter>())
                    return "EnemyAI needs a Fighter on its object " + ai.game_object().path();
                if (!ai.game_object().get_component<NavAgent>())
                    return "EnemyAI needs a NavAgent on its object " + ai.game_object().path();
                // With a cycle of 0 the wait in run() would be skipped, and its loop would spin
                // without ever giving control back.
                if (!(ai.cycle > 0.0f)) return "cycle must be more than 0 seconds";
                if (!(ai.sight >= 0.0f && ai.attack_range >= 0.0f && ai.attack_interval >= 0.0f))
                    return "sight, attack_range and attack_interval must not be negative";
                return std::nullopt;
            })
            .build();
    return table;
}

Fighter* EnemyAI::fighter() const {
    return game_object().get_component<Fighter>();
}

void EnemyAI::on_enable() {
    start_action(run());
}

// A missing Fighter counts as down, so run() idles instead of chasing.
bool EnemyAI::down() const {
    const Fighter* f = fighter();
    return !f || f->knocked_out();
}

DelayedAction EnemyAI::run() {
    for (;;) {
        select_target();
        // Asked after the selection, so a knocked-out enemy gets its one selection before the wait
        // below begins.
        if (down()) {
            // Down: no selection runs while it stays down.
            while (down())
                co_await seconds(down_check);
            // Back on its feet, it selects a new target before it acts.
            continue;
        }
        chase_and_attack(engine().time().time());
        // The cycle's wait, in pieces short enough that a knock-out is seen within down_check.
        double left = cycle;
        while (left > 0.0 && !down()) {
            // A cycle of 1.2 seconds waits 0.5, 0.5 and 0.2.
            const double piece = std::min<double>(left, down_check);
            co_await seconds(piece);
            left -= piece;
        }
    }
}

void EnemyAI::select_target() {
    if (down()) {
        // A hook replaces stand_down() entirely, so target_ then stays as the hook leaves it.
        if (const auto& hook = engine().classes().hooks.knocked_out_selection)
            hook(*this);
        else
            stand_down();
        return;
    }
    // The hero while it stands and is in sight.
    target_.reset();
    Fighter* hero = Fighter::hero_of(scene());
    if (!hero || hero->knocked_out()) return;
    const glm::vec3 d = hero->transform().position() - transform().position();
    // Compares squares, which saves a root: with sight 20, a hero 12 metres off along x and 16
    // along z gives 144 + 256 = 400 and is still seen.
    if (glm::dot(d, d) <= sight * sight) target_ = ObjRef(hero->game_object().shared_from_this());
}

void EnemyAI::chase_and_attack(double now) {
    GameObject* t = target_.get();
    // Sliding back from a blow, it does not walk against the slide.
    const Fighter* self = fighter();
    // No target covers a hero that is missing, knocked out or out of sight, so the enemy stops
    // where it is.
    if (!t || (self && self->knock_back_left() > 0.0f)) {
        halt();
        return;
    }
    const glm::vec3 to = t->transform().position();
    const glm::vec3 d = to - transform().position();
    // Distance includes height. At exactly attack_range it stops and attacks rather than walking
    // on.
    if (glm::dot(d, d) > attack_range * attack_range) {
        go_to(to);
        return;
    }
    halt();
    // Looks at the target's x and z at its own height, so it turns without tilting up or down.
    transform().look_at({to.x, transform().position().y, to.z});
    // Reeling from a blow, it cannot hit back yet.
    if (self && self->staggered()) return;
    // Frame times add up in steps of the frame delta: allow for their rounding.
    if (now - last_attack_ + 1e-6 < attack_interval) return;
    // Tested once a cycle, so hits fall on cycle ends: an interval of 0.6 with a cycle of 0.25
    // gives a hit about every 0.75 seconds. The very negative start value lets the first hit
    // through at once.
    last_attack_ = now;
    // Plain damage, not take_blow(): the hero flashes and staggers but is not knocked back, and
    // the game is not held.
    if (Fighter* hero = t->get_component<Fighter>()) hero->take_damage(attack_damage, &game_object());
}

NavAgent* EnemyAI::agent() const {
    return game_object().get_component<NavAgent>();
}

void EnemyAI::go_to(const glm::vec3& point) {
    if (NavAgent* a = agent()) a->set_destination(point);
}

void EnemyAI::halt() {
    // Stops only an agent that is under way, as this runs again in each cycle spent standing.
    if (NavAgent* a = agent(); a && a->has_destination()) a->stop();
}

void EnemyAI::stand_down() {
    // Sets the enemy's own position as the destination, where halt() would leave it without one.
    go_to(transform().position());
    target_.reset();
}

} // namespace vantor
