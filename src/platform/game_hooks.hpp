#pragma once
// The points where a game changes what the platform's packages do (the fighting package and the
// virtual axes). The game fills them in its class registration (ClassRegistry::hooks), so every front
// end that runs the game's classes gets them alike. An empty hook leaves the package's own behaviour.

#include <functional>
#include <string>

namespace vantor {

class EnemyAI;
class Engine;
class GameController;

struct GameHooks {
    // Runs in place of the AI's target selection while its fighter is knocked out (health 0 or less).
    // Empty: the AI stands still and lets go of its target (EnemyAI::stand_down).
    std::function<void(EnemyAI&)> knocked_out_selection;
    // The game controller's scene reset after the hero's defeat. Empty: the running scene is loaded again.
    std::function<void(GameController&)> scene_reset;
    // A virtual axis is registered under a name already registered (after the error line, before the
    // old axis is replaced).
    std::function<void(Engine&, const std::string&)> second_axis_registration;
};

} // namespace vantor
