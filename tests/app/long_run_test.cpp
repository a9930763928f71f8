// A level left running in the headless runner for five million frames, its knock-out check writing
// a log line every frame: the real executable's peak memory is that of a short run.

#include "platform/test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace vantor {
namespace {

namespace fs = std::filesystem;

struct Finished {
    int status = -1;   // the exit status, -1 when it did not exit by itself
    long peak_kb = -1; // its peak resident memory
};

// Runs the executable on a script in a folder of its own and waits for it (10 minutes at most).
Finished run_vantor(const fs::path& dir, const std::string& script) {
    const fs::path file = dir / "run.play";
    std::ofstream(file) << script;
    const std::string exe = VANTOR_EXE;
    const std::string scenes = VANTOR_SOURCE_DIR "/tests/app/scenes";
    const std::string save = (dir / "save").string();
    const std::string script_file = file.string();
    std::vector<std::string> args = {exe,        "--headless", "--quiet",    "--script", script_file,
                                     "--scenes", scenes,       "--save-dir", save};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Finished f;
    if (spawned != 0) return f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return f;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) f.status = WEXITSTATUS(status);
    f.peak_kb = usage.ru_maxrss;
    return f;
}

TEST(LongRun, MemoryStaysFlatOverFiveMillionFrames) {
    const fs::path dir = test::temp_dir("long-run");
    const std::string start = "launch\nload Logging\n";
    const Finished brief = run_vantor(dir, start + "frames 1000\nexpect logcount Count0 1001\n");
    const Finished long_run = run_vantor(dir, start + "frames 5000000\nexpect logcount Count0 5000001\n");
    test::remove_temp_dir(dir);
    ASSERT_EQ(brief.status, 0);
    ASSERT_EQ(long_run.status, 0);
    // Before, every line was kept: 5 million lines took some 260 MB more than the short run.
    EXPECT_LT(long_run.peak_kb, brief.peak_kb + 8 * 1024)
        << "peak " << long_run.peak_kb << " kB after 5000000 frames, " << brief.peak_kb << " kB after 1000";
}

} // namespace
} // namespace vantor
