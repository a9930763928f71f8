#include "desktop_app.hpp"

#include "app/input_recorder.hpp"
#include "core/game_settings.hpp"
#include "desktop_ads.hpp"
#include "desktop_audio.hpp"
#include "desktop_window.hpp"
#include "input_mapping.hpp"
#include "platform/core/engine.hpp"
#include "start_trace.hpp"
#include "window_game.hpp"
#include "window_loop.hpp"

#include <array>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace vantor {

namespace {

using start_trace::ms_since_start;

// The program cache's folder: beside the progress when there is a save folder, else in the user's
// cache folder ($XDG_CACHE_HOME/vantor, or ~/.cache/vantor), as the autoplay's navigation cache.
std::filesystem::path program_cache_dir(const std::filesystem::path& save_dir) {
    if (!save_dir.empty()) return save_dir / "shader-cache";
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') return std::filesystem::path(x) / "vantor/shader-cache";
    if (const char* h = std::getenv("HOME"); h && *h == '/') return std::filesystem::path(h) / ".cache/vantor/shader-cache";
    return {};
}

// The scale at which the phone's window fits the desktop it opens on (1 when SDL cannot say).
float desktop_phone_scale(const PhoneScreen& phone) {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1.0f; // the window's own start says why
    const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return known ? phone_scale(phone.points(), {usable.w, usable.h}) : 1.0f;
}

// How long the frames of a run took on the wall clock, in 0.25 ms bins to half a second (the last
// holds all above): no allocation a frame, and percentiles at the end.
class FrameTimes {
public:
    void add(double seconds) {
        const auto bin = static_cast<std::size_t>(std::max(seconds, 0.0) * 4000.0);
        ++bins_[std::min(bin, bins_.size() - 1)];
        ++count_;
        total_ += seconds;
        slowest_ = std::max(slowest_, seconds);
    }
    long count() const { return count_; }
    // The time under which the share P (0 to 1) of the frames took, in milliseconds.
    double percentile_ms(double p) const {
        const long wanted = static_cast<long>(p * static_cast<double>(count_));
        long seen = 0;
        for (std::size_t i = 0; i < bins_.size(); ++i)
            if ((seen += bins_[i]) > wanted) return static_cast<double>(i + 1) * 0.25;
        return static_cast<double>(bins_.size()) * 0.25;
    }
    double total() const { return total_; }
    double slowest_ms() const { return slowest_ * 1000.0; }

private:
    std::array<long, 2000> bins_{};
    long count_ = 0;
    double total_ = 0.0;
    double slowest_ = 0.0;
};

// The runner's frames, each drawn, shown and heard (the runner keeps its own recording services,
// the sound device plays beside them); the player's input does not reach the game (the script
// plays it), but the window can be resized, made fullscreen and closed. With `adapt` the picture
// quality follows the session's settings and Auto the machine, as when playing (a script run draws
// at High, the same picture every run).
class WindowFrontEnd : public FrontEndHook {
public:
    WindowFrontEnd(DesktopWindow& window, InputRecorder* recorder, bool adapt = false,
                   const PhoneScreen* phone = nullptr)
        : window_(window), recorder_(recorder), adapt_(adapt), phone_(phone) {}

    const FrameTimes& frame_times() const { return times_; }

    void attach(Engine& engine) override {
        fit(engine);
        std::string note;
        sound_ = DesktopAudio::open(note); // outlives the session: it is this front end's
        engine.audio().set_backend(sound_.get());
    }
    void program_starting(Engine& engine, int fps, bool reload) override {
        if (recorder_) recorder_->program_starting(engine, fps, reload);
    }
    void detach(Engine& engine) override {
        if (recorder_) record_error_ = recorder_->finish();
        engine.audio().set_backend(nullptr);
    }
    const std::optional<std::string>& record_error() const { return record_error_; }

