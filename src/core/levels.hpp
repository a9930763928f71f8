#pragma once
// The level table: one row per level, level 1 first, and the one place that says what a level is.
// Everything that depends on the levels reads it: the level manager (time limit, fly button, its
// per-level fields indexed by level), the briefing's text, the knock-out check, the range that
// records a level as won, level selection's locks and buttons, the completion panel's Next, and the
// autoplay bot (its plan for the level).
//
// The contract:
// - `table` holds the levels in order: row i is level i + 1, so `number` runs 1, 2, ... without a gap
//   (checked below at compile time). `level_count()` is its size; a level number is 1 ... that.
// - `level(n)` is level n's row, or nullptr for any other number (a damaged "Levels" may hold
//   anything): every reader looks a stored number up through it and does nothing for a non-level.
// - A level is won by its knock-outs (`knockouts` > 0: the run's knock-out count equals it exactly),
//   by its `finish` (a mission finish behaviour in its content or on the player objects), or by
//   either when it has both; every level has at least one of them (checked below).
// - What a row does not hold is scene content: the level's objects (`Level_Manager` field `L<n>`),
//   its start point (`RL<n>`), its cut scene (`CutScene` entry n - 1) in scenes/Gameplay.json, and its
//   button and lock on level selection in scenes/Main_Menu.json. The level manager's per-level fields
//   are checked against `level_count()` at compile time (level_manager.hpp), its `CutScene` list when
//   the scene loads. docs/levels.md says what a new level needs.

#include <array>
#include <cstdint>
#include <string_view>

namespace vantor::levels {

// How a level is won besides its knock-outs: the mission finish that ends it (docs/missions.md).
enum class Finish {
    none,             // knock-outs only
    plane_passengers, // `Plane_Levels` (player objects): three passengers carried, the third drop wins
    two_pedestrians,  // `Level5Complete`'s second course (player objects): the man's drop wins
    roof_people,      // `Level5Complete`'s four-person course, by air: the fourth drop wins
    injured_delivery, // `Level_Complete` (player objects): the injured woman's drop at the hospital
    getaway_car,      // `Level1Complete` on the car's stop volume in the level's content
    carried_man,      // `Level9Ist` and `Level_Complete9` in the level's content: the man's drop
    drowning_girl,    // `level2Complete` and `CompleteFinish` in the level's content: the finish block
};

// The autoplay bot's plan for a level: a row of its plans (src/app), which hold the steps.
enum class Plan {
    fight_them_all,
    rescue_the_passengers,
    rescue_the_pedestrians,
    rescue_from_the_roof,
    deliver_the_woman,
    carry_the_man,
    save_the_girl,
};

struct Level {
    std::int32_t number;       // the "Levels" value that plays it
    float time_limit;          // seconds on the countdown at set-up
    std::string_view briefing; // typed exactly so, trailing spaces included
    std::int32_t knockouts;    // the knock-outs that win it; 0: not won by knock-outs
    Finish finish;             // how it is won besides knock-outs
    bool flight;               // the fly button shows at mission start
    Plan plan;                 // the autoplay's plan for it
};

// clang-format off
inline constexpr auto table = std::to_array<Level>({
    {1, 250, "A plane has been crashed , and falling down, we as a Aerovant need to rescue the plane and passengers, as a powerful hero.",
     0, Finish::plane_passengers, false, Plan::rescue_the_passengers},
    {2, 180, "A Oil tanker has been crash in the mid of the road, traffic has been stuck, we need to rescue the 2 pedestrians over there.  ",
     0, Finish::two_pedestrians, false, Plan::rescue_the_pedestrians},
    {3, 150, "An enemy with his 2 goons has hijacked a bus. And there is hostage situation On gun point passenger are sitting on their knees and appealing for make them release.",
     2, Finish::none, false, Plan::fight_them_all},
    {4, 250, "A Office Building is surrounded with a heavy fire. and some people on the hospital roof are crying for help.We as superhero need to rescue them one by one.",
     0, Finish::roof_people, true, Plan::rescue_from_the_roof},
    {5, 300, "Some robbers are trying to escape after bank robbery. we as s Vantor hero need to catch them and need to fight until unless the knock out. ",
     4, Finish::getaway_car, false, Plan::fight_them_all},
    {6, 150, "A Man is injured in a road accident. And she is lying on the road and crying with a pain. We need to rescue her band take her to the hospital before she die.",
     0, Finish::injured_delivery, false, Plan::deliver_the_woman},
    {7, 250, "2 enemies are beating badly a man in the narrow street. 1st we need to rescue him and take him to the safe place. After that we need to eradicate the both thugs. ",
     2, Finish::carried_man, false, Plan::carry_the_man},
    {8, 150, "A Girl is drowning in the ocean nearby beach. We as Vantor hero need to rescue him and take him to the safe place. ",
     0, Finish::drowning_girl, false, Plan::save_the_girl},
    {9, 300, "3 goons are running after a girl to rob her. the girl is running and crying for help. We as a Vantor hero need to rescue her from goons and also need to eliminate al the goons.",
     3, Finish::none, false, Plan::fight_them_all},
    {10, 350, "Vantor hero is walking on the road side and some thugs attack on him. We need to fight them and knockout all the enemies and their boss.",
     4, Finish::none, false, Plan::fight_them_all},
});
// clang-format on

constexpr std::int32_t level_count() {
    return static_cast<std::int32_t>(table.size());
}

constexpr bool is_level(std::int32_t number) {
    return number >= 1 && number <= level_count();
}

// Level `number`'s row, or nullptr when `number` is not a level.
constexpr const Level* level(std::int32_t number) {
    return is_level(number) ? &table[static_cast<std::size_t>(number - 1)] : nullptr;
}

// The enumerators' names, for messages and traces ("plane_passengers", "fight_them_all").
std::string_view finish_name(Finish finish);
std::string_view plan_name(Plan plan);

namespace detail {
constexpr bool rows_are_sound() {
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Level& l = table[i];
        if (l.number != static_cast<std::int32_t>(i) + 1) return false;
        if (!(l.time_limit > 0.0f) || l.briefing.empty() || l.knockouts < 0) return false;
        if (l.knockouts == 0 && l.finish == Finish::none) return false;
    }
    return true;
}
} // namespace detail

static_assert(level_count() >= 1);
static_assert(
    detail::rows_are_sound(),
    "each row is level i + 1, with a time limit, a briefing, and knock-outs or a finish that win it");

} // namespace vantor::levels
