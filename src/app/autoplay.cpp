#include "autoplay.hpp"

#include "platform/collider.hpp"
#include "platform/fighter.hpp"
#include "platform/fly_mode.hpp"
#include "platform/locomotion.hpp"
#include "platform/navigation.hpp"
#include "platform/physics_system.hpp"
#include "platform/ui.hpp"
#include "run_folder.hpp"
#include "script_runner.hpp"
#include "selector.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <span>
#include <system_error>

namespace vantor {

namespace {

// ---------------------------------------------------------------------------------------------
// The plans. A move is aimed at a selector of the running scene; `until` (optional) ends it early:
// "on:SEL" when SEL finds an active object, "off:SEL" when it finds none that is on.

enum class Move {
    fight,        // the nearest standing enemy, until none stands
    go,           // on foot to the target (the centre of its collider), until there or `until`
    fly,          // take off if on the ground, then fly to the target, until there or `until`
    follow_arrow, // wherever the guidance arrow's checkpoint is, on foot or flying when it is high
    wait,         // no input until `until`
};

struct Step {
    Move move;
    const char* target = "";
    const char* until = "";
};

struct Plan {
    int level;
    const char* won_by; // empty: "knock-outs N", counted at the finish
    std::span<const Step> steps;
};

constexpr Step fight_them_all[] = {{Move::fight}};
constexpr Step follow_the_arrow[] = {{Move::follow_arrow, "tag:Arrow"}};
// Each pickup and drop volume of a rescue switches on the next; the bot stays at one until it does.
constexpr Step rescue_the_passengers[] = {
    {Move::go, "tag:Player11", "on:tag:Player12"}, {Move::go, "tag:Player12", "on:tag:Player13"},
    {Move::go, "tag:Player13", "on:tag:Player14"}, {Move::go, "tag:Player14", "on:tag:Player15"},
    {Move::go, "tag:Player15", "on:tag:Player16"}, {Move::go, "tag:Player16"},
};
constexpr Step rescue_the_pedestrians[] = {
    {Move::go, "tag:Player21", "on:tag:Player22"},
    {Move::go, "tag:Player22", "on:tag:Player23"},
    {Move::go, "tag:Player23", "on:tag:Player24"},
    {Move::go, "tag:Player24"},
};
// From the roof at 71 m down to the ambulance point and up again, four times.
constexpr Step rescue_from_the_roof[] = {
    {Move::fly, "tag:Player1", "on:tag:Player2"}, {Move::fly, "tag:Player2", "on:tag:Player3"},
    {Move::fly, "tag:Player3", "on:tag:Player4"}, {Move::fly, "tag:Player4", "on:tag:Player5"},
    {Move::fly, "tag:Player5", "on:tag:Player6"}, {Move::fly, "tag:Player6", "on:tag:Player7"},
    {Move::fly, "tag:Player7", "on:tag:Player8"}, {Move::fly, "tag:Player8"},
};
// The beaten man, past the thugs, out of the alley to the ambulance (the volumes carry the
// behaviours that react to the hero).
constexpr Step carry_the_man[] = {
    {Move::go, "Level9Ist", "on:Level_Complete9"},
    {Move::go, "Level_Complete9"},
};
// The drowning girl from the bay to the finish block on the sand.
constexpr Step save_the_girl[] = {
    {Move::go, "level2Complete", "on:CompleteFinish"},
    {Move::go, "CompleteFinish"},
};
// The injured woman: her pickup volume, then the drop volume it opens at the hospital.
constexpr Step deliver_the_woman[] = {
    {Move::go, "tag:Player1", "on:tag:InjuredFinish"},
    {Move::go, "tag:InjuredFinish"},
};

constexpr Plan plans[] = {
    {1, "rescue 3 people", rescue_the_passengers},  // the falling plane's passengers to the ambulance
    {2, "rescue 2 people", rescue_the_pedestrians}, // the pedestrians at the oil tanker
    {3, "", fight_them_all},                        // the bus hijackers
    {4, "rescue 4 people", rescue_from_the_roof},   // the burning office, by air
    {5, "", fight_them_all},                        // the bank robbers
    {6, "delivery", deliver_the_woman},             // the injured woman to the hospital
    {7, "carry to safety", carry_the_man},          // the man beaten in the narrow street
    {8, "rescue from the water", save_the_girl},    // the drowning girl
    {9, "", fight_them_all},                        // the goons chasing a girl
    {10, "", fight_them_all},                       // the thugs and their boss
};

const Plan* plan_for(int level) {
    for (const Plan& p : plans)
        if (p.level == level) return &p;
    return nullptr;
}

std::string describe(const Step& s) {
    switch (s.move) {
    case Move::fight:
        return "fight the nearest standing enemy";
    case Move::go:
        return fmt::format("go to {}", s.target);
    case Move::fly:
        return fmt::format("fly to {}", s.target);
    case Move::follow_arrow:
        return "follow the arrow";
    case Move::wait:
        return fmt::format("wait until {}", s.until);
    }
    return "?";
}

// ---------------------------------------------------------------------------------------------
// The buttons the bot presses, found by their bindings as `button:Class.Handler(ARG)` does.

struct Binding {
    const char* cls;
    const char* handler;
    const char* arg; // nullptr: any
};

enum Btn {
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
    level_1, // ten level buttons follow
    button_count = level_1 + 10,
};

constexpr const char* level_args[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};

Binding binding(int b) {
    switch (b) {
    case privacy_accept:
        return {"Main_Menu", "PrivicyAccept", nullptr};
    case menu_play:
        return {"Main_Menu", "Play", nullptr};
    case level_select:
        return {"Main_Menu", "LevelSlect", nullptr};
    case character_play:
        return {"CharecterSlection", "played_fn", nullptr};
    case skip_scene:
        return {"Level_Manager", "SkipScene", nullptr};
    case briefing_ok:
        return {"Instruction", "InstructionOk", nullptr};
    case panel_next:
        return {"Game_Play", "OnClickFunction", "Next"};
    case panel_home:
        return {"Game_Play", "OnClickFunction", "Home"};
    case pause:
        return {"Game_Play", "OnClickFunction", "Pause"};
    case kick:
        return {"Game_Play", "kick", nullptr};
    case laser:
        return {"Game_Play", "LazerOn", nullptr};
    case fly_up:
        return {"Game_Play", "fly", nullptr};
    case fly_land:
        return {"Game_Play", "flyNot", nullptr};
    case fly_lift:
        return {"FlyingControl", "FlyBtn", nullptr};
    case run:
        return {"Game_Play", "Run", nullptr};
    default:
        return {"Main_Menu", "SelelctLevel", level_args[b - level_1]};
    }
}

// Pointer ids: one for clicks, one per held button.
constexpr int click_pointer = 1;
constexpr int kick_pointer = 2;
constexpr int laser_pointer = 3;
constexpr int run_pointer = 4;
constexpr int lift_pointer = 5;

constexpr float pi = 3.14159265f;

glm::vec2 flat(glm::vec3 v) {
    return {v.x, v.z};
}

// Degrees from heading `f` to direction `t` on the ground, positive to the right.
float bearing(glm::vec3 f, glm::vec3 t) {
    return std::atan2(f.z * t.x - f.x * t.z, f.x * t.x + f.z * t.z) * 180.0f / pi;
}

} // namespace

bool AutoplayResult::passed() const {
    if (!finished || !store_ok) return false;
    for (const auto& l : levels)
        if (!l.won) return false;
    return !levels.empty();
}

// ---------------------------------------------------------------------------------------------

struct Autoplay::State {
    State(Session& s, AutoplayOptions o)
        : session(s), engine(s.engine()), options(std::move(o)), dt(1.0 / options.fps) {}

