// The recorder on a real session: what it writes as events and frames pass, that the runner replays
// the file to the same end, and that the file appears only when the recording finishes.

#include "app/input_recorder.hpp"
#include "app/script_runner.hpp"
#include "app/selector.hpp"
#include "app/session.hpp"
#include "platform/test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace vantor {
namespace {

namespace fs = std::filesystem;

using test::read_text;

class InputRecorderTest : public ::testing::Test {
protected:
    InputRecorderTest()
        : dir_(test::temp_dir("recorder-" +
                              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))) {
        options_.scenes_dir = VANTOR_SOURCE_DIR "/tests/app/scenes"; // Main_Menu: one empty object
        options_.save_dir = dir_ / "save";
    }
    ~InputRecorderTest() override { test::remove_temp_dir(dir_); }

    std::unique_ptr<InputRecorder> open(const fs::path& file) {
        std::string error;
        auto recorder = InputRecorder::open(file, error);
        EXPECT_TRUE(recorder) << error;
        return recorder;
    }

    // The script run headless from an empty save folder, as a replay is meant to be.
    int replay(const std::string& text, std::string& err) {
        RunOptions replay;
        replay.scenes_dir = options_.scenes_dir;
        replay.save_dir = dir_ / "replay";
        replay.echo_log = false;
        std::ostringstream out, errors;
        const int code = run_script_text(text, "session.play", replay, out, errors);
        err = errors.str();
        return code;
    }

    // Files beside FILE other than FILE itself and what the test put there: temporary files left.
    static std::vector<std::string> temps_beside(const fs::path& file) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(file.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(file.filename().string() + ".", 0) == 0) names.push_back(name);
        }
        return names;
    }

    fs::path dir_;
    SessionOptions options_;
};

TEST_F(InputRecorderTest, WritesTheStartTheEventsBetweenFramesAndTheEndThatTheReplayChecks) {
    const fs::path file = dir_ / "session.play";
    {
        Session session(options_);
        Engine& engine = session.engine();
        engine.store().set_int("Best Score", 7);
        auto recorder = open(file);
        Input& input = engine.input();
        const auto frames = [&](int n, double delta = 1.0 / 30) {
            for (int i = 0; i < n; ++i) {
                session.frame(delta);
                recorder->frame_ran();
            }
        };
        recorder->program_starting(engine, 30);
        ASSERT_EQ(session.start(), std::nullopt);
        frames(1); // the launch's own
        frames(3);
        input.pointer_down(1, {10.25f, 20.5f});
        input.key_down("Left Shift");
        input.post_axis("Horizontal", 0.1f);
        frames(2);
        engine.set_screen_size({800.0f, 600.0f});
        frames(1);
        input.pointer_up(1, {10.25f, 20.5f});
        frames(2, 1.0 / 60);
        engine.store().set_int("Levels", 3);
        EXPECT_FALSE(fs::exists(file)) << "written only when the recording finishes";
        EXPECT_EQ(recorder->finish(), std::nullopt);
        EXPECT_EQ(input.tap(), nullptr);
    }
    const std::string text = read_text(file);
    const auto body = text.find("fps ");
    ASSERT_NE(body, std::string::npos) << text;
    std::istringstream header(text.substr(0, body));
    for (std::string line; std::getline(header, line);)
        EXPECT_EQ(line.rfind("# ", 0), 0u) << "a comment line: " << line;
    EXPECT_EQ(text.substr(body), "fps 30\n"
                                 "screen 1280 720\n"
                                 "store \"Best Score\" 7\n"
                                 "launch\n"
                                 "frames 3\n"
                                 "pointer down 1 10.25 20.5\n"
                                 "key down \"Left Shift\"\n"
                                 "axis Horizontal 0.100000001\n"
                                 "frames 2\n"
                                 "screen 800 600\n"
                                 "frames 1\n"
                                 "pointer up 1 10.25 20.5\n"
                                 "fps 60\n"
                                 "frames 2\n"
                                 "expect scene Main_Menu\n"
                                 "expect store \"Best Score\" 7\n"
                                 "expect store Levels 3\n");
    EXPECT_NE(text.find("--save-dir"), std::string::npos) << "the header says how to replay it";
    EXPECT_TRUE(temps_beside(file).empty());
    EXPECT_EQ(0.100000001f, 0.1f) << "nine digits read back as the same float";

    // The replay checks itself: a store write that came through no input is not in it.
    std::string err;
    EXPECT_EQ(replay(text, err), 1);
    EXPECT_EQ(err, "session.play:21: expected store Levels = 3, found 0\n");
}

