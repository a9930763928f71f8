#include "desktop_app.hpp"

#include "app/input_recorder.hpp"
#include "desktop_ads.hpp"
#include "desktop_audio.hpp"
#include "desktop_window.hpp"
#include "input_mapping.hpp"
#include "platform/core/engine.hpp"
#include "window_game.hpp"
#include "window_loop.hpp"

#include <charconv>
#include <iostream>

namespace vantor {

namespace {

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

// The runner's frames, each drawn, shown and heard (the runner keeps its own recording services,
// the sound device plays beside them); the player's input does not reach the game (the script
// plays it), but the window can be resized, made fullscreen and closed.
class WindowFrontEnd : public FrontEndHook {
public:
    WindowFrontEnd(DesktopWindow& window, InputRecorder* recorder) : window_(window), recorder_(recorder) {}

    void attach(Engine& engine) override {
        follow_size(window_, engine, nullptr);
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
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                follow_size(window_, engine, nullptr);
            if (window_.window_key(e)) follow_size(window_, engine, nullptr);
        }
        if (sound_) sound_->follow(engine);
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

    WindowClock clock;
    auto ads = std::make_unique<DesktopAds>([&clock] { return clock.elapsed; });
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
    WindowLoop loop(*window, session, game, input, sound, shown_ads, recorder.get(), clock, options);
    return loop.run(); // the session's destructor saves the store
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
