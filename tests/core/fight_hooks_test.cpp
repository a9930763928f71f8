// How fights reach the level runtime, played by scripts against a small level (scenes/Gameplay.json):
// the hero's defeat fails the level after the game controller's delay, a second registration of a
// virtual axis clears the knock-out count, and the enemy AI's knock-out step counts knock-outs.

#include "app/script_runner.hpp"
#include "platform/test_support.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor {
namespace {

class FightHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        save_ = test::temp_dir("fight-" +
                               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        options_.scenes_dir = VANTOR_SOURCE_DIR "/tests/core/scenes";
        options_.save_dir = save_;
        options_.echo_log = false;
    }
    void TearDown() override { test::remove_temp_dir(save_); }

    // Runs the script; on failure the runner's message says which line and why.
    void play(const std::string& text) {
        std::ostringstream out, err;
        EXPECT_EQ(run_script_text(text, "fight.play", options_, out, err), 0) << err.str() << out.str();
    }

    std::filesystem::path save_;
    RunOptions options_;
};

// What the fight commands cannot carry out stops the script as a bad line, saying why.
TEST_F(FightHooksTest, FightCommandsThatFindNoFighterAreBadLines) {
    const std::pair<const char*, const char*> cases[] = {
        {"defeat", "fight.play:3: defeat: no active object tagged \"Player\" with a hero Fighter"},
        {"call Instruction.InstructionOk\nknockout 3",
         "fight.play:4: knockout: expected 3 standing enemy fighters, found 2"},
        {"knockout 0", "fight.play:3: expected a number of fighters, found \"0\""},
    };
    for (const auto& [lines, message] : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(run_script_text(std::string("store Levels 8\nload Gameplay\n") + lines, "fight.play",
                                  options_, out, err),
                  2)
            << lines;
        EXPECT_NE(err.str().find(message), std::string::npos) << err.str();
    }
}

// Level 8 has 150 seconds: the hero falls with 103 left. The failure panel comes with the game
// controller's reset, 3 seconds later, time running on; the countdown's expiry shows it again.
TEST_F(FightHooksTest, DefeatFailsTheLevelAfterTheDelayAndTheExpiryStillComes) {
    play(R"(
store Levels 8
load Gameplay
call Instruction.InstructionOk
seconds 47
defeat
seconds 2.9
expect on /HUD/Dead
expect text /HUD/Dead "You are Dead!"
expect off /HUD/Level_Fail
expect ads interstitial 0
seconds 0.2
expect on /HUD/Level_Fail
expect ads interstitial 1
expect timescale 1
expect scene Gameplay
expect field Fighter#0.health 0
seconds 90
expect ads interstitial 1
expect static Level_Manager.Add true
seconds 13
expect timescale 0
expect on /HUD/Level_Fail
expect ads interstitial 2
expect static Level_Manager.Add false
)");
}

TEST_F(FightHooksTest, ASecondRegistrationUnderAUsedNameClearsTheKnockOutCount) {
    play(R"(
load Gameplay
store Enemy 5
enable /Controls/RightPad
expect store Enemy 0
expect logcount "There is already a virtual axis named Horizontal registered." 1
store Enemy 2
disable /Controls/LeftPad
enable /Controls/LeftPad
expect store Enemy 0
expect logcount "There is already a virtual axis named Horizontal registered." 2
)");
}

// The knock-out step runs in the enemy's next AI cycle (within 0.5 s), once: the enemy stays down.
TEST_F(FightHooksTest, EachKnockOutCountsOnceInTheEnemysNextCycle) {
    play(R"(
store Levels 8
load Gameplay
call Instruction.InstructionOk
seconds 0.3
expect store Enemy 0
knockout
expect store Enemy 0
seconds 0.5
expect store Enemy 1
expect logcount "Value1" 1
expect field EnemyAI#0.Count 1
expect field EnemyAI#1.Count 0
seconds 3
expect store Enemy 1
knockout
seconds 0.5
expect store Enemy 2
expect logcount "Value1" 2
expect nolog "Value2"
expect field EnemyAI#1.Count 1
seconds 5
expect store Enemy 2
)");
}

// Knocked out in the same frame, the two enemies' steps add their counts one after the other.
TEST_F(FightHooksTest, TwoKnockOutsAtOnceAddUpOneAfterTheOther) {
    play(R"(
store Levels 8
load Gameplay
call Instruction.InstructionOk
knockout 2
seconds 0.5
expect store Enemy 2
expect logcount "Value1" 2
)");
}

} // namespace
} // namespace vantor
