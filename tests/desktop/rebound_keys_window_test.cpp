// A key the player binds on the key bindings panel moves the hero in a real window on a virtual screen:
// mouse clicks and key presses are pushed onto the window's own event queue and the window's loop
// reads, plays, draws and shows each pass as it does for a player. The walk-forward action is bound
// to I through the panel's buttons; in level 3, I walks the hero and W (its old key) does nothing; the
// binding is in the settings file and survives the window's close. Needs an X display: ctest runs it
// under xvfb-run; its pictures stay in the working folder to be looked at.

#include "core/store_keys.hpp"
#include "window_harness.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantor {
namespace {

class ReboundKeysWindowTest : public test::WindowHarness {
protected:
    ReboundKeysWindowTest() : WindowHarness("rebound-keys") {}

    // A left click at the centre of the object, which must be the button there.
    void click(const char* selector) {
        GameObject* o = object(selector);
        ASSERT_TRUE(o);
        const glm::vec2 at = Input::centre_of(*o, engine().ui_screen()).value_or(glm::vec2(-1.0f));
        ASSERT_EQ(Input::button_at(*engine().scene(), engine().ui_screen(), at), o->get_component<Button>())
            << selector << " is not the button there";
        click_at(at);
    }
    std::string text(const char* path) {
        GameObject* o = engine().scene()->find_path(path);
        return o && o->get_component<Text>() ? o->get_component<Text>()->text : "(none)";
    }
};

TEST_F(ReboundKeysWindowTest, AKeyBoundOnThePanelWalksTheHero) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    open([](Engine& engine) { engine.store().set_int(keys::check, 1); }); // the privacy notice accepted before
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
