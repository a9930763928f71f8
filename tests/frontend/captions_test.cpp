// The captions over the real Gameplay scene: which plays show, the order of the lines, the oldest
// giving way when the lines are full, and no heap allocation while captions come and go.

#include "core/game_settings.hpp"
#include "frontend/captions.hpp"
#include "frontend/instruction.hpp"
#include "platform/core/components.hpp"
#include "support/counting_new.hpp"
#include "support/gameplay_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {
namespace {

class CaptionsTest : public test::GameplayTest {
protected:
    int level() const override { return 6; }
    void SetUp() override {
        test::GameplayTest::SetUp();
        settings_of(engine).set_captions(true);
        run(1);
        Instruction::instance.get()->InstructionOk(); // the HUD on: the game's view
        run(1);
        captions = engine.scene()->find_path("/Captions")->get_component<Captions>();
        ASSERT_NE(captions, nullptr);
        source = engine.scene()->find_path("/Traffic/horn")->get_component<AudioSource>();
        ASSERT_NE(source, nullptr);
    }
    void TearDown() override { settings_of(engine).set_captions(false); }
    void hear(const char* clip) {
        source->play_one_shot(clip, 1.0f);
        run(1);
    }
    // The lines' texts, the bottom one first.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const Ref<Text>& line : captions->lines)
            out.push_back(line.get() ? line.get()->text : "(none)");
        return out;
    }
    using Lines = std::vector<std::string>;
    Captions* captions = nullptr;
    AudioSource* source = nullptr;
};

TEST_F(CaptionsTest, OnlyCaptionedClipsShowAndTheNewestIsOnTop) {
    const struct {
        const char* clip;
        Lines after;
    } steps[] = {
        {"click", {"", "", ""}},
        {"punch", {"", "", ""}},
        {"horn", {"[horn]", "", ""}},
        {"footsteps", {"[horn]", "", ""}},
        {"explosion", {"[horn]", "[explosion]", ""}},
        {"horn", {"[explosion]", "[horn]", ""}}, // heard again: it moves up
        {"no such clip", {"[explosion]", "[horn]", ""}},
        {"help", {"[explosion]", "[horn]", "[help!]"}},
    };
    for (const auto& s : steps) {
        hear(s.clip);
        EXPECT_EQ(shown(), s.after) << s.clip;
    }
    run(3 * 50 + 2);
    EXPECT_EQ(shown(), (Lines{"", "", ""}));
}

TEST_F(CaptionsTest, FullLinesLetTheOldestGo) {
    captions->lines.resize(1);
    hear("horn");
    EXPECT_EQ(shown(), (Lines{"[horn]"}));
    hear("explosion");
    EXPECT_EQ(shown(), (Lines{"[explosion]"}));
    // The horn went with its line: when the explosion's time ends nothing is left.
    run(3 * 50 + 2);
    EXPECT_EQ(shown(), (Lines{""}));
    // Lines taken away while more captions show than are left: the next sound's caption is the one.
    captions->lines.resize(3);
    hear("horn");
    hear("explosion");
    captions->lines.resize(1);
    hear("horn");
    EXPECT_EQ(shown(), (Lines{"[horn]"}));
}

TEST_F(CaptionsTest, OffShowsNothingAndWhatWasHeardOffStaysUnshown) {
    settings_of(engine).set_captions(false);
    hear("horn");
    EXPECT_EQ(shown(), (Lines{"", "", ""}));
    settings_of(engine).set_captions(true);
    run(1);
    EXPECT_EQ(shown(), (Lines{"", "", ""}));
    hear("explosion");
    EXPECT_EQ(shown(), (Lines{"[explosion]", "", ""}));
}

// Under a panel over the game, or with the HUD off, the lines are empty; what is still in its time
// comes back with the game.
TEST_F(CaptionsTest, PanelsOverTheGameHideThem) {
    const char* covers[] = {"/PauseCanvas/Pause_Penal", "/FailCanvas/Level_Fail", "/CompleteCanvas/Level_Complete",
                            "/HUD"};
    for (const char* path : covers) {
        GameObject* panel = engine.scene()->find_path(path);
        ASSERT_NE(panel, nullptr) << path;
        const bool hud = std::string(path) == "/HUD";
        hear("horn");
        EXPECT_EQ(shown(), (Lines{"[horn]", "", ""})) << path;
        panel->set_active(!hud);
        run(1);
        EXPECT_EQ(shown(), (Lines{"", "", ""})) << path;
        panel->set_active(hud);
        run(1);
        EXPECT_EQ(shown(), (Lines{"[horn]", "", ""})) << path;
    }
}

// Counted in the captions' own update, run again after each frame (a second update in the same
// frame finds no new play and changes nothing).
TEST_F(CaptionsTest, NoAllocationWhileCaptionsComeAndGo) {
    std::uint64_t allocations = 0;
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            run(1);
            const std::uint64_t before = test::heap_allocations;
            captions->update();
            allocations += test::heap_allocations - before;
        }
    };
    for (int round = 0; round < 3; ++round) {
        source->play_one_shot("horn", 1.0f);
        frames(40);
        source->play_one_shot("explosion", 1.0f);
        frames(40);
        source->play_one_shot("horn", 1.0f);
        frames(3 * 50 + 10);
        EXPECT_EQ(shown(), (Lines{"", "", ""}));
    }
    EXPECT_EQ(allocations, 0u);
}

} // namespace
} // namespace vantor
