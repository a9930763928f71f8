/*
 * Runs one level from set-up to its win or loss. start() reads the stored hero, car and level
 * number, dresses the hero and switches the level's cut scene on. When that has played (CutScene2)
 * or is skipped, the briefing is called up, and its OK leads to LevelsCheck(), which places the
 * player and switches the mission on. update() counts the time down, and either records a won run
 * or fails the level. Other code reaches the manager through the static instance, which start()
 * sets.
 */
#include "level_manager.hpp"

#include "frontend/instruction.hpp"
#include "game_settings.hpp"
#include "missions/level_complete.hpp"
#include "missions/mission_progress.hpp"
#include "platform/core/engine.hpp"
#include "store_keys.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace vantor {

const ClassInfo& Level_Manager::info() {
    static const ClassInfo table = [] {
        ClassBuilder<Level_Manager> b("Level_Manager");
        b.field("CutScene", &Level_Manager::CutScene);
        // Two passes keep the fields in declaration order: L1 to L10, then RL1 to RL10.
        for (const LevelFields& f : level_fields)
            b.field(std::string(f.objects_name), f.objects);
        for (const LevelFields& f : level_fields)
            b.field(std::string(f.start_name), f.start);
        return b.field("charecterbody", &Level_Manager::charecterbody)
            .field("CharacterLogo", &Level_Manager::CharacterLogo)
            .field("time", &Level_Manager::time)
            .field("Envirnmnet", &Level_Manager::Envirnmnet)
            .field("chacter_materials", &Level_Manager::chacter_materials)
            .field("Character_Logo", &Level_Manager::Character_Logo)
            .field("playercam", &Level_Manager::playercam)
            .field("Timertext", &Level_Manager::Timertext)
            .field("FlyButton", &Level_Manager::FlyButton)
            .field("Hud_Canvas", &Level_Manager::Hud_Canvas)
            .field("Level_Fail", &Level_Manager::Level_Fail)
            .field("SelectCharacter", &Level_Manager::SelectCharacter)
            .field("TimeText", &Level_Manager::TimeText)
            .state("a", &Level_Manager::a)

            .state("SlectedCharacterIndex", &Level_Manager::SlectedCharacterIndex)
            .static_field("instance", &Level_Manager::instance, Ref<Level_Manager>{})
            .static_field("Add", &Level_Manager::Add, true)
            .handler("SkipScene", &Level_Manager::SkipScene)
            .handler("LevelsCheck", &Level_Manager::LevelsCheck)
            .handler("Fail", &Level_Manager::Fail)
            .handler("buttonClicked", &Level_Manager::buttonClicked)
            .check([](const Level_Manager& m) -> LoadError {
                // start() checks the stored character against chacter_materials alone and then
                // uses the same index in both lists, so unequal sizes could send it past the end
                // of Character_Logo.
                if (m.chacter_materials.size() != m.Character_Logo.size())
                    return "chacter_materials and Character_Logo need one entry per character each; they "
                           "have " +
                           std::to_string(m.chacter_materials.size()) + " and " +
                           std::to_string(m.Character_Logo.size());
                return std::nullopt;
            })
            .build();
    }();
    return table;
}

std::string Level_Manager::format_seconds(float seconds) {
    // Rounded before formatting because the two differ on halves: 2.5 becomes 3 here, while
    // printing 2.5 with no decimals would give 2.
    double whole = std::round(static_cast<double>(seconds));
    if (whole == 0.0) whole = 0.0; // turns -0 into 0
    return fmt::format("{:.0f}", whole);
}

GameObject* Level_Manager::level_object(const std::string& path, ObjRef* field, std::string_view what,
                                        std::int32_t number) {
    // A path in the level's row takes precedence over the field, even when it leads nowhere: the
    // error is logged and the field is not tried, so a misspelt path shows up instead of being
    // covered by another object.
    if (!path.empty()) {
        if (GameObject* o = scene().find_path(path)) return o;
        engine().log().error(fmt::format("Level_Manager: level {}'s {} \"{}\" is not in the scene", number, what, path));
        return nullptr;
    }
    if (field) return need(*field);
    engine().log().error(fmt::format("Level_Manager: level {} has no {}", number, what));
    return nullptr;
}

GameObject* Level_Manager::mission_objects(const levels::Level& level) {
    // Level 1 is index 0. Level 11 gives index 10, past the ten rows, so no field is passed and
    // the level's row has to name the object. A number of 0 turns into a huge unsigned index and
    // ends the same way.
    const auto i = static_cast<std::size_t>(level.number - 1);
    return level_object(level.content, i < level_fields.size() ? &(this->*level_fields[i].objects) : nullptr,
                        "content", level.number);
}

GameObject* Level_Manager::start_point(const levels::Level& level) {
    const auto i = static_cast<std::size_t>(level.number - 1);
    return level_object(level.start, i < level_fields.size() ? &(this->*level_fields[i].start) : nullptr,
                        "start point", level.number);
}

