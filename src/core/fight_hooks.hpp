#pragma once
// How fights reach the level runtime: the game's hooks into the fighting and virtual input packages.
//   - the hero's tag (tags::Player) and what the death text shows at its defeat (defeat_text);
//   - the enemy AI's target selection for a knocked-out enemy: the knock-out step, which counts the
//     knock-out in "Enemy";
//   - the game controller's scene reset after the hero's defeat: the level fails (Level_Manager::Fail)
//     instead of the scene loading again;
//   - a second registration of a virtual axis under a used name: "Enemy" back to 0.

#include "platform/core/game_hooks.hpp"

#include <string_view>

namespace vantor {

class EnemyAI;
class Engine;
class GameController;

void install_fight_hooks(GameHooks& hooks);

// The game controller's death text at the hero's defeat.
inline constexpr std::string_view defeat_text = "You are Dead!";

// The hooks themselves, for tests.
void knock_out_step(EnemyAI& enemy);
void defeat_hook(GameController& controller);
void second_axis_registration(Engine& engine, const std::string& name);

} // namespace vantor
