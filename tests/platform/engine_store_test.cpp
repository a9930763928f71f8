// The engine's own wiring of the progress store: its error lines go to the engine's log, and the
// engine's destructor makes the last save and reports it while the log still has its sinks.

#include "platform/core/engine.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace vantor {
namespace {

namespace fs = std::filesystem;

class EngineStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vantor-engine-store-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::unique_ptr<Engine> make_engine() {
        auto engine = std::make_unique<Engine>(registry_, dir_ / "scenes");
        engine->log().add_sink([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::error) errors_.emplace_back(line);
        });
        EXPECT_TRUE(engine->open_store(dir_ / "save"));
        return engine;
    }

    // The save folder replaced by a plain file while the game runs.
    void break_save_folder() {
        fs::remove_all(dir_ / "save");
        std::ofstream(dir_ / "save") << "not a folder";
    }

    ClassRegistry registry_;
    fs::path dir_;
    std::vector<std::string> errors_; // outlives every engine of the test
};

TEST_F(EngineStoreTest, TheLastSaveOfAnEngineGoingAwayIsReportedInItsLog) {
    auto engine = make_engine();
    engine->store().set_int("Levels", 1);
    engine->frame(1.0 / 60);
    engine->store().wait_idle();
    ASSERT_TRUE(errors_.empty());

    break_save_folder();
    engine->store().set_int("Levels", 2);
    engine.reset();
    ASSERT_FALSE(errors_.empty());
    EXPECT_NE(
        errors_.front().find("could not save progress to " + (dir_ / "save" / "progress.json").string()),
        std::string::npos)
        << errors_.front();
}

TEST_F(EngineStoreTest, AFrontEndClosesTheStoreItselfToLearnWhetherTheLastSaveFailed) {
    auto engine = make_engine();
    engine->store().set_int("Levels", 1);
    EXPECT_TRUE(engine->store().close());
    EXPECT_TRUE(errors_.empty());

    engine = make_engine();
    EXPECT_EQ(engine->store().get_int("Levels"), 1);
    break_save_folder();
    engine->store().set_int("Levels", 2);
    engine->frame(1.0 / 60);
    EXPECT_FALSE(engine->store().close());
    EXPECT_TRUE(engine->store().last_save_failed());
    EXPECT_FALSE(errors_.empty());
    const auto lines = errors_.size();
    engine.reset();
    EXPECT_EQ(errors_.size(), lines) << "a closed store has nothing more to say";
}

} // namespace
} // namespace vantor