    Session& session;
    Engine& engine;
    AutoplayOptions options;
    double dt;
    AutoplayResult result;
    bool started = false;
    // Levels 1 to 10 in order: the whole game, from an empty store.
    bool whole_game() const {
        if (options.levels.size() != 10) return false;
        for (std::size_t i = 0; i < 10; ++i)
            if (options.levels[i] != static_cast<int>(i) + 1) return false;
        return true;
    }

    // Which wanted level is next, and the frame at which the bot began working towards it.
    std::size_t wanted_index = 0;
    std::int64_t level_began = 0;
    int wanted() const { return wanted_index < options.levels.size() ? options.levels[wanted_index] : 0; }
    std::int64_t budget_frames() const { return static_cast<std::int64_t>(420.0 * options.fps); }

    // The running scene, noticed by a weak reference to its first object.
    std::weak_ptr<GameObject> scene_marker;
    std::int64_t scene_frame = 0; // frames since the scene was entered
    std::array<std::vector<std::weak_ptr<GameObject>>, button_count> buttons;
    std::int64_t cooldown_until = 0; // no click before this frame: a player's pace, and one at a time

    // Gameplay.
    int level_here = 0;
    std::weak_ptr<GameObject> fail_panel, hud;
    bool level_recorded = false;
    bool leaving = false; // the level is not (or no more) the wanted one: out through the panels
    std::size_t step_index = 0;
    // What the step's target and `until` selectors can mean, found once per step (see gather).
    struct Candidates {
        bool gathered = false;
        bool by_tag = false;
        std::int64_t found_at = 0;
        std::vector<std::weak_ptr<GameObject>> objects;
    };
    Candidates target_objects, until_objects;

    // Holds and sticks.
    struct Held {
        bool down = false;
        glm::vec2 at{0.0f};
    };
    Held held_kick, held_laser, held_run, held_lift;
    float posted_h = 0.0f, posted_v = 0.0f, posted_fh = 0.0f, posted_fv = 0.0f;

    // The walk: the path's corners and where it was planned to.
    std::vector<glm::vec3> corners;
    std::size_t corner = 0;
    glm::vec3 path_to{0.0f};
    std::int64_t path_frame = -1000;
    glm::vec3 progress_at{0.0f};
    std::int64_t progress_frame = 0;
    std::int64_t sidestep_until = 0;
    float sidestep_sign = 1.0f;
    std::vector<Fighter*> roster;
    // The sensors of the traffic cars (a car halts while the hero stands in its sensor).
    std::vector<std::weak_ptr<GameObject>> car_sensors;

