#pragma once
// The points where a game changes what the platform's packages do (the fighting package and the
// virtual axes), and the few words of the game they need (the hero's tag, the defeat text). The game
// fills them in its class registration (ClassRegistry::hooks), so every front end that runs the
// game's classes gets them alike. An empty hook leaves the package's own behaviour; the platform
// has no words of its own in their place.

#include <functional>
#include <string>
#include <string_view>

namespace vantor {

class EnemyAI;
class Engine;
class GameController;

struct GameHooks {
    // The tag of the hero's object. Its solid collider is in the hero group, which volumes meet
    // (Collider); its hero Fighter is the hero (Fighter::hero_of, which the game controller and the
    // enemy AI watch); an OrbitCamera without a target_tag follows it. Empty, as a new registry has
    // it: no object is the hero.
    std::string hero_tag;
    // What the game controller's death text shows at the hero's defeat. Empty, as a new registry has
    // it: the text is emptied.
    std::string defeat_text;

    // Whether `tag` is the hero's tag (never when none is set).
    bool is_hero(std::string_view tag) const { return !hero_tag.empty() && tag == hero_tag; }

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
