// The autoplay bot driven as a window drives it: a session the caller owns, one step() per frame.

#include "app/autoplay.hpp"
#include "platform/test_support.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor {
namespace {

class AutoplayTest : public ::testing::Test {
protected:
    AutoplayTest() : save_(test::temp_dir("autoplay")) {
        options_.scenes_dir = VANTOR_SOURCE_DIR "/scenes";
        options_.save_dir = save_;
    }
    ~AutoplayTest() override { test::remove_temp_dir(save_); }

    std::filesystem::path save_;
    SessionOptions options_;
};

TEST_F(AutoplayTest, PlaysALevelFromTheMenuOneFrameAStep) {
    Session session(options_);
    ASSERT_FALSE(Autoplay::store_problem(session.engine().store()));
    std::ostringstream out;
    AutoplayOptions play;
    play.levels = {3};
    play.out = &out;
    Autoplay bot(session, play);
    long steps = 0;
    while (bot.step() && steps < 100000)
        ++steps;
    const AutoplayResult& r = bot.result();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.frames, steps); // each step ran exactly one frame, and the last ran none
    EXPECT_FALSE(bot.step());
    EXPECT_EQ(bot.result().frames, steps);
    ASSERT_EQ(r.levels.size(), 1u);
    EXPECT_TRUE(r.levels[0].won);
    EXPECT_EQ(r.levels[0].how, "knock-outs 2");
    EXPECT_TRUE(r.passed());
    EXPECT_EQ(session.engine().store().get_int("Secore"), 300);
    EXPECT_EQ(session.engine().store().get_int("Unlock"), 3);
    EXPECT_EQ(out.str(), Autoplay::line(r.levels[0]) + "\n" + r.store_line + "\n");
    EXPECT_EQ(r.store_line, "store: UnlockStatus 9, Secore 300");
}

TEST_F(AutoplayTest, AStoreWithProgressIsRefused) {
    Session session(options_);
    EXPECT_FALSE(Autoplay::store_problem(session.engine().store()));
    session.engine().store().set_int("Secore", 600);
    const auto problem = Autoplay::store_problem(session.engine().store());
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("already holds progress (1 values)"), std::string::npos) << *problem;
}

TEST_F(AutoplayTest, OptionsThatCannotBePlayedEndAtTheFirstStepWithoutAFrame) {
    struct Case {
        std::vector<int> levels;
        int fps;
        const char* why;
    };
    const Case cases[] = {
        {{3, 11}, 60, "not a level (1 to 10): 11"},
        {{0}, 60, "not a level (1 to 10): 0"},
        {{}, 60, "no levels to play"},
        {{3}, 0, "a frame rate below 1"},
    };
    for (const Case& c : cases) {
        Session session(options_);
        AutoplayOptions play;
        play.levels = c.levels;
        play.fps = c.fps;
        Autoplay bot(session, play);
        EXPECT_FALSE(bot.step());
        const AutoplayResult& r = bot.result();
        EXPECT_TRUE(r.finished);
        EXPECT_FALSE(r.passed());
        EXPECT_EQ(r.frames, 0);
        ASSERT_EQ(r.levels.size(), 1u);
        EXPECT_EQ(r.levels[0].how, c.why);
        EXPECT_EQ(session.engine().scene(), nullptr);
    }
}

} // namespace
} // namespace vantor
