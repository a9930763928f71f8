#pragma once

// The desktop game as the window tests drive it, and the SDL events they feed it.
//
// SDL events: key_event, mouse_button_event, mouse_motion_event, finger_event, window_event and
// pad_button_event make one event as SDL's queue carries it. Mouse events are in window points (y
// from the top), finger events in the shares of the window SDL uses, made from a point of the game's
// screen (y from the bottom). A window id of 0 is no window's, for the tests that hand the event to
// the input table or the game themselves.
//
// HeadlessWindowGame: the game with the window's own ads (DesktopAds, whose clock is now_) and no
// window, no sound and no GL: the session of the given scenes, standard services left out. frames(n)
// runs n session frames of 1/60 s, the ads' clock with them. click(selector) is a player's press and
// release of pointer 7 at the centre of the object, after checking that the object's button is the
// one the hit test finds there (a failure names what covers it), then one frame. find(selector)
// fails the test when the selector finds nothing and returns null.
//
// WindowHarness: the game in a real window on the display (run under xvfb-run), built as
// play_in_window builds it: the window (open_game_window: the phone's when window_options_.phone is
// set, the key hints otherwise, the program cache beside the save folder), the sound (SDL's dummy
// driver in ctest), the window's ads on the loop's clock, the session with the standard services,
// the input table following the window's size, the phone's insets, the recorder when
// window_options_.record is set, the window game and the window loop. The test sets its options in
// its constructor (the defaults: the repository's scenes, saves in DIR/played, 640x360 at 20 frames
// a second, DIR a temporary folder of the given name) and calls open(), which fails the test with a
// fatal failure (check HasFatalFailure) when a part does not open. `before_start` runs on the engine
// after the store is open and before the first scene starts (the place for stored values a player
// would have). pass() is one pass of the loop as the window runs it (events, frame, record, draw,
// show), failing the test when the loop would close; seconds(s) is s * fps passes. The input helpers
// push onto the window's own queue, read at the next pass: key(), mouse() at a point of the game's
// screen (y from the bottom, in drawable pixels), click_at() (a left press and release there, then a
// pass), finger() (touch id 7) and window_event(). picture() draws the frame and saves it as a PNG.
// expect_replay_ends_the_same() replays a recording headless from an empty folder (DIR/replayed)
// and checks that it passes its own end expectations and leaves the window's progress file.
// close() ends the parts in the reverse order of open() (the recorder before the session, the window
// last) and may be called again; the destructor closes and removes DIR.

#include "app/input_recorder.hpp"
#include "app/script_runner.hpp"
#include "app/selector.hpp"
#include "app/session.hpp"
#include "desktop/desktop_ads.hpp"
#include "desktop/desktop_app.hpp"
#include "desktop/desktop_audio.hpp"
#include "desktop/desktop_window.hpp"
#include "desktop/input_mapping.hpp"
#include "desktop/phone.hpp"
#include "desktop/window_game.hpp"
#include "desktop/window_loop.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/ui.hpp"
#include "platform/test_support.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace vantor::test {

inline SDL_Event key_event(SDL_Scancode code, bool down, Uint32 window_id = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window_id;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    return e;
}

// A press or release at `at` in window points.
inline SDL_Event mouse_button_event(bool down, glm::ivec2 at, Uint8 button = SDL_BUTTON_LEFT,
                                    Uint32 window_id = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window_id;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = at.x;
    e.button.y = at.y;
    return e;
}

// The mouse moved to `at` in window points, with the buttons of `state` held.
inline SDL_Event mouse_motion_event(glm::ivec2 at, Uint32 state = 0, Uint32 window_id = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id;
    e.motion.state = state;
    e.motion.x = at.x;
    e.motion.y = at.y;
    return e;
}

// A finger at `point` of a game screen of `screen` pixels (y from the bottom).
inline SDL_Event finger_event(Uint32 type, SDL_FingerID id, glm::vec2 point, glm::vec2 screen,
                              SDL_TouchID touch = 1, Uint32 window_id = 0) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.timestamp = SDL_GetTicks();
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = point.x / screen.x;
    e.tfinger.y = 1.0f - point.y / screen.y;
    e.tfinger.pressure = 1.0f;
    e.tfinger.windowID = window_id;
    return e;
}

