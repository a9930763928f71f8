#pragma once
// The game played in a window, one pass at a time, each pass in named phases:
//
//   events  SDL's events to their owners: the close box and the lifecycle to the session (through
//           the window game), the window's own keys and size to the window, F1 and the inspector's
//           keys to the inspector, the rest to the window game (an ad overlay, else the input map);
//   frame   one step of the game (a frame, or an overlay's time only), timed by the wall clock or,
//           in a fixed run or a recording, by 1/fps;
//   record  the recorder notes the frame that ran;
//   draw    the 3D view, the interface, the ads' overlay and the notices, then the sound that
//           follows the game's state;
//   show    a fixed run's last frame saves its picture; the picture is shown and the next frame
//           paced.
//
// While the session is paused (focus lost, minimised) no phase after events runs: the loop waits for
// the next event. A fixed run (--frames) is not paused by the focus. A phone's window (phone.hpp)
// takes touch only, and going to the background presses the HUD's pause button first.

#include "desktop_window.hpp"
#include "desktop_app.hpp"
#include "phone.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vantor {

class DesktopAds;
class DesktopAudio;
class InputMapping;
class InputRecorder;
class Session;
class SettingsFile;
class WindowGame;

// After every size event and fullscreen toggle: the layout follows the size the window really has
// (the input map's pixel scale too when there is one).
void follow_size(DesktopWindow& window, Engine& engine, InputMapping* input);

// Vsync paces the frames when the driver honours it; otherwise (no swap interval, or swaps that
// come back far sooner than a display's refresh) frames are spaced at the target rate.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    FramePacer(bool vsync, int fps) : period_(1.0 / fps), pacing_(!vsync) {}
    void after_swap();
    void reset() { next_ = Clock::now(); }

private:
    static constexpr int probe_frames = 30;
    double period_;
    bool pacing_;
    int measured_ = 0;
    Clock::time_point probe_start_{}, next_ = Clock::now();
};

// The ads' clock: the window's own frame time, standing still while the window is away.
struct WindowClock {
    double elapsed = 0.0;
};

class WindowLoop {
public:
    // `recorder` may be null (no recording).
    WindowLoop(DesktopWindow& window, Session& session, WindowGame& game, InputMapping& input,
               DesktopAudio& sound, DesktopAds& ads, InputRecorder* recorder, WindowClock& clock,
               const WindowOptions& options);

    // Passes until the close box, the game's quit, or a fixed run's last frame; the exit code.
    int run();

    // The phases of one pass, in order (see the top of this file).
    bool events(); // false: the window is closing
    bool frame();  // true when a frame of the game ran
    void record(bool ran);
    void draw();
    bool show(bool ran); // false: the fixed run is done

    // The exit code so far (a picture or the recording not saved fails it).
    int code() const { return code_; }
    // Runs once, right after the first frame is shown.
    void on_first_frame(std::function<void()> call) { first_shown_ = std::move(call); }

private:
    using Clock = std::chrono::steady_clock;

    void resumed();

    DesktopWindow& window_;
    Session& session_;
    WindowGame& game_;
    InputMapping& input_;
    DesktopAudio& sound_;
    DesktopAds& ads_;
    InputRecorder* recorder_;
    WindowClock& clock_;
    const WindowOptions& options_;
    const SettingsFile& settings_; // the session's, for the picture quality and the key hints
    std::uint64_t hints_revision_ = ~std::uint64_t{0}; // of the key bindings the hints show
    const bool fixed_;        // a --frames run
    const bool fixed_deltas_; // fixed, or recorded: every frame 1/fps
    FramePacer pacer_;
    // The first frame is program start's own: it runs before any window event is read, as a
    // script's launch does.
    bool launch_frame_ = true;
    long frames_ = 0;
    float frame_ms_ = 0.0f;
    Clock::time_point last_ = Clock::now(), pass_start_{};
    int code_ = window_exit_ok;
    std::function<void()> first_shown_;
    PhoneTouch phone_touch_; // a phone's window: the mouse as its finger
};

} // namespace vantor
