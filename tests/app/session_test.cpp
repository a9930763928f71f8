// The session's wiring: the store opened with its errors in the log, program start and Main_Menu,
// and a program start asked for during a frame running after it.

#include "app/session.hpp"
#include "app/game_classes.hpp"
#include "core/store_keys.hpp"
#include "platform/navigation/navigation.hpp"
#include "platform/physics/physics_system.hpp"
#include "platform/test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <tuple>

namespace vantor {
namespace {

// A file that cannot be opened gives an empty string, not an exception, so a search in the text
// then fails as an ordinary expectation.
std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SessionTest : public ::testing::Test {
protected:
    // Only the options are prepared here. Each test makes its own Session, so it can still change
    // options_ first, and being a local of the test body that session is gone before the
    // destructor removes the folder.
    SessionTest() : save_(test::temp_dir("session")) {
        options_.scenes_dir = VANTOR_SOURCE_DIR "/scenes";
        options_.save_dir = save_;
        // The line arrives as a view, so errors_ keeps its own copy. Levels other than error are
        // dropped, which lets a test read an empty errors_ as "no error was logged".
        options_.sinks.push_back([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::error) errors_.emplace_back(line);
        });
    }
    ~SessionTest() override { test::remove_temp_dir(save_); }

    std::filesystem::path save_;
    SessionOptions options_;
    std::vector<std::string> errors_;
};

TEST_F(SessionTest, StoreErrorsReachTheLogAndStartBuildsTheMainMenu) {
    // The JSON breaks off after "values":, so it cannot be parsed. The temporary stream closes at
    // the end of this statement, before the session opens the file.
    std::ofstream(save_ / "progress.json") << "{\"format\": 1, \"values\": ";
    std::ostringstream echo;
    options_.echo = &echo;
    Session session(options_);
    // An ASSERT, because the lines below index errors_[0].
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("progress.json"), std::string::npos) << errors_[0];
    EXPECT_EQ(echo.str(), "error: " + errors_[0] + "\n");
    EXPECT_EQ(session.engine().scene(), nullptr);

    EXPECT_EQ(session.start(), std::nullopt);
    EXPECT_EQ(session.engine().scene_name(), "Main_Menu");
}

