// Two games of the real vantor executable on one save folder: the first holds it, the second is told
// and stops (status 2) without touching it, and neither one's progress is lost. And the autoplay's
// temporary save folders: a killed run's folder is removed by the next run, a live run's never.

#include "platform/test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantor {
namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

// One run of the executable, its output and error streams in a file.
class Game {
public:
    Game(const std::vector<std::string>& args, const fs::path& output, const Env& env = {})
        : output_(output) {
        pid_ = ::fork();
        if (pid_ == 0) {
            for (const auto& [name, value] : env)
                ::setenv(name.c_str(), value.c_str(), 1);
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            std::vector<char*> argv{const_cast<char*>(VANTOR_EXE)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(VANTOR_EXE, argv.data());
            ::_exit(127);
        }
    }
    ~Game() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    pid_t pid() const { return pid_; }
    bool running() {
        if (waited_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        waited_ = true;
        status_ = status;
        return false;
    }
    // Its exit status (128 + the signal when one ended it).
    int wait() {
        if (!waited_) {
            ::waitpid(pid_, &status_, 0);
            waited_ = true;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    std::string output() const { return test::read_text(output_); }

private:
    fs::path output_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool waited_ = false;
};

class TwoGamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::temp_dir(std::string("two-games-") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(save());
    }
    void TearDown() override { test::remove_temp_dir(dir_); }

    fs::path save() const { return dir_ / "save"; }

    fs::path script(const std::string& name, const std::string& text) const {
        const fs::path file = dir_ / name;
        std::ofstream(file) << text;
        return file;
    }
    std::vector<std::string> script_args(const fs::path& file) const {
        return {"--headless", "--quiet",       "--script", file.string(),
                "--save-dir", save().string(), "--scenes", VANTOR_SOURCE_DIR "/scenes"};
    }
    std::string progress() const { return test::read_text(save() / "progress.json"); }

    // Waits (at most 30 s) until WHAT holds or GAME has ended; whether it holds.
    template <class What> static bool wait_for(Game& game, What what) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (what()) return true;
            if (!game.running()) return what();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }

    fs::path dir_;
};

TEST_F(TwoGamesTest, TheSecondGameIsToldAndNeitherLosesProgress) {
    // The first game saves its coins at once, then plays on for a while and saves its score.
    Game first(script_args(script("first.play", "store Coins 500\nlaunch\nseconds 6000\nstore Secore 700\n")),
               dir_ / "first.out");
    ASSERT_TRUE(wait_for(first, [&] { return progress().find("\"Coins\":500") != std::string::npos; }))
        << first.output();
    ASSERT_TRUE(first.running()) << "the first game should still be playing";
    ::kill(first.pid(), SIGSTOP); // it holds the folder for as long as the test needs

    // A second script run and an autoplay run on the same folder: each is told, and runs nothing.
    const std::string told = "cannot hold the save folder: " + save().string() +
                             " is in use by another game (process " + std::to_string(first.pid()) +
                             "); nothing was run";
    const fs::path second_script = script("second.play", "store Coins 1\nstore Levels 9\n");
    Game second(script_args(second_script), dir_ / "second.out");
    EXPECT_EQ(second.wait(), 2) << second.output();
    EXPECT_EQ(second.output(), second_script.string() + ": " + told + "\n");
    Game bot({"--headless", "--autoplay", "--levels", "3", "--save-dir", save().string(), "--scenes",
              VANTOR_SOURCE_DIR "/scenes"},
             dir_ / "bot.out");
    EXPECT_EQ(bot.wait(), 2) << bot.output();
    EXPECT_NE(bot.output().find("vantor: " + told), std::string::npos) << bot.output();
    EXPECT_EQ(progress(), "{\"format\":1,\"values\":{\"Coins\":500}}\n") << "the first game's save stands";

    ::kill(first.pid(), SIGCONT);
    EXPECT_EQ(first.wait(), 0) << first.output();
    EXPECT_EQ(progress(), "{\"format\":1,\"values\":{\"Coins\":500,\"Secore\":700}}\n");

    // Once the first game is gone the folder is free, with all it saved.
    Game third(script_args(
                   script("third.play", "expect store Coins 500\nexpect store Secore 700\nstore Levels 9\n")),
               dir_ / "third.out");
    EXPECT_EQ(third.wait(), 0) << third.output();
    EXPECT_EQ(progress(), "{\"format\":1,\"values\":{\"Coins\":500,\"Levels\":9,\"Secore\":700}}\n");
}

TEST_F(TwoGamesTest, GamesStartedTogetherLoseNothing) {
    // Each game saves its own key twice, with play between. Whichever game runs keeps all it saved; one
    // that finds the folder held says so and runs nothing; never do both run and one's keys vanish.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(save());
        const auto play = [&](const std::string& key) {
            return script_args(
                script(key + ".play", "store " + key + " 1\nlaunch\nseconds 1000\nstore " + key + " 2\n"));
        };
        Game a(play("KeyA"), dir_ / "a.out");
        Game b(play("KeyB"), dir_ / "b.out");
        const int a_status = a.wait(), b_status = b.wait();
        const std::string saved = progress();
        int ran = 0;
        for (const auto& [status, game, key] :
             {std::tuple{a_status, &a, "KeyA"}, std::tuple{b_status, &b, "KeyB"}}) {
            if (status == 0) {
                ++ran;
                EXPECT_NE(saved.find(std::string("\"") + key + "\":2"), std::string::npos) << saved;
            } else {
                EXPECT_EQ(status, 2) << game->output();
                EXPECT_NE(game->output().find("is in use by another game"), std::string::npos)
                    << game->output();
            }
        }
        EXPECT_GE(ran, 1);
    }
}

TEST_F(TwoGamesTest, AKilledAutoplayRunsFolderIsClearedByTheNextAndALiveOneIsKept) {
    // The runs' temporary folders under a temporary folder of the test's own.
    const fs::path tmp = dir_ / "tmp";
    fs::create_directories(tmp);
    const Env env{{"TMPDIR", tmp.string()}, {"XDG_CACHE_HOME", (dir_ / "cache").string()}};
    const fs::path parent = tmp / ("vantor-autoplay-runs-" + std::to_string(::geteuid()));
    const std::vector<std::string> bot_args{"--headless", "--autoplay", "--scenes",
                                            VANTOR_SOURCE_DIR "/scenes"};
    const auto run_folders = [&] {
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec))
            found.push_back(it->path());
        return found;
    };

    // A run that is alive (stopped in the middle of its game) keeps its folder through another run.
    Game alive(bot_args, dir_ / "alive.out", env);
    fs::path alive_folder;
    ASSERT_TRUE(wait_for(alive,
                         [&] {
                             for (const auto& folder : run_folders())
                                 if (fs::exists(folder / "vantor.lock")) alive_folder = folder;
                             return !alive_folder.empty();
                         }))
        << "no locked run folder under " << parent << ": " << alive.output();
    ::kill(alive.pid(), SIGSTOP);
    {
        std::vector<std::string> args = bot_args;
        args.insert(args.end(), {"--levels", "3"});
        Game other(args, dir_ / "other.out", env);
        EXPECT_EQ(other.wait(), 0) << other.output();
    }
    EXPECT_EQ(run_folders(), std::vector<fs::path>{alive_folder}) << "the other run removed its own only";

    // Killed, its folder stays until the next run clears it.
    ::kill(alive.pid(), SIGKILL);
    EXPECT_EQ(alive.wait(), 128 + SIGKILL);
    EXPECT_EQ(run_folders(), std::vector<fs::path>{alive_folder});
    {
        std::vector<std::string> args = bot_args;
        args.insert(args.end(), {"--levels", "3"});
        Game next(args, dir_ / "next.out", env);
        EXPECT_EQ(next.wait(), 0) << next.output();
    }
    EXPECT_TRUE(run_folders().empty()) << run_folders().front();
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(tmp))
        left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{parent}) << "nothing else is left in the temporary folder";
}

} // namespace
} // namespace vantor