GameObject* Level_Manager::cut_scene(const levels::Level& level) {
    const auto i = static_cast<std::size_t>(level.number - 1);
    // The bound is the size of the list the scene filled in, which need not be ten like the rows
    // of level_fields.
    return level_object(level.cut_scene, i < CutScene.size() ? &CutScene[i] : nullptr, "cut scene", level.number);
}

void Level_Manager::switch_on(ObjRef& ref) {
    if (GameObject* o = need(ref)) o->set_active(true);
}

void Level_Manager::show_interstitial() {
    engine().ads().show_interstitial();
}

void Level_Manager::start() {
    Engine& e = engine();
    // update() sets the time scale to 0 when the clock runs out, so set-up puts it back to normal
    // speed first.
    e.time().set_time_scale(1.0f);
    e.store().set_int(keys::Enemy, 0);
    instance = self_ref<Level_Manager>();
    // Static, so it outlives this object: a loss on the clock leaves it false, and the next level
    // could not run out of time without this.
    Add = true;
    // Every level is set up with its knock-out check armed, however the last one ended.
    Level_Complete::Adss = true;

    if (const Template* city = need(Envirnmnet)) scene().instantiate(*city);

    // The stored choices may come from an older or damaged save: an index outside the lists falls
    // back to the first entry rather than reading past the end.
    std::int32_t character = e.store().get_int(keys::CurrentDriver);
    const auto characters = static_cast<std::int32_t>(chacter_materials.size());
    if (character < 0 || character >= characters) {
        e.log().error(
            fmt::format("Level_Manager: CurrentDriver {} is out of range for {} characters; using 0",
                        character, characters));
        character = 0;
    }
    // With no characters at all the fallback index 0 is still out of range, so the test is needed
    // again before the lists are read.
    if (character < characters) {
        if (SkinnedMesh* body = need(charecterbody))
            body->material = chacter_materials[static_cast<std::size_t>(character)];
        if (SkinnedMesh* logo = need(CharacterLogo))
            logo->material = Character_Logo[static_cast<std::size_t>(character)];
        // The hero's figure takes the skin's own look (hair, cape, mask) and its emblem in the logo's colour.
        SkinnedMesh* body = need(charecterbody);
        if (Mesh* figure = body ? body->game_object().get_component<Mesh>() : nullptr) {
            // More characters than variants reuse the looks in turn. The index is at least 0 here,
            // so the remainder is too.
            figure->variant = character % Mesh::variants;
            const SkinnedMesh* logo = need(CharacterLogo);
            if (logo && logo->material) figure->accent = glm::vec4(glm::vec3(logo->material->color), 1.0f);
        }
    }

    SlectedCharacterIndex = e.store().get_int(keys::SelectedCar);
    const auto cars = static_cast<std::int32_t>(SelectCharacter.size());
    if (SlectedCharacterIndex < 0 || SlectedCharacterIndex >= cars) {
        e.log().error(fmt::format("Level_Manager: SelectedCar {} is out of range for {} cars; using 0",
                                  SlectedCharacterIndex, cars));
        // For an empty list 0 is no valid index either, which is why LevelsCheck() tests it
        // against the size again.
        SlectedCharacterIndex = 0;
    }
    a = e.store().get_int(keys::Levels);
    e.log().debug(fmt::format("a = {}", a));

    // Without a row for the stored number no cut scene is switched on and time keeps the value it
    // was loaded with.
    if (const levels::Level* level = levels::table(e).level(a)) {
        if (GameObject* cut = cut_scene(*level)) cut->set_active(true);
        time = level->time_limit;
    }
}

void Level_Manager::update() {
    if (!Instruction::TimeTrue) return;
    // The countdown stands still once the level is won: its clock never fails a won level.
    if (LevelRun::won(scene())) {
        // update() keeps coming here after the win; the flag lets the run be recorded once.
        if (!time_recorded) record_time();
        return;
    }
    if (timing) run_seconds += engine().time().delta();
    time -= engine().time().delta_time();
    if (Text* t = need(Timertext)) {
        const double whole = std::round(static_cast<double>(time));
        // shown_whole_ starts as NaN, which is unequal to any number, so the first pass writes the
        // text. Later 89.9 and 89.6 both round to 90 and leave it alone, while 89.4 gives 89 and
        // rewrites it.
        if (whole != shown_whole_ || t->text != shown_text_) {
            shown_whole_ = whole;
            shown_text_ = format_seconds(time);
            t->text = shown_text_;
        }
    }
    // time stays at or below 0 after the loss, so Add is what keeps the panel and the ad from
    // coming again on the next frame. A won level has already returned above.
    if (time <= 0.0f && Add) {
        LevelRun::fail(scene());
        engine().time().set_time_scale(0.0f);
        switch_on(Level_Fail);
        Add = false;
        show_interstitial();
    }
}

void Level_Manager::record_time() {
    // Set before the early return below, so that a level outside the table is not tried again on
    // each frame.
    time_recorded = true;
    Engine& e = engine();
    if (!levels::table(e).is_level(a)) return;
    SettingsFile& settings = settings_of(e);
    const double seconds = run_time();
    const bool new_best = settings.record_time(a, seconds);
    // Asked for after the run has been handed in; if the settings hold no best time, the run's own
    // time is used.
    const double best = settings.best_time(a).value_or(seconds);
    if (Text* t = TimeText.get()) t->text = time_line(seconds, new_best, best);
}

