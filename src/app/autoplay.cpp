#include "autoplay.hpp"

#include "autoplay/controls.hpp"
#include "autoplay/level_driver.hpp"
#include "autoplay/menu_driver.hpp"
#include "autoplay/movement.hpp"
#include "autoplay/run.hpp"
#include "core/game_settings.hpp"
#include "core/level_manager.hpp"
#include "core/levels.hpp"
#include "core/store_keys.hpp"
#include "platform/navigation/navigation.hpp"
#include "platform/physics/physics_system.hpp"
#include "run_folder.hpp"
#include "script_runner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <system_error>

namespace vantor {

namespace {

// What each won level adds to "Secore".
constexpr int reward_per_level = 300;

// The scenes, as the program loads them by name.
constexpr std::string_view menu_scene = "Main_Menu";
constexpr std::string_view level_scene = "Gameplay";

} // namespace

bool AutoplayResult::passed() const {
    if (!finished || !store_ok) return false;
    for (const auto& l : levels)
        if (!l.won) return false;
    return !levels.empty();
}

// ---------------------------------------------------------------------------------------------
// The run: the wanted levels in turn, each line as a level ends, the store checked at the end. Each
// frame it notices a new scene and hands the frame to the driver of the scene in front of it.

struct Autoplay::State final : autoplay::Run {
    State(Session& s, AutoplayOptions o)
        : session(s), engine(s.engine()), options(std::move(o)), dt(1.0 / options.fps),
          level_count(levels::table(engine).level_count()), levels(every_level(options.levels, level_count)),
          controls(engine, result.frames), movement(engine, controls, result.frames),
          menu(controls, result.frames, options.fps),
          level(engine, controls, movement, result.frames, options.fps, options.trace) {}

    Session& session;
    Engine& engine;
    AutoplayOptions options;
    double dt;
    AutoplayResult result;
    bool started = false;
    // The levels of the scenes' level table, and the wanted ones: as given, or every level in order.
    int level_count;
    std::vector<int> levels;

    static std::vector<int> every_level(const std::optional<std::vector<int>>& given, int count) {
        if (given) return *given;
        std::vector<int> all;
        for (int l = 1; l <= count; ++l)
            all.push_back(l);
        return all;
    }

    autoplay::Controls controls;
    autoplay::Movement movement;
    autoplay::MenuDriver menu;
    autoplay::LevelDriver level;

    // Every level in order: the whole game, from an empty store.
    bool whole_game() const {
        if (levels.size() != static_cast<std::size_t>(level_count)) return false;
        for (std::size_t i = 0; i < levels.size(); ++i)
            if (levels[i] != static_cast<int>(i) + 1) return false;
        return true;
    }

    // Which wanted level is next, and the frame at which the bot began working towards it.
    std::size_t wanted_index = 0;
    std::int64_t level_began = 0;
    std::int64_t budget_frames() const { return static_cast<std::int64_t>(420.0 * options.fps); }

    // The running scene, noticed by a weak reference to its first object.
    std::weak_ptr<GameObject> scene_marker;
    std::int64_t scene_frame = 0; // frames since the scene was entered

    // After the last wanted level.
    bool closing_ = false;
    std::int64_t closing_frames = 0;
    std::weak_ptr<GameObject> closing_scene;

    std::int64_t frame() const { return result.frames; }
    Scene* scene() { return engine.scene(); }

    // -- what the drivers ask of the run ---------------------------------------------------------

    int wanted() const override {
        return wanted_index < levels.size() ? levels[wanted_index] : 0;
    }
    bool closing() const override { return closing_; }
    bool finished() const override { return result.finished; }

    // A wanted level has ended: a line, and on to the next one (or the end of the run).
    void level_ended(bool won, const std::string& how) override {
        AutoplayLevel l;
        l.level = wanted();
        l.won = won;
        l.how = how;
        l.frames = frame() - level_began;
        l.seconds = static_cast<double>(l.frames) * dt;
        if (won)
            if (const Level_Manager* manager = Level_Manager::instance.get()) {
                l.run_time = manager->run_time();
                l.best_time = settings_of(engine).best_time(l.level);
            }
        result.levels.push_back(l);
        emit(l);
        controls.release_all();
        level.ended();
        menu.reset();
        ++wanted_index;
        level_began = frame();
        // The whole game from an empty store cannot go past a level that was not won: the next one
        // stays locked.
        if (!won && (whole_game() || !wanted())) {
            finish();
            return;
        }
        if (!wanted()) closing_ = true;
        level.leave();
    }

    void finish() override {
        controls.release_all();
        check_store();
        result.finished = true;
    }

    // -- the run --------------------------------------------------------------------------------

