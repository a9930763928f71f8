// The window as a phone (--phone) on a virtual screen, played with the mouse only, as a person at
// this desktop plays a phone: SDL mouse events pushed onto the window's own queue at the buttons'
// places, read, played, drawn and shown by the window's loop one pass at a time. The mouse is one
// finger through the touch path (the pointers are the touch ones), the keys reach nothing, the
// menu and level are tapped through into level 3, the interface keeps to the safe area, the notch is
// drawn black over the picture and the 3D view fills the rest. Then the window loses the focus (the
// app goes to the background): the game stands still, the progress is on disk when the event has
// been handled, and on coming back the game is at its pause panel. Needs an X display: ctest runs
// it under xvfb-run; the pictures stay in the working folder to be looked at.

#include "core/store_keys.hpp"
#include "window_harness.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <fstream>
#include <sstream>

namespace vantor {
namespace {

class PhoneWindowTest : public test::WindowHarness {
protected:
    PhoneWindowTest() : WindowHarness("phone-window") {}

    // Recorded to phone.play: every frame is then 1/fps long, the same game time every run.
    void open(const char* phone) {
        std::string error;
        window_options_.record = dir_ / "phone.play";
        window_options_.phone = parse_phone(phone, error);
        ASSERT_TRUE(window_options_.phone) << error;
        WindowHarness::open([](Engine& engine) { engine.store().set_int(keys::Unlock, 2); });
    }
    // A click with the mouse at the button, which must be inside the phone's safe area.
    void tap(const char* selector) {
        const glm::vec2 at = centre(selector);
        const glm::vec4 safe = engine().ui_screen().area;
        EXPECT_TRUE(at.x > safe.x && at.x < safe.x + safe.z && at.y > safe.y && at.y < safe.y + safe.w)
            << selector << " at " << at.x << ", " << at.y;
        click_at(at);
    }
    std::string progress_on_disk() {
        std::ifstream in(session_options_.save_dir / "progress.json");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// The picture's colour at `point` in the game's screen pixels (y from the bottom).
glm::ivec3 colour_at(const char* file, glm::vec2 point) {
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(file, &w, &h, &n, 3);
    if (!data) return glm::ivec3(-1);
    const int x = std::clamp(static_cast<int>(point.x), 0, w - 1);
    const int y = std::clamp(h - 1 - static_cast<int>(point.y), 0, h - 1);
    const unsigned char* p = data + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x) * 3;
    const glm::ivec3 c(p[0], p[1], p[2]);
    stbi_image_free(data);
    return c;
}

TEST_F(PhoneWindowTest, TheMouseTapsThroughTheMenuIntoALevelAndFocusLossPausesAndSaves) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    open("iphone-14-landscape");
    ASSERT_FALSE(HasFatalFailure());
    const PhoneScreen& phone = *window_options_.phone;
    EXPECT_EQ(window_->drawable_size(),
              glm::ivec2(glm::round(glm::vec2(phone.window_size()) * window_->pixel_scale())));
    // The notch's inset at the left, the home bar's at the bottom.
    const SafeInsets insets = engine().safe_insets();
    EXPECT_GT(insets.left, 40.0f * phone.scale);
    EXPECT_GT(insets.bottom, 15.0f * phone.scale);
    seconds(1);

    // A key is no input on a phone: Esc (or any key) does nothing to the privacy notice.
    key(SDL_SCANCODE_RETURN, true);
    key(SDL_SCANCODE_RETURN, false);
    pass();
    tap("button:Main_Menu.PrivicyAccept");
    // A drag with the right button: no finger, no pointer.
    mouse(SDL_MOUSEBUTTONDOWN, engine().screen_size() * 0.5f, SDL_BUTTON_RIGHT);
    mouse(SDL_MOUSEMOTION, engine().screen_size() * 0.6f);
    pass();
    EXPECT_EQ(mapping_->fingers_down(), 0);
    EXPECT_FALSE(engine().input().pointer(0));
    mouse(SDL_MOUSEBUTTONUP, engine().screen_size() * 0.6f, SDL_BUTTON_RIGHT);
    pass();
    seconds(1.5);
    picture("phone_menu.png");
    tap("button:Main_Menu.Play");
    seconds(1);
    tap("button:Main_Menu.SelelctLevel(3)");
    ASSERT_EQ(engine().store().get_int(keys::Levels), 3);
    tap("button:Main_Menu.LevelSlect");
    seconds(0.5);
    tap("CharecterSlection.playbtn");
    pass();
    ASSERT_EQ(ads_->overlay(), DesktopAds::Overlay::interstitial);
    key(SDL_SCANCODE_ESCAPE, true); // no back key on this phone: the ad stays
    key(SDL_SCANCODE_ESCAPE, false);
    pass();
    ASSERT_EQ(ads_->overlay(), DesktopAds::Overlay::interstitial);
    click_at(engine().screen_size() * 0.5f); // a tap closes it
    EXPECT_EQ(ads_->overlay(), DesktopAds::Overlay::none);
    seconds(2.1);
    ASSERT_EQ(engine().scene_name(), "Gameplay");
    tap("button:Level_Manager.SkipScene");
    seconds(3);
    tap("button:Instruction.InstructionOk");
    seconds(0.5);

