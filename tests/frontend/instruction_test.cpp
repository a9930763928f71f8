// The briefing's typing through the real Gameplay scene: it counts scaled time, so a time scale of 0
// holds it.

#include "frontend/instruction.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/ui.hpp"
#include "support/gameplay_fixture.hpp"

#include <gtest/gtest.h>

namespace vantor {
namespace {

using TypingTest = test::GameplayTest;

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
