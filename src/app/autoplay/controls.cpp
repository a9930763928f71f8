/*
 * Turns a button number or a stick axis into pointer and axis events on the engine's input. A
 * button number gives a binding, and index() walks a scene once to keep weak references to the
 * buttons that match each one. Clicks and holds then search only those lists, so index() has to
 * run for a scene before anything in it can be pressed. What is held down and what each axis last
 * received is remembered here, so that only changes are sent.
 */
#include "controls.hpp"

#include "core/level_manager.hpp"
#include "core/levels.hpp"
#include "frontend/instruction.hpp"
#include "frontend/level_pages.hpp"
#include "frontend/main_menu.hpp"
#include "garage/charecter_slection.hpp"
#include "hero/flying_control.hpp"
#include "hero/game_play.hpp"
#include "platform/core/input.hpp"
#include "platform/core/ui.hpp"

#include <fmt/format.h>

#include <cmath>

namespace vantor::autoplay {

namespace {

// Pointer ids: one for clicks, one per held button.
constexpr int click_pointer = 1;

// Each pointer id differs from the others and from click_pointer, so a click made during a hold
// doesn't lift the held button.
struct HeldButton {
    Btn button;
    int pointer;
};
// By Controls::Held.
constexpr HeldButton held_buttons[] = {{kick, 2}, {laser, 3}, {run, 4}, {fly_lift, 5}};

// By Controls::Axis: the axes the hero's locomotion and the flight control read.
constexpr const char* axis_names[] = {"Horizontal", "Vertical", "Horizontal_1", "Vertical_1"};

// Frames between two clicks.
constexpr std::int64_t click_cooldown = 8;

} // namespace

// A binding without an argument passes for a handler that takes one, since it stands for any
// argument.
std::optional<std::string> binding_problem(const Binding& b) {
    const ClassInfo& table = b.handler.cls();
    const HandlerInfo* h = table.handler(b.handler.name);
    if (!h)
        return fmt::format("the autoplay presses buttons bound to {}.{}, but the class table of {} "
                           "registers no handler \"{}\"",
                           table.name, b.handler.name, table.name, b.handler.name);
    if (b.arg && h->arg == ArgKind::none)
        return fmt::format("the autoplay presses buttons bound to {}.{}({}), but that handler takes no "
                           "argument",
                           table.name, b.handler.name, *b.arg);
    return std::nullopt;
}

// Levels count from 1: level 3 is level_1 + 2.
Btn level_button(int level) {
    return static_cast<Btn>(level_1 + level - 1);
}

// level_1 comes last in Btn, so its value is the number of fixed buttons: 17, which makes 27 for
// ten levels.
int button_count(int level_count) {
    return level_1 + level_count;
}

// Numbers from level_1 up reach the default case, where level_1 + 2 gives the argument "3". A new
// Btn without its own case would land there too and be looked for as a level of 0 or less.
Binding binding(int b) {
    switch (b) {
    case privacy_accept:
        return {{&Main_Menu::info, "PrivicyAccept"}, std::nullopt};
    case menu_play:
        return {{&Main_Menu::info, "Play"}, std::nullopt};
    case level_select:
        return {{&Main_Menu::info, "LevelSlect"}, std::nullopt};
    case character_play:
        return {{&CharecterSlection::info, "played_fn"}, std::nullopt};
    case skip_scene:
        return {{&Level_Manager::info, "SkipScene"}, std::nullopt};
    case briefing_ok:
        return {{&Instruction::info, "InstructionOk"}, std::nullopt};
    // The panel's Next and Home and the pause button share one handler; only the argument tells
    // them apart.
    case panel_next:
        return {{&Game_Play::info, "OnClickFunction"}, "Next"};
    case panel_home:
        return {{&Game_Play::info, "OnClickFunction"}, "Home"};
    case pause:
        return {{&Game_Play::info, "OnClickFunction"}, "Pause"};
    case kick:
        return {{&Game_Play::info, "kick"}, std::nullopt};
    case laser:
        return {{&Game_Play::info, "LazerOn"}, std::nullopt};
    case fly_up:
        return {{&Game_Play::info, "fly"}, std::nullopt};
    case fly_land:
        return {{&Game_Play::info, "flyNot"}, std::nullopt};
    case fly_lift:
        return {{&FlyingControl::info, "FlyBtn"}, std::nullopt};
    case run:
        return {{&Game_Play::info, "Run"}, std::nullopt};
    case page_previous:
        return {{&LevelPages::info, "ShowPreviousPage"}, std::nullopt};
    case page_next:
        return {{&LevelPages::info, "ShowNextPage"}, std::nullopt};
    default:
        return {{&Main_Menu::info, "SelelctLevel"}, std::to_string(b - level_1 + 1)};
    }
}

std::optional<std::string> check_bindings(int level_count) {
    for (int b = 0; b < button_count(level_count); ++b)
        if (auto problem = binding_problem(binding(b))) return problem;
    return std::nullopt;
}

// The frame counter is kept by reference: the caller advances it, and it must outlive this object.
Controls::Controls(Engine& engine, const std::int64_t& frames)
    : engine_(engine), frames_(frames), buttons_(static_cast<std::size_t>(button_count(levels::table(engine).level_count()))) {}

int Controls::level_count() const {
    return static_cast<int>(buttons_.size()) - level_1;
}

// The old lists are emptied first, so a null scene leaves no button to find. Buttons added to the
// scene later stay unknown until the next call.
void Controls::index(Scene* s) {
    for (auto& list : buttons_)
        list.clear();
    if (!s) return;
    std::vector<Binding> bindings;
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i)
        bindings.push_back(binding(i));
    s->for_each([&](GameObject& o) {
        if (auto* b = o.get_component<Button>())
            for (std::size_t i = 0; i < bindings.size(); ++i) {
                const Binding& bind = bindings[i];
                // A null argument matches whatever the button passes. There is no break, so one
                // button can enter several lists.
                if (b->bound_to(bind.handler.cls().name, bind.handler.name, bind.arg ? &*bind.arg : nullptr))
                    buttons_[i].push_back(o.weak_from_this());
            }
        return true;
    });
}