    bool step() {
        if (result.finished) return false;
        if (!started) {
            started = true;
            if (!begin()) return false;
        }
        notice_scene();
        if (closing_)
            close();
        else
            decide();
        if (result.finished) return false;
        session.frame(dt);
        ++result.frames;
        ++scene_frame;
        result.seconds = static_cast<double>(result.frames) * dt;
        return true;
    }

    // Before the first frame: the options and the bot's buttons checked, every level opened when only
    // some are played, then program start. False: the run ended here.
    bool begin() {
        for (int l : levels)
            if (l < 1 || l > level_count) {
                fail_run(fmt::format("not a level (1 to {}): {}", level_count, l));
                return false;
            }
        if (levels.empty() || options.fps < 1) {
            fail_run(levels.empty() ? "no levels to play" : "a frame rate below 1");
            return false;
        }
        if (auto problem = autoplay::check_bindings(level_count)) {
            fail_run(*problem);
            return false;
        }
        if (!whole_game()) {
            engine.store().set_int(keys::UnlockStatus, level_count - 1);
            engine.store().persist();
        }
        if (auto err = session.start()) {
            fail_run(fmt::format("the program could not start: {}", *err), wanted());
            return false;
        }
        return true;
    }

    void fail_run(const std::string& why, int level_number = 0) {
        AutoplayLevel l;
        l.level = level_number;
        l.how = why;
        result.levels.push_back(l);
        emit(l);
        finish();
    }

    void emit(const AutoplayLevel& l) {
        if (options.out) *options.out << Autoplay::line(l) << '\n';
    }

    void check_store() {
        if (result.store_checked) return;
        result.store_checked = true;
        const ProgressStore& store = engine.store();
        const int status = store.get_int(keys::UnlockStatus);
        const int score = store.get_int(keys::Secore);
        int won = 0, last_won = 0;
        for (const auto& l : result.levels)
            if (l.won) {
                ++won;
                last_won = std::max(last_won, l.level);
            }
        result.store_line = fmt::format("store: {} {}, {} {}", keys::UnlockStatus, status, keys::Secore, score);
        if (whole_game())
            result.store_ok = status == level_count && score == reward_per_level * level_count;
        else
            result.store_ok = score == reward_per_level * won && status >= std::max(level_count - 1, last_won);
        if (options.out) *options.out << result.store_line << '\n';
    }

    void notice_scene() {
        Scene* s = scene();
        const bool same =
            s && !s->roots().empty() && !scene_marker.expired() && scene_marker.lock() == s->roots().front();
        if (same) return;
        scene_marker = s && !s->roots().empty() ? std::weak_ptr<GameObject>(s->roots().front())
                                                : std::weak_ptr<GameObject>();
        scene_frame = 0;
        controls.index(s);
        controls.release_all();
        level.left();
        if (s && s->name() == level_scene) level.enter(*s, wanted());
        menu.reset();
    }

    void decide() {
        Scene* s = scene();
        if (!s) return;
        if (wanted() && frame() - level_began > budget_frames()) {
            level_ended(false, s->name() == level_scene && level.level_here() == wanted()
                                   ? "stuck: no finish within " + budget_text() + " (" + level.step_text() + ")"
                                   : "stuck in " + s->name() + " within " + budget_text());
            if (result.finished) return;
        }
        if (s->name() == menu_scene)
            menu.frame(*this);
        else if (s->name() == level_scene)
            level.frame(*this);
    }

    std::string budget_text() const {
        return fmt::format("{:g} game seconds", static_cast<double>(budget_frames()) * dt);
    }

