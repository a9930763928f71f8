// The vantor executable: the desktop window (when built), and the headless runner (play scripts).

#include "autoplay.hpp"
#include "core/levels.hpp"
#include "game_classes.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/scene_loader.hpp"
#include "scene_folder.hpp"
#include "script_runner.hpp"
#include "session.hpp"

#ifdef VANTOR_HAVE_DESKTOP
#include "desktop/desktop_app.hpp"
#endif

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The command line as given.
struct CommandLine {
    bool headless = false;
    bool quiet = false;
    bool check = false;
    bool autoplay = false;
    bool trace = false;
    std::vector<int> levels;
    std::string script;
    std::string save_dir;
    std::string scenes;
    int fps = 60;
    std::string window_size = "1280x720";
    std::string phone;
    long frames = 0;
    std::string screenshot;
    std::string record;
    bool screenshot_given = false; // given, perhaps with an empty name
    bool record_given = false;
};

// The options, and which of them cannot go together: CLI11 refuses those while parsing.
void add_options(CLI::App& app, CommandLine& c) {
    auto* headless = app.add_flag("--headless", c.headless, "run without a window");
    auto* script = app.add_option("--script", c.script, "run a play script (in the window, or with --headless)");
    app.add_flag("--autoplay", c.autoplay, "the bot plays the levels (in the window to watch, or --headless)");
    app.add_flag("--trace", c.trace, "autoplay: a line a second on what the bot does");
    // Their range is the level table's (scenes/levels.json), checked once the scenes folder is known.
    app.add_option("--levels", c.levels, "autoplay: only these levels, e.g. 3,5,6 (all levels open)")
        ->delimiter(',')
        ->check(CLI::PositiveNumber);
    auto* window = app.add_option("--window", c.window_size, "size of the window, WxH (default 1280x720)");
    auto* phone = app.add_option("--phone", c.phone,
                                 "the window as a phone: NAME, NAME-portrait or NAME-landscape (an unknown NAME "
                                 "lists the phones); touch only, focus loss as the app's pause");
    auto* frames = app.add_option("--frames", c.frames,
                                  "run N frames of 1/fps in the window, then close it (a script takes its "
                                  "pictures with its own screenshot lines)")
                       ->check(CLI::Range(1L, 100000000L));
    auto* screenshot =
        app.add_option("--screenshot", c.screenshot, "with --frames: save the last picture as PNG");
    auto* record = app.add_option("--record", c.record,
                                  "record the window's session (or its script run) as a play script FILE");
    app.add_option("--save-dir", c.save_dir, "folder of the progress file");
    app.add_option("--scenes", c.scenes, "folder of the scene files");
    app.add_option("--fps", c.fps, "frames per second of the run")->check(CLI::Range(1, 1000));
    app.add_flag("--quiet", c.quiet, "print no log lines");
    app.add_flag("--check-scenes", c.check, "load every scene file and report what is wrong");
    app.set_version_flag("--version", std::string("vantor ") + VANTOR_VERSION, "print the version and exit");

    // The picture after the last frame of a --frames run.
    screenshot->needs(frames);
    // --frames, --screenshot and --record are the window's; a headless script run is a script already.
    headless->excludes(frames)->excludes(screenshot)->excludes(record)->excludes(phone);
    // A phone's window has the phone's size.
    phone->excludes(window);
    // A script takes its pictures with its own screenshot lines.
    script->excludes(frames);

    // The parser's errors read as the program's own.
    app.failure_message(
        [](const CLI::App* a, const CLI::Error& e) { return "vantor: " + CLI::FailureMessage::simple(a, e); });
}

// Parses the command line into `c`: nullopt to go on, else the exit status (0 after --help, 2 for
// every usage error, as for a bad script).
std::optional<int> parse_command_line(int argc, char** argv, CommandLine& c) {
    CLI::App app{"Vantor Rescue"};
    add_options(app, c);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e); // prints the help or the error
        return code == 0 ? 0 : 2;
    }
    c.screenshot_given = app.count("--screenshot") > 0;
    c.record_given = app.count("--record") > 0;
    return std::nullopt;
}

// What the parser cannot tell: a file option given an empty name. nullopt: nothing.
std::optional<std::string> empty_file_name(const CommandLine& c) {
    if (c.screenshot_given && c.screenshot.empty()) return "--screenshot needs a file name";
    if (c.record_given && c.record.empty()) return "--record needs a file name";
    return std::nullopt;
}

// The scenes folder: --scenes, else the copy installed with the executable or the one beside its
// build folder (scene_folder.hpp); nullopt with the message printed when there is none.
std::optional<fs::path> scenes_dir_for(const std::string& option) {
    if (!option.empty()) return fs::path(option);
    std::string error;
    if (const auto exe = vantor::running_executable(error)) {
        auto found = vantor::find_scene_folder(*exe, VANTOR_INSTALLED_SCENES);
        if (found.dir) return found.dir;
        error = found.error;
    }
    std::cerr << "vantor: " << error << '\n';
    return std::nullopt;
}

int check_scenes(const fs::path& dir) {
    vantor::Engine engine(vantor::game_classes(), dir);
    int bad = 0;
    for (const char* name : {"Main_Menu", "Gameplay"}) {
        auto result = vantor::load_scene_file(engine, name);
        if (result.scene) {
            std::cout << name << ": ok\n";
        } else {
            std::cout << *result.error << "\n";
            ++bad;
        }
    }
    return bad ? 1 : 0;
}

