// The game as the window plays it, with the window's own ads and input table over real frames of
// level 3: a full-screen ad overlay takes every event (the pause key and a click close it) and
// holds the game behind it, and what the player held when it came is let go.

#include "desktop/window_game.hpp"

#include "app/session.hpp"
#include "core/store_keys.hpp"
#include "desktop/desktop_ads.hpp"
#include "desktop/desktop_audio.hpp"
#include "desktop/input_mapping.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/fighter.hpp"
#include "platform/core/game_object.hpp"
#include "platform/test_support.hpp"
#include "platform/core/ui.hpp"
#include "window_harness.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vantor {
namespace {

class WindowGameTest : public test::HeadlessWindowGame {
protected:
    WindowGameTest() {
        mapping_ = std::make_unique<InputMapping>(engine());
        game_ = std::make_unique<WindowGame>(*session_, *ads_, *mapping_);
    }

    // One pass of the window's loop: the ads' clock, then the game's step.
    bool step() {
        now_ += 1.0 / 60;
        return game_->step(1.0 / 60);
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i)
            step();
    }
    void send(const SDL_Event& e) {
        game_->handle(e);
        step();
    }
    void press_key(SDL_Scancode code) {
        send(test::key_event(code, true));
        send(test::key_event(code, false));
    }
    GameObject& object(const char* path) {
        GameObject* o = engine().scene()->find_path(path);
        if (!o) throw std::runtime_error(std::string("no object ") + path);
        return *o;
    }
    glm::vec2 centre(const char* path) { return *Input::centre_of(object(path), engine().ui_screen()); }
    // A left click of the mouse at the centre of the object, as the player's.
    void click(const char* path) {
        const glm::vec2 c = centre(path);
        const glm::ivec2 at(static_cast<int>(c.x),
                            static_cast<int>(engine().screen_size().y - c.y)); // SDL counts from the top
        send(test::mouse_button_event(true, at));
        send(test::mouse_button_event(false, at));
    }
    std::string timer() { return object("/HUD/Timer").get_component<Text>()->text; }
    // Level 3 past its cut scene and briefing, the HUD on.
    void start_level3() {
        engine().store().set_int(keys::Levels, 3);
        ASSERT_FALSE(engine().load_scene_now("Gameplay"));
        steps(2);
        click("/CutScenes/CutScene3/SkipCanvas/Skip");
        steps(30);
        click("/BriefingCanvas/Instruction_Panel/OK");
        steps(30);
        ASSERT_TRUE(object("/HUD").active_self());
        ASSERT_EQ(ads_->overlay(), DesktopAds::Overlay::none);
    }

    std::unique_ptr<InputMapping> mapping_;
    std::unique_ptr<WindowGame> game_;
};