bool Controls::shown(int b) const {
    for (const auto& weak : buttons_[static_cast<std::size_t>(b)])
        if (auto o = weak.lock(); o && o->active_in_hierarchy()) return true;
    return false;
}

// Takes the first candidate that is alive, active and usable and that a pointer at its centre
// would really hit.
GameObject* Controls::reachable(int b, glm::vec2* centre_out) {
    Scene* s = engine_.scene();
    if (!s) return nullptr;
    const UiScreen screen = engine_.ui_screen();
    for (const auto& weak : buttons_[static_cast<std::size_t>(b)]) {
        auto o = weak.lock();
        if (!o || !o->active_in_hierarchy()) continue;
        Button* button = o->get_component<Button>();
        if (!button || !button->can_use()) continue;
        const auto centre = Input::centre_of(*o, screen);
        // Another button on top makes the hit test return that one, so this candidate is passed
        // over.
        if (!centre || Input::button_at(*s, screen, *centre) != button) continue;
        if (centre_out) *centre_out = *centre;
        return o.get();
    }
    return nullptr;
}

// A click at frame 100 blocks further ones until frame 108. A failed try starts no cooldown, so a
// caller can try several buttons in turn within one frame.
bool Controls::click(int b) {
    if (!ready()) return false;
    glm::vec2 at;
    if (!reachable(b, &at)) return false;
    engine_.input().pointer_down(click_pointer, at);
    engine_.input().pointer_up(click_pointer, at);
    cooldown_until_ = frames_ + click_cooldown;
    return true;
}

void Controls::hold(Held which, bool want) {
    const HeldButton& button = held_buttons[static_cast<std::size_t>(which)];
    Hold& h = holds_[static_cast<std::size_t>(which)];
    if (want && !h.down) {
        glm::vec2 at;
        // The hold stays up, so the next call with `want` tries again.
        if (!reachable(button.button, &at)) return;
        engine_.input().pointer_down(button.pointer, at);
        h = {true, at};
    } else if (!want && h.down) {
        // Let go at the stored point without looking for the button, so the release works even
        // when it has since been hidden or covered.
        engine_.input().pointer_up(button.pointer, h.at);
        h.down = false;
    }
}

void Controls::post(Axis axis, float value) {
    float& posted = posted_[static_cast<std::size_t>(axis)];
    // Compared with the last value sent, not the last one asked for, so slow drift still gets
    // through: after 0.5, 0.50005 is skipped but 0.5002 is posted.
    if (std::abs(value - posted) < 1e-4f) return;
    engine_.input().post_axis(axis_names[static_cast<std::size_t>(axis)], value);
    posted = value;
}

// Can be called every frame: buttons already up and axes already at zero send nothing.
void Controls::release_all() {
    hold(Held::lift, false);
    hold(Held::kick, false);
    hold(Held::laser, false);
    hold(Held::run, false);
    post(Axis::ground_x, 0.0f);
    post(Axis::ground_y, 0.0f);
    post(Axis::flight_x, 0.0f);
    post(Axis::flight_y, 0.0f);
}

} // namespace vantor::autoplay