    // Closing.
    bool closing = false;
    std::int64_t closing_frames = 0;
    std::weak_ptr<GameObject> closing_scene;

    std::int64_t frame() const { return result.frames; }
    Scene* scene() { return engine.scene(); }

    // -- the run --------------------------------------------------------------------------------

    bool step() {
        if (result.finished) return false;
        if (!started) {
            started = true;
            for (int l : options.levels)
                if (l < 1 || l > 10) {
                    fail_run(fmt::format("not a level (1 to 10): {}", l));
                    return false;
                }
            if (options.levels.empty() || options.fps < 1) {
                fail_run(options.levels.empty() ? "no levels to play" : "a frame rate below 1");
                return false;
            }
            if (!whole_game()) {
                engine.store().set_int("UnlockStatus", 9);
                engine.store().persist();
            }
            if (auto err = session.start()) {
                fail_run(fmt::format("the program could not start: {}", *err), wanted());
                return false;
            }
        }
        notice_scene();
        if (closing)
            close();
        else
            decide();
        if (result.finished) return false;
        session.frame(dt);
        ++result.frames;
        ++scene_frame;
        result.seconds = static_cast<double>(result.frames) * dt;
        return true;
    }

    void fail_run(const std::string& why, int level = 0) {
        AutoplayLevel l;
        l.level = level;
        l.how = why;
        result.levels.push_back(l);
        emit(l);
        finish();
    }

    void emit(const AutoplayLevel& l) {
        if (options.out) *options.out << Autoplay::line(l) << '\n';
    }

    void finish() {
        release_all();
        check_store();
        result.finished = true;
    }

    void check_store() {
        if (result.store_checked) return;
        result.store_checked = true;
        const ProgressStore& store = engine.store();
        const int status = store.get_int("UnlockStatus");
        const int score = store.get_int("Secore");
        int won = 0, last_won = 0;
        for (const auto& l : result.levels)
            if (l.won) {
                ++won;
                last_won = std::max(last_won, l.level);
            }
        result.store_line = fmt::format("store: UnlockStatus {}, Secore {}", status, score);
        if (whole_game())
            result.store_ok = status == 10 && score == 3000;
        else
            result.store_ok = score == 300 * won && status >= std::max(9, last_won);
        if (options.out) *options.out << result.store_line << '\n';
    }

    void notice_scene() {
        Scene* s = scene();
        const bool same =
            s && !s->roots().empty() && !scene_marker.expired() && scene_marker.lock() == s->roots().front();
        if (same) return;
        scene_marker = s && !s->roots().empty() ? std::weak_ptr<GameObject>(s->roots().front())
                                                : std::weak_ptr<GameObject>();
        scene_frame = 0;
        index_buttons();
        release_all();
        level_here = 0;
        leaving = false;
        fail_panel.reset();
        hud.reset();
        if (s && s->name() == "Gameplay") enter_gameplay();
        menu_picked = menu_played = false;
    }

    void index_buttons() {
        for (auto& list : buttons)
            list.clear();
        Scene* s = scene();
        if (!s) return;
        s->for_each([&](GameObject& o) {
            if (auto* b = o.get_component<Button>())
                for (int i = 0; i < button_count; ++i) {
                    const Binding bind = binding(i);
                    const std::string arg = bind.arg ? bind.arg : "";
                    if (b->bound_to(bind.cls, bind.handler, bind.arg ? &arg : nullptr))
                        buttons[static_cast<std::size_t>(i)].push_back(o.weak_from_this());
                }
            return true;
        });
    }

    // The first usable button of that binding whose centre the pointer reaches (nothing on top).
    GameObject* reachable(int b, glm::vec2* centre_out = nullptr) {
        Scene* s = scene();
        if (!s) return nullptr;
        const UiScreen screen = engine.ui_screen();
        for (const auto& weak : buttons[static_cast<std::size_t>(b)]) {
            auto o = weak.lock();
            if (!o || !o->active_in_hierarchy()) continue;
            Button* button = o->get_component<Button>();
            if (!button || !button->can_use()) continue;
            const auto centre = Input::centre_of(*o, screen);
            if (!centre || Input::button_at(*s, screen, *centre) != button) continue;
            if (centre_out) *centre_out = *centre;
            return o.get();
        }
        return nullptr;
    }

    bool click(int b) {
        if (frame() < cooldown_until) return false;
        glm::vec2 at;
        if (!reachable(b, &at)) return false;
        engine.input().pointer_down(click_pointer, at);
        engine.input().pointer_up(click_pointer, at);
        cooldown_until = frame() + 8;
        return true;
    }

    void hold(int b, int pointer, Held& h, bool want) {
        if (want && !h.down) {
            glm::vec2 at;
            if (!reachable(b, &at)) return;
            engine.input().pointer_down(pointer, at);
            h = {true, at};
        } else if (!want && h.down) {
            engine.input().pointer_up(pointer, h.at);
            h.down = false;
        }
    }

