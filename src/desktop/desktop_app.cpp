#include "desktop_app.hpp"

#include "app/input_recorder.hpp"
#include "desktop_ads.hpp"
#include "desktop_audio.hpp"
#include "desktop_window.hpp"
#include "input_mapping.hpp"
#include "platform/engine.hpp"
#include "window_game.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iostream>
#include <thread>

namespace vantor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double max_frame_seconds = 0.1; // a longer frame (a stall, a debugger) counts as this

double seconds_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

std::unique_ptr<DesktopWindow> open_window(glm::ivec2 size) {
    std::string error;
    bool no_display = false;
    auto window = DesktopWindow::open(size, error, no_display);
    if (!window) {
        std::cerr << "vantor: " << error << '\n';
        if (no_display) std::cerr << no_display_advice();
    }
    return window;
}

// Vsync paces the frames when the driver honours it; otherwise (no swap interval, or swaps that
// come back far sooner than a display's refresh) frames are spaced at the target rate.
class FramePacer {
public:
    FramePacer(bool vsync, int fps) : period_(1.0 / fps), pacing_(!vsync) {}

    void after_swap() {
        const auto now = Clock::now();
        if (!pacing_ && measured_ < probe_frames) {
            if (measured_ == 0) probe_start_ = now;
            if (++measured_ == probe_frames &&
                seconds_between(probe_start_, now) < 0.5 * period_ * (probe_frames - 1))
                pacing_ = true;
        }
        if (!pacing_) return;
        next_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period_));
        if (next_ < now || next_ > now + std::chrono::seconds(1)) next_ = now; // fell behind: start afresh
        std::this_thread::sleep_until(next_);
    }
    void reset() { next_ = Clock::now(); }

private:
    static constexpr int probe_frames = 30;
    double period_;
    bool pacing_;
    int measured_ = 0;
    Clock::time_point probe_start_{}, next_ = Clock::now();
};

glm::vec2 screen_point(const DesktopWindow& window, const Engine& engine, int x, int y) {
    const glm::vec2 p = glm::vec2(static_cast<float>(x), static_cast<float>(y)) * window.pixel_scale();
    return {p.x, engine.screen_size().y - p.y};
}

// After every size event and fullscreen toggle: the layout follows the size the window really has.
void follow_size(DesktopWindow& window, Engine& engine, InputMapping* input) {
    window.measure();
    engine.set_screen_size(glm::vec2(window.drawable_size()));
    if (input) input->set_pixel_scale(window.pixel_scale());
}

// The runner's frames, each drawn and shown; the player's input does not reach the game (the script
// plays it), but the window can be resized, made fullscreen and closed.
class WindowFrontEnd : public FrontEndHook {
public:
    WindowFrontEnd(DesktopWindow& window, InputRecorder* recorder) : window_(window), recorder_(recorder) {}

    void attach(Engine& engine) override { follow_size(window_, engine, nullptr); }
    void program_starting(Engine& engine, int fps, bool reload) override {
        if (recorder_) recorder_->program_starting(engine, fps, reload);
    }
    void detach(Engine&) override {
        if (recorder_) record_error_ = recorder_->finish();
    }
    const std::optional<std::string>& record_error() const { return record_error_; }

    bool after_frame(Engine& engine) override {
        if (recorder_) recorder_->frame_ran();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) return false;
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                follow_size(window_, engine, nullptr);
            if (window_.window_key(e)) follow_size(window_, engine, nullptr);
        }
        window_.draw(engine, engine.time().unscaled_time(), nullptr, 0.0f);
        window_.swap();
        return true;
    }

    // The picture is drawn afresh from the state the last frame left, then read back.
    std::optional<std::string> screenshot(Engine& engine, const std::filesystem::path& file) override {
        window_.draw(engine, engine.time().unscaled_time(), nullptr, 0.0f);
        return window_.save_picture(file);
    }

private:
    DesktopWindow& window_;
    InputRecorder* recorder_;
    std::optional<std::string> record_error_;
};

// A recording's file checked before anything else starts: nullptr with the message printed.
std::unique_ptr<InputRecorder> open_recorder(const std::filesystem::path& file, bool& failed) {
    failed = false;
    if (file.empty()) return nullptr;
    std::string error;
    auto recorder = InputRecorder::open(file, error);
    if (!recorder) {
        std::cerr << "vantor: " << error << '\n';
        failed = true;
    }
    return recorder;
}

} // namespace

const char* no_display_advice() {
    return "vantor: the window needs a display. Without one, run it under a virtual screen:\n"
           "  xvfb-run -a -s \"-screen 0 1280x720x24\" build/vantor\n"
           "or play headless: build/vantor --headless --script examples/demo.play\n";
}

std::optional<glm::ivec2> parse_window_size(std::string_view text) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    int w = 0, h = 0;
    const char* begin = text.data();
    const char* mid = begin + x;
    const char* end = begin + text.size();
    const auto a = std::from_chars(begin, mid, w);
    const auto b = std::from_chars(mid + 1, end, h);
    if (a.ec != std::errc() || a.ptr != mid || b.ec != std::errc() || b.ptr != end) return std::nullopt;
    if (w < 64 || h < 64 || w > 16384 || h > 16384) return std::nullopt;
    return glm::ivec2(w, h);
}

