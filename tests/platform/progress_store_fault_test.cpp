// The progress store against a disk that breaks: real saves of the vantor executable through the
// fault-injecting preload library, and processes killed in the middle of saving.

#include "platform/core/progress_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantor {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProgressStoreFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("vantor-fault-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "save");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path save() const { return dir_ / "save"; }

    // Writes a good save holding `values` with a store of this process.
    void write_save(const ProgressStore::Values& values) {
        ProgressStore store;
        ASSERT_TRUE(store.open(save(), [](const std::string& line) { ADD_FAILURE() << line; }));
        for (const auto& [key, value] : values)
            store.set_int(key, value);
        ASSERT_TRUE(store.close());
    }

    // What a store of this process finds in the save folder, and the error lines it reports.
    ProgressStore::Values load_save(std::vector<std::string>& errors) {
        ProgressStore store;
        EXPECT_TRUE(store.open(save(), [&](const std::string& line) { errors.push_back(line); }));
        return store.values();
    }

    // The save folder's files but its lock file, which every store that opened it leaves.
    std::set<std::string> save_entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(save()))
            if (entry.path().filename() != SaveFolderLock::file_name)
                names.insert(entry.path().filename().string());
        return names;
    }

    // Runs PROGRAM with ARGS, the shim preloaded and FAULT_ENV set; returns its exit status, its output
    // and error streams in `out`.
    int run_child(const char* program, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& fault_env, std::string& out) {
        const fs::path out_file = dir_ / "output.txt";
        const pid_t child = ::fork();
        if (child == 0) {
            for (const auto& [name, value] : fault_env)
                ::setenv(name.c_str(), value.c_str(), 1);
            ::setenv("LD_PRELOAD", VANTOR_FAULT_SHIM, 1);
            // A sanitized executable wants its runtime first; the shim only passes calls on.
            const char* asan = std::getenv("ASAN_OPTIONS");
            ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(),
                     1);
            const int fd = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            std::vector<char*> argv{const_cast<char*>(program)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(program, argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        out = read_text(out_file);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Runs the vantor executable on SCRIPT with the shim preloaded and FAULT_ENV set; returns its exit
    // status, its output and error streams in `err`.
    int run_vantor(const std::string& script,
                   const std::vector<std::pair<std::string, std::string>>& fault_env, std::string& err) {
        const fs::path script_file = dir_ / "s.play";
        std::ofstream(script_file) << script;
        return run_child(VANTOR_EXE,
                         {"--headless", "--script", script_file.string(), "--save-dir", save().string(),
                          "--scenes", VANTOR_SOURCE_DIR "/scenes"},
                         fault_env, err);
    }

    fs::path dir_;
};

TEST_F(ProgressStoreFaultTest, ASaveThatFailsOnTheDiskLosesNothingAndIsReported) {
    struct Case {
        const char* call;
        const char* expected; // in the error stream
    };
    const Case cases[] = {
        {"write", "could not save progress to"},
        {"fsync", "could not save progress to"},
        {"rename", "could not save progress to"},
        {"open-create", "progress is loaded from it but saving is off"}, // a folder that cannot be written
        {"open-read", "cannot be read: Input/output error; it is left as it is and saving is off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        fs::remove_all(save());
        write_save({{"Levels", 2}, {"Secore", 300}});
        const std::string before = read_text(save() / "progress.json");

        std::string err;
        // The script sees the progress it could read; its own writes cannot reach the disk.
        const std::string seen = std::string(c.call) == "open-read" ? "0" : "2";
        EXPECT_EQ(run_vantor("expect store Levels " + seen + "\nstore Levels 5\nstore Coins 7\n",
                             {{"VANTOR_FAULT", c.call}, {"VANTOR_FAULT_PATH", "progress.json"}}, err),
                  3)
            << err;
        EXPECT_NE(err.find(c.expected), std::string::npos) << err;
        EXPECT_NE(err.find("progress could not be saved to " + (save() / "progress.json").string()),
                  std::string::npos)
            << err;

        EXPECT_EQ(read_text(save() / "progress.json"), before);
        for (const auto& name : save_entries()) {
            EXPECT_TRUE(name == "progress.json" || name == "progress.prev.json") << "left over: " << name;
            if (name == "progress.prev.json") {
                EXPECT_EQ(read_text(save() / name), before);
            }
        }
        std::vector<std::string> errors;
        EXPECT_EQ(load_save(errors), (ProgressStore::Values{{"Levels", 2}, {"Secore", 300}}));
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

TEST_F(ProgressStoreFaultTest, AFaultThatPassesIsOvercomeByTheNextSave) {
    write_save({{"Levels", 2}});
    std::string err;
    // The first rename fails; the save at exit tries again and succeeds.
    EXPECT_EQ(
        run_vantor(
            "store Levels 5\n",
            {{"VANTOR_FAULT", "rename"}, {"VANTOR_FAULT_PATH", "progress"}, {"VANTOR_FAULT_TIMES", "1"}},
            err),
        0)
        << err;
    EXPECT_NE(err.find("could not save progress"), std::string::npos) << err;
    std::vector<std::string> errors;
    EXPECT_EQ(load_save(errors), (ProgressStore::Values{{"Levels", 5}}));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ProgressStoreFaultTest, FrameCallsHandOverNoCopyWhileASaveIsInFlight) {
    if (std::getenv("VANTOR_FAULT_DELAY_MS") == nullptr) {
        // This test again, in a process whose flushes of progress files take a while.
        std::string out;
        EXPECT_EQ(
            run_child("/proc/self/exe",
                      {"--gtest_filter=ProgressStoreFaultTest.FrameCallsHandOverNoCopyWhileASaveIsInFlight"},
                      {{"VANTOR_FAULT", "fsync"}, {"VANTOR_FAULT_DELAY_MS", "300"}}, out),
            0)
            << out;
        return;
    }
    ProgressStore store;
    ASSERT_TRUE(store.open(save(), [](const std::string& line) { ADD_FAILURE() << line; }));
    const auto now = std::chrono::steady_clock::now();
    store.set_int("Score", 1);
    store.persist_due(now); // handed over: the writer now waits in its flush
    store.set_int("Score", 2);
    store.persist_due(now);
    EXPECT_TRUE(store.dirty()) << "no second copy while the first save is in flight";
    store.wait_idle();
    store.persist_due(now);
    store.wait_idle();
    EXPECT_FALSE(store.dirty());
    store.reload();
    EXPECT_EQ(store.get_int("Score"), 2);
}

TEST_F(ProgressStoreFaultTest, AProcessKilledWhileSavingLeavesAGoodFile) {
    std::mt19937 random(12345);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        fs::remove_all(save());
        int confirmations[2];
        ASSERT_EQ(::pipe(confirmations), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(confirmations[0]);
            ProgressStore store;
            if (!store.open(save(), nullptr)) ::_exit(1);
            for (std::int32_t i = 1;; ++i) {
                store.set_int("Counter", i);
                store.set_int("Key" + std::to_string(i % 40), i);
                store.persist();
                store.wait_idle(); // on disk now: tell the parent
                if (::write(confirmations[1], &i, sizeof i) != sizeof i) ::_exit(1);
            }
        }
        ::close(confirmations[1]);
        // Let a few saves land, then kill the writer at some moment of the next ones.
        const int wanted = 1 + static_cast<int>(random() % 5);
        std::int32_t confirmed = 0;
        for (int n = 0; n < wanted; ++n)
            ASSERT_EQ(::read(confirmations[0], &confirmed, sizeof confirmed),
                      static_cast<ssize_t>(sizeof confirmed));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        std::int32_t last = confirmed;
        while (::read(confirmations[0], &last, sizeof last) == static_cast<ssize_t>(sizeof last))
            confirmed = last;
        ::close(confirmations[0]);

        std::vector<std::string> errors;
        const ProgressStore::Values values = load_save(errors);
        EXPECT_TRUE(errors.empty()) << errors.front();
        const auto counter = values.find("Counter");
        ASSERT_NE(counter, values.end());
        EXPECT_GE(counter->second, confirmed) << "a save reported on disk survives";
        EXPECT_LE(counter->second, confirmed + 1) << "at most the save in flight lands too";
        for (const auto& name : save_entries())
            EXPECT_TRUE(name == "progress.json" || name == "progress.prev.json") << name;
    }
}

} // namespace
} // namespace vantor