    void post(const char* name, float& posted, float value) {
        if (std::abs(value - posted) < 1e-4f) return;
        engine.input().post_axis(name, value);
        posted = value;
    }

    void release_all() {
        hold(fly_lift, lift_pointer, held_lift, false);
        hold(kick, kick_pointer, held_kick, false);
        hold(laser, laser_pointer, held_laser, false);
        hold(run, run_pointer, held_run, false);
        post("Horizontal", posted_h, 0.0f);
        post("Vertical", posted_v, 0.0f);
        post("Horizontal_1", posted_fh, 0.0f);
        post("Vertical_1", posted_fv, 0.0f);
    }

    void decide() {
        Scene* s = scene();
        if (!s) return;
        if (wanted() && frame() - level_began > budget_frames()) {
            level_ended(false, s->name() == "Gameplay" && level_here == wanted()
                                   ? "stuck: no finish within " + budget_text() + " (" + step_text() + ")"
                                   : "stuck in " + s->name() + " within " + budget_text());
            if (result.finished) return;
        }
        if (s->name() == "Main_Menu")
            menu();
        else if (s->name() == "Gameplay")
            gameplay();
    }

    std::string budget_text() const {
        return fmt::format("{:g} game seconds", static_cast<double>(budget_frames()) * dt);
    }

    // A wanted level has ended: a line, and on to the next one (or the end of the run).
    void level_ended(bool won, const std::string& how) {
        AutoplayLevel l;
        l.level = wanted();
        l.won = won;
        l.how = how;
        l.frames = frame() - level_began;
        l.seconds = static_cast<double>(l.frames) * dt;
        result.levels.push_back(l);
        emit(l);
        release_all();
        level_recorded = true;
        menu_picked = menu_played = false;
        ++wanted_index;
        level_began = frame();
        // The whole game from an empty store cannot go past a level that was not won: the next one
        // stays locked.
        if (!won && (whole_game() || !wanted())) {
            finish();
            return;
        }
        if (!wanted()) closing = true;
        leaving = true;
    }

    // After the last level: until the next scene has run a couple of frames (the menu's lock check
    // writes "UnlockStatus" at its start), then the store.
    void close() {
        Scene* s = scene();
        if (closing_frames == 0) closing_scene = scene_marker;
        ++closing_frames;
        if (s && s->name() == "Gameplay" && scene_marker.lock() == closing_scene.lock()) {
            // Still on the completion panel: Next takes the player on.
            click(panel_next);
            if (closing_frames < 600) return;
        }
        if (scene_frame >= 2 || closing_frames >= 600) finish();
    }

    // -- the menu -------------------------------------------------------------------------------

    bool menu_picked = false, menu_played = false;
    int locked_frames = 0;
    std::int64_t menu_played_frame = 0;

    void menu() {
        if (!wanted()) return;
        if (click(privacy_accept)) return;
        if (menu_played) { // the loading bar fills; then "Gameplay"
            if (frame() - menu_played_frame > 10 * options.fps) {
                // The loading panel stays over the menu: no later level can be reached either.
                level_ended(false, "stuck in Main_Menu: the level did not load");
                if (!result.finished) finish();
            }
            return;
        }
        if (click(character_play)) {
            menu_played = true;
            menu_played_frame = frame();
            return;
        }
        if (menu_picked && click(level_select)) return;
        if (click(level_1 + wanted() - 1)) {
            menu_picked = true;
            return;
        }
        // Level selection is showing, and the wanted level's button is covered by its lock.
        if (!menu_picked && frame() >= cooldown_until && !reachable(level_1 + wanted() - 1)) {
            bool selection_shows = false;
            for (int b = level_1; b < level_1 + 10; ++b)
                selection_shows = selection_shows || reachable(b);
            if (selection_shows && ++locked_frames > 2 * options.fps) {
                level_ended(false, fmt::format("level {} is locked on level selection", wanted()));
                locked_frames = 0;
                return;
            }
        }
        click(menu_play);
    }

    // -- a level --------------------------------------------------------------------------------

    void enter_gameplay() {
        level_here = engine.store().get_int("Levels");
        level_recorded = false;
        leaving = level_here != wanted();
        step_index = 0;
        target_objects.gathered = until_objects.gathered = false;
        path_frame = -1000;
        std::string error;
        Selectors sel(engine);
        if (GameObject* o = sel.object("Level_Manager.Level_Fail", error)) fail_panel = o->weak_from_this();
        if (GameObject* o = sel.object("Level_Manager.Hud_Canvas", error)) hud = o->weak_from_this();
        car_sensors.clear();
        scene()->for_each([&](GameObject& o) {
            for (const auto& c : o.components())
                if (c->class_info().name == "avoidtrafic" && o.get_component<Collider>())
                    car_sensors.push_back(o.weak_from_this());
            return true;
        });
    }

