#pragma once
// The level runtime of the "Gameplay" scene: sets the stored level up (time, knock-out counter and
// check, environment, hero skin, cut scene, time limit), starts the mission when the briefing is
// confirmed, counts the time limit down and shows the failure panel. It also times the run, in game
// seconds from the briefing's OK to the win, and at the win keeps the level's best time in the
// settings (settings_file.hpp) and writes the time and the best on the completion panel.

#include "core/levels.hpp"
#include "platform/core/assets.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/components.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

class Level_Manager : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    // Configured fields, in declaration order. `L<n>` (level n's objects) and `RL<n>` (its start
    // point) are read by level through `level_fields` below, unless the level's row in the level
    // table names them; the time limit and the rest of a level come from the table (core/levels.hpp).
    std::vector<ObjRef> CutScene; // the cut scenes of the levels, level 1 first
    ObjRef L1, L2, L3, L4, L5, L6, L7, L8, L9, L10;
    ObjRef RL1, RL2, RL3, RL4, RL5, RL6, RL7, RL8, RL9, RL10;
    Ref<SkinnedMesh> charecterbody;
    Ref<SkinnedMesh> CharacterLogo;
    float time = 0.0f;
    TemplateRef Envirnmnet;
    std::vector<MaterialRef> chacter_materials;
    std::vector<MaterialRef> Character_Logo;
    ObjRef playercam;
    Ref<Text> Timertext;
    ObjRef FlyButton;
    ObjRef Hud_Canvas;
    ObjRef Level_Fail;
    std::vector<ObjRef> SelectCharacter;
    Ref<Text> TimeText; // the completion panel's time line (optional)

    static inline Ref<Level_Manager> instance;
    static inline bool Add = true;

    void start() override;
    void update() override;

    void SkipScene();
    void LevelsCheck();
    void Fail();
    void buttonClicked();

    // The timer's text: the nearest whole number of seconds, halves away from zero, never "-0".
    static std::string format_seconds(float seconds);
    // A run's time as the completion panel and the level selection show it: tenths of a second,
    // with minutes from one minute on ("41.5 s", "2:05.3").
    static std::string format_run_time(double seconds);
    // The completion panel's time line for a run of SECONDS: "New best!" when it beat the best.
    static std::string time_line(double seconds, bool new_best, double best);
    // The run's time so far, in tenths of a second (what is compared and kept).
    double run_time() const { return std::round(run_seconds * 10.0) / 10.0; }

private:
    // The level's objects: its row's path, or the field of the level (logged when neither has one).
    GameObject* mission_objects(const levels::Level& level);
    GameObject* start_point(const levels::Level& level);
    GameObject* cut_scene(const levels::Level& level);
    GameObject* level_object(const std::string& path, ObjRef* field, std::string_view what, std::int32_t number);
    void switch_on(ObjRef& ref); // logs the field as not set when it holds nothing
    void show_interstitial();

    void record_time();

    std::int32_t a = 0;
    std::int32_t SlectedCharacterIndex = 0;
    bool timing = false;        // the briefing's OK has come
    double run_seconds = 0.0;   // game seconds since the briefing's OK
    bool time_recorded = false; // the won run's time is kept
    // The whole seconds the timer's text was last written with, and that text: it is written again
    // only when the number changes (or something else wrote the text).
    double shown_whole_ = std::numeric_limits<double>::quiet_NaN();
    std::string shown_text_;
};

// The level manager's fields of the first ten levels, level 1 first: the names scene files write and
// the members. A level's row in the level table may name its objects instead (and a level past these
// must); where both are given they are one object (levels::check_scene).
struct LevelFields {
    std::string_view objects_name; // "L<n>"
    ObjRef Level_Manager::*objects;
    std::string_view start_name; // "RL<n>"
    ObjRef Level_Manager::*start;
};
// clang-format off
inline constexpr auto level_fields = std::to_array<LevelFields>({
    {"L1", &Level_Manager::L1, "RL1", &Level_Manager::RL1},
    {"L2", &Level_Manager::L2, "RL2", &Level_Manager::RL2},
    {"L3", &Level_Manager::L3, "RL3", &Level_Manager::RL3},
    {"L4", &Level_Manager::L4, "RL4", &Level_Manager::RL4},
    {"L5", &Level_Manager::L5, "RL5", &Level_Manager::RL5},
    {"L6", &Level_Manager::L6, "RL6", &Level_Manager::RL6},
    {"L7", &Level_Manager::L7, "RL7", &Level_Manager::RL7},
    {"L8", &Level_Manager::L8, "RL8", &Level_Manager::RL8},
    {"L9", &Level_Manager::L9, "RL9", &Level_Manager::RL9},
    {"L10", &Level_Manager::L10, "RL10", &Level_Manager::RL10},
});
// clang-format on

namespace detail {
// `name` is `prefix` followed by `number` in decimal ("RL7").
constexpr bool numbered(std::string_view name, std::string_view prefix, std::int32_t number) {
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
    std::int32_t value = 0;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value == number;
}
constexpr bool level_fields_in_order() {
    for (std::size_t i = 0; i < level_fields.size(); ++i) {
        const auto n = static_cast<std::int32_t>(i) + 1;
        if (!numbered(level_fields[i].objects_name, "L", n) || !numbered(level_fields[i].start_name, "RL", n))
            return false;
    }
    return true;
}
} // namespace detail
static_assert(detail::level_fields_in_order(), "row i of level_fields names L<i+1> and RL<i+1>");

// Switches every cut scene camera into place and opens the briefing when the cut scene has played.
class CutScene2 : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    Ref<Camera> FirstCam;
    Ref<Camera> ScendCam;
    ObjRef CutScence;

    void start() override;
    DelayedAction wait();

    static constexpr float first_shot = 15.0f;
    static constexpr float second_shot = 3.0f;
};

} // namespace vantor
