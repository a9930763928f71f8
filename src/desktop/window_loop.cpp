#include "window_loop.hpp"

#include "app/input_recorder.hpp"
#include "app/session.hpp"
#include "core/game_settings.hpp"
#include "desktop_ads.hpp"
#include "desktop_audio.hpp"
#include "input_mapping.hpp"
#include "start_trace.hpp"
#include "platform/core/engine.hpp"
#include "window_game.hpp"

#include <algorithm>
#include <iostream>
#include <thread>
#include <utility>

namespace vantor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double max_frame_seconds = 0.1; // a longer frame (a stall, a debugger) counts as this

double seconds_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

glm::vec2 screen_point(const DesktopWindow& window, const Engine& engine, int x, int y) {
    const glm::vec2 p = glm::vec2(static_cast<float>(x), static_cast<float>(y)) * window.pixel_scale();
    return {p.x, engine.screen_size().y - p.y};
}

} // namespace

void follow_size(DesktopWindow& window, Engine& engine, InputMapping* input) {
    window.measure();
    engine.set_screen_size(glm::vec2(window.drawable_size()));
    if (input) input->set_pixel_scale(window.pixel_scale());
}

void FramePacer::after_swap() {
    const auto now = Clock::now();
    if (!pacing_ && measured_ < probe_frames) {
        if (measured_ == 0) probe_start_ = now;
        if (++measured_ == probe_frames && seconds_between(probe_start_, now) < 0.5 * period_ * (probe_frames - 1))
            pacing_ = true;
    }
    if (!pacing_) return;
    next_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period_));
    if (next_ < now || next_ > now + std::chrono::seconds(1)) next_ = now; // fell behind: start afresh
    std::this_thread::sleep_until(next_);
}

WindowLoop::WindowLoop(DesktopWindow& window, Session& session, WindowGame& game, InputMapping& input,
                       DesktopAudio& sound, DesktopAds& ads, InputRecorder* recorder, WindowClock& clock,
                       const WindowOptions& options)
    : window_(window), session_(session), game_(game), input_(input), sound_(sound), ads_(ads),
      recorder_(recorder), clock_(clock), options_(options), settings_(settings_of(session.engine())),
      fixed_(options.frames > 0),
      fixed_deltas_(fixed_ || recorder != nullptr), pacer_(window.vsync(), options.fps) {}

int WindowLoop::run() {
    while (events()) {
        if (session_.paused()) {
            SDL_WaitEventTimeout(nullptr, 200);
            continue;
        }
        const bool ran = frame();
        record(ran);
        if (session_.engine().app().quit_requested()) break;
        draw();
        if (!show(ran)) break;
    }
    if (recorder_)
        if (auto error = recorder_->finish()) {
            std::cerr << "vantor: " << *error << '\n';
            code_ = window_exit_failed;
        }
    return code_;
}

void WindowLoop::resumed() {
    game_.lifecycle(AppEvent::resumed);
    last_ = Clock::now(); // the time away is no frame time
    pacer_.reset();
}

bool WindowLoop::events() {
    Engine& engine = session_.engine();
    bool closing = false;
    SDL_Event e;
    while (!launch_frame_ && SDL_PollEvent(&e)) {
        if (const std::optional<AppEvent> app = app_event_of(e)) {
            if (*app == AppEvent::about_to_quit) {
                if (!closing) game_.lifecycle(*app);
                closing = true; // the events already queued are still read, as a frame would
                continue;
            }
            // A fixed run plays its frames whatever the focus.
            if (!fixed_) {
                if (*app == AppEvent::resumed) {
                    if (session_.paused()) resumed();
                } else {
                    // A phone's app sent to the background comes back to its pause panel.
                    if (options_.phone && !session_.paused()) {
                        press_pause_for_background(engine);
                        phone_touch_.lift();
                    }
                    game_.lifecycle(*app);
                }
            }
            if (e.type == SDL_WINDOWEVENT) continue;
        }
        if (options_.phone && !phone_touch_.filter(e)) continue; // touch only: the mouse is a finger
        if (e.type == SDL_MOUSEMOTION) // the hover look follows the mouse, held or not
            window_.ui().set_hover_point(screen_point(window_, engine, e.motion.x, e.motion.y));
        if (e.type == SDL_WINDOWEVENT) {
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) window_.ui().set_hover_point(std::nullopt);
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                follow_size(window_, engine, &input_);
                if (options_.phone) apply_phone(window_, engine, &ads_, *options_.phone);
            }
            continue;
        }
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F1 && !e.key.repeat) {
            window_.inspector().toggle();
            continue;
        }
        if (window_.window_key(e)) {
            follow_size(window_, engine, &input_); // the size it really has now
            continue;
        }
        if (window_.inspector().open() && window_.inspector().handle(e)) continue;
        game_.handle(e); // an open ad overlay takes it, else the input mapping
    }
    return !closing;
}

bool WindowLoop::frame() {
    pass_start_ = Clock::now();
    const double dt = fixed_deltas_ ? 1.0 / options_.fps
                                    : std::clamp(seconds_between(last_, pass_start_), 0.0, max_frame_seconds);
    last_ = pass_start_;
    const bool first = std::exchange(launch_frame_, false);
    clock_.elapsed += dt; // the ads' clock runs while they hold the game too
    const bool ran = game_.step(dt);
    if (first) start_trace::mark("first game frame");
    return ran;
}

void WindowLoop::record(bool ran) {
    if (ran && recorder_) recorder_->frame_ran();
}

void WindowLoop::draw() {
    Engine& engine = session_.engine();
    // The player's choice from the settings; a run of fixed frames (pictures, recordings) draws Auto
    // as High, so that it shows the same picture on every machine.
    GraphicsQuality quality = settings_.settings().graphics;
    if (fixed_deltas_ && quality == GraphicsQuality::auto_) quality = GraphicsQuality::high;
    window_.set_graphics(quality);
    // The hints beside the HUD's buttons follow the player's key bindings.
    if (settings_.keys_revision() != hints_revision_) {
        hints_revision_ = settings_.keys_revision();
        window_.ui().set_key_hints(key_hints(settings_.settings().keys));
    }
    window_.draw(engine, clock_.elapsed, &ads_, frame_ms_);
    sound_.follow(engine);
    frame_ms_ = static_cast<float>(seconds_between(pass_start_, Clock::now()) * 1000.0);
}

bool WindowLoop::show(bool ran) {
    if (fixed_ && ran && ++frames_ >= options_.frames) {
        if (!options_.screenshot.empty()) {
            if (auto error = window_.save_picture(options_.screenshot)) {
                std::cerr << "vantor: screenshot " << options_.screenshot.string() << ": " << *error << '\n';
                code_ = window_exit_failed;
            }
        }
        window_.swap();
        return false;
    }
    window_.swap();
    window_.frame_cost(seconds_between(pass_start_, Clock::now())); // before the pacing's wait
    if (first_shown_) std::exchange(first_shown_, nullptr)();
    if (!fixed_) pacer_.after_swap();
    return true;
}

} // namespace vantor
