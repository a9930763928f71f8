// The run folders of the autoplay without --save-dir: each one locked while its run lives, removed at
// its end, and what a dead run left removed by the next; nothing else under the parent is touched.

#include "app/run_folder.hpp"
#include "platform/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vantor {
namespace {

namespace fs = std::filesystem;

class RunFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent_ = test::temp_dir(std::string("run-folders-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { test::remove_temp_dir(parent_); }

    // A dead run's folder: its progress and a lock file that no one holds.
    fs::path dead_run(const std::string& name) const {
        const fs::path dir = parent_ / name;
        fs::create_directories(dir);
        std::ofstream(dir / "progress.json") << "{\"format\":1,\"values\":{}}\n";
        std::ofstream(dir / SaveFolderLock::file_name) << "1\n";
        return dir;
    }

    fs::path parent_;
};

TEST_F(RunFolderTest, ANewRunFolderIsHeldUntilItsRunEndsAndThenRemoved) {
    std::string error;
    fs::path made;
    {
        RunFolder run = RunFolder::make(parent_, error);
        ASSERT_FALSE(run.path().empty()) << error;
        made = run.path();
        EXPECT_EQ(made.parent_path(), parent_);
        EXPECT_TRUE(made.filename().string().starts_with("run-"));
        EXPECT_TRUE(run.lock().holds(made));
        SaveFolderLock other;
        EXPECT_EQ(other.acquire(made), SaveFolderLock::Result::in_use);
        EXPECT_EQ(remove_dead_run_folders(parent_), 0) << "a live run's folder stays";
        EXPECT_TRUE(fs::exists(made));
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST_F(RunFolderTest, OnlyDeadRunsFoldersAreRemoved) {
    const fs::path dead = dead_run("run-Dead01");
    const fs::path starting = parent_ / "run-Start1"; // killed before it took its lock: empty
    fs::create_directory(starting);
    const fs::path unknown = parent_ / "run-Other1"; // no lock file but something in it: not ours to judge
    fs::create_directory(unknown);
    std::ofstream(unknown / "notes.txt") << "keep";
    const fs::path strange = parent_ / "run-Fifo01"; // a lock file that is no file
    fs::create_directory(strange);
    ASSERT_EQ(::mkfifo((strange / SaveFolderLock::file_name).c_str(), 0644), 0);
    const fs::path not_a_run = dead_run("saves");
    // A link named like a run folder is not followed to what it points at.
    const fs::path target = dead_run("elsewhere");
    fs::create_directory_symlink(target, parent_ / "run-Link01");

    EXPECT_EQ(remove_dead_run_folders(parent_), 2);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(starting));
    EXPECT_TRUE(fs::exists(unknown / "notes.txt"));
    EXPECT_TRUE(fs::exists(strange));
    EXPECT_TRUE(fs::exists(not_a_run / "progress.json"));
    EXPECT_TRUE(fs::exists(target / "progress.json"));
    EXPECT_TRUE(fs::is_symlink(parent_ / "run-Link01"));

    // Making a run's folder clears the dead ones first.
    const fs::path dead_again = dead_run("run-Dead02");
    std::string error;
    RunFolder run = RunFolder::make(parent_, error);
    ASSERT_FALSE(run.path().empty()) << error;
    EXPECT_FALSE(fs::exists(dead_again));
}

// Sets an environment variable for the life of the object and puts the old value back after.
class EnvOverride {
public:
    EnvOverride(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvOverride() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(RunFolderTest, TheParentIsThisUsersOwnFolderInTheTemporaryFolder) {
    const EnvOverride tmp("TMPDIR", parent_.string());
    const fs::path expected = parent_ / ("vantor-autoplay-runs-" + std::to_string(::geteuid()));
    std::string error;
    EXPECT_EQ(run_folders_parent(error), expected) << error;
    struct stat info {};
    ASSERT_EQ(::lstat(expected.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(run_folders_parent(error), expected) << "found again";

    // Anything else under that name is refused: a folder others may write in, a link, a file.
    ASSERT_EQ(::chmod(expected.c_str(), 0777), 0);
    EXPECT_EQ(run_folders_parent(error), fs::path());
    EXPECT_EQ(error, expected.string() + " is not a folder of this user's own");
    fs::remove(expected);
    fs::create_directory_symlink(parent_, expected);
    EXPECT_EQ(run_folders_parent(error), fs::path());
    fs::remove(expected);
    std::ofstream(expected) << "x";
    EXPECT_EQ(run_folders_parent(error), fs::path());
}

} // namespace
} // namespace vantor
