// A key the player binds on the key bindings panel moves the hero in a real window on a virtual screen:
// mouse clicks and key presses are pushed onto the window's own event queue and the window's loop
// reads, plays, draws and shows each pass as it does for a player. The walk-forward action is bound
// to I through the panel's buttons; in level 3, I walks the hero and W (its old key) does nothing; the
// binding is in the settings file and survives the window's close. Needs an X display: ctest runs it
// under xvfb-run; its pictures stay in the working folder to be looked at.

#include "app/selector.hpp"
#include "app/session.hpp"
#include "core/game_settings.hpp"
#include "desktop/desktop_ads.hpp"
#include "desktop/desktop_app.hpp"
#include "desktop/desktop_audio.hpp"
#include "desktop/desktop_window.hpp"
#include "desktop/input_mapping.hpp"
#include "desktop/window_game.hpp"
#include "desktop/window_loop.hpp"
#include "platform/core/ui.hpp"
#include "platform/test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor {
namespace {

namespace fs = std::filesystem;

class ReboundKeysWindowTest : public ::testing::Test {
protected:
    ReboundKeysWindowTest() : dir_(test::temp_dir("rebound-keys")) {
        session_options_.scenes_dir = VANTOR_SOURCE_DIR "/scenes";
        session_options_.save_dir = dir_ / "played";
        window_options_.size = {640, 360};
        window_options_.fps = 20;
    }
    ~ReboundKeysWindowTest() override { test::remove_temp_dir(dir_); }

    void open() {
        std::string error;
        bool no_display = false;
        window_ = DesktopWindow::open(window_options_.size, error, no_display);
        ASSERT_TRUE(window_) << error;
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
        engine.store().set_int("check", 1); // the privacy notice accepted before
        ASSERT_EQ(session_->start(), std::nullopt);
        game_ = std::make_unique<WindowGame>(*session_, *ads_, *mapping_, sound_);
        loop_ = std::make_unique<WindowLoop>(*window_, *session_, *game_, *mapping_, *sound_, *ads_, nullptr,
                                             clock_, window_options_);
    }
    void close() {
        loop_.reset();
        game_.reset();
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
    void push(SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // A left click at the centre of the object, in the window's points (y from the top).
    void click(const char* selector) {
        std::string error;
        GameObject* o = Selectors(engine()).object(selector, error);
        ASSERT_TRUE(o) << selector << ": " << error;
        const glm::vec2 at = Input::centre_of(*o, engine().ui_screen()).value_or(glm::vec2(-1.0f));
        ASSERT_EQ(Input::button_at(*engine().scene(), engine().ui_screen(), at), o->get_component<Button>())
            << selector << " is not the button there";
        int w = 0, h = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window_->sdl(), &w, &h);
        SDL_GL_GetDrawableSize(window_->sdl(), &pw, &ph);
        const int x = static_cast<int>(at.x * static_cast<float>(w) / static_cast<float>(pw));
        const int y = static_cast<int>((static_cast<float>(ph) - at.y) * static_cast<float>(h) / static_cast<float>(ph));
        for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = SDL_GetWindowID(window_->sdl());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
            push(e);
        }
        pass();
    }
    void key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(window_->sdl());
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        push(e);
    }
    std::string text(const char* path) {
        GameObject* o = engine().scene()->find_path(path);
        return o && o->get_component<Text>() ? o->get_component<Text>()->text : "(none)";
    }
    void picture(const char* name) {
        window_->draw(engine(), clock_.elapsed, ads_, 0.0f);
        EXPECT_EQ(window_->save_picture(name), std::nullopt) << name;
    }

    fs::path dir_;
    SessionOptions session_options_;
    WindowOptions window_options_;
    WindowClock clock_;
    std::unique_ptr<DesktopWindow> window_;
    DesktopAudio* sound_ = nullptr;
    DesktopAds* ads_ = nullptr;
    std::unique_ptr<Session> session_;
    std::unique_ptr<InputMapping> mapping_;
    std::unique_ptr<WindowGame> game_;
    std::unique_ptr<WindowLoop> loop_;
};

TEST_F(ReboundKeysWindowTest, AKeyBoundOnThePanelWalksTheHero) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    open();
    ASSERT_FALSE(HasFatalFailure());
    seconds(1);
    click("/Canvas/Main_Penal/Settings");
    seconds(1); // the panel slides in
    click("/Canvas/Setting_Penal/KeyBindings");
    click("/Canvas/Keys_Penal/Row_walk_forward");
    EXPECT_EQ(text("/Canvas/Keys_Penal/Row_walk_forward"), "Walk forward: press a key");
    key(SDL_SCANCODE_I, true);
    key(SDL_SCANCODE_I, false);
    pass();
    EXPECT_EQ(text("/Canvas/Keys_Penal/Row_walk_forward"), "Walk forward: I");
    picture("rebound_keys_panel.png");
    click("/Canvas/Keys_Penal/Back");
    seconds(1);
    click("/Canvas/Setting_Penal/Ok");
    seconds(0.5);

    engine().store().set_int("Levels", 3);
    engine().load_scene("Gameplay");
    seconds(0.5);
    ASSERT_EQ(engine().scene_name(), "Gameplay");
    click("button:Level_Manager.SkipScene");
    seconds(3);
    click("button:Instruction.InstructionOk");
    GameObject& hero = *engine().scene()->find_with_tag("Player");

    // W, the old key, walks nowhere.
    glm::vec3 start = hero.transform().position();
    key(SDL_SCANCODE_W, true);
    seconds(1);
    EXPECT_FLOAT_EQ(engine().input().axis("Vertical"), 0.0f);
    key(SDL_SCANCODE_W, false);
    seconds(0.5);
    EXPECT_LT(glm::distance(hero.transform().position(), start), 0.5f) << "W does not walk";

    // I walks him.
    start = hero.transform().position();
    key(SDL_SCANCODE_I, true);
    seconds(1.5);
    EXPECT_FLOAT_EQ(engine().input().axis("Vertical"), 1.0f);
    picture("rebound_keys_walking.png");
    key(SDL_SCANCODE_I, false);
    pass();
    EXPECT_GT(glm::distance(hero.transform().position(), start), 4.0f) << "I walks the hero";
    close();
    EXPECT_NE(test::read_text(dir_ / "played" / "settings.json").find(R"("keys":{"walk_forward":"I"})"),
              std::string::npos);
}

} // namespace
} // namespace vantor
