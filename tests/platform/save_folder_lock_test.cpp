// The save folder's lock: one holder at a time, gone with its holder however it ends, and a lock file
// that is not a plain file refused at once.

#include "platform/core/save_folder_lock.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantor {
namespace {

namespace fs = std::filesystem;
using Result = SaveFolderLock::Result;

// The stream is a temporary, so it is flushed and closed when this statement ends and the text can
// be read back on the next line. Binary mode keeps the bytes exactly as given.
void write_text(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Gives each test a folder of its own and two ways to run acquire() in a forked child: one child
// keeps the lock until it is killed, the other only reports its answer.
class SaveFolderLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::temp_dir(std::string("lock-") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { test::remove_temp_dir(dir_); }

    fs::path lock_file() const { return dir_ / SaveFolderLock::file_name; }

    // A child process that takes the folder's lock and then waits to be killed; its pid once it holds
    // the lock, or -1.
    pid_t child_holding_lock() {
        int ready[2];
        if (::pipe(ready) != 0) return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            // This lock is never destroyed: the loop below does not end, so the lock can only go
            // when the process is killed.
            SaveFolderLock lock;
            const char held = lock.acquire(dir_) == Result::held ? 1 : 0;
            (void)!::write(ready[1], &held, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char held = 0;
        // The parent has closed its own writing end, so if the child dies before it writes, this
        // read returns 0 instead of waiting forever.
        const bool told = ::read(ready[0], &held, 1) == 1;
        ::close(ready[0]);
        // A child that failed to get the lock still sits in its pause loop, so it has to be killed
        // and reaped here.
        if (!told || !held) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return -1;
        }
        // The caller now owns the child and must both kill it and wait for it.
        return child;
    }

    // acquire() in a child process, given `seconds` to answer: what it returned and its problem(), or
    // "hung" when it did not answer in time (the child is then killed).
    std::pair<std::string, std::string> acquire_in_child(int seconds = 5) {
        int answer[2];
        if (::pipe(answer) != 0) return {"no pipe", ""};
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(answer[0]);
            SaveFolderLock lock;
            const Result result = lock.acquire(dir_);
            // The answer is the result's number, a space, then the problem. The reader splits at
            // the first space only, as the problem has spaces of its own.
            const std::string text = std::to_string(static_cast<int>(result)) + " " + lock.problem();
            (void)!::write(answer[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(answer[1]);
        pollfd watch{answer[0], POLLIN, 0};
        std::string text;
        // poll also returns 1 when the child ends without writing; the first read then gets 0 and
        // the text stays empty.
        if (::poll(&watch, 1, seconds * 1000) == 1) {
            char buffer[1024];
            ssize_t got = 0;
            // Reads until end of file, which comes when the child exits and its writing end closes
            // with it.
            while ((got = ::read(answer[0], buffer, sizeof buffer)) > 0)
                text.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(answer[0]);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (text.empty()) return {"hung", ""};
        const auto space = text.find(' ');
        // Indexed by the number the child sent, so the order must follow the values of Result: "3
        // /a/b is a FIFO" becomes "unusable" and "/a/b is a FIFO".
        const char* names[] = {"held", "in_use", "missing", "unusable"};
        return {names[std::stoi(text.substr(0, space))], text.substr(space + 1)};
    }

    fs::path dir_;
};

TEST_F(SaveFolderLockTest, ASecondLockIsRefusedUntilTheFirstIsReleased) {
    SaveFolderLock first;
    ASSERT_EQ(first.acquire(dir_), Result::held);
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(first.holds(dir_));
    EXPECT_EQ(test::read_text(lock_file()), std::to_string(::getpid()) + "\n");

    // Locks belong to the open file: a second one of the same process is refused too.
    SaveFolderLock second;
    EXPECT_EQ(second.acquire(dir_), Result::in_use);
    EXPECT_FALSE(second.held());
    // Both locks belong to this process, so the holder named in the message is the test's own id.
    EXPECT_EQ(second.problem(),
              dir_.string() + " is in use by another game (process " + std::to_string(::getpid()) + ")");

    // Handed on, it is still held; released, the folder is free.
    SaveFolderLock moved = std::move(first);
    EXPECT_TRUE(moved.held());
    EXPECT_EQ(second.acquire(dir_), Result::in_use);
    moved.release();
    EXPECT_FALSE(moved.held());
    EXPECT_EQ(second.acquire(dir_), Result::held);
    EXPECT_TRUE(fs::exists(lock_file())) << "the lock file stays";
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename(), SaveFolderLock::file_name) << "nothing else is left";
}

TEST_F(SaveFolderLockTest, AKilledHolderLeavesNoLockBehind) {
    const pid_t holder = child_holding_lock();
    // This must stop the test: with -1, the kill below would signal every process this user may
    // signal.
    ASSERT_GT(holder, 0);
    SaveFolderLock lock;
    EXPECT_EQ(lock.acquire(dir_), Result::in_use);
    EXPECT_NE(lock.problem().find("(process " + std::to_string(holder) + ")"), std::string::npos)
        << lock.problem();
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The wait above comes first because a killed process has surely closed its files, and so
    // dropped its lock, only once it has been reaped.
    EXPECT_EQ(lock.acquire(dir_), Result::held);
    EXPECT_EQ(test::read_text(lock_file()), std::to_string(::getpid()) + "\n") << "the holder's id is new";
}

TEST_F(SaveFolderLockTest, OfGamesStartingTogetherExactlyOneHoldsTheFolder) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round starts without a lock file, so creating it is part of the race.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Children block on go until the start, send one byte each through answers, then block on
        // hold so that no lock is freed while others still try.
        int go[2], hold[2], answers[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(hold), 0);
        ASSERT_EQ(::pipe(answers), 0);
        constexpr int games = 6;
        pid_t children[games];
        for (pid_t& child : children) {
            child = ::fork();
            if (child == 0) {
                ::close(go[1]);
                ::close(hold[1]);
                // The read ends only when no process has the writing end open, which is why each
                // child first closes its own copies of go[1] and hold[1].
                char start = 0;
                (void)!::read(go[0], &start, 1); // all at once: when the parent closes the pipe
                SaveFolderLock lock;
                const char result = static_cast<char>(lock.acquire(dir_));
                (void)!::write(answers[1], &result, 1);
                char wait = 0;
                (void)!::read(hold[0], &wait, 1); // keeps its lock until the parent has every answer
                ::_exit(0);
            }
        }
        ::close(go[0]);
        ::close(hold[0]);
        ::close(answers[1]);
        int held = 0, in_use = 0;
        ::close(go[1]); // go: every child's read returns at once
        for (int n = 0; n < games; ++n) {
            // Starts as a value that neither comparison below counts.
            char result = -1;
            ASSERT_EQ(::read(answers[0], &result, 1), 1);
            held += result == static_cast<char>(Result::held);
            in_use += result == static_cast<char>(Result::in_use);
        }
        ::close(answers[0]);
        ::close(hold[1]);
        // Every child is reaped before the next round, so no lock of this round outlives it.
        for (pid_t child : children)
            ::waitpid(child, nullptr, 0);
        EXPECT_EQ(held, 1);
        // With six games, one held and five in_use account for every answer, so none was missing
        // or unusable.
        EXPECT_EQ(in_use, games - 1);
    }
}

TEST_F(SaveFolderLockTest, WithoutCreatingAMissingLockFileIsToldAndNothingIsMade) {
    SaveFolderLock lock;
    EXPECT_EQ(lock.acquire(dir_, SaveFolderLock::Create::no), Result::missing);
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(fs::is_empty(dir_));
    EXPECT_EQ(lock.acquire(dir_ / "nowhere"), Result::unusable);
    EXPECT_NE(lock.problem().find("cannot create " + (dir_ / "nowhere").string()), std::string::npos)
        << lock.problem();
}

TEST_F(SaveFolderLockTest, HoldsTellsWhetherTheLockFileIsStillTheOneInTheFolder) {
    SaveFolderLock lock;
    ASSERT_EQ(lock.acquire(dir_), Result::held);
    EXPECT_FALSE(lock.holds(dir_ / "other"));
    // Removing the name does not close the open file: the lock remains, but on a file the folder
    // no longer shows.
    fs::remove(lock_file());
    EXPECT_FALSE(lock.holds(dir_)) << "removed";
    write_text(lock_file(), "");
    EXPECT_FALSE(lock.holds(dir_)) << "a new file in its place";
    SaveFolderLock again;
    // Both objects have now acquired the folder, each through a different file. Only holds() tells
    // the first that its file was replaced.
    EXPECT_EQ(again.acquire(dir_), Result::held) << "the new file is free";
}

TEST_F(SaveFolderLockTest, ALockFileThatIsNoPlainFileIsRefusedAtOnce) {
    const fs::path linked = dir_ / "target.txt";
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so lock and target come
        // in as arguments.
        void (*make)(const fs::path& lock, const fs::path& target);
        const char* problem;
    };
    const Case cases[] = {
        {"a link to a file",
         [](const fs::path& lock, const fs::path& target) {
             write_text(target, "someone's text");
             fs::create_symlink(target, lock);
         },
         "is a symbolic link, not a regular file"},
        {"a link to nothing",
         [](const fs::path& lock, const fs::path& target) { fs::create_symlink(target, lock); },
         "is a symbolic link, not a regular file"},
        {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); },
         "is a folder, not a regular file"},
        {"a FIFO", [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); },
         "is a FIFO, not a regular file"},
        {"a socket",
         [](const fs::path& lock, const fs::path&) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // sun_path is a fixed array, so a long temporary path must fail here rather than be
             // cut short.
             ASSERT_LT(lock.string().size(), sizeof address.sun_path);
             // The address was zeroed and one byte is left out of the copy, so the path stays
             // terminated.
             lock.string().copy(address.sun_path, sizeof address.sun_path - 1);
             // bind is what creates the socket file, and the file stays after the descriptor is
             // closed.
             ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(s);
         },
         "is a socket, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.make(lock_file(), linked);
        // Opening a FIFO can block until its other end is opened; in a child that shows up as
        // "hung" instead of stopping the whole run.
        const auto [result, problem] = acquire_in_child();
        EXPECT_EQ(result, "unusable");
        EXPECT_EQ(problem, lock_file().string() + " " + c.problem);
        if (std::string(c.name) == "a link to a file") {
            EXPECT_EQ(test::read_text(linked), "someone's text") << "the linked file is not touched";
        }
        if (std::string(c.name) == "a link to nothing") {
            // exists() follows the link, so this checks that acquire() did not create the target
            // through it.
            EXPECT_FALSE(fs::exists(linked)) << "nor made";
        }
    }
}

TEST_F(SaveFolderLockTest, ALockFileThatHoldsSomethingElseIsLockedButNotRewritten) {
    // Someone's file under the lock file's name (or a second name of it) is no place to write an id.
    const std::string text(1000, 'x');
    write_text(lock_file(), text);
    SaveFolderLock lock;
    EXPECT_EQ(lock.acquire(dir_), Result::held);
    EXPECT_EQ(test::read_text(lock_file()), text);
    lock.release();

    // Here the content is short and looks like an id, so what sets the file apart is its second
    // name: a write through the lock file would change "other" too.
    write_text(dir_ / "other", "7");
    fs::remove(lock_file());
    fs::create_hard_link(dir_ / "other", lock_file());
    EXPECT_EQ(lock.acquire(dir_), Result::held);
    EXPECT_EQ(test::read_text(dir_ / "other"), "7");
}

} // namespace
} // namespace vantor