int play_in_window(const SessionOptions& session_options, const WindowOptions& options) {
    bool record_failed = false;
    auto opened_recorder = open_recorder(options.record, record_failed);
    if (record_failed) return window_exit_failed;
    auto window = open_window(options.size);
    if (!window) return window_exit_failed;

    std::string note;
    std::unique_ptr<DesktopAudio> audio = DesktopAudio::open(note);
    DesktopAudio& sound = *audio;
    if (!note.empty()) std::cout << "note: " << note << '\n';

    // The ads' clock is the window's own frame time: it stands still while the window is away.
    double elapsed = 0.0;
    auto ads = std::make_unique<DesktopAds>([&elapsed] { return elapsed; });
    DesktopAds& shown_ads = *ads;

    Services services = Session::standard_services(); // the system's address opener among them
    services.ads = std::move(ads);
    services.audio = std::move(audio);
    Session session(session_options, std::move(services));
    Engine& engine = session.engine();
    // Another game holds the save folder (or it cannot be locked): this window plays on with saving off,
    // and says so in every frame, so that no one plays here believing that the progress is kept.
    if (const std::string& problem = engine.store().lock_problem(); !problem.empty()) {
        std::cerr << "vantor: " << problem << ": this window plays with saving off\n";
        window->set_notice({"Saving is off: nothing played in this window is kept", problem});
    }
    InputMapping input(engine);
    follow_size(*window, engine, &input);
    window->ui().set_key_hints(key_hints());
    // Held after the session is built, so that it stops watching the engine's input before the
    // engine goes.
    const std::unique_ptr<InputRecorder> recorder = std::move(opened_recorder);
    if (recorder) recorder->program_starting(engine, options.fps);
    if (auto error = session.start()) {
        std::cerr << "vantor: " << *error << '\n';
        return window_exit_failed;
    }

    WindowGame game(session, shown_ads, input, &sound);

    const bool fixed = options.frames > 0;
    const bool fixed_deltas = fixed || recorder; // a recording replays the same frames
    const double fixed_delta = 1.0 / options.fps;
    FramePacer pacer(window->vsync(), options.fps);
    bool running = true, paused = false;
    // The first frame is program start's own: it runs before any window event is read, as a
    // script's launch does.
    bool launch_frame = true;
    int code = window_exit_ok;
    long frame = 0;
    float frame_ms = 0.0f;
    auto last = Clock::now();
    while (running) {
        SDL_Event e;
        while (!launch_frame && SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                running = false;
                continue;
            }
            if (e.type == SDL_MOUSEMOTION) // the hover look follows the mouse, held or not
                window->ui().set_hover_point(screen_point(*window, engine, e.motion.x, e.motion.y));
            if (e.type == SDL_WINDOWEVENT) {
                switch (e.window.event) {
                case SDL_WINDOWEVENT_LEAVE:
                    window->ui().set_hover_point(std::nullopt);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    follow_size(*window, engine, &input);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (!fixed) {
                        paused = true;
                        input.release_all();
                    }
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED:
                    if (paused) {
                        paused = false;
                        last = Clock::now(); // the time away is no frame time
                        pacer.reset();
                    }
                    break;
                default:
                    break;
                }
                continue;
            }
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F1 && !e.key.repeat) {
                window->inspector().toggle();
                continue;
            }
            if (window->window_key(e)) {
                follow_size(*window, engine, &input); // the size it really has now
                continue;
            }
            if (window->inspector().open() && window->inspector().handle(e)) continue;
            game.handle(e); // an open ad overlay takes it, else the input mapping
        }
        if (!running) break;
        if (paused) {
            SDL_WaitEventTimeout(nullptr, 200);
            continue;
        }

        const auto now = Clock::now();
        const double dt =
            fixed_deltas ? fixed_delta : std::clamp(seconds_between(last, now), 0.0, max_frame_seconds);
        last = now;
        launch_frame = false;
        elapsed += dt; // the ads' clock runs while they hold the game too
        const bool ran = game.step(dt);
        if (ran && recorder) recorder->frame_ran();
        if (engine.app().quit_requested()) break;
        window->draw(engine, elapsed, &shown_ads, frame_ms);
        sound.follow(engine);
        frame_ms = static_cast<float>(seconds_between(now, Clock::now()) * 1000.0);
        if (fixed && ran && ++frame >= options.frames) {
            if (!options.screenshot.empty()) {
                if (auto error = window->save_picture(options.screenshot)) {
                    std::cerr << "vantor: screenshot " << options.screenshot.string() << ": " << *error
                              << '\n';
                    code = window_exit_failed;
                }
            }
            window->swap();
            break;
        }
        window->swap();
        if (!fixed) pacer.after_swap();
    }
    if (recorder)
        if (auto error = recorder->finish()) {
            std::cerr << "vantor: " << *error << '\n';
            code = window_exit_failed;
        }
    return code; // the session's destructor saves the store
}

int run_script_in_window(const std::filesystem::path& script, RunOptions options, const WindowOptions& wo) {
    bool record_failed = false;
    const auto recorder = open_recorder(wo.record, record_failed);
    if (record_failed) return window_exit_failed;
    auto window = open_window(wo.size);
    if (!window) return window_exit_failed;
    window->ui().set_key_hints(key_hints());
    WindowFrontEnd front_end(*window, recorder.get());
    options.front_end = &front_end;
    int code = run_script_file(script, options);
    if (const auto& error = front_end.record_error()) {
        std::cerr << "vantor: " << *error << '\n';
        if (code == 0) code = window_exit_failed;
    }
    return code;
}

int run_autoplay_in_window(AutoplayRunOptions options, const WindowOptions& wo) {
    auto window = open_window(wo.size);
    if (!window) return window_exit_failed;
    window->ui().set_key_hints(key_hints());
    WindowFrontEnd front_end(*window, nullptr);
    options.front_end = &front_end;
    return run_autoplay(options, std::cout, std::cerr);
}

} // namespace vantor