// Esc pauses, and the pause shows an interstitial: the next Esc closes that ad and leaves the game
// paused under its panel; only the one after resumes.
TEST_F(WindowGameTest, EscUnderTheInterstitialClosesItAndLeavesThePausePanel) {
    start_level3();
    GameObject& panel = object("/PauseCanvas/Pause_Penal");
    press_key(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(panel.active_self());
    EXPECT_EQ(ads_->overlay(), DesktopAds::Overlay::interstitial);
    EXPECT_TRUE(game_->held());

    press_key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(ads_->overlay(), DesktopAds::Overlay::none);
    EXPECT_TRUE(panel.active_self());
    EXPECT_FLOAT_EQ(engine().time().time_scale(), 0.0f);

    press_key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(panel.active_self());
    EXPECT_FLOAT_EQ(engine().time().time_scale(), 1.0f);
    EXPECT_EQ(ads_->overlay(), DesktopAds::Overlay::none);
}

// The hero defeated: the failure panel and an interstitial, with game time still running. Behind
// the interstitial no frame runs, so the countdown stands still; a click anywhere closes it, a click
// that no button behind it gets, and the game goes on from where it stood.
TEST_F(WindowGameTest, TheGameStandsStillBehindAnInterstitialAndAClickClosesIt) {
    start_level3();
    Fighter* hero = Fighter::hero_of(*engine().scene());
    ASSERT_NE(hero, nullptr);
    hero->take_damage(hero->health(), nullptr);
    int waited = 0;
    while (ads_->overlay() == DesktopAds::Overlay::none && waited++ < 600)
        step();
    ASSERT_EQ(ads_->overlay(), DesktopAds::Overlay::interstitial);
    ASSERT_TRUE(object("/FailCanvas/Level_Fail").active_self());
    const std::string shown = timer();
    const std::uint64_t frame = engine().time().frame();
    for (int i = 0; i < 60; ++i)
        EXPECT_FALSE(step());
    EXPECT_EQ(timer(), shown);
    EXPECT_EQ(engine().time().frame(), frame);

    // The click lands where the failure panel's Home button is: the ad takes it, not the button.
    click("/FailCanvas/Level_Fail/Home");
    EXPECT_EQ(ads_->overlay(), DesktopAds::Overlay::none);
    EXPECT_EQ(engine().scene_name(), "Gameplay");
    steps(120);
    EXPECT_NE(timer(), shown); // the countdown runs again
    EXPECT_GT(engine().time().frame(), frame);
}

// Keys and buttons the overlay takes: an ability key does nothing behind it, the pad's Start closes
// it, and a key held as the overlay came is let go (its key-up, which the overlay takes, is not
// needed to release the button).
TEST_F(WindowGameTest, TheOverlayTakesEveryKeyAndLetsGoOfWhatWasHeld) {
    start_level3();
    Button& kick = *object("/HUD/ThirdPersonControls/ActionButtons/Kick").get_component<Button>();
    send(test::key_event(SDL_SCANCODE_J, true));
    ASSERT_TRUE(kick.pressed());
    engine().ads().show_interstitial(); // as a mission's finish would, during a frame
    step();
    ASSERT_TRUE(game_->held());
    send(test::key_event(SDL_SCANCODE_J, false));
    send(test::key_event(SDL_SCANCODE_L, true)); // the laser: nothing behind the ad
    send(test::key_event(SDL_SCANCODE_L, false));
    send(test::pad_button_event(SDL_CONTROLLER_BUTTON_START, true));
    EXPECT_EQ(ads_->overlay(), DesktopAds::Overlay::none);
    send(test::pad_button_event(SDL_CONTROLLER_BUTTON_START, false));
    EXPECT_FALSE(kick.pressed());
    EXPECT_FALSE(object("/HUD/ThirdPersonControls/ActionButtons/Laser").get_component<Button>()->pressed());
    EXPECT_FALSE(object("/PauseCanvas/Pause_Penal").active_self()); // Start closed the ad only
    // And the keys reach the HUD again.
    send(test::key_event(SDL_SCANCODE_J, true));
    EXPECT_TRUE(kick.pressed());
    send(test::key_event(SDL_SCANCODE_J, false));
    EXPECT_FALSE(kick.pressed());
}

// An interstitial closes by itself after its 3 s of the ads' clock, which runs while the game is held.
TEST_F(WindowGameTest, AnInterstitialEndsByItselfAndTheGameGoesOn) {
    start_level3();
    engine().ads().show_interstitial();
    int held = 0;
    while (!step() && held < 1000)
        ++held;
    EXPECT_NEAR(held, 180, 1); // 3 s of 1/60 s steps
    EXPECT_EQ(ads_->overlay(), DesktopAds::Overlay::none);
}

// A sound backend that plays nothing and says whether it is held.
class HeldAudio : public DesktopAudio {
public:
    void play(SoundHandle, const std::string&, float, bool) override {}
    void stop(SoundHandle) override {}
    void set_master_volume(float) override {}
    void follow(const Engine&) override {}
    void hold(bool held) override { held_ = held; }
    bool held_ = false;
};

// The window losing the focus: the progress reaches the file at once, the game's time and the HUD's
// countdown stand still, its sound is held and a held key let go; the focus back, it all runs on.
class WindowLifecycleTest : public WindowGameTest {
protected:
    WindowLifecycleTest() : save_(test::temp_dir("window-lifecycle")) {
        game_.reset();
        mapping_.reset();
        make_session(save_);
        mapping_ = std::make_unique<InputMapping>(engine());
        game_ = std::make_unique<WindowGame>(*session_, *ads_, *mapping_, &audio_);
    }
    ~WindowLifecycleTest() override {
        game_.reset();
        mapping_.reset();
        session_.reset();
        test::remove_temp_dir(save_);
    }
    std::string saved() {
        std::ifstream in(save_ / "progress.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The event as the window's loop hands it on.
    void lifecycle(const SDL_Event& e) {
        const std::optional<AppEvent> app = app_event_of(e);
        ASSERT_TRUE(app.has_value());
        game_->lifecycle(*app);
    }
    HeldAudio audio_;
    std::filesystem::path save_;
};

TEST_F(WindowLifecycleTest, FocusLostWritesTheStoreAndHoldsTheGameUntilTheFocusIsBack) {
    start_level3();
    Button& kick = *object("/HUD/ThirdPersonControls/ActionButtons/Kick").get_component<Button>();
    send(test::key_event(SDL_SCANCODE_J, true));
    ASSERT_TRUE(kick.pressed());
    engine().store().set_int(keys::Coins, 4321); // after the last frame's save
    ASSERT_EQ(saved().find("4321"), std::string::npos);

    lifecycle(test::window_event(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_NE(saved().find("\"Coins\":4321"), std::string::npos) << saved();
    EXPECT_TRUE(session_->paused());
    EXPECT_TRUE(audio_.held_);
    const double time = engine().time().time();
    const std::string countdown = timer();
    for (int i = 0; i < 120; ++i)
        EXPECT_FALSE(step());
    EXPECT_EQ(engine().time().time(), time);
    EXPECT_EQ(timer(), countdown);

    lifecycle(test::window_event(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_FALSE(session_->paused());
    EXPECT_FALSE(audio_.held_);
    step();
    EXPECT_FALSE(kick.pressed()) << "what was held is let go";
    steps(120);
    EXPECT_GT(engine().time().time(), time + 1.9);
    EXPECT_NE(timer(), countdown);
}

// Each SDL event that stands for a lifecycle event, and one that does not.
TEST(AppEventOf, MapsTheWindowsAndTheSystemsEvents) {
    struct Case {
        SDL_Event event;
        std::optional<AppEvent> app;
    };
    SDL_Event quit{}, background{}, foreground{}, terminating{}, key_down{};
    quit.type = SDL_QUIT;
    background.type = SDL_APP_WILLENTERBACKGROUND;
    foreground.type = SDL_APP_DIDENTERFOREGROUND;
    terminating.type = SDL_APP_TERMINATING;
    key_down.type = SDL_KEYDOWN;
    const Case cases[] = {
        {test::window_event(SDL_WINDOWEVENT_FOCUS_LOST), AppEvent::focus_lost},
        {test::window_event(SDL_WINDOWEVENT_MINIMIZED), AppEvent::paused},
        {test::window_event(SDL_WINDOWEVENT_FOCUS_GAINED), AppEvent::resumed},
        {test::window_event(SDL_WINDOWEVENT_RESTORED), AppEvent::resumed},
        {test::window_event(SDL_WINDOWEVENT_SIZE_CHANGED), std::nullopt},
        {quit, AppEvent::about_to_quit},
        {terminating, AppEvent::about_to_quit},
        {background, AppEvent::paused},
        {foreground, AppEvent::resumed},
        {key_down, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app_event_of(c.event), c.app) << c.event.type << " " << int(c.event.window.event);
}

TEST(PauseBinding, IsEscAndStart) {
    EXPECT_STREQ(pause_binding().label, "Esc");
    EXPECT_EQ(pause_binding().pad, SDL_CONTROLLER_BUTTON_START);
}

} // namespace
} // namespace vantor
