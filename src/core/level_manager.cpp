#include "level_manager.hpp"

#include "frontend/instruction.hpp"
#include "missions/level_complete.hpp"
#include "missions/mission_progress.hpp"
#include "platform/engine.hpp"
#include "store_keys.hpp"

#include <cmath>
#include <fmt/format.h>

namespace vantor {

const ClassInfo& Level_Manager::info() {
    static const ClassInfo table =
        ClassBuilder<Level_Manager>("Level_Manager")
            .field("CutScene", &Level_Manager::CutScene)
            .field("L1", &Level_Manager::L1)
            .field("L2", &Level_Manager::L2)
            .field("L3", &Level_Manager::L3)
            .field("L4", &Level_Manager::L4)
            .field("L5", &Level_Manager::L5)
            .field("L6", &Level_Manager::L6)
            .field("L7", &Level_Manager::L7)
            .field("L8", &Level_Manager::L8)
            .field("L9", &Level_Manager::L9)
            .field("L10", &Level_Manager::L10)
            .field("RL1", &Level_Manager::RL1)
            .field("RL2", &Level_Manager::RL2)
            .field("RL3", &Level_Manager::RL3)
            .field("RL4", &Level_Manager::RL4)
            .field("RL5", &Level_Manager::RL5)
            .field("RL6", &Level_Manager::RL6)
            .field("RL7", &Level_Manager::RL7)
            .field("RL8", &Level_Manager::RL8)
            .field("RL9", &Level_Manager::RL9)
            .field("RL10", &Level_Manager::RL10)
            .field("charecterbody", &Level_Manager::charecterbody)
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
            .state("a", &Level_Manager::a)
            .state("SlectedCharacterIndex", &Level_Manager::SlectedCharacterIndex)
            .static_field("instance", &Level_Manager::instance, Ref<Level_Manager>{})
            .static_field("Add", &Level_Manager::Add, true)
            .handler("SkipScene", &Level_Manager::SkipScene)
            .handler("LevelsCheck", &Level_Manager::LevelsCheck)
            .handler("Fail", &Level_Manager::Fail)
            .handler("buttonClicked", &Level_Manager::buttonClicked)
            .check([](const Level_Manager& m) -> LoadError {
                if (m.CutScene.size() != level_count)
                    return "CutScene needs " + std::to_string(level_count) +
                           " entries, one per level; it has " + std::to_string(m.CutScene.size());
                if (m.chacter_materials.size() != m.Character_Logo.size())
                    return "chacter_materials and Character_Logo need one entry per character each; they "
                           "have " +
                           std::to_string(m.chacter_materials.size()) + " and " +
                           std::to_string(m.Character_Logo.size());
                return std::nullopt;
            })
            .build();
    return table;
}

std::string Level_Manager::format_seconds(float seconds) {
    double whole = std::round(static_cast<double>(seconds));
    if (whole == 0.0) whole = 0.0; // turns -0 into 0
    return fmt::format("{:.0f}", whole);
}

ObjRef& Level_Manager::mission_objects(int level) {
    ObjRef* table[level_count] = {&L1, &L2, &L3, &L4, &L5, &L6, &L7, &L8, &L9, &L10};
    return *table[level - 1];
}

ObjRef& Level_Manager::start_point(int level) {
    ObjRef* table[level_count] = {&RL1, &RL2, &RL3, &RL4, &RL5, &RL6, &RL7, &RL8, &RL9, &RL10};
    return *table[level - 1];
}

void Level_Manager::switch_on(ObjRef& ref) {
    if (GameObject* o = need(ref)) o->set_active(true);
}

void Level_Manager::show_interstitial() {
    engine().ads().show_interstitial();
}

void Level_Manager::start() {
    Engine& e = engine();
    e.time().set_time_scale(1.0f);
    e.store().set_int(keys::Enemy, 0);
    instance = self_ref<Level_Manager>();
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
    if (character < characters) {
        if (SkinnedMesh* body = need(charecterbody))
            body->material = chacter_materials[static_cast<std::size_t>(character)];
        if (SkinnedMesh* logo = need(CharacterLogo))
            logo->material = Character_Logo[static_cast<std::size_t>(character)];
    }

    SlectedCharacterIndex = e.store().get_int(keys::SelectedCar);
    const auto cars = static_cast<std::int32_t>(SelectCharacter.size());
    if (SlectedCharacterIndex < 0 || SlectedCharacterIndex >= cars) {
        e.log().error(fmt::format("Level_Manager: SelectedCar {} is out of range for {} cars; using 0",
                                  SlectedCharacterIndex, cars));
        SlectedCharacterIndex = 0;
    }
    a = e.store().get_int(keys::Levels);
    e.log().debug(fmt::format("a = {}", a));

    if (a >= 1 && a <= level_count) {
        switch_on(CutScene[static_cast<std::size_t>(a - 1)]);
        time = time_limits[static_cast<std::size_t>(a - 1)];
    }
}

void Level_Manager::update() {
    if (!Instruction::TimeTrue) return;
    // The countdown stands still once the level is won: its clock never fails a won level.
    if (LevelRun::won(scene())) return;
    time -= engine().time().delta_time();
    if (Text* t = need(Timertext)) t->text = format_seconds(time);
    if (time <= 0.0f && Add) {
        LevelRun::fail(scene());
        engine().time().set_time_scale(0.0f);
        switch_on(Level_Fail);
        Add = false;
        show_interstitial();
    }
}

void Level_Manager::SkipScene() {
    buttonClicked();
    if (Instruction* briefing = Instruction::instance.get())
        briefing->Instruction_Conform();
    else
        engine().log().error("Level_Manager: no briefing to open");
    for (ObjRef& cut : CutScene)
        if (GameObject* o = need(cut)) o->set_active(false);
    engine().time().set_time_scale(1.0f);
}

void Level_Manager::LevelsCheck() {
    a = engine().store().get_int(keys::Levels);
    engine().log().debug(fmt::format("a = {}", a));
    if (a < 1 || a > level_count) return;

    // Every level starts the selected player object (the selected car's) at its start point.
    GameObject* selected = SlectedCharacterIndex < static_cast<std::int32_t>(SelectCharacter.size())
                               ? SelectCharacter[static_cast<std::size_t>(SlectedCharacterIndex)].get()
                               : nullptr;
    if (!selected) {
        report_missing(SelectCharacter);
    } else if (GameObject* point = need(start_point(a))) {
        selected->transform().set_position(point->transform().position());
        selected->transform().set_rotation(point->transform().rotation());
    }

    switch_on(playercam);
    if (selected) selected->set_active(true);
    switch_on(Hud_Canvas);
    switch_on(mission_objects(a));
    if (a == 4) switch_on(FlyButton);
}

void Level_Manager::Fail() {
    if (!LevelRun::fail(scene())) return; // a won level is not failed
    switch_on(Level_Fail);
    show_interstitial();
}

void Level_Manager::buttonClicked() {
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