#ifdef VANTOR_HAVE_DESKTOP
// The window's size from --window, or the phone it is from --phone.
struct WindowSize {
    glm::ivec2 size;
    std::optional<vantor::PhoneScreen> phone;
};

// nullopt with the message printed.
std::optional<WindowSize> window_size(const CommandLine& c) {
    if (!c.phone.empty()) {
        std::string error;
        auto phone = vantor::parse_phone(c.phone, error);
        if (!phone) {
            std::cerr << "vantor: --phone: " << error << '\n';
            return std::nullopt;
        }
        return WindowSize{phone->window_size(), phone};
    }
    const auto px = vantor::parse_window_size(c.window_size);
    if (!px) {
        std::cerr << "vantor: --window: expected WxH (64 to 16384 each, such as 1280x720), found \""
                  << c.window_size << "\"\n";
        return std::nullopt;
    }
    return WindowSize{*px, std::nullopt};
}
#else
// No window in this build: nothing to size.
struct WindowSize {};

std::optional<WindowSize> window_size(const CommandLine& c) {
    if (!c.phone.empty()) std::cerr << "vantor: this build has no window: --phone is not used\n";
    return WindowSize{};
}
#endif

// --levels against the scenes folder's level table: nullopt, or the exit status with the message
// printed.
std::optional<int> check_levels(const CommandLine& c, const fs::path& scenes_dir) {
    if (c.levels.empty()) return std::nullopt;
    auto table = vantor::levels::read(scenes_dir);
    if (auto* problem = std::get_if<std::string>(&table)) {
        std::cerr << "vantor: " << *problem << '\n';
        return 2;
    }
    const auto& t = std::get<vantor::levels::Table>(table);
    for (int l : c.levels)
        if (!t.is_level(l)) {
            std::cerr << "vantor: --levels: Value " << l << " not in range 1 to " << t.level_count() << "\n";
            return 2;
        }
    return std::nullopt;
}

// --autoplay: headless, or in a window to watch.
int autoplay(const CommandLine& c, const fs::path& scenes_dir, [[maybe_unused]] const WindowSize& size) {
    vantor::AutoplayRunOptions options;
    options.scenes_dir = scenes_dir;
    options.save_dir = c.save_dir; // empty: a temporary folder, never the player's own saves
    options.play.fps = c.fps;
    if (!c.levels.empty()) options.play.levels = c.levels;
    if (c.trace) options.play.trace = &std::cout;
    if (c.headless) return vantor::run_autoplay(options, std::cout, std::cerr);
#ifdef VANTOR_HAVE_DESKTOP
    vantor::WindowOptions window;
    window.size = size.size;
    window.phone = size.phone;
    return vantor::run_autoplay_in_window(options, window);
#else
    std::cerr << "vantor: this build has no window: add --headless to --autoplay\n";
    return 2;
#endif
}

// A play script (headless or in the window), or the game in the window.
int play(const CommandLine& c, const fs::path& scenes_dir, [[maybe_unused]] const WindowSize& size) {
    vantor::RunOptions options;
    options.scenes_dir = scenes_dir;
    options.save_dir = c.save_dir.empty() ? vantor::ProgressStore::default_dir() : fs::path(c.save_dir);
    options.fps = c.fps;
    options.echo_log = !c.quiet;
    if (c.headless && !c.script.empty()) return vantor::run_script_file(c.script, options);
    if (c.headless) {
        std::cerr << "vantor: --headless needs --script FILE or --autoplay\n";
        return 2;
    }
#ifdef VANTOR_HAVE_DESKTOP
    vantor::WindowOptions window;
    window.size = size.size;
    window.phone = size.phone;
    window.fps = c.fps;
    window.frames = c.frames;
    window.screenshot = c.screenshot;
    window.record = c.record;
    if (!c.script.empty()) return vantor::run_script_in_window(c.script, options, window);
    vantor::SessionOptions session;
    session.scenes_dir = options.scenes_dir;
    session.save_dir = options.save_dir;
    session.echo = c.quiet ? nullptr : &std::cout;
    return vantor::play_in_window(session, window);
#else
    std::cerr << "vantor: this build has no desktop window (SDL2 or GL libraries were missing at "
                 "configure time); run a play script with --headless --script FILE (see examples/)\n";
    return 2;
#endif
}

} // namespace

int main(int argc, char** argv) {
    CommandLine c;
    if (auto status = parse_command_line(argc, argv, c)) return *status;
    if (c.check) {
        const auto scenes = scenes_dir_for(c.scenes);
        return scenes ? check_scenes(*scenes) : 1;
    }
    if (auto problem = empty_file_name(c)) {
        std::cerr << "vantor: " << *problem << '\n';
        return 2;
    }
    const auto scenes = scenes_dir_for(c.scenes);
    if (!scenes) return 1;
    if (auto status = check_levels(c, *scenes)) return *status;
    const auto size = window_size(c);
    if (!size) return 2;
    return c.autoplay ? autoplay(c, *scenes, *size) : play(c, *scenes, *size);
}