inline SDL_Event window_event(SDL_WindowEventID id, Uint32 window_id = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_id;
    e.window.event = static_cast<Uint8>(id);
    return e;
}

inline SDL_Event pad_button_event(SDL_GameControllerButton b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = static_cast<Uint8>(b);
    return e;
}

class HeadlessWindowGame : public ::testing::Test {
protected:
    HeadlessWindowGame() { make_session({}); }

    // A new session (the old one gone first) saving in `save_dir`, none when empty.
    void make_session(const std::filesystem::path& save_dir) {
        session_.reset();
        SessionOptions options;
        options.scenes_dir = VANTOR_SOURCE_DIR "/scenes";
        options.save_dir = save_dir;
        Services services;
        auto ads = std::make_unique<DesktopAds>([this] { return now_; });
        ads_ = ads.get();
        services.ads = std::move(ads);
        session_ = std::make_unique<Session>(options, std::move(services));
    }

    Engine& engine() { return session_->engine(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            now_ += 1.0 / 60;
            session_->frame(1.0 / 60);
        }
    }
    GameObject* find(const char* selector) {
        std::string error;
        GameObject* o = Selectors(engine()).object(selector, error);
        EXPECT_TRUE(o) << selector << ": " << error;
        return o;
    }
    void click(const char* selector) {
        GameObject* o = find(selector);
        if (!o) return;
        const UiScreen screen = engine().ui_screen();
        const glm::vec2 c = *Input::centre_of(*o, screen);
        const GameObject* top = Input::top_most_at(*engine().scene(), screen, c);
        EXPECT_EQ(Input::button_at(*engine().scene(), screen, c), o->get_component<Button>())
            << selector << " is covered by " << (top ? top->path() : std::string("nothing"));
        engine().input().pointer_down(7, c);
        engine().input().pointer_up(7, c);
        frames(1);
    }

    double now_ = 0.0;
    DesktopAds* ads_ = nullptr;
    std::unique_ptr<Session> session_;
};

class WindowHarness : public ::testing::Test {
protected:
    explicit WindowHarness(const char* name) : dir_(temp_dir(name)) {
        session_options_.scenes_dir = VANTOR_SOURCE_DIR "/scenes";
        session_options_.save_dir = dir_ / "played";
        window_options_.size = {640, 360};
        window_options_.fps = 20;
    }
    ~WindowHarness() override {
        close();
        remove_temp_dir(dir_);
    }

    void open(const std::function<void(Engine&)>& before_start = {}) {
        std::string error;
        if (!window_options_.record.empty()) {
            recorder_ = InputRecorder::open(window_options_.record, error);
            ASSERT_TRUE(recorder_) << error;
        }
        window_ = open_game_window(window_options_, session_options_.save_dir);
        ASSERT_TRUE(window_) << "no window (the reason is on stderr)";
        std::string note;
        std::unique_ptr<DesktopAudio> audio = DesktopAudio::open(note);
        sound_ = audio.get();
        auto ads = std::make_unique<DesktopAds>([this] { return clock_.elapsed; });
        ads_ = ads.get();
        Services services = Session::standard_services();
        services.ads = std::move(ads);
        services.audio = std::move(audio);
        session_ = std::make_unique<Session>(session_options_, std::move(services));
        Engine& engine = session_->engine();
        mapping_ = std::make_unique<InputMapping>(engine);
        follow_size(*window_, engine, mapping_.get());
        if (window_options_.phone) apply_phone(*window_, engine, ads_, *window_options_.phone);
        if (before_start) before_start(engine);
        if (recorder_) recorder_->program_starting(engine, window_options_.fps);
        ASSERT_EQ(session_->start(), std::nullopt);
        game_ = std::make_unique<WindowGame>(*session_, *ads_, *mapping_, sound_);
        loop_ = std::make_unique<WindowLoop>(*window_, *session_, *game_, *mapping_, *sound_, *ads_,
                                             recorder_.get(), clock_, window_options_);
    }
    void close() {
        loop_.reset();
        game_.reset();
        recorder_.reset();
        mapping_.reset();
        session_.reset();
        window_.reset();
    }

