#pragma once
// The desktop front end: the game played in a window, and play scripts run in one (each of the
// runner's frames drawn and shown, `screenshot FILE` saving the picture).

#include "app/autoplay.hpp"
#include "app/script_runner.hpp"
#include "app/session.hpp"
#include "phone.hpp"

#include <glm/glm.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace vantor {

class DesktopWindow;

struct WindowOptions {
    glm::ivec2 size{1280, 720};
    int fps = 60;                     // the delta of a --frames run; the paced rate when vsync is off
    long frames = 0;                  // above 0: that many frames of 1/fps each, then the window closes
    std::filesystem::path screenshot; // with frames: the picture after the last one, as PNG
    std::filesystem::path record;     // not empty: the session recorded there as a play script, each
                                      // frame 1/fps long (app/input_recorder.hpp)
    // Set: the window is this phone (phone.hpp), its size the phone's at the scale that fits the
    // desktop (`size` is not used), touch only, and focus loss is the app going to the background.
    std::optional<PhoneScreen> phone;
};

// Exit codes of the window: 0 closed by the player (or the frames run done, picture saved);
// 2 no display, no window or GL context, the first scene broken, or the picture or recording not saved.
constexpr int window_exit_ok = 0;
constexpr int window_exit_failed = 2;

// The window the game plays in: `options.size`, or the phone's at the scale that fits the desktop
// (written into `options.phone`), its size then fixed and its name in the title; the key hints
// beside the buttons unless it is a phone's. Null with the reason printed. `save_dir`: where the
// program cache goes (beside it), empty for the user's cache folder.
std::unique_ptr<DesktopWindow> open_game_window(WindowOptions& options, const std::filesystem::path& save_dir);

// Plays in a window until the close box or the game's quit; the store is saved on the way out.
int play_in_window(const SessionOptions& session, const WindowOptions& window);
// Runs a play script in a window with the runner's own services; the runner's exit codes.
int run_script_in_window(const std::filesystem::path& script, RunOptions options,
                         const WindowOptions& window);

// The autoplay bot in a window, each of its frames drawn, so that a person can watch; the exit codes
// of the headless run (2 also when the window is closed first).
int run_autoplay_in_window(AutoplayRunOptions options, const WindowOptions& window);

// "WxH" (each from 64 to 16384), or nullopt.
std::optional<glm::ivec2> parse_window_size(std::string_view text);
// What to do when there is no display, for the command line to print.
const char* no_display_advice();

} // namespace vantor