    // A trace line: the frame, the level's step and where the hero is.
    void trace(const char* what) {
        if (!options.trace) return;
        const Fighter* h = hero();
        const glm::vec3 p = h ? h->game_object().transform().position() : glm::vec3(0.0f);
        *options.trace << fmt::format("frame {} level {} {}: hero at ({:.1f}, {:.1f}, {:.1f}){}{}{}{}{}{}{}\n",
                                      frame(), level_here, step_text(), p.x, p.y, p.z,
                                      h && flying(h->game_object()) ? " flying" : "",
                                      held_lift.down ? " lifting" : "", held_run.down ? " running" : "",
                                      held_kick.down ? " kicking" : "",
                                      held_laser.down ? " laser" : "", *what ? ", " : "", what);
    }

    std::string step_text() const {
        const Plan* p = plan_for(level_here);
        if (!p) return "no plan";
        if (step_index >= p->steps.size()) return "all steps done, no finish";
        return fmt::format("step {} of {}: {}", step_index + 1, p->steps.size(),
                           describe(p->steps[step_index]));
    }

    Fighter* hero() {
        Scene* s = scene();
        return s ? Fighter::hero_of(*s) : nullptr;
    }

    void gameplay() {
        // The completion panel: its Next.
        if (reachable(panel_next)) {
            release_all();
            if (!leaving && !level_recorded) level_ended(true, won_by());
            if (!closing) click(panel_next);
            return;
        }
        if (leaving) {
            leave();
            return;
        }
        Fighter* h = hero();
        if (h && h->knocked_out()) {
            level_ended(false, "defeat (" + step_text() + ")");
            return;
        }
        if (auto panel = fail_panel.lock(); panel && panel->active_in_hierarchy()) {
            level_ended(false, (time_left() <= 0.0 ? "time out (" : "mission failed (") + step_text() + ")");
            return;
        }
        // Before the mission starts: the cut scene's skip, then the briefing's OK.
        auto on = hud.lock();
        if (!h || !on || !on->active_in_hierarchy()) {
            if (!click(skip_scene)) click(briefing_ok);
            return;
        }
        play(*h);
    }

    // The level manager's countdown, as the HUD's timer shows it.
    double time_left() {
        Component* owner = nullptr;
        const FieldInfo* info = nullptr;
        std::string error;
        if (!Selectors(engine).field("Level_Manager.time", owner, info, error)) return 1.0;
        const FieldValue v = info->value(*owner);
        const auto* d = std::get_if<double>(&v);
        return d ? *d : 1.0;
    }

    std::string won_by() {
        const Plan* p = plan_for(level_here);
        if (p && *p->won_by) return p->won_by;
        int down = 0;
        Fighter::active_in(*scene(), roster);
        for (const Fighter* f : roster)
            if (f->team() == Fighter::Team::enemy && f->knocked_out()) ++down;
        return fmt::format("knock-outs {}", down);
    }

    // Out of a level that is not wanted: past the cut scene and the briefing, then pause and Home (or
    // Home on the failure panel).
    void leave() {
        release_all();
        if (wanted() == 0 && !closing) return;
        if (click(panel_home)) return;
        if (click(skip_scene)) return;
        if (click(briefing_ok)) return;
        click(pause);
    }

    void advance() {
        trace("step done");
        ++step_index;
        target_objects.gathered = until_objects.gathered = false;
        path_frame = -1000;
        release_all();
    }

    void play(Fighter& h) {
        if (options.trace && frame() % options.fps == 0) trace("");
        const Plan* p = plan_for(level_here);
        if (!p || step_index >= p->steps.size()) {
            release_all();
            return;
        }
        const Step& st = p->steps[step_index];
        if (*st.until && until_reached(st.until)) {
            advance();
            return;
        }
        GameObject& me = h.game_object();
        switch (st.move) {
        case Move::fight:
            if (!fight(me)) advance();
            break;
        case Move::go:
            if (GameObject* t = find_target(st.target)) {
                if (walk_to(me, aim_of(*t), 0.5f) && !*st.until) advance();
            } else {
                stand();
            }
            break;
        case Move::fly:
            if (GameObject* t = find_target(st.target)) {
                if (fly_to(me, aim_of(*t)) && !*st.until) advance();
            } else {
                stand();
            }
            break;
        case Move::follow_arrow:
            if (GameObject* t = find_target(st.target)) {
                const glm::vec3 aim = aim_of(*t);
                // Higher than a kerb (a roof), or down from one: by air.
                const float above = t->transform().position().y - me.transform().position().y;
                if (above > 0.5f || above < -4.0f || flying(me))
                    fly_to(me, aim);
                else
                    walk_to(me, aim, 0.5f);
            } else {
                stand();
            }
            break;
        case Move::wait:
            stand();
            break;
        }
    }