    // The HUD keeps clear of the notch; the stick walks the hero when dragged with the mouse.
    const glm::vec2 stick = centre("name:MoveStick");
    EXPECT_GT(stick.x, insets.left);
    GameObject& hero = *engine().scene()->find_with_tag("Player");
    const glm::vec3 start = hero.transform().position();
    mouse(SDL_MOUSEBUTTONDOWN, stick);
    mouse(SDL_MOUSEMOTION, stick + glm::vec2(0, engine().screen_size().y * 0.3f));
    seconds(1.5);
    EXPECT_GT(engine().input().axis("Vertical"), 0.5f);
    EXPECT_GT(glm::distance(hero.transform().position(), start), 2.0f) << "the hero walked";
    // The keys do not walk him: W held while the mouse lets go.
    mouse(SDL_MOUSEBUTTONUP, stick + glm::vec2(0, engine().screen_size().y * 0.3f));
    key(SDL_SCANCODE_W, true);
    seconds(0.5);
    EXPECT_EQ(engine().input().axis("Vertical"), 0.0f);
    key(SDL_SCANCODE_W, false);
    picture("phone_level.png");
    // The notch is black over the picture; beside it the 3D view fills the screen under the inset.
    const auto cutout = phone.cutout(glm::vec2(window_->drawable_size()))[0].first;
    const glm::vec2 in_notch{cutout.x + cutout.z * 0.5f, cutout.y + cutout.w * 0.5f};
    EXPECT_EQ(colour_at("phone_level.png", in_notch), glm::ivec3(0));
    EXPECT_NE(colour_at("phone_level.png", {insets.left * 0.5f, cutout.y - 20.0f}), glm::ivec3(0));

    // The window loses the focus: the app is in the background, and no frame runs.
    const double game_time = engine().time().time();
    window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_TRUE(loop_->events());
    EXPECT_TRUE(session_->paused());
    EXPECT_FALSE(loop_->frame()) << "no frame runs in the background";
    EXPECT_EQ(engine().time().time(), game_time);
    // The focus back: the game comes back to its pause panel (after the pause's own interstitial).
    window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    pass();
    EXPECT_FALSE(session_->paused());
    seconds(0.2);
    if (ads_->overlay() == DesktopAds::Overlay::interstitial) {
        mouse(SDL_MOUSEBUTTONDOWN, engine().screen_size() * 0.5f);
        mouse(SDL_MOUSEBUTTONUP, engine().screen_size() * 0.5f);
        seconds(0.2);
    }
    EXPECT_EQ(ads_->overlay(), DesktopAds::Overlay::none);
    ASSERT_TRUE(object("/PauseCanvas/Pause_Penal")->active_self());
    EXPECT_EQ(engine().time().time_scale(), 0.0f);
    picture("phone_paused.png");
    // Losing the focus again at the pause panel presses nothing more; Resume plays on.
    window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    pass();
    window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    seconds(0.2);
    EXPECT_EQ(ads_->overlay(), DesktopAds::Overlay::none);
    tap("button:Game_Play.OnClickFunction(Resume)");
    seconds(0.2);
    EXPECT_FALSE(object("/PauseCanvas/Pause_Penal")->active_self());
    EXPECT_EQ(engine().time().time_scale(), 1.0f);
    ASSERT_EQ(recorder_->finish(), std::nullopt);
    close();

    // The recording holds the phone's insets, the mouse as a finger and the pause pressed for the
    // background; replayed headless from an empty folder it ends the same, with the same store.
    const std::string text = test::read_text(window_options_.record);
    for (const std::string& line :
         {std::string("\nsafe "), fmt::format("\npointer down {} ", InputMapping::touch_pointer_base),
          fmt::format("\npointer down {} ", phone_pause_pointer)})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    for (std::size_t at = text.find("\npointer down "); at != std::string::npos;
         at = text.find("\npointer down ", at + 1))
        EXPECT_GE(std::stoi(text.substr(at + 14)), InputMapping::touch_pointer_base)
            << "the mouse is a finger";
    expect_replay_ends_the_same(text, "phone.play");
}

// Portrait: the notch at the top, and the banner below it.
TEST_F(PhoneWindowTest, PortraitKeepsTheBannerAndTheMenuBelowTheNotch) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    open("pixel-7-portrait");
    ASSERT_FALSE(HasFatalFailure());
    const PhoneScreen& phone = *window_options_.phone;
    const glm::vec2 size = engine().screen_size();
    EXPECT_LT(size.x, size.y);
    seconds(1);
    tap("button:Main_Menu.PrivicyAccept");
    seconds(1.5);
    ASSERT_TRUE(ads_->banner());
    const glm::vec4 banner = DesktopAds::banner_rect(size, engine().safe_insets().top);
    EXPECT_LE(banner.y + banner.w, size.y - 40.0f * phone.scale);
    const glm::vec4 area = engine().ui_screen().area;
    EXPECT_LE(area.y + area.w, banner.y + 0.5f);
    picture("phone_portrait_menu.png");
    // Something the game wrote just now, then the window loses the focus: the app is in the
    // background, the progress on disk before the event has been handled, and no frame runs.
    engine().store().set_int(keys::Secore, 4321);
    const double game_time = engine().time().time();
    window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_TRUE(loop_->events());
    EXPECT_TRUE(session_->paused());
    EXPECT_NE(progress_on_disk().find("4321"), std::string::npos) << progress_on_disk();
    EXPECT_FALSE(loop_->frame()) << "no frame runs in the background";
    EXPECT_EQ(engine().time().time(), game_time);
    // Back in the menu: there is no pause button to press, and the menu plays on.
    window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    pass();
    EXPECT_FALSE(session_->paused());

    const auto cutout = phone.cutout(size)[0].first;
    EXPECT_EQ(colour_at("phone_portrait_menu.png", {cutout.x + cutout.z * 0.5f, cutout.y + cutout.w * 0.5f}),
              glm::ivec3(0));
    tap("button:Main_Menu.Play");
    seconds(0.5);
    EXPECT_TRUE(object("button:Main_Menu.SelelctLevel(1)")->active_self());
}

} // namespace
} // namespace vantor
