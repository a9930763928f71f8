#pragma once
// The points where a game changes what the platform's packages do (the fighting package and the
// virtual axes), and the few words of the game they need (the hero's tag, the defeat text). The game
// fills them in its class registration (ClassRegistry::hooks), so every front end that runs the
// game's classes gets them alike. An empty hook leaves the package's own behaviour; the platform
// has no words of its own in their place.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

class EnemyAI;
class Engine;
class GameController;
class Scene;

// What a game adds to a scene file of the scenes folder as it loads (the level table adds the level
// files and contents that the Gameplay scene does not write itself). Each is built as though the
// scene file wrote it: an include after the file's own, an instance as the last child of its parent.
struct SceneAdditions {
    // Messages about an addition name the file and JSON path of what asked for it.
    struct Include {
        std::string name; // a file of the scenes folder, as an "include" entry names it
        std::string file, path;
    };
    struct Instance {
        std::string parent; // the path of an object the scene file writes
        std::string use;    // the template
        std::string name;   // the instance's name under the parent
        std::string file, path;
    };
    std::vector<Include> includes;
    std::vector<Instance> instances;
};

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
    // A scene file of the scenes folder is about to be built (load_scene_file): what the game adds
    // to it, or the game's own error, which refuses the scene as an error of its file does. Empty:
    // nothing added.
    std::function<std::optional<std::string>(Engine&, const std::string& scene, SceneAdditions&)>
        scene_additions;
    // A scene file of the scenes folder is built, not yet running: the game's checks across its
    // objects (an error refuses the scene). Empty: none.
    std::function<std::optional<std::string>(Engine&, Scene&)> check_scene;
    // A virtual axis is registered under a name already registered (after the error line, before the
    // old axis is replaced).
    std::function<void(Engine&, const std::string&)> second_axis_registration;
};

} // namespace vantor