TEST_F(SessionTest, ARequestedStartWaitsForTheFrameToEndAndRestartReadsTheStoreBack) {
    Session session(options_);
    ASSERT_EQ(session.engine().load_scene_now("Gameplay"), std::nullopt);
    // The axis is a trace to follow: it reads 1 while Gameplay runs and must be back at 0 once the
    // requested start has run.
    session.engine().input().post_axis("Horizontal", 1.0f);
    session.frame(1.0 / 60);
    EXPECT_EQ(session.engine().input().axis("Horizontal"), 1.0f);

    session.request_start();
    // The request alone changes nothing; the scene is still Gameplay until the next frame() has
    // run.
    EXPECT_EQ(session.engine().scene_name(), "Gameplay");
    session.frame(1.0 / 60);
    EXPECT_EQ(session.engine().scene_name(), "Main_Menu");
    EXPECT_EQ(session.engine().input().axis("Horizontal"), 0.0f);

    // A write the frames have not handed to the writer yet (one save still in flight) is saved by
    // the quit that a restart stands for, and read back from the file.
    session.engine().store().set_int(keys::Levels, 3);
    session.engine().store().persist();
    session.engine().store().set_int(keys::Levels, 9);
    session.engine().store().persist_due();
    EXPECT_EQ(session.restart(), std::nullopt);
    EXPECT_EQ(session.engine().store().get_int(keys::Levels), 9);
    // The value in memory could be 9 without any save, so the file is checked as well.
    EXPECT_NE(read_file(session.engine().store().file()).find("\"Levels\":9"), std::string::npos);
    EXPECT_EQ(session.engine().scene_name(), "Main_Menu");
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A lifecycle event writes what the game has not saved yet to the file before it returns (no frame
// runs in between), and the events that pause the game hold its time until resumed.
TEST_F(SessionTest, LifecycleEventsWriteTheStoreNowAndPauseTheGameUntilResumed) {
    struct Case {
        AppEvent event;
        bool pauses;
    };
    const Case cases[] = {
        {AppEvent::focus_lost, true},
        {AppEvent::paused, true},
        {AppEvent::about_to_quit, false},
    };
    // Counted up before each use, so the cases store 3, 4 and 5. They share one save folder, and a
    // value left by the case before cannot satisfy the search.
    int level = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(app_event_name(c.event));
        // Made anew for each case and destroyed at the end of the pass, which frees the save
        // folder for the next session.
        Session session(options_);
        ASSERT_EQ(session.start(), std::nullopt);
        session.frame(1.0 / 60);
        session.engine().store().set_int(keys::Levels, ++level); // after the frame's save
        session.on_lifecycle(c.event);
        EXPECT_NE(read_file(save_ / "progress.json").find("\"Levels\":" + std::to_string(level)),
                  std::string::npos);
        EXPECT_EQ(session.paused(), c.pauses);

        // Taken after the event, so the ten frames below are measured from the moment of the
        // pause.
        const double time = session.engine().time().time();
        const std::uint64_t frame = session.engine().time().frame();
        for (int i = 0; i < 10; ++i)
            session.frame(1.0 / 60);
        if (c.pauses) {
            EXPECT_EQ(session.engine().time().time(), time) << "time stands still";
            EXPECT_EQ(session.engine().time().frame(), frame);
        } else {
            EXPECT_GT(session.engine().time().frame(), frame);
        }
        // Sent after about_to_quit too, where nothing was paused; the session must simply stay
        // unpaused.
        session.on_lifecycle(AppEvent::resumed);
        EXPECT_FALSE(session.paused());
        session.frame(1.0 / 60);
        EXPECT_GT(session.engine().time().time(), time) << "resumed: the game runs on";
    }
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(SessionTest, ASecondSessionOnTheSaveFolderIsToldToRunNothing) {
    Session first(options_);
    EXPECT_EQ(first.save_folder_refusal(), std::nullopt);
    first.engine().store().set_int(keys::Secore, 600);

    Session second(options_);
    ASSERT_TRUE(second.save_folder_refusal().has_value());
    // Both sessions live in this test's process, so the holder named in the message is our own
    // process id.
    EXPECT_EQ(*second.save_folder_refusal(), "cannot hold the save folder: " + save_.string() +
                                                 " is in use by another game (process " +
                                                 std::to_string(::getpid()) + "); nothing was run");
    // Both sessions log to the same sink, so a count of one also shows that the first opened
    // without an error.
    ASSERT_EQ(errors_.size(), 1u) << "the store's own line reaches the log";
    EXPECT_NE(errors_[0].find("saving is off"), std::string::npos) << errors_[0];
    EXPECT_EQ(nav_cache_of(first.engine()).directory(), save_ / "navmesh-cache");
    EXPECT_TRUE(nav_cache_of(second.engine()).directory().empty()) << "nor does it keep its mesh there";
}

TEST_F(SessionTest, AFolderLockedForTheRunIsHandedToTheStore) {
    SaveFolderLock lock;
    ASSERT_EQ(lock.acquire(save_), SaveFolderLock::Result::held);
    // Passed by pointer, so the lock is declared before the session and outlives it.
    options_.save_lock = &lock;
    Session session(options_);
    EXPECT_FALSE(lock.held()) << "the store has it now";
    EXPECT_EQ(session.save_folder_refusal(), std::nullopt);
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    SaveFolderLock other;
    // The caller's lock is empty by now, yet a fresh one is refused: the hold moved to the store
    // and was not let go on the way.
    EXPECT_EQ(other.acquire(save_), SaveFolderLock::Result::in_use);
}

} // namespace
} // namespace vantor