    Engine& engine() { return session_->engine(); }
    void pass() {
        ASSERT_TRUE(loop_->events());
        const bool ran = loop_->frame();
        loop_->record(ran);
        loop_->draw();
        loop_->show(ran);
    }
    void seconds(double s) {
        for (long i = std::lround(s * window_options_.fps); i > 0; --i)
            pass();
    }

    Uint32 window_id() const { return SDL_GetWindowID(window_->sdl()); }
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void key(SDL_Scancode code, bool down) { push(key_event(code, down, window_id())); }
    // A mouse event at `point` of the game's screen (y from the bottom), in window points.
    void mouse(Uint32 type, glm::vec2 point, Uint8 button = SDL_BUTTON_LEFT) {
        const glm::vec2 p = point / window_->pixel_scale();
        const glm::ivec2 at(
            static_cast<int>(std::lround(p.x)),
            static_cast<int>(std::lround(engine().screen_size().y / window_->pixel_scale().y - p.y)));
        if (type == SDL_MOUSEMOTION) {
            push(mouse_motion_event(at, SDL_BUTTON_LMASK, window_id()));
        } else {
            push(mouse_button_event(type == SDL_MOUSEBUTTONDOWN, at, button, window_id()));
        }
    }
    // A left click at `point` of the game's screen, then a pass.
    void click_at(glm::vec2 point) {
        mouse(SDL_MOUSEBUTTONDOWN, point);
        mouse(SDL_MOUSEBUTTONUP, point);
        pass();
    }
    void finger(Uint32 type, SDL_FingerID id, glm::vec2 point) {
        push(finger_event(type, id, point, engine().screen_size(), 7, window_id()));
    }
    void window_event(SDL_WindowEventID id) { push(test::window_event(id, window_id())); }

    GameObject* object(const char* selector) {
        std::string error;
        GameObject* o = Selectors(engine()).object(selector, error);
        EXPECT_TRUE(o) << selector << ": " << error;
        return o;
    }
    // The object's centre on the game's screen; (-1, -1) when there is no such object.
    glm::vec2 centre(const char* selector) {
        GameObject* o = object(selector);
        return o ? Input::centre_of(*o, engine().ui_screen()).value_or(glm::vec2(-1.0f)) : glm::vec2(-1.0f);
    }
    Button& button(const char* selector) {
        std::string error;
        GameObject* o = Selectors(engine()).object(selector, error);
        EXPECT_TRUE(o && o->get_component<Button>()) << selector << ": " << error;
        return *o->get_component<Button>();
    }
    void picture(const char* name) {
        window_->draw(engine(), clock_.elapsed, ads_, 0.0f);
        EXPECT_EQ(window_->save_picture(name), std::nullopt) << name;
    }
    // The recording `text` (called `name`) replayed headless from an empty folder, DIR/replayed: it
    // passes its own end expectations and leaves the progress file the window's play left.
    void expect_replay_ends_the_same(const std::string& text, const char* name) {
        RunOptions replay;
        replay.scenes_dir = session_options_.scenes_dir;
        replay.save_dir = dir_ / "replayed";
        replay.echo_log = false;
        std::ostringstream out, err;
        EXPECT_EQ(run_script_text(text, name, replay, out, err), 0) << err.str();
        EXPECT_EQ(read_text(replay.save_dir / "progress.json"),
                  read_text(session_options_.save_dir / "progress.json"));
    }

    std::filesystem::path dir_;
    SessionOptions session_options_;
    WindowOptions window_options_;
    WindowClock clock_;
    std::unique_ptr<DesktopWindow> window_;
    std::unique_ptr<InputRecorder> recorder_; // every frame 1/fps while it records
    DesktopAudio* sound_ = nullptr;
    DesktopAds* ads_ = nullptr;
    std::unique_ptr<Session> session_;
    std::unique_ptr<InputMapping> mapping_;
    std::unique_ptr<WindowGame> game_;
    std::unique_ptr<WindowLoop> loop_;
};

} // namespace vantor::test
