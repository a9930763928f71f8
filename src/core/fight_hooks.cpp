/*
 * Ties the fighting package to the level's state: install_fight_hooks() fills in the hook table,
 * and the functions it puts there keep the stored knock-out total and pass the hero's defeat on to
 * the level manager.
 */
#include "fight_hooks.hpp"

#include "level_manager.hpp"
#include "platform/kit/enemy_ai.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/game_controller.hpp"
#include "store_keys.hpp"
#include "tags.hpp"

#include <cstdint>
#include <string>

namespace vantor {

void install_fight_hooks(GameHooks& hooks) {
    hooks.hero_tag = tags::Player;
    hooks.defeat_text = defeat_text;
    hooks.knocked_out_selection = knock_out_step;
    hooks.scene_reset = defeat_hook;
    hooks.second_axis_registration = second_axis_registration;
}

void knock_out_step(EnemyAI& enemy) {
    enemy.stand_down(); // destination: where it stands; no target
    // Raised first because the store is given the raised value: an enemy going from 0 to 1 adds 1
    // to the total.
    ++enemy.Count;
    ProgressStore& store = enemy.engine().store();
    store.set_int(keys::Enemy, keys::wrapped_add(store.get_int(keys::Enemy), enemy.Count));
    enemy.engine().log().debug("Value" + std::to_string(enemy.Count));
}

void defeat_hook(GameController& controller) {
    if (Level_Manager* manager = Level_Manager::instance.get())
        manager->Fail();
    else
        controller.engine().log().error("GameController: no level manager to fail the level");
}

// The axis name is ignored; a repeat of whichever name clears the total.
void second_axis_registration(Engine& engine, const std::string&) {
    engine.store().set_int(keys::Enemy, 0);
}

} // namespace vantor
