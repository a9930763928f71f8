// The vantor executable: the desktop window (when built), and the headless runner (play scripts).

#include "autoplay.hpp"
#include "game_classes.hpp"
#include "platform/engine.hpp"
#include "platform/scene_loader.hpp"
#include "script_runner.hpp"
#include "session.hpp"

#ifdef VANTOR_HAVE_DESKTOP
#include "desktop/desktop_app.hpp"
#endif

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

// The scenes folder: --scenes, else the one beside the executable's source tree, else ./scenes.
fs::path find_scenes_dir(const std::string& option, const char* argv0) {
    if (!option.empty()) return option;
    std::error_code ec;
    const fs::path exe = fs::canonical("/proc/self/exe", ec);
    for (fs::path dir = ec ? fs::path(argv0).parent_path() : exe.parent_path(); !dir.empty();
         dir = dir.parent_path()) {
        if (fs::exists(dir / "scenes" / "Gameplay.json", ec)) return dir / "scenes";
        if (dir == dir.parent_path()) break;
    }
    return "scenes";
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

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Vantor Rescue"};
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
    long frames = 0;
    std::string screenshot;
    std::string record;
    app.add_flag("--headless", headless, "run without a window");
    app.add_option("--script", script, "run a play script (in the window, or with --headless)");
    app.add_flag("--autoplay", autoplay, "the bot plays the levels (in the window to watch, or --headless)");
    app.add_flag("--trace", trace, "autoplay: a line a second on what the bot does");
    app.add_option("--levels", levels, "autoplay: only these levels, e.g. 3,5,6 (all levels open)")
        ->delimiter(',')
        ->check(CLI::Range(1, 10));
    app.add_option("--window", window_size, "size of the window, WxH (default 1280x720)");
    app.add_option("--frames", frames, "run N frames of 1/fps in the window, then close it")
        ->check(CLI::Range(1L, 100000000L));
    auto* screenshot_option =
        app.add_option("--screenshot", screenshot, "with --frames: save the last picture as PNG");
    auto* record_option = app.add_option(
        "--record", record, "record the window's session (or its script run) as a play script FILE");
    app.add_option("--save-dir", save_dir, "folder of the progress file");
    app.add_option("--scenes", scenes, "folder of the scene files");
    app.add_option("--fps", fps, "frames per second of the run")->check(CLI::Range(1, 1000));
    app.add_flag("--quiet", quiet, "print no log lines");
    app.add_flag("--check-scenes", check, "load every scene file and report what is wrong");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e); // prints the help or the error
        return code == 0 ? 0 : 2;     // every usage error is status 2, as a bad script is
    }

    const fs::path scenes_dir = find_scenes_dir(scenes, argv[0]);
    if (check) return check_scenes(scenes_dir);

    if (screenshot_option->count() > 0 && screenshot.empty()) {
        std::cerr << "vantor: --screenshot needs a file name\n";
        return 2;
    }
    if (!screenshot.empty() && frames == 0) {
        std::cerr << "vantor: --screenshot needs --frames N (the picture after the last frame)\n";
        return 2;
    }
    if (headless && (frames > 0 || !screenshot.empty())) {
        std::cerr << "vantor: --frames and --screenshot need the window (leave out --headless)\n";
        return 2;
    }
    if (record_option->count() > 0 && record.empty()) {
        std::cerr << "vantor: --record needs a file name\n";
        return 2;
    }
    if (headless && !record.empty()) {
        std::cerr << "vantor: --record records the window's input (leave out --headless); a headless "
                     "script run is already a script\n";
        return 2;
    }
    if (!script.empty() && frames > 0) {
        std::cerr << "vantor: --frames is for play in the window; a script takes its pictures with "
                     "its own screenshot lines\n";
        return 2;
    }

#ifdef VANTOR_HAVE_DESKTOP
    const auto window_px = vantor::parse_window_size(window_size);
    if (!window_px) {
        std::cerr << "vantor: --window: expected WxH (64 to 16384 each, such as 1280x720), found \""
                  << window_size << "\"\n";
        return 2;
    }
#endif
    if (autoplay) {
        vantor::AutoplayRunOptions options;
        options.scenes_dir = scenes_dir;
        options.save_dir = save_dir; // empty: a temporary folder, never the player's own saves
        options.play.fps = fps;
        if (!levels.empty()) options.play.levels = levels;
        if (trace) options.play.trace = &std::cout;
        if (headless) return vantor::run_autoplay(options, std::cout, std::cerr);
#ifdef VANTOR_HAVE_DESKTOP
        vantor::WindowOptions window;
        window.size = *window_px;
        return vantor::run_autoplay_in_window(options, window);
#else
        std::cerr << "vantor: this build has no window: add --headless to --autoplay\n";
        return 2;
#endif
    }
    vantor::RunOptions options;
    options.scenes_dir = scenes_dir;
    options.save_dir = save_dir.empty() ? vantor::ProgressStore::default_dir() : fs::path(save_dir);
    options.fps = fps;
    options.echo_log = !quiet;
    if (headless && !script.empty()) return vantor::run_script_file(script, options);
    if (headless) {
        std::cerr << "vantor: --headless needs --script FILE or --autoplay\n";
        return 2;
    }
#ifdef VANTOR_HAVE_DESKTOP
    vantor::WindowOptions window;
    window.size = *window_px;
    window.fps = fps;
    window.frames = frames;
    window.screenshot = screenshot;
    window.record = record;
    if (!script.empty()) return vantor::run_script_in_window(script, options, window);
    vantor::SessionOptions session;
    session.scenes_dir = options.scenes_dir;
    session.save_dir = options.save_dir;
    session.echo = quiet ? nullptr : &std::cout;
    return vantor::play_in_window(session, window);
#else
    std::cerr << "vantor: this build has no desktop window (SDL2 or GL libraries were missing at "
                 "configure time); run a play script with --headless --script FILE (see examples/)\n";
    return 2;
#endif
}
