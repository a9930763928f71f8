#pragma once
// The level table: one row per level, level 1 first, and the one place that says what a level is.
// Its rows are data, scenes/levels.json, read with the scenes: every scene file of the scenes folder
// that loads reads the table again (an unchanged file is parsed once), and a table with an error
// refuses the scene like an error of its own file. Everything that depends on the levels reads the
// loaded table: the level manager (time limit, fly button, the level's content, start point and cut
// scene), the briefing's text, the knock-out check, the range that records a level as won, level
// selection's locks and buttons, the completion panel's Next, the command line's --levels and the
// autoplay bot (its plan for the level).
//
// The contract:
// - `Table::rows()` holds the levels in order: row i is level i + 1, so `number` runs 1, 2, ...
//   without a gap (a load error otherwise). `level_count()` is its size; a level number is 1 ... that.
// - `level(n)` is level n's row, or nullptr for any other number (a damaged "Levels" may hold
//   anything): every reader looks a stored number up through it and does nothing for a non-level.
// - A level is won by its knock-outs (`knockouts` > 0: the run's knock-out count equals it exactly),
//   by its `finish` (a mission finish behaviour in its content or on the player objects), or by
//   either when it has both; every level has at least one of them (a load error otherwise).
// - A row names its objects in the Gameplay scene by path: `content` (switched on at mission start),
//   `start` (where the player object starts), `cut_scene` (switched on at set-up). Left out, the
//   level manager's field of that level is used (`L<n>`, `RL<n>`, `CutScene` entry n - 1), which
//   the first ten levels have; a level past them names all three. When both are given they must be
//   the same object (checked when the Gameplay scene loads).
// - A row with a `file` is a level the Gameplay scene does not write: the scene includes that level
//   file, and its template `use` is placed at `content` (under `content`'s parent, named by its last
//   part), as though Gameplay.json wrote `{"use": USE, "name": NAME}` there.
// docs/levels.md says what a new level needs.

#include "platform/core/reflection.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantor {
class Engine;
class Scene;
} // namespace vantor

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
    std::int32_t number = 0;     // the "Levels" value that plays it
    float time_limit = 0.0f;     // seconds on the countdown at set-up
    std::string briefing;        // typed exactly so, trailing spaces included
    std::int32_t knockouts = 0;  // the knock-outs that win it; 0: not won by knock-outs
    Finish finish = Finish::none; // how it is won besides knock-outs
    bool flight = false;         // the fly button shows at mission start
    Plan plan = Plan::fight_them_all; // the autoplay's plan for it
    // Paths in the Gameplay scene; empty: the level manager's field of the level.
    std::string content;
    std::string start;
    std::string cut_scene;
    // A level file the Gameplay scene includes and the template of it placed at `content`; empty:
    // the scene writes the level's content itself.
    std::string file;
    std::string use;
};

class Table {
public:
    const std::vector<Level>& rows() const { return rows_; }
    std::int32_t level_count() const { return static_cast<std::int32_t>(rows_.size()); }
    bool is_level(std::int32_t number) const { return number >= 1 && number <= level_count(); }
    // Level `number`'s row, or nullptr when `number` is not a level.
    const Level* level(std::int32_t number) const {
        return is_level(number) ? &rows_[static_cast<std::size_t>(number - 1)] : nullptr;
    }

    // The table a levels file's text holds, or every problem, one a line
    // ("FILE: /levels/8/time_limit: expected a number above 0, found -1").
    static std::variant<Table, std::string> parse(const std::string& text, const std::string& file_label);

private:
    std::vector<Level> rows_;
};

// The file of the table in the scenes folder.
inline constexpr std::string_view file_name = "levels.json";
std::filesystem::path file_of(const std::filesystem::path& scenes_dir);

// The scenes folder has a level table file.
bool present(const std::filesystem::path& scenes_dir);
// The table of a scenes folder, or its file's problems (a missing file among them).
std::variant<Table, std::string> read(const std::filesystem::path& scenes_dir);

// Reads the engine's scenes folder's table again (a scene of the folder is loading): nullopt, or the
// problems, and then the engine's table is empty.
LoadError load(Engine& engine);
// The table the engine's scenes were loaded with; read on first use when no scene file has been
// loaded yet (its problems then go to the log as errors, and the table is empty).
const Table& table(Engine& engine);

// The enumerators' names, as the levels file writes them ("plane_passengers", "fight_them_all").
std::string_view finish_name(Finish finish);
std::string_view plan_name(Plan plan);
std::optional<Finish> finish_named(std::string_view name);
std::optional<Plan> plan_named(std::string_view name);

// The Gameplay scene against the table, once it is built: every level's content, start point and cut
// scene exist, and a row's path and the level manager's field of the level name the same object.
// Nothing for a scene without a level manager.
LoadError check_scene(Engine& engine, Scene& scene);

} // namespace vantor::levels