    // The objects a selector can mean, on or off, so that looking at them later walks nothing:
    // "tag:T" is every object tagged T (the one that counts is the first that is on, in scene order,
    // as a tag lookup finds it); another selector is the one object it names, looked up again a few
    // times a second while it finds nothing that is on.
    void gather(const char* sel, Candidates& c) {
        c.gathered = true;
        c.found_at = frame();
        c.objects.clear();
        const std::string_view s = sel;
        c.by_tag = s.starts_with("tag:") && s.find('/') == std::string_view::npos;
        if (c.by_tag) {
            const std::string_view tag = s.substr(4);
            scene()->for_each([&](GameObject& o) {
                if (o.tag() == tag) c.objects.push_back(o.weak_from_this());
                return true;
            });
            return;
        }
        std::string error;
        if (GameObject* o = Selectors(engine).object(s, error)) c.objects.push_back(o->weak_from_this());
    }

    GameObject* first_on(const char* sel, Candidates& c) {
        if (!c.gathered || (!c.by_tag && frame() - c.found_at >= 30 && !on_among(c))) gather(sel, c);
        return on_among(c);
    }

    static GameObject* on_among(const Candidates& c) {
        for (const auto& weak : c.objects)
            if (auto o = weak.lock(); o && o->active_in_hierarchy() && !o->destroy_pending()) return o.get();
        return nullptr;
    }

    // An `until` condition: "on:SEL" holds while SEL means an object that is on, "off:SEL" while not.
    bool until_reached(const char* until) {
        std::string_view u = until;
        const bool want_on = u.starts_with("on:");
        return (first_on(until + (want_on ? 3 : 4), until_objects) != nullptr) == want_on;
    }

    GameObject* find_target(const char* sel) { return first_on(sel, target_objects); }

    // Where to go for an object: the centre of its collider (a volume), else its position.
    static glm::vec3 aim_of(const GameObject& o) {
        if (const Collider* c = o.get_component<Collider>()) return c->world_center();
        return o.transform().position();
    }

    bool flying(const GameObject& me) {
        const FlyMode* f = me.get_component<FlyMode>();
        return f && f->flying();
    }

    void stand() {
        post("Horizontal", posted_h, 0.0f);
        post("Vertical", posted_v, 0.0f);
        hold(run, run_pointer, held_run, false);
        hold(kick, kick_pointer, held_kick, false);
        hold(laser, laser_pointer, held_laser, false);
    }

    // The ground stick pushed toward world direction `dir` (x, z), relative to the camera's heading.
    void steer(const GameObject& me, glm::vec3 dir, float amount) {
        dir.y = 0.0f;
        const float len = std::sqrt(dir.x * dir.x + dir.z * dir.z);
        if (len < 1e-4f) {
            stand();
            return;
        }
        dir /= len;
        glm::vec3 fwd{0.0f, 0.0f, 1.0f}, right{1.0f, 0.0f, 0.0f};
        if (const Locomotion* loco = me.get_component<Locomotion>()) loco->camera_axes(fwd, right);
        const float x = glm::dot(dir, right) * amount;
        const float y = glm::dot(dir, fwd) * amount;
        // Quantised, so that a steady walk posts nothing new.
        post("Horizontal", posted_h, std::round(x * 64.0f) / 64.0f);
        post("Vertical", posted_v, std::round(y * 64.0f) / 64.0f);
    }

    // On foot toward `to` along the navigation mesh; true once within `near` (on the ground plane).
    bool walk_to(const GameObject& me, glm::vec3 to, float near) {
        const glm::vec3 at = me.transform().position();
        if (glm::length(flat(to - at)) < near) {
            stand();
            return true;
        }
        if (frame() - path_frame >= 60 || glm::length(flat(to - path_to)) > 1.0f) plan_path(at, to);
        while (corner + 1 < corners.size() && glm::length(flat(corners[corner] - at)) < 0.35f)
            ++corner;
        glm::vec3 dir = corners[corner] - at;
        // Stuck against something that moves (a car that halted for the hero) or a corner: step aside.
        if (frame() - progress_frame >= 60) {
            if (glm::length(flat(at - progress_at)) < 0.5f && frame() >= sidestep_until) {
                sidestep_until = frame() + 45;
                sidestep_sign = -sidestep_sign;
            }
            progress_at = at;
            progress_frame = frame();
        }
        if (frame() < sidestep_until) {
            dir = glm::vec3(dir.z, 0.0f, -dir.x) * sidestep_sign + dir * 0.3f;
            path_frame = -1000; // plan again afterwards
        }
        const float left = glm::length(flat(to - at));
        dir = around_traffic(at, dir, to);
        steer(me, dir, left < 1.0f ? 0.5f : 1.0f);
        // A long straight leg ahead: run (the run button pushes the hero along its heading); on
        // until the way turns or the leg is nearly done, so that the button is not pressed and let go
        // in turn.
        const float off_heading = std::abs(bearing(me.transform().forward(), dir));
        const float leg = glm::length(flat(corners[corner] - at));
        const bool sidestepping = frame() < sidestep_until;
        const bool keep_running = held_run.down && off_heading < 25.0f && leg > 5.0f && !sidestepping;
        hold(run, run_pointer, held_run,
             keep_running || (off_heading < 8.0f && leg > 10.0f && !sidestepping));
        return false;
    }

