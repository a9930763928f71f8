// The runner's log table: counts per distinct line, bounded memory, no allocation for a line seen
// before; and the runner's steady frames with a line written every frame, counted with a replaced
// operator new.

#include "app/game_classes.hpp"
#include "app/log_tally.hpp"
#include "app/script_runner.hpp"
#include "platform/test_support.hpp"
#include "support/counting_new.hpp"

#include "platform/core/behaviour.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/reflection.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vantor {
namespace {

namespace fs = std::filesystem;

TEST(LogTally, CountsEachDistinctLineUntilCleared) {
    LogTally tally;
    for (const char* line : {"a = 3", "Count0", "Count0", "", "a = 3", "Count0"})
        tally.add(line);
    struct Case {
        const char* line;
        std::int64_t count;
    };
    for (const Case& c : {Case{"Count0", 3}, Case{"a = 3", 2}, Case{"", 1}, Case{"Count", 0},
                          Case{"count0", 0}, Case{"Count0 ", 0}})
        EXPECT_EQ(tally.count(c.line), c.count) << '"' << c.line << '"';
    EXPECT_EQ(tally.distinct(), 3u);
    tally.clear();
    EXPECT_EQ(tally.count("Count0"), 0);
    EXPECT_EQ(tally.distinct(), 0u);
}

TEST(LogTally, AFullTableSaysWhatItCannotKnow) {
    LogTally tally;
    for (std::size_t i = 0; i < LogTally::max_lines; ++i)
        tally.add(fmt::format("line {}", i));
    EXPECT_EQ(tally.count("never"), 0) << "nothing left out yet: an absent line came 0 times";
    tally.add("one too many");
    tally.add("line 7");
    EXPECT_EQ(tally.left_out(), 1);
    EXPECT_EQ(tally.count("line 7"), 2) << "lines in the table are still counted exactly";
    EXPECT_EQ(tally.count("one too many"), std::nullopt);
    EXPECT_EQ(tally.count("never"), std::nullopt) << "it may have been one of the lines left out";
    EXPECT_EQ(tally.distinct(), LogTally::max_lines);
    tally.clear();
    tally.add("one too many");
    EXPECT_EQ(tally.count("one too many"), 1);
    EXPECT_EQ(tally.count("never"), 0);

    // The text is bounded too: a line that would pass max_bytes is left out, a shorter one is kept.
    LogTally text;
    text.add(std::string(LogTally::max_bytes - 10, 'x'));
    text.add(std::string(11, 'y'));
    text.add(std::string(10, 'z'));
    EXPECT_EQ(text.left_out(), 1);
    EXPECT_EQ(text.count(std::string(10, 'z')), 1);
    EXPECT_EQ(text.count(std::string(11, 'y')), std::nullopt);
}

TEST(LogTally, ALineSeenBeforeAllocatesNothing) {
    LogTally tally;
    const std::string long_line(300, 'q'); // past any short-string buffer
    tally.add("Count0");
    tally.add(long_line);
    const std::uint64_t before = test::heap_allocations;
    for (int i = 0; i < 1000; ++i) {
        tally.add("Count0");
        tally.add(long_line);
    }
    EXPECT_EQ(test::heap_allocations - before, 0u);
    EXPECT_EQ(tally.count(long_line), 1001);
}

// Logs "line N" with N its frame of life: a new line every frame.
class LineWriter : public Behaviour {
public:
    static const ClassInfo& info() {
        static const ClassInfo i = ClassBuilder<LineWriter>("LineWriter").build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
    void update() override { engine().log().debug(fmt::format("line {}", frame_++)); }

private:
    int frame_ = 0;
};

class RunnerLog : public ::testing::Test {
protected:
    void SetUp() override {
        save_ = test::temp_dir("runner-log-" +
                               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        options_.scenes_dir = VANTOR_SOURCE_DIR "/tests/app/scenes";
        options_.save_dir = save_ / "save";
        options_.echo_log = false;
    }
    void TearDown() override { test::remove_temp_dir(save_); }
    int run(const std::string& text) {
        err_.str("");
        return run_script_text(text, "t.play", options_, out_, err_);
    }

    fs::path save_;
    RunOptions options_;
    std::ostringstream out_, err_;
};

// A level left running writes its knock-out line every frame: those frames allocate nothing in the
// runner, however many there are (before, each line was kept in a list that grew).
TEST_F(RunnerLog, SteadyFramesWithALogLineAllocateNothing) {
    auto allocations = [&](int frames) {
        const std::uint64_t before = test::heap_allocations;
        EXPECT_EQ(run(fmt::format("launch\nload Logging\nframes {}\nexpect logcount Count0 {}\n", frames,
                                  frames + 1)),
                  0)
            << err_.str();
        return test::heap_allocations - before;
    };
    allocations(10); // the scene's document is kept after its first load
    const std::uint64_t short_run = allocations(10);
    const std::uint64_t long_run = allocations(20010);
    EXPECT_EQ(long_run, short_run) << "20000 more frames allocated " << (long_run - short_run) << " times";
}

TEST_F(RunnerLog, LinesPastAFullTableCannotBeCounted) {
    const fs::path scenes = save_ / "scenes";
    fs::create_directories(scenes);
    std::ofstream(scenes / "Main_Menu.json")
        << R"({ "scene": "Main_Menu", "objects": [{ "name": "Empty" }] })";
    std::ofstream(scenes / "Lines.json")
        << R"({ "scene": "Lines", "objects": [{ "name": "Writer", "components": [{ "type": "LineWriter" }] }] })";
    ClassRegistry classes = game_classes();
    classes.add<LineWriter>();
    options_.classes = &classes;
    options_.scenes_dir = scenes;
    const std::string full = fmt::format("launch\nload Lines\nframes {}\n", LogTally::max_lines + 9);
    EXPECT_EQ(run(full + "expect logcount \"line 0\" 1\nexpect log \"line 9998\"\n"), 0) << err_.str();
    EXPECT_EQ(run(full + "expect nolog \"line 12000\"\n"), 2);
    EXPECT_EQ(err_.str(), "t.play:4: \"line 12000\" cannot be counted: 10 log lines since the launch were "
                          "left out of a full table (at most 10000 different lines, 4 MB of them)\n");
    // A launch clears the table.
    EXPECT_EQ(run(full + "launch\nload Lines\nframes 5\nexpect log \"line 5\"\nexpect nolog \"line 6\"\n"), 0)
        << err_.str();
}

} // namespace
} // namespace vantor
