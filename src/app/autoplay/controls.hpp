#pragma once
// The autoplay bot's hands: the buttons it presses, found by the handler their bindings call, and the
// two sticks. A button is pressed by pointer events at its centre, and only when the pointer reaches
// it there (nothing on top, usable), as a player's finger would; a stick is a named axis.
//
// A button is named by its class's table and the handler name that table registers (the names scene
// files and play scripts use). The class is a C++ type, so a renamed class fails to compile; the
// handler is looked up in the table when the bot starts (check_bindings), so a renamed handler
// stops the run at once with a line that names it.

#include "platform/core/engine.hpp"
#include "platform/core/reflection.hpp"

#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantor::autoplay {

// A handler of a class table, by the name the table registers.
struct Handler {
    const ClassInfo& (*cls)();
    const char* name;
};

// A button's binding: the handler it calls and, when given, the argument it calls it with.
struct Binding {
    Handler handler;
    std::optional<std::string> arg; // nullopt: any argument
};

// What is wrong with looking for buttons bound so: the class table has no such handler, or the handler
// takes no argument and one is given. nullopt: nothing.
std::optional<std::string> binding_problem(const Binding& binding);

enum Btn : int {
    privacy_accept,
    menu_play,
    level_select, // the select button under the level buttons
    character_play,
    skip_scene,
    briefing_ok,
    panel_next,
    panel_home,
    pause,
    kick,
    laser,
    fly_up,
    fly_land,
    fly_lift,
    run,
    page_previous, // level selection's arrows, shown when the levels fill more than one page
    page_next,
    level_1, // a level button for each level follows
};

// The button of a level's number on level selection.
Btn level_button(int level);
// The buttons the bot presses for a level table of `level_count` levels.
int button_count(int level_count);
// The binding the bot looks for to press `b`.
Binding binding(int b);
// Every binding the bot presses checked against the class tables: the first problem, or nullopt.
std::optional<std::string> check_bindings(int level_count);

class Controls {
public:
    // Buttons held down for a while, each with a pointer of its own (clicks use another).
    enum class Held { kick, laser, run, lift };
    // The ground stick's axes and the flight stick's.
    enum class Axis { ground_x, ground_y, flight_x, flight_y };

    // One level button for each level of the engine's level table.
    Controls(Engine& engine, const std::int64_t& frames);
    int level_count() const;

    // Finds the buttons of every binding in the running scene, once per scene.
    void index(Scene* scene);
    // The first usable button of that binding whose centre the pointer reaches; its centre in `centre`.
    GameObject* reachable(int b, glm::vec2* centre = nullptr);
    // A click at the button's centre: pointer down and up in one frame. No click before the last one's
    // cooldown has passed (a player's pace, and one at a time); false when nothing was clicked.
    bool click(int b);
    // The running scene has a button of that binding, usable or not.
    bool has(int b) const { return !buttons_[static_cast<std::size_t>(b)].empty(); }
    // A button of that binding is on in the hierarchy, reached or not (a level button on the page
    // that shows, under its lock or not).
    bool shown(int b) const;
    // The cooldown of the last click has passed.
    bool ready() const { return frames_ >= cooldown_until_; }

    // Down at its button's centre while `want`, up where it went down when not.
    void hold(Held h, bool want);
    bool held(Held h) const { return holds_[static_cast<std::size_t>(h)].down; }

    // Posts the axis when its value changes.
    void post(Axis axis, float value);
    // Every held button let go, both sticks back to the middle.
    void release_all();

private:
    struct Hold {
        bool down = false;
        glm::vec2 at{0.0f};
    };

    Engine& engine_;
    const std::int64_t& frames_;
    std::vector<std::vector<std::weak_ptr<GameObject>>> buttons_;
    std::int64_t cooldown_until_ = 0;
    std::array<Hold, 4> holds_{};
    std::array<float, 4> posted_{};
};

} // namespace vantor::autoplay