std::string Level_Manager::format_run_time(double seconds) {
    // Rounding to whole tenths comes before the choice of format: 59.96 becomes 600 tenths and
    // prints as "1:00.0", not "60.0 s". Negative times count as 0.
    const auto tenths = static_cast<std::int64_t>(std::llround(std::max(seconds, 0.0) * 10.0));
    if (tenths < 600) return fmt::format("{}.{} s", tenths / 10, tenths % 10);
    // For 1253 tenths: 1253 / 600 is 2 minutes, 125 % 60 is 5 seconds and 3 tenths remain, giving
    // "2:05.3".
    return fmt::format("{}:{:02}.{}", tenths / 600, (tenths / 10) % 60, tenths % 10);
}

std::string Level_Manager::time_line(double seconds, bool new_best, double best) {
    if (new_best) return fmt::format("Time {}   New best!", format_run_time(seconds));
    return fmt::format("Time {}   Best {}", format_run_time(seconds), format_run_time(best));
}

void Level_Manager::SkipScene() {
    buttonClicked();
    if (Instruction* briefing = Instruction::instance.get())
        briefing->Instruction_Conform();
    else
        engine().log().error("Level_Manager: no briefing to open");
    // Switches off the whole list, not just the current level's entry, so it does not depend on
    // which cut scene is playing.
    for (ObjRef& cut : CutScene)
        if (GameObject* o = need(cut)) o->set_active(false);
    // A level past the list names its cut scene in its row.
    if (const levels::Level* level = levels::table(engine()).level(a); level && !level->cut_scene.empty())
        if (GameObject* o = scene().find_path(level->cut_scene)) o->set_active(false);
    // Coming last, this leaves the game at normal speed whatever the briefing call did to the time
    // scale.
    engine().time().set_time_scale(1.0f);
}

void Level_Manager::LevelsCheck() {
    // The briefing's OK: the run's time starts here, not with the level's clock (which may run from
    // set-up on once an earlier briefing was confirmed).
    timing = true;
    // Read afresh, so a level number stored since start() decides the mission, and record_time()
    // later files the run under the same number.
    a = engine().store().get_int(keys::Levels);
    engine().log().debug(fmt::format("a = {}", a));
    const levels::Level* level = levels::table(engine()).level(a);
    if (!level) return;

    // Every level starts the selected player object (the selected car's) at its start point.
    GameObject* selected = SlectedCharacterIndex < static_cast<std::int32_t>(SelectCharacter.size())
                               ? SelectCharacter[static_cast<std::size_t>(SlectedCharacterIndex)].get()
                               : nullptr;
    // A missing player object or start point is no reason to stop: the camera, HUD and mission
    // content below are still switched on.
    if (!selected) {
        report_missing(SelectCharacter);
    } else if (GameObject* point = start_point(*level)) {
        // Moved before it is switched on further down, so that it does not first appear at its old
        // place.
        selected->transform().set_position(point->transform().position());
        selected->transform().set_rotation(point->transform().rotation());
    }

    switch_on(playercam);
    if (selected) selected->set_active(true);
    switch_on(Hud_Canvas);
    if (GameObject* content = mission_objects(*level)) content->set_active(true);
    if (level->flight) switch_on(FlyButton);
}

void Level_Manager::Fail() {
    // Also the way the hero's defeat arrives, through defeat_hook(). Unlike a loss on the clock in
    // update(), this path does not stop time.
    if (!LevelRun::fail(scene())) return; // a won level is not failed
    switch_on(Level_Fail);
    show_interstitial();
}

void Level_Manager::buttonClicked() {
    // The click sound is optional; without an AudioSource on this object the call does nothing.
    if (auto* click = game_object().get_component<AudioSource>()) click->play();
}

const ClassInfo& CutScene2::info() {
    static const ClassInfo table = ClassBuilder<CutScene2>("CutScene2")
                                       .field("FirstCam", &CutScene2::FirstCam)
                                       .field("ScendCam", &CutScene2::ScendCam)
                                       .field("CutScence", &CutScene2::CutScence)
                                       .build();
    return table;
}

void CutScene2::start() {
    start_action(wait());
}

// A coroutine: each co_await gives control back, and the rest goes on after that many seconds. The
// cameras change over at 15 s, and at 15 + 3 = 18 s the cut scene goes off and the briefing is
// called up. An unset camera or cut scene skips its own step and the sequence carries on.
DelayedAction CutScene2::wait() {
    co_await seconds(first_shot);
    if (Camera* first = need(FirstCam)) first->set_enabled(false);
    if (Camera* second = need(ScendCam)) second->set_enabled(true);
    co_await seconds(second_shot);
    if (GameObject* cut = need(CutScence)) cut->set_active(false);
    if (Instruction* briefing = Instruction::instance.get())
        briefing->Instruction_Conform();
    else
        engine().log().error("CutScene2: no briefing to open");
}

} // namespace vantor