    // After the last level: until the next scene has run a couple of frames (the menu's lock check
    // writes "UnlockStatus" at its start), then the store.
    void close() {
        Scene* s = scene();
        if (closing_frames == 0) closing_scene = scene_marker;
        ++closing_frames;
        if (s && s->name() == level_scene && scene_marker.lock() == closing_scene.lock()) {
            // Still on the completion panel: Next takes the player on.
            controls.click(autoplay::panel_next);
            if (closing_frames < 600) return;
        }
        if (scene_frame >= 2 || closing_frames >= 600) finish();
    }
};

// ---------------------------------------------------------------------------------------------

Autoplay::Autoplay(Session& session, AutoplayOptions options)
    : state_(std::make_unique<State>(session, std::move(options))) {}

Autoplay::~Autoplay() = default;

bool Autoplay::step() {
    return state_->step();
}

const AutoplayResult& Autoplay::result() const {
    return state_->result;
}

std::string Autoplay::line(const AutoplayLevel& l) {
    if (l.level < 1) return "autoplay: nothing played: " + l.how;
    if (l.won) {
        std::string line = fmt::format("level {}: won by {} in {:.2f} game seconds ({} frames)", l.level, l.how,
                                       l.seconds, l.frames);
        if (l.run_time) line += ", time " + Level_Manager::format_run_time(*l.run_time);
        if (l.best_time) line += ", best " + Level_Manager::format_run_time(*l.best_time);
        return line;
    }
    return fmt::format("level {}: not won: {} after {:.2f} game seconds ({} frames)", l.level, l.how,
                       l.seconds, l.frames);
}

std::string Autoplay::summary(const AutoplayResult& r, double wall_seconds) {
    int won = 0;
    for (const auto& l : r.levels)
        if (l.won) ++won;
    const double speed = wall_seconds > 0.0 ? r.seconds / wall_seconds : 0.0;
    return fmt::format("autoplay: {} of {} levels won, {:.2f} game seconds ({} frames), wall {:.3f} s, "
                       "speed {:.0f}x real time",
                       won, r.levels.size(), r.seconds, r.frames, wall_seconds, speed);
}

std::optional<std::string> Autoplay::store_problem(const ProgressStore& store) {
    if (store.values().empty()) return std::nullopt;
    return fmt::format("{} already holds progress ({} values); autoplay starts from an empty store: give "
                       "a new folder, or none for a temporary one",
                       store.file().empty() ? std::string("the store") : store.file().string(),
                       store.values().size());
}

// ---------------------------------------------------------------------------------------------

namespace {

// Where the navigation mesh of a run in a temporary folder is kept for the next run (the user's cache
// folder), or empty.
std::filesystem::path user_cache_dir() {
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) return std::filesystem::path(x) / "vantor";
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".cache" / "vantor";
    return {};
}

} // namespace

int run_autoplay(const AutoplayRunOptions& options, std::ostream& out, std::ostream& err) {
    {
        auto table = levels::read(options.scenes_dir);
        if (auto* problem = std::get_if<std::string>(&table)) {
            err << "vantor: " << *problem << '\n';
            return 2;
        }
        const levels::Table& t = std::get<levels::Table>(table);
        if (options.play.levels)
            for (int l : *options.play.levels)
                if (!t.is_level(l)) {
                    err << "vantor: --levels takes levels 1 to " << t.level_count() << ", found " << l << '\n';
                    return 2;
                }
    }
    // Without a save folder: a new one of this run's alone, removed when it ends (or by a later run when
    // this one is killed).
    std::optional<RunFolder> temp;
    std::filesystem::path save_dir = options.save_dir;
    if (save_dir.empty()) {
        std::string problem;
        if (const auto parent = run_folders_parent(problem); !parent.empty())
            temp.emplace(RunFolder::make(parent, problem));
        if (!temp || temp->path().empty()) {
            err << "vantor: no temporary save folder could be made: " << problem << '\n';
            return 2;
        }
        save_dir = temp->path();
    }
    int code = 1;
    {
        SessionOptions so;
        so.scenes_dir = options.scenes_dir;
        so.save_dir = save_dir;
        if (temp) so.save_lock = &temp->lock();
        // The game's error lines (a scene file that does not load, a save that cannot be written),
        // shown when the run fails.
        std::vector<std::string> errors;
        so.sinks.push_back([&errors](LogLevel level, std::string_view line) {
            if (level == LogLevel::error && errors.size() < 20 &&
                std::find(errors.begin(), errors.end(), line) == errors.end())
                errors.emplace_back(line);
        });
        Session session(so);
        if (auto refusal = session.save_folder_refusal()) {
            err << "vantor: " << *refusal << '\n';
            return 2;
        }
        if (temp)
            if (auto cache = user_cache_dir(); !cache.empty())
                nav_cache_of(session.engine()).set_directory(cache / "navmesh-cache");
        if (auto problem = Autoplay::store_problem(session.engine().store())) {
            err << "vantor: " << *problem << '\n';
            return 2;
        }
        AutoplayOptions play = options.play;
        play.out = &out;
        Autoplay bot(session, play);
        FrontEndHook* window = options.front_end;
        if (window) window->attach(session.engine());
        const auto began = std::chrono::steady_clock::now(); // the wall clock: the summary's only
        bool closed = false;
        while (bot.step())
            if (window && !window->after_frame(session.engine())) {
                closed = true;
                break;
            }
        if (window) window->detach(session.engine());
        if (closed) {
            err << "vantor: stopped: the window was closed\n";
            return 2;
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        out << Autoplay::summary(bot.result(), wall) << '\n';
        code = bot.result().passed() ? 0 : 1;
        if (!session.engine().store().close()) code = 1;
        if (code != 0)
            for (const auto& e : errors)
                err << "error: " << e << '\n';
    }
    return code;
}

} // namespace vantor
