// Each level's start point faces its mission: when the mission starts, the hero looks towards the
// checkpoint the guidance arrow points at (level 8's girl in the sea, level 4's burning office),
// so that the camera behind him shows where to go.

#include "app/game_classes.hpp"
#include "core/level_manager.hpp"
#include "core/levels.hpp"
#include "core/store_keys.hpp"
#include "core/tags.hpp"
#include "frontend/instruction.hpp"
#include "hero/arrow_controller.hpp"
#include "platform/core/engine.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor {
namespace {

// Degrees between the hero's heading and the way to `to`, on the ground.
float off_heading(const Transform& hero, glm::vec3 to) {
    glm::vec3 f = hero.forward(), way = to - hero.position();
    f.y = way.y = 0.0f;
    return glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(f), glm::normalize(way)), -1.0f, 1.0f)));
}

TEST(StartFacing, EveryLevelStartsFacingItsFirstCheckpoint) {
    const auto table = levels::read(VANTOR_SOURCE_DIR "/scenes");
    ASSERT_TRUE(std::holds_alternative<levels::Table>(table));
    for (int level = 1; level <= std::get<levels::Table>(table).level_count(); ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
        engine.program_start();
        engine.store().set_int(keys::Levels, level);
        ASSERT_FALSE(engine.load_scene_now("Gameplay"));
        engine.frame(1.0 / 50);
        engine.scene()->find_path("/Level_Manager")->get_component<Level_Manager>()->SkipScene();
        Instruction::instance.get()->InstructionOk();
        engine.frame(1.0 / 50);
        const GameObject* hero = find_active_tagged(*engine.scene(), tags::Player);
        const GameObject* checkpoint = find_active_tagged(*engine.scene(), tags::Arrow);
        ASSERT_NE(hero, nullptr);
        ASSERT_NE(checkpoint, nullptr);
        EXPECT_LT(off_heading(hero->transform(), checkpoint->transform().position()), 35.0f);
    }
}

} // namespace
} // namespace vantor