    // Around the traffic cars: each car's sensor, as a circle a little wider than the box, is walked
    // round when it lies across the way ahead and left sideways when the hero is in it, so that no car
    // halts for him. A sensor over the goal itself is not avoided.
    glm::vec3 around_traffic(glm::vec3 at, glm::vec3 dir, glm::vec3 goal) {
        dir.y = 0.0f;
        const float len = glm::length(dir);
        if (len < 1e-4f) return dir;
        const glm::vec3 way = dir / len;
        constexpr float look_ahead = 4.0f;
        for (const auto& weak : car_sensors) {
            auto o = weak.lock();
            if (!o || !o->active_in_hierarchy()) continue;
            // Far off: not worth the sensor's exact place.
            if (glm::length(flat(o->transform().position() - at)) > 20.0f) continue;
            const Collider* sensor = o->get_component<Collider>();
            if (!sensor) continue;
            glm::vec3 c = sensor->world_center();
            c.y = 0.0f;
            const float r =
                0.5f * std::sqrt(sensor->size.x * sensor->size.x + sensor->size.z * sensor->size.z) + 0.6f;
            if (glm::length(flat(goal - c)) < r) continue;
            glm::vec3 rel = c - at;
            rel.y = 0.0f;
            const float d = glm::length(rel);
            if (d < r) return -rel / std::max(d, 1e-3f) + way * 0.3f; // in it: out sideways
            const float t = glm::dot(rel, way);
            if (t <= 0.0f || t > look_ahead + r || glm::length(rel - way * t) >= r) continue;
            // Across the way: along its edge, on the side away from its centre.
            const glm::vec3 right{way.z, 0.0f, -way.x};
            const float side = glm::dot(rel, right) > 0.0f ? -1.0f : 1.0f;
            return right * side + way * 0.4f;
        }
        return dir;
    }

    void plan_path(glm::vec3 from, glm::vec3 to) {
        corners.clear();
        corner = 0;
        path_to = to;
        path_frame = frame();
        if (NavMesh* mesh = engine.physics().nav_mesh()) mesh->find_path(from, to, corners);
        // The mesh's corners end where it can reach; from there straight on to the point itself (a
        // volume over the water, on a roof, inside a doorway).
        if (corners.empty() || glm::length(flat(corners.back() - to)) > 0.3f) corners.push_back(to);
        if (corners.size() > 1 && glm::length(flat(corners.front() - from)) < 0.35f) corner = 1;
    }

    // The nearest standing enemy: walk up, face it, kick while it is in reach, the laser while it is
    // straight ahead a little farther off. False when nobody is standing.
    bool fight(const GameObject& me) {
        Fighter::active_in(*scene(), roster);
        const glm::vec3 at = me.transform().position();
        const Fighter* nearest = nullptr;
        float best = 0.0f;
        for (const Fighter* f : roster) {
            if (f->team() != Fighter::Team::enemy || f->knocked_out()) continue;
            const float d = glm::length(flat(f->game_object().transform().position() - at));
            if (!nearest || d < best) {
                nearest = f;
                best = d;
            }
        }
        if (!nearest) {
            stand();
            return false;
        }
        const glm::vec3 them = nearest->game_object().transform().position();
        const glm::vec3 to = them - at;
        const float facing = std::abs(bearing(me.transform().forward(), to));
        if (best > 1.4f)
            walk_to(me, them, 0.0f);
        else if (facing > 20.0f)
            steer(me, to, 0.12f);
        else
            steer(me, to, 0.0f);
        if (best < 12.0f) hold(run, run_pointer, held_run, false);
        hold(kick, kick_pointer, held_kick, best < 2.3f && facing < 60.0f);
        hold(laser, laser_pointer, held_laser, best >= 2.3f && best < 7.5f && facing < 12.0f);
        return true;
    }

