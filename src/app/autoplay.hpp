#pragma once
// The autoplay bot: plays the game through the real scenes with a player's own controls. It clicks
// the visible buttons by pointer events at their centres (privacy notice, Play, the level, Select,
// the character's Play, the cut scene's skip, the briefing's OK, the completion panel's Next) and
// plays each level with the hero's controls only: the ground stick's axes, the ability buttons, the
// fly button and the flight stick. It reads the world as a player reads the screen (where things
// are, which mission volumes are on, the guidance arrow's checkpoint, who is still standing) and
// never writes game state.
//
// Each level's plan is one row of a table (autoplay/plans.hpp): a few generic moves, each aimed at a
// tag or a behaviour class of the running scene, so that the plan follows what the scene shows rather
// than fixed coordinates. The pieces (plans, controls, movement, the menu's and the level's drivers)
// live in autoplay/; docs/autoplay.md describes them.
//
// A front end drives it one frame at a time: the headless runner in a loop, the window from its own
// loop so that a person can watch. It writes nothing anywhere but the stream it is given.

#include "session.hpp"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantor {

class FrontEndHook;

struct AutoplayOptions {
    // The levels to play, in order (levels of the scenes' level table). Not given, or every level in
    // order: the whole game from an empty store. Fewer: the store is given "UnlockStatus" of the
    // level before the last (9 of ten) before the program starts (every level open on level
    // selection, as for a player who has finished the game once), and each level is reached from the
    // menu; a level after a won one is left through its pause panel when it is not wanted next.
    std::optional<std::vector<int>> levels;
    int fps = 60;
    // Each level's line as soon as the level ends; nullptr: nowhere (result() keeps them).
    std::ostream* out = nullptr;
    // Once a second while a level is played, and at each step's end: the step and the hero's place.
    std::ostream* trace = nullptr;
};

struct AutoplayLevel {
    int level = 0;
    bool won = false;
    std::string how; // won: how ("knock-outs 2", "delivery"); not won: why ("time out at ...")
    std::int64_t frames = 0;
    double seconds = 0.0; // frames / fps
    // A won level: the run's time from the briefing's OK to the win and the level's best time (the
    // settings), when the level manager timed it.
    std::optional<double> run_time;
    std::optional<double> best_time;
};

struct AutoplayResult {
    std::vector<AutoplayLevel> levels;
    bool finished = false; // the bot has stopped
    bool store_checked = false;
    bool store_ok = false;   // the store holds what the won levels give
    std::string store_line;  // "store: UnlockStatus 10, Secore 3000"
    std::int64_t frames = 0; // every frame the bot ran
    double seconds = 0.0;
    // Every wanted level won and the store as it should be.
    bool passed() const;
};

class Autoplay {
public:
    // The session's store should be empty (see store_problem). The first step() starts the program.
    Autoplay(Session& session, AutoplayOptions options);
    ~Autoplay();
    Autoplay(const Autoplay&) = delete;
    Autoplay& operator=(const Autoplay&) = delete;

    // Decides this frame's input, then runs exactly one frame of 1/fps seconds. False once the bot
    // has finished (then nothing more is run).
    bool step();
    const AutoplayResult& result() const;

    // One level's line: "level 3: won by knock-outs 2 in 9.85 game seconds (591 frames), time 4.2 s,
    // best 4.2 s".
    static std::string line(const AutoplayLevel& level);
    // The last line: the totals, and the wall time and speed factor the caller measured.
    static std::string summary(const AutoplayResult& result, double wall_seconds);
    // What stops a run on this store: it already holds progress. nullopt: an empty store.
    static std::optional<std::string> store_problem(const ProgressStore& store);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The headless `--autoplay`: a new run folder of its own when save_dir is empty (run_folder.hpp:
// removed after, or by a later run when this one is killed), else save_dir, refused when it holds
// progress already or another game holds it. Prints a line per level, the store line and
// the summary to `out`, problems to `err`. 0: every wanted level won and the store right; 1: not;
// 2: the run could not start.
struct AutoplayRunOptions {
    std::filesystem::path scenes_dir = "scenes";
    std::filesystem::path save_dir;
    AutoplayOptions play;
    // The window, to watch the bot: attached before the first frame, called after each one (false:
    // the window was closed, the run stops with 2). nullptr: headless.
    FrontEndHook* front_end = nullptr;
};
int run_autoplay(const AutoplayRunOptions& options, std::ostream& out, std::ostream& err);

} // namespace vantor