// The real menu: the privacy panel's accept clicked by pointer events at its centre writes the
// store, a restart follows, and the replay from an empty folder does the same and leaves the same
// progress file.
TEST_F(InputRecorderTest, AReplayOfARealClickEndsWithTheSameProgress) {
    options_.scenes_dir = VANTOR_SOURCE_DIR "/scenes";
    const fs::path file = dir_ / "menu.play";
    {
        Session session(options_);
        Engine& engine = session.engine();
        engine.store().set_int("Unlock", 2);
        auto recorder = open(file);
        recorder->program_starting(engine, 60);
        ASSERT_EQ(session.start(), std::nullopt);
        for (int i = 0; i < 30; ++i) {
            session.frame(1.0 / 60);
            recorder->frame_ran();
        }
        std::string error;
        GameObject* accept = Selectors(engine).object("button:Main_Menu.PrivicyAccept", error);
        ASSERT_TRUE(accept) << error;
        const glm::vec2 at = *Input::centre_of(*accept, engine.ui_screen());
        engine.input().pointer_down(0, at);
        engine.input().pointer_up(0, at);
        for (int i = 0; i < 10; ++i) {
            session.frame(1.0 / 60);
            recorder->frame_ran();
        }
        ASSERT_EQ(engine.store().get_int("check"), 1);
        recorder->program_starting(engine, 60, true); // the store read back, "Main_Menu" anew
        ASSERT_EQ(session.restart(), std::nullopt);
        for (int i = 0; i < 6; ++i) {
            session.frame(1.0 / 60);
            recorder->frame_ran();
        }
        ASSERT_EQ(recorder->finish(), std::nullopt);
    }
    const std::string text = read_text(file);
    EXPECT_NE(text.find("store Unlock 2\nlaunch\nframes 29\npointer down 0 "), std::string::npos) << text;
    EXPECT_NE(text.find("\nframes 10\nrestart\nframes 5\nexpect scene Main_Menu\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nexpect store check 1\n"), std::string::npos) << text;
    std::string err;
    EXPECT_EQ(replay(text, err), 0) << err;
    EXPECT_EQ(read_text(dir_ / "replay" / "progress.json"), read_text(dir_ / "save" / "progress.json"));
}

TEST_F(InputRecorderTest, AFileThatCannotBeWrittenFailsAtOnceAndAnUnfinishedRecordingLeavesTheFile) {
    std::string error;
    EXPECT_EQ(InputRecorder::open(dir_ / "no-such-folder" / "x.play", error), nullptr);
    EXPECT_NE(error.find("no-such-folder/x.play"), std::string::npos) << error;
    EXPECT_EQ(InputRecorder::open(dir_, error), nullptr);

    const fs::path file = dir_ / "kept.play";
    std::ofstream(file) << "launch\n";
    {
        Session session(options_);
        auto recorder = open(file);
        recorder->program_starting(session.engine(), 60);
        ASSERT_EQ(session.start(), std::nullopt);
        session.frame(1.0 / 60);
        recorder->frame_ran();
        session.engine().input().key_down("A");
        recorder.reset(); // killed before the end
        EXPECT_EQ(session.engine().input().tap(), nullptr);
    }
    EXPECT_EQ(read_text(file), "launch\n");
    EXPECT_TRUE(temps_beside(file).empty());

    auto never_started = open(file);
    const auto finished = never_started->finish();
    ASSERT_TRUE(finished);
    EXPECT_NE(finished->find("never started"), std::string::npos) << *finished;
    EXPECT_EQ(read_text(file), "launch\n");
}

// A link (or anything else) at a name beside FILE is never written through: the recording goes to a
// temporary file of a new name and replaces FILE only at the end, so the linked file is untouched
// while the session runs (a kill then costs nothing) and after it. What a killed session left beside
// FILE is removed when the next recording to it opens.
TEST_F(InputRecorderTest, NoLinkBesideTheFileIsFollowedAndAKilledSessionsFileIsClearedAway) {
    const fs::path file = dir_ / "linked.play";
    const fs::path victim = dir_ / "victim.txt";
    std::ofstream(victim) << "precious\n";
    for (const char* fixed : {".recording", ".part", ".tmp"})
        fs::create_symlink(victim, fs::path(file) += fixed);
    const fs::path dead = fs::path(file) += ".tmp-Dead00";
    std::ofstream(dead) << "launch\nframes 3\n";
    struct timespec old[2]{};
    ::clock_gettime(CLOCK_REALTIME, &old[0]);
    old[0].tv_sec -= 3600;
    old[1] = old[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, dead.c_str(), old, 0), 0);
    {
        Session session(options_);
        auto recorder = open(file);
        ASSERT_TRUE(recorder);
        EXPECT_FALSE(fs::exists(dead)) << "a dead session's temporary file is cleared away";
        EXPECT_EQ(read_text(victim), "precious\n") << "opened through a link";
        recorder->program_starting(session.engine(), 60);
        ASSERT_EQ(session.start(), std::nullopt);
        for (int i = 0; i < 3; ++i) {
            session.frame(1.0 / 60);
            recorder->frame_ran();
        }
        EXPECT_EQ(read_text(victim), "precious\n") << "written through a link";
        ASSERT_EQ(recorder->finish(), std::nullopt);
    }
    EXPECT_EQ(read_text(victim), "precious\n");
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_NE(read_text(file).find("\nlaunch\nframes 2\nexpect scene Main_Menu\n"), std::string::npos)
        << read_text(file);
    for (const char* fixed : {".recording", ".part", ".tmp"})
        EXPECT_TRUE(fs::is_symlink(fs::path(file) += fixed)) << "not ours: left as it was";
}

} // namespace
} // namespace vantor