    bool after_frame(Engine& engine) override {
        if (recorder_) recorder_->frame_ran();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) return false;
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) fit(engine);
            if (!phone_ && window_.window_key(e)) fit(engine); // a phone has no keys
        }
        if (sound_) sound_->follow(engine);
        if (adapt_) window_.set_graphics(settings_of(engine).settings().graphics);
        window_.draw(engine, engine.time().unscaled_time(), nullptr, 0.0f);
        window_.swap();
        const auto now = std::chrono::steady_clock::now();
        if (started_) {
            const double cost = std::chrono::duration<double>(now - last_).count();
            times_.add(cost);
            if (adapt_) window_.frame_cost(cost);
        }
        started_ = true;
        last_ = now;
        return true;
    }

    // The picture is drawn afresh from the state the last frame left, then read back.
    std::optional<std::string> screenshot(Engine& engine, const std::filesystem::path& file) override {
        window_.draw(engine, engine.time().unscaled_time(), nullptr, 0.0f);
        return window_.save_picture(file);
    }

private:
    // The layout follows the window's size, and a phone's shape with it.
    void fit(Engine& engine) {
        follow_size(window_, engine, nullptr);
        if (phone_) apply_phone(window_, engine, nullptr, *phone_);
    }

    DesktopWindow& window_;
    InputRecorder* recorder_;
    bool adapt_;
    const PhoneScreen* phone_;
    bool started_ = false;
    std::chrono::steady_clock::time_point last_{};
    FrameTimes times_;
    std::optional<std::string> record_error_;
    std::unique_ptr<DesktopAudio> sound_;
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

std::unique_ptr<DesktopWindow> open_game_window(WindowOptions& options, const std::filesystem::path& save_dir) {
    glm::ivec2 size = options.size;
    if (options.phone) {
        options.phone->scale = desktop_phone_scale(*options.phone);
        size = options.phone->window_size();
    }
    std::string error;
    bool no_display = false;
    auto window = DesktopWindow::open(size, error, no_display, program_cache_dir(save_dir));
    if (!window) {
        std::cerr << "vantor: " << error << '\n';
        if (no_display) std::cerr << no_display_advice();
        return window;
    }
    if (const auto& phone = options.phone) {
        SDL_SetWindowResizable(window->sdl(), SDL_FALSE);
        SDL_SetWindowTitle(window->sdl(), ("Vantor Rescue (" + phone->label() + ")").c_str());
    } else {
        window->ui().set_key_hints(key_hints()); // a phone has no keys to hint at
    }
    return window;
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
    WindowOptions shown_options = options; // a phone's with the scale it is drawn at
    start_trace::mark("play");

    // The sound device opens after the first frame is shown (below): the picture comes first.
    auto audio = std::make_unique<DeferredAudio>();
    DeferredAudio& sound = *audio;

    WindowClock clock;
    auto ads = std::make_unique<DesktopAds>([&clock] { return clock.elapsed; });
    DesktopAds& shown_ads = *ads;

    Services services = Session::standard_services(); // the system's address opener among them
    services.ads = std::move(ads);
    services.audio = std::move(audio);
    // The window first: with no display its refusal comes before any save folder is touched.
    auto window = open_game_window(shown_options, session_options.save_dir);
    if (!window) return window_exit_failed;
    const double window_ms = ms_since_start();
    Session session(session_options, std::move(services));
    Engine& engine = session.engine();
    start_trace::mark("session");
    // Another game holds the save folder (or it cannot be locked): this window plays on with saving off,
    // and says so in every frame, so that no one plays here believing that the progress is kept.
    if (const std::string& problem = engine.store().lock_problem(); !problem.empty()) {
        std::cerr << "vantor: " << problem << ": this window plays with saving off\n";
        window->set_notice({"Saving is off: nothing played in this window is kept", problem});
        if (auto* cache = window->program_cache()) cache->set_read_only();
    }
    InputMapping input(engine);
    follow_size(*window, engine, &input);
    // The player's window shows its first picture plain (no shadow, no scaling) to show it sooner; a
    // run of fixed frames or a recording keeps the same picture in every frame.
    window->set_plain_first_frame(options.frames <= 0 && options.record.empty());
    if (shown_options.phone) apply_phone(*window, engine, &shown_ads, *shown_options.phone);
    // Held after the session is built, so that it stops watching the engine's input before the
    // engine goes.
    const std::unique_ptr<InputRecorder> recorder = std::move(opened_recorder);
    if (recorder) recorder->program_starting(engine, options.fps);
    if (auto error = session.start()) {
        std::cerr << "vantor: " << *error << '\n';
        return window_exit_failed;
    }
    start_trace::mark("menu");

    WindowGame game(session, shown_ads, input, &sound);
    WindowLoop loop(*window, session, game, input, sound, shown_ads, recorder.get(), clock, shown_options);
    // After the first frame is shown: the sound device, and (VANTOR_REPORT_START, for the benchmark)
    // how long each part of the start took.
    const double session_ms = ms_since_start();
    const bool report = start_trace::on();
    loop.on_first_frame([&, window_ms, session_ms, report] {
        const double shown_ms = ms_since_start();
        const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        std::string note;
        sound.open(note);
        if (!note.empty()) std::cout << "note: " << note << '\n';
        if (!report) return;
        const render::ProgramCache* cache = window->program_cache();
        std::fprintf(stderr,
                     "start: first frame shown %.1f ms after start (window and renderers %.1f ms, session and "
                     "menu %.1f ms, the first frame %.1f ms; programs %d from the cache, %d linked; then the "
                     "sound device %.1f ms) at %lld ms of the system clock\n"
                     "start marks: the program began at %lld ms of the system clock; marks (ms): %s\n",
                     shown_ms, window_ms, session_ms - window_ms, shown_ms - session_ms, cache ? cache->loaded() : 0,
                     cache ? cache->linked() : 0, ms_since_start() - shown_ms, static_cast<long long>(wall.count()),
                     start_trace::start_wall_ms(), start_trace::marks().c_str());
    });
    return loop.run(); // the session's destructor saves the store
}