    // Flying: the fly button takes off (7 m up), Up held lifts the hero until he is above the point,
    // then the flight stick turns him toward it and flies him there, and Land lets him down. True
    // once he stands within reach of the point again.
    bool fly_to(const GameObject& me, glm::vec3 to) {
        stand();
        const glm::vec3 at = me.transform().position();
        const glm::vec3 d = to - at;
        const float dist = glm::length(flat(d));
        const bool in_flight = flying(me);
        auto sticks = [&](float h, float v) {
            post("Horizontal_1", posted_fh, std::round(h * 64.0f) / 64.0f);
            post("Vertical_1", posted_fv, std::round(v * 64.0f) / 64.0f);
        };
        const bool climb = in_flight && dist >= 1.5f && at.y < to.y + 0.5f;
        hold(fly_lift, lift_pointer, held_lift, climb);
        if (dist < 1.5f) {
            sticks(0.0f, 0.0f);
            if (in_flight) click(fly_land);
            return !in_flight && std::abs(d.y) < 2.5f;
        }
        if (!in_flight || climb) {
            sticks(0.0f, 0.0f);
            if (!in_flight && frame() - fly_pressed >= 15 && click(fly_up)) fly_pressed = frame();
            return false;
        }
        const float turn = bearing(me.transform().forward(), d);
        const float ahead = std::abs(turn) < 40.0f ? std::clamp(dist / 10.0f, 0.15f, 1.0f) : 0.0f;
        sticks(std::clamp(turn / 25.0f, -1.0f, 1.0f), ahead);
        return false;
    }
    std::int64_t fly_pressed = -1000;
};

// ---------------------------------------------------------------------------------------------

Autoplay::Autoplay(Session& session, AutoplayOptions options)
    : state_(std::make_unique<State>(session, std::move(options))) {}

Autoplay::~Autoplay() = default;

bool Autoplay::step() {
    return state_->step();
}

const AutoplayResult& Autoplay::result() const {
    return state_->result;
}

std::string Autoplay::line(const AutoplayLevel& l) {
    if (l.level < 1 || l.level > 10) return "autoplay: nothing played: " + l.how;
    if (l.won)
        return fmt::format("level {}: won by {} in {:.2f} game seconds ({} frames)", l.level, l.how,
                           l.seconds, l.frames);
    return fmt::format("level {}: not won: {} after {:.2f} game seconds ({} frames)", l.level, l.how,
                       l.seconds, l.frames);
}

std::string Autoplay::summary(const AutoplayResult& r, double wall_seconds) {
    int won = 0;
    for (const auto& l : r.levels)
        if (l.won) ++won;
    const double speed = wall_seconds > 0.0 ? r.seconds / wall_seconds : 0.0;
    return fmt::format("autoplay: {} of {} levels won, {:.2f} game seconds ({} frames), wall {:.3f} s, "
                       "speed {:.0f}x real time",
                       won, r.levels.size(), r.seconds, r.frames, wall_seconds, speed);
}

std::optional<std::string> Autoplay::store_problem(const ProgressStore& store) {
    if (store.values().empty()) return std::nullopt;
    return fmt::format("{} already holds progress ({} values); autoplay starts from an empty store: give "
                       "a new folder, or none for a temporary one",
                       store.file().empty() ? std::string("the store") : store.file().string(),
                       store.values().size());
}

// ---------------------------------------------------------------------------------------------

namespace {

// Where the navigation mesh of a run in a temporary folder is kept for the next run (the user's cache
// folder), or empty.
std::filesystem::path user_cache_dir() {
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) return std::filesystem::path(x) / "vantor";
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".cache" / "vantor";
    return {};
}

} // namespace

int run_autoplay(const AutoplayRunOptions& options, std::ostream& out, std::ostream& err) {
    for (int l : options.play.levels)
        if (l < 1 || l > 10) {
            err << "vantor: --levels takes levels 1 to 10, found " << l << '\n';
            return 2;
        }
    // Without a save folder: a new one of this run's alone, removed when it ends (or by a later run when
    // this one is killed).
    std::optional<RunFolder> temp;
    std::filesystem::path save_dir = options.save_dir;
    if (save_dir.empty()) {
        std::string problem;
        if (const auto parent = run_folders_parent(problem); !parent.empty())
            temp.emplace(RunFolder::make(parent, problem));
        if (!temp || temp->path().empty()) {
            err << "vantor: no temporary save folder could be made: " << problem << '\n';
            return 2;
        }
        save_dir = temp->path();
    }
    int code = 1;
    {
        SessionOptions so;
        so.scenes_dir = options.scenes_dir;
        so.save_dir = save_dir;
        if (temp) so.save_lock = &temp->lock();
        // The game's error lines (a scene file that does not load, a save that cannot be written),
        // shown when the run fails.
        std::vector<std::string> errors;
        so.sinks.push_back([&errors](LogLevel level, std::string_view line) {
            if (level == LogLevel::error && errors.size() < 20 &&
                std::find(errors.begin(), errors.end(), line) == errors.end())
                errors.emplace_back(line);
        });
        Session session(so);
        if (auto refusal = session.save_folder_refusal()) {
            err << "vantor: " << *refusal << '\n';
            return 2;
        }
        if (temp)
            if (auto cache = user_cache_dir(); !cache.empty())
                session.engine().nav_cache().set_directory(cache / "navmesh-cache");
        if (auto problem = Autoplay::store_problem(session.engine().store())) {
            err << "vantor: " << *problem << '\n';
            return 2;
        }
        AutoplayOptions play = options.play;
        play.out = &out;
        Autoplay bot(session, play);
        FrontEndHook* window = options.front_end;
        if (window) window->attach(session.engine());
        const auto began = std::chrono::steady_clock::now(); // the wall clock: the summary's only
        bool closed = false;
        while (bot.step())
            if (window && !window->after_frame(session.engine())) {
                closed = true;
                break;
            }
        if (window) window->detach(session.engine());
        if (closed) {
            err << "vantor: stopped: the window was closed\n";
            return 2;
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        out << Autoplay::summary(bot.result(), wall) << '\n';
        code = bot.result().passed() ? 0 : 1;
        if (!session.engine().store().close()) code = 1;
        if (code != 0)
            for (const auto& e : errors)
                err << "error: " << e << '\n';
    }
    return code;
}

} // namespace vantor
