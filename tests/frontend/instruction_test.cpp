// The briefing's typing through the real Gameplay scene: it counts scaled time, so a time scale of 0
// holds it.

#include "app/game_classes.hpp"
#include "core/store_keys.hpp"
#include "frontend/instruction.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"

#include <gtest/gtest.h>

namespace vantor {
namespace {

class TypingTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.program_start();
        engine.store().set_int(keys::Levels, 5);
        ASSERT_FALSE(engine.load_scene_now("Gameplay"));
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.frame(1.0 / 50);
    }
    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
};

TEST_F(TypingTest, TypingWaitsWhileTimeStandsStill) {
    Text* bar = engine.scene()->find_path("/BriefingCanvas/Instruction_Panel/TextBar")->get_component<Text>();
    ASSERT_NE(bar, nullptr);
    run(1); // the briefing publishes itself and reads the level
    ASSERT_NE(Instruction::instance.get(), nullptr);
    Instruction::instance.get()->Instruction_Conform();
    run(3);
    EXPECT_EQ(bar->text, "Some");
    engine.time().set_time_scale(0.0f);
    run(20);
    EXPECT_EQ(bar->text, "Some");
    engine.time().set_time_scale(1.0f);
    run(2);
    EXPECT_EQ(bar->text, "Some r");
}

} // namespace
} // namespace vantor