int run_script_in_window(const std::filesystem::path& script, RunOptions options, const WindowOptions& wo) {
    bool record_failed = false;
    const auto recorder = open_recorder(wo.record, record_failed);
    if (record_failed) return window_exit_failed;
    WindowOptions shown = wo;
    auto window = open_game_window(shown, options.save_dir);
    if (!window) return window_exit_failed;
    WindowFrontEnd front_end(*window, recorder.get(), false, shown.phone ? &*shown.phone : nullptr);
    options.front_end = &front_end;
    int code = run_script_file(script, options);
    if (const auto& error = front_end.record_error()) {
        std::cerr << "vantor: " << *error << '\n';
        if (code == 0) code = window_exit_failed;
    }
    return code;
}

int run_autoplay_in_window(AutoplayRunOptions options, const WindowOptions& wo) {
    WindowOptions shown = wo;
    auto window = open_game_window(shown, {});
    if (!window) return window_exit_failed;
    WindowFrontEnd front_end(*window, nullptr, true, shown.phone ? &*shown.phone : nullptr);
    options.front_end = &front_end;
    const int code = run_autoplay(options, std::cout, std::cerr);
    // Each frame of the autoplay is 1/fps of game time, drawn as fast as the machine can: at no more
    // than 1/fps of wall time a frame the game clock keeps to real time.
    const FrameTimes& t = front_end.frame_times();
    if (t.count() > 0) {
        const AdaptiveQuality& q = window->graphics();
        char line[320];
        std::snprintf(line, sizeof line,
                      "window: %ld frames drawn in %.2f s of wall time (%.0f a second); frame median %.2f ms, "
                      "95%% under %.2f ms, 99%% under %.2f ms, slowest %.1f ms; graphics %s at step %zu "
                      "(driver %s%s)",
                      t.count(), t.total(), static_cast<double>(t.count()) / t.total(), t.percentile_ms(0.5),
                      t.percentile_ms(0.95), t.percentile_ms(0.99), t.slowest_ms(),
                      std::string(graphics_quality_label(q.choice())).c_str(), q.step(),
                      window->renderer().c_str(), q.software() ? ", software" : "");
        std::cout << line << '\n';
    }
    return code;
}

} // namespace vantor
