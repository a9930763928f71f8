// Level 3 played with fingers only in a real window on a virtual screen: SDL finger events are
// pushed onto the window's own event queue and the window's loop reads, plays, draws and shows each
// pass as it does for a player. One thumb holds the ground stick, dragged far off it, while two
// fingers hold the kick button in turn and another drags on an empty spot to turn the camera. The
// session is recorded, and the recording replayed headless ends the same. Needs an X display: ctest
// runs it under xvfb-run; the pictures stay in the working folder to be looked at.

#include "platform/kit/orbit_camera.hpp"
#include "core/store_keys.hpp"
#include "window_harness.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace vantor {
namespace {

class TouchWindowTest : public test::WindowHarness {
protected:
    TouchWindowTest() : WindowHarness("touch-window") { window_options_.record = dir_ / "touch.play"; }

    // A tap: down and up in one pass, as a quick finger.
    void tap(const char* selector, SDL_FingerID id = 1) {
        const glm::vec2 at = centre(selector);
        finger(SDL_FINGERDOWN, id, at);
        finger(SDL_FINGERUP, id, at);
        pass();
    }
};

TEST_F(TouchWindowTest, FingersPlayLevel3ToItsWinAndTheRecordingReplaysTheSame) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    open([](Engine& engine) { engine.store().set_int(keys::Unlock, 2); });
    ASSERT_FALSE(HasFatalFailure());
    seconds(1);
    tap("button:Main_Menu.PrivicyAccept");
    tap("button:Main_Menu.Play");
    tap("button:Main_Menu.SelelctLevel(3)", 2); // another finger: ids need not repeat
    ASSERT_EQ(engine().store().get_int("Levels"), 3);
    tap("button:Main_Menu.LevelSlect");
    tap("CharecterSlection.playbtn");
    pass();
    // The interstitial that Play opens closes at a tap, as at a click.
    ASSERT_EQ(ads_->overlay(), DesktopAds::Overlay::interstitial);
    picture("touch_interstitial.png");
    const glm::vec2 anywhere = engine().screen_size() * 0.5f;
    finger(SDL_FINGERDOWN, 3, anywhere);
    finger(SDL_FINGERUP, 3, anywhere);
    pass();
    EXPECT_EQ(ads_->overlay(), DesktopAds::Overlay::none);
    seconds(2.1);
    ASSERT_EQ(engine().scene_name(), "Gameplay");
    tap("button:Level_Manager.SkipScene");
    seconds(3);
    tap("button:Instruction.InstructionOk");

    const Input& input = engine().input();
    const int base = InputMapping::touch_pointer_base;
    GameObject& hero = *engine().scene()->find_with_tag("Player");
    const glm::vec3 start = hero.transform().position();

    // The thumb goes down on the stick and slides far above it, over the screen's middle: the stick
    // stays its own, at full.
    const glm::vec2 stick = centre("name:MoveStick");
    finger(SDL_FINGERDOWN, 10, stick);
    finger(SDL_FINGERMOTION, 10, stick + glm::vec2(0, 60));
    pass();
    finger(SDL_FINGERMOTION, 10, stick + glm::vec2(0, engine().screen_size().y * 0.7f));
    seconds(1.5);
    EXPECT_FLOAT_EQ(input.axis("Vertical"), 1.0f);
    EXPECT_GT(glm::distance(hero.transform().position(), start), 5.0f) << "the hero walked";
    // Back to the stick's centre, the thumb still down: the hero stands.
    finger(SDL_FINGERMOTION, 10, stick);
    seconds(0.5);
    EXPECT_NEAR(input.axis("Vertical"), 0.0f, 1e-4f); // a touch point is a share of the window
    EXPECT_TRUE(input.pointer(base).has_value());

    // The other thumb on kick while the first holds the stick; a second finger joins it on kick, the
    // first of them lifts, and the kick goes on until the last lifts.
    Button& kick = button("button:Game_Play.kick");
    const glm::vec2 at_kick = centre("button:Game_Play.kick");
    finger(SDL_FINGERDOWN, 20, at_kick);
    seconds(0.5);
    EXPECT_TRUE(kick.pressed());
    EXPECT_EQ(input.pointer_holding(kick), base + 1);
    EXPECT_TRUE(input.pointer(base).has_value()) << "the stick's thumb is still down";
    picture("touch_stick_and_kick.png");
    finger(SDL_FINGERDOWN, 30, at_kick + glm::vec2(8, -8));
    pass();
    finger(SDL_FINGERUP, 20, at_kick);
    seconds(0.5);
    EXPECT_TRUE(kick.pressed()) << "held by the second finger";
    EXPECT_EQ(input.pointer_holding(kick), base + 2);
    seconds(0.5);
    finger(SDL_FINGERUP, 30, at_kick);
    pass();
    EXPECT_FALSE(kick.pressed());
    finger(SDL_FINGERUP, 10, stick);
    seconds(1);
    EXPECT_EQ(engine().store().get_int("Enemy"), 2);

    // A drag on an empty spot turns the camera.
    std::string error;
    auto* camera = dynamic_cast<OrbitCamera*>(Selectors(engine()).component("OrbitCamera#0", error));
    ASSERT_NE(camera, nullptr) << error;
    const float yaw = camera->yaw();
    const glm::vec2 middle = engine().screen_size() * glm::vec2(0.5f, 0.6f);
    ASSERT_EQ(Input::target_at(*engine().scene(), engine().ui_screen(), middle), nullptr);
    finger(SDL_FINGERDOWN, 40, middle);
    finger(SDL_FINGERMOTION, 40, middle + glm::vec2(InputMapping::drag_range, 0));
    seconds(0.5);
    EXPECT_FLOAT_EQ(input.axis("Horizontal_1"), 1.0f);
    picture("touch_camera_turned.png");
    finger(SDL_FINGERUP, 40, middle + glm::vec2(InputMapping::drag_range, 0));
    pass();
    EXPECT_FLOAT_EQ(input.axis("Horizontal_1"), 0.0f);
    const float turned = std::abs(std::remainder(camera->yaw() - yaw, 2.0f * glm::pi<float>()));
    EXPECT_GT(glm::degrees(turned), 20.0f);
    EXPECT_EQ(mapping_->fingers_down(), 0);

    seconds(2.5);
    EXPECT_TRUE(engine().scene()->find_path("/CompleteCanvas/Level_Complete")->active_self());
    EXPECT_EQ(engine().store().get_int("Secore"), 300);
    if (ads_->overlay() == DesktopAds::Overlay::interstitial) { // the level's end shows one
        finger(SDL_FINGERDOWN, 50, anywhere);
        finger(SDL_FINGERUP, 50, anywhere);
        pass();
    }
    EXPECT_EQ(ads_->overlay(), DesktopAds::Overlay::none);
    picture("touch_complete.png");
    ASSERT_EQ(recorder_->finish(), std::nullopt);
    close();

    // The recording holds the fingers as pointers of their own and the drag as the camera's axis;
    // replayed headless from an empty folder it passes its own end expectations, with the same store.
    const std::string text = test::read_text(window_options_.record);
    for (const std::string& line : {fmt::format("\npointer down {} ", base), fmt::format("\npointer down {} ", base + 2),
                                   std::string("\naxis Horizontal_1 1\n")})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    expect_replay_ends_the_same(text, "touch.play");
    // Kept beside the pictures for a person to read.
    std::ofstream("touch.play") << text;
}

} // namespace
} // namespace vantor
