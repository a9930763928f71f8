// The window's key, mouse and pad table through real frames: keys hold the sticks' axes, ability
// keys press the HUD button bound to their handler (and only when a finger there would reach it).

#include "desktop/input_mapping.hpp"

#include "app/game_classes.hpp"
#include "core/game_settings.hpp"
#include "core/store_keys.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/fly_mode.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/ui.hpp"
#include "window_harness.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantor {
namespace {

Button* button_bound_to(Engine& engine, const char* class_name, const char* handler) {
    Button* found = nullptr;
    engine.scene()->for_each([&](GameObject& o) {
        Button* b = o.get_component<Button>();
        if (b && b->can_use() && b->bound_to(class_name, handler, nullptr)) found = b;
        return !found;
    });
    return found;
}

class InputMappingTest : public ::testing::Test {
protected:
    void frame() {
        mapping.sync_axes();
        engine.frame(1.0 / 50);
    }
    void send(const SDL_Event& e) {
        mapping.handle(e);
        frame();
    }
    // A pointer click on the button bound to Class.Handler, as a player's finger.
    void click(const char* class_name, const char* handler) {
        Button* b = button_bound_to(engine, class_name, handler);
        ASSERT_NE(b, nullptr) << class_name << "." << handler;
        const glm::vec2 centre = *Input::centre_of(b->game_object(), engine.ui_screen());
        engine.input().pointer_down(50, centre);
        engine.input().pointer_up(50, centre);
        frame();
    }
    // A level past its cut scene and briefing: the HUD is on.
    void start_level3() { start_level(3); }
    void start_level(int level) {
        engine.program_start();
        engine.store().set_int(keys::Levels, level);
        ASSERT_FALSE(engine.load_scene_now("Gameplay"));
        frame();
        click("Level_Manager", "SkipScene");
        click("Instruction", "InstructionOk");
        frame();
    }

    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
    InputMapping mapping{engine};
};

TEST_F(InputMappingTest, KeysHoldTheSticksAxes) {
    start_level3();
    const struct {
        SDL_Scancode key;
        const char* axis;
        float value;
    } cases[] = {
        {SDL_SCANCODE_W, "Vertical", 1.0f},         {SDL_SCANCODE_UP, "Vertical", 1.0f},
        {SDL_SCANCODE_S, "Vertical", -1.0f},        {SDL_SCANCODE_DOWN, "Vertical", -1.0f},
        {SDL_SCANCODE_A, "Horizontal", -1.0f},      {SDL_SCANCODE_LEFT, "Horizontal", -1.0f},
        {SDL_SCANCODE_D, "Horizontal", 1.0f},       {SDL_SCANCODE_RIGHT, "Horizontal", 1.0f},
        {SDL_SCANCODE_KP_8, "Vertical_1", 1.0f},    {SDL_SCANCODE_KP_5, "Vertical_1", -1.0f},
        {SDL_SCANCODE_KP_4, "Horizontal_1", -1.0f}, {SDL_SCANCODE_KP_6, "Horizontal_1", 1.0f},
    };
    for (const auto& c : cases) {
        send(test::key_event(c.key, true));
        EXPECT_FLOAT_EQ(engine.input().axis(c.axis), c.value) << c.axis;
        send(test::key_event(c.key, false));
        EXPECT_FLOAT_EQ(engine.input().axis(c.axis), 0.0f) << c.axis;
    }
    // Two keys the same way are one full stick; opposite ways cancel.
    send(test::key_event(SDL_SCANCODE_W, true));
    send(test::key_event(SDL_SCANCODE_UP, true));
    EXPECT_FLOAT_EQ(engine.input().axis("Vertical"), 1.0f);
    send(test::key_event(SDL_SCANCODE_S, true));
    EXPECT_FLOAT_EQ(engine.input().axis("Vertical"), 0.0f);
    // Focus lost: everything let go.
    mapping.release_all();
    frame();
    send(test::key_event(SDL_SCANCODE_S, false));
    EXPECT_FLOAT_EQ(engine.input().axis("Vertical"), 0.0f);
}

TEST_F(InputMappingTest, AbilityKeysPressTheHudButtonsWhileHeld) {
    start_level3();
    const struct {
        SDL_Scancode key;
        const char* handler;
    } cases[] = {
        {SDL_SCANCODE_J, "kick"},     {SDL_SCANCODE_K, "Elactric"}, {SDL_SCANCODE_L, "LazerOn"},
        {SDL_SCANCODE_LSHIFT, "Run"}, {SDL_SCANCODE_RSHIFT, "Run"},
    };
    for (const auto& c : cases) {
        Button* b = button_bound_to(engine, "Game_Play", c.handler);
        ASSERT_NE(b, nullptr) << c.handler;
        send(test::key_event(c.key, true));
        EXPECT_TRUE(b->pressed()) << c.handler;
        EXPECT_TRUE(engine.input().key_held(SDL_GetScancodeName(c.key))) << c.handler;
        EXPECT_TRUE(engine.input().pointer_holding(*b).has_value());
        send(test::key_event(c.key, false));
        EXPECT_FALSE(b->pressed()) << c.handler;
    }

    // Esc pauses through the pause button and, on the pause panel, resumes.
    send(test::key_event(SDL_SCANCODE_ESCAPE, true));
    send(test::key_event(SDL_SCANCODE_ESCAPE, false));
    EXPECT_FLOAT_EQ(engine.time().time_scale(), 0.0f);
    EXPECT_TRUE(engine.scene()->find_path("/PauseCanvas/Pause_Penal")->active_self());
    send(test::key_event(SDL_SCANCODE_ESCAPE, true));
    send(test::key_event(SDL_SCANCODE_ESCAPE, false));
    EXPECT_FLOAT_EQ(engine.time().time_scale(), 1.0f);
    EXPECT_FALSE(engine.scene()->find_path("/PauseCanvas/Pause_Penal")->active_self());
}

// Behind the completion, failure or pause panel the HUD is out of reach, keys too: the ability keys
// press nothing, and Esc does not pause over the completion or failure panel (it resumes from the
// pause panel, whose own button it reaches).
TEST_F(InputMappingTest, BehindAPanelTheHudKeysReachNothing) {
    const struct {
        SDL_Scancode key;
        const char* handler;
    } abilities[] = {{SDL_SCANCODE_J, "kick"},
                     {SDL_SCANCODE_K, "Elactric"},
                     {SDL_SCANCODE_L, "LazerOn"},
                     {SDL_SCANCODE_LSHIFT, "Run"}};
    const auto press_each = [&](const char* label) {
        for (const auto& a : abilities) {
            Button* b = button_bound_to(engine, "Game_Play", a.handler);
            ASSERT_NE(b, nullptr) << a.handler;
            send(test::key_event(a.key, true));
            EXPECT_FALSE(b->pressed()) << label << " " << a.handler;
            EXPECT_FALSE(engine.input().pointer_holding(*b).has_value()) << label << " " << a.handler;
            send(test::key_event(a.key, false));
        }
    };
    for (const char* panel : {"/CompleteCanvas/Level_Complete", "/FailCanvas/Level_Fail"}) {
        start_level3();
        engine.scene()->find_path(panel)->set_active(true);
        engine.time().set_time_scale(0.0f);
        press_each(panel);
        send(test::key_event(SDL_SCANCODE_ESCAPE, true));
        send(test::key_event(SDL_SCANCODE_ESCAPE, false));
        EXPECT_FALSE(engine.scene()->find_path("/PauseCanvas/Pause_Penal")->active_self()) << panel;
        EXPECT_FLOAT_EQ(engine.time().time_scale(), 0.0f) << panel;
    }

    start_level3();
    send(test::key_event(SDL_SCANCODE_ESCAPE, true));
    send(test::key_event(SDL_SCANCODE_ESCAPE, false));
    ASSERT_TRUE(engine.scene()->find_path("/PauseCanvas/Pause_Penal")->active_self());
    press_each("pause");
    send(test::key_event(SDL_SCANCODE_ESCAPE, true));
    send(test::key_event(SDL_SCANCODE_ESCAPE, false));
    EXPECT_FALSE(engine.scene()->find_path("/PauseCanvas/Pause_Penal")->active_self());
    EXPECT_FLOAT_EQ(engine.time().time_scale(), 1.0f);
}

TEST_F(InputMappingTest, AKeyDoesNotPressACoveredButton) {
    Engine keys{game_classes(), VANTOR_SOURCE_DIR "/tests/desktop/scenes"};
    InputMapping map{keys};
    keys.program_start();
    ASSERT_FALSE(keys.load_scene_now("Keys"));
    auto run = [&](const SDL_Event& e) {
        map.handle(e);
        map.sync_axes();
        keys.frame(1.0 / 50);
    };
    Button* kick = button_bound_to(keys, "Game_Play", "kick");
    ASSERT_NE(kick, nullptr);
    run(test::key_event(SDL_SCANCODE_J, true));
    EXPECT_TRUE(kick->pressed());
    run(test::key_event(SDL_SCANCODE_J, false));
    EXPECT_FALSE(kick->pressed());

    keys.scene()->find_path("/Overlay/Veil")->set_active(true);
    run(test::key_event(SDL_SCANCODE_J, true));
    EXPECT_FALSE(kick->pressed());
    run(test::key_event(SDL_SCANCODE_J, false));
    EXPECT_FALSE(kick->pressed());
}

TEST_F(InputMappingTest, MouseIsPointerZeroAndADragOnNothingSteersFlight) {
    start_level3();
    Button* kick = button_bound_to(engine, "Game_Play", "kick");
    ASSERT_NE(kick, nullptr);
    // SDL counts y from the top; the kick button's centre is 100 px above the bottom.
    const glm::vec2 centre = *Input::centre_of(kick->game_object(), engine.ui_screen());
    const int x = static_cast<int>(centre.x), y = static_cast<int>(engine.screen_size().y - centre.y);
    send(test::mouse_button_event(true, {x, y}));
    EXPECT_TRUE(kick->pressed());
    EXPECT_EQ(engine.input().pointer_holding(*kick), 0);
    send(test::mouse_button_event(false, {x, y}));
    EXPECT_FALSE(kick->pressed());

    // A left drag from the middle of the screen (no button there): right and up is a full stick.
    send(test::mouse_button_event(true, {640, 300}));
    send(test::mouse_motion_event({640 + 60, 300 - 500}));
    EXPECT_FLOAT_EQ(engine.input().axis("Horizontal_1"), 0.5f);
    EXPECT_FLOAT_EQ(engine.input().axis("Vertical_1"), 1.0f);
    send(test::mouse_button_event(false, {700, 0}));
    EXPECT_FLOAT_EQ(engine.input().axis("Horizontal_1"), 0.0f);
    EXPECT_FLOAT_EQ(engine.input().axis("Vertical_1"), 0.0f);
    // The right button drags from anywhere, over a button too.
    send(test::mouse_button_event(true, {x, y}, SDL_BUTTON_RIGHT));
    send(test::mouse_motion_event({x - 240, y}));
    EXPECT_FALSE(kick->pressed());
    EXPECT_FLOAT_EQ(engine.input().axis("Horizontal_1"), -1.0f);
    send(test::mouse_button_event(false, {x, y}, SDL_BUTTON_RIGHT));
    EXPECT_FLOAT_EQ(engine.input().axis("Horizontal_1"), 0.0f);
}

// Each finger is a pointer of its own: a thumb on the ground stick keeps it wherever it goes while
// others press and release the kick button (held while any finger that pressed it is down) and a
// finger on nothing turns the camera; the mouse SDL makes up from touches presses nothing.
TEST_F(InputMappingTest, FingersArePointersOfTheirOwnAndADragOnNothingTurnsTheCamera) {
    start_level3();
    Input& input = engine.input();
    const glm::vec2 size = engine.screen_size();
    Button* kick = button_bound_to(engine, "Game_Play", "kick");
    ASSERT_NE(kick, nullptr);
    const glm::vec2 at_kick = *Input::centre_of(kick->game_object(), engine.ui_screen());
    const glm::vec2 stick{170, 170}; // the ground stick's centre on a 1280 x 720 screen

    send(test::finger_event(SDL_FINGERDOWN, 11, stick, size));
    send(test::finger_event(SDL_FINGERMOTION, 11, {170, 700}, size)); // far above the stick, over nothing
    EXPECT_FLOAT_EQ(input.axis("Vertical"), 1.0f);
    EXPECT_TRUE(input.pointer(InputMapping::touch_pointer_base).has_value());

    send(test::finger_event(SDL_FINGERDOWN, 22, at_kick, size));
    EXPECT_TRUE(kick->pressed());
    EXPECT_EQ(input.pointer_holding(*kick), InputMapping::touch_pointer_base + 1);
    send(test::finger_event(SDL_FINGERDOWN, 33, at_kick + glm::vec2{20, 20}, size));
    send(test::finger_event(SDL_FINGERUP, 22, at_kick, size));
    EXPECT_TRUE(kick->pressed()) << "the second finger still holds it";
    EXPECT_EQ(input.pointer_holding(*kick), InputMapping::touch_pointer_base + 2);
    EXPECT_FLOAT_EQ(input.axis("Vertical"), 1.0f) << "the thumb still holds the stick";
    send(test::finger_event(SDL_FINGERUP, 33, at_kick, size));
    EXPECT_FALSE(kick->pressed());

    // A finger on nothing drags as the mouse does; a second one there is not followed.
    send(test::finger_event(SDL_FINGERDOWN, 44, {640, 420}, size));
    send(test::finger_event(SDL_FINGERMOTION, 44, {700, 420}, size));
    EXPECT_FLOAT_EQ(input.axis("Horizontal_1"), 0.5f);
    send(test::finger_event(SDL_FINGERDOWN, 55, {900, 500}, size));
    send(test::finger_event(SDL_FINGERMOTION, 55, {200, 500}, size));
    EXPECT_FLOAT_EQ(input.axis("Horizontal_1"), 0.5f);
    send(test::finger_event(SDL_FINGERUP, 44, {700, 420}, size));
    EXPECT_FLOAT_EQ(input.axis("Horizontal_1"), 0.0f);
    send(test::finger_event(SDL_FINGERUP, 55, {200, 500}, size));

    // The mouse made up from a touch is left alone.
    SDL_Event made_up =
        test::mouse_button_event(true, {static_cast<int>(at_kick.x), static_cast<int>(size.y - at_kick.y)});
    made_up.button.which = SDL_TOUCH_MOUSEID;
    send(made_up);
    EXPECT_FALSE(kick->pressed());

    send(test::finger_event(SDL_FINGERUP, 11, {170, 700}, size));
    EXPECT_FLOAT_EQ(input.axis("Vertical"), 0.0f);
    EXPECT_EQ(mapping.fingers_down(), 0);

    // Focus lost with fingers down: each lets go, and their later ups do nothing.
    send(test::finger_event(SDL_FINGERDOWN, 66, at_kick, size));
    send(test::finger_event(SDL_FINGERDOWN, 77, {640, 420}, size));
    send(test::finger_event(SDL_FINGERMOTION, 77, {640, 300}, size));
    EXPECT_TRUE(kick->pressed());
    EXPECT_FLOAT_EQ(input.axis("Vertical_1"), -1.0f);
    mapping.release_all();
    frame();
    EXPECT_FALSE(kick->pressed());
    EXPECT_FLOAT_EQ(input.axis("Vertical_1"), 0.0f);
    EXPECT_EQ(mapping.fingers_down(), 0);
    send(test::finger_event(SDL_FINGERUP, 66, at_kick, size));
    EXPECT_EQ(input.pointer(InputMapping::touch_pointer_base), std::nullopt);
}

TEST_F(InputMappingTest, PadSticksAndButtons) {
    start_level3();
    auto stick = [](SDL_GameControllerAxis axis, Sint16 value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = static_cast<Uint8>(axis);
        e.caxis.value = value;
        return e;
    };
    auto pad_button = [](SDL_GameControllerButton b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = static_cast<Uint8>(b);
        return e;
    };
    send(stick(SDL_CONTROLLER_AXIS_LEFTY, -32768)); // pushed forward
    EXPECT_FLOAT_EQ(engine.input().axis("Vertical"), 1.0f);
    send(stick(SDL_CONTROLLER_AXIS_LEFTY, 3000)); // inside the dead zone
    EXPECT_FLOAT_EQ(engine.input().axis("Vertical"), 0.0f);
    send(stick(SDL_CONTROLLER_AXIS_RIGHTX, 32767));
    EXPECT_FLOAT_EQ(engine.input().axis("Horizontal_1"), 1.0f);
    send(stick(SDL_CONTROLLER_AXIS_RIGHTX, 0));

    Button* kick = button_bound_to(engine, "Game_Play", "kick");
    ASSERT_NE(kick, nullptr);
    send(pad_button(SDL_CONTROLLER_BUTTON_X, true));
    EXPECT_TRUE(kick->pressed());
    send(pad_button(SDL_CONTROLLER_BUTTON_X, false));
    EXPECT_FALSE(kick->pressed());
    send(pad_button(SDL_CONTROLLER_BUTTON_START, true));
    send(pad_button(SDL_CONTROLLER_BUTTON_START, false));
    EXPECT_FLOAT_EQ(engine.time().time_scale(), 0.0f);
}

// Level 4: Space presses whichever of Fly and Land shows, so one key takes off and lands; only one
// of the two buttons is there to carry the key's hint.
TEST_F(InputMappingTest, SpaceTakesOffAndLandsByTurns) {
    start_level(4);
    GameObject* hero = engine.scene()->find_with_tag("Player");
    ASSERT_NE(hero, nullptr);
    const FlyMode& mode = *hero->get_component<FlyMode>();
    GameObject* flight_set = engine.scene()->find_path("/HUD/JoyStick_FlyControl");
    auto tap = [&] {
        send(test::key_event(SDL_SCANCODE_SPACE, true));
        send(test::key_event(SDL_SCANCODE_SPACE, false));
    };
    for (int round = 0; round < 2; ++round) {
        const glm::vec3 start = hero->transform().position();
        ASSERT_NE(button_bound_to(engine, "Game_Play", "fly"), nullptr) << round;
        EXPECT_EQ(button_bound_to(engine, "Game_Play", "flyNot"), nullptr) << round;
        tap();
        EXPECT_TRUE(mode.flying()) << round;
        EXPECT_NEAR(hero->transform().position().y, start.y + 7.0f, 1e-3f) << round;
        EXPECT_EQ(button_bound_to(engine, "Game_Play", "fly"), nullptr) << round;
        ASSERT_NE(button_bound_to(engine, "Game_Play", "flyNot"), nullptr) << round;

        tap(); // Land, not a second take-off
        EXPECT_FALSE(mode.flying()) << round;
        EXPECT_FALSE(flight_set->active_self()) << round;
        EXPECT_NEAR(hero->transform().position().y, start.y + 7.0f, 0.5f) << round;
        for (int i = 0; i < 150; ++i)
            frame();
        EXPECT_NEAR(hero->transform().position().y, start.y, 1e-3f) << round;
    }
}

// In flight E (and the pad's left shoulder) holds the Up button: the hero climbs while it is held.
TEST_F(InputMappingTest, EAndTheLeftShoulderLiftTheFlyingHeroWhileHeld) {
    start_level(4);
    GameObject* hero = engine.scene()->find_with_tag("Player");
    ASSERT_NE(hero, nullptr);
    send(test::key_event(SDL_SCANCODE_SPACE, true));
    send(test::key_event(SDL_SCANCODE_SPACE, false));
    ASSERT_TRUE(hero->get_component<FlyMode>()->flying());
    auto pad_button = [](SDL_GameControllerButton b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = static_cast<Uint8>(b);
        return e;
    };
    const struct {
        SDL_Event down, up;
    } holds[] = {
        {test::key_event(SDL_SCANCODE_E, true), test::key_event(SDL_SCANCODE_E, false)},
        {pad_button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true), pad_button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false)},
    };
    for (const auto& h : holds) {
        const float y0 = hero->transform().position().y;
        send(h.down); // the press lands in this frame's input phase, the first climb in the next
        for (int i = 0; i < 50; ++i)
            frame();
        EXPECT_NEAR(hero->transform().position().y, y0 + 12.0f, 0.3f); // 12 m a second
        send(h.up);
        const float y1 = hero->transform().position().y;
        for (int i = 0; i < 50; ++i)
            frame();
        EXPECT_NEAR(hero->transform().position().y, y1, 0.3f);
    }
}

// The player's bindings: a rebound action answers its new key and not its old one; a fixed second key
// (the arrows, Right Shift) does its action until the player binds it to another; Escape always pauses.
TEST_F(InputMappingTest, KeysFollowThePlayersBindings) {
    start_level3();
    SettingsFile& settings = settings_of(engine);
    ASSERT_TRUE(settings.set_key(KeyAction::kick, "G"));
    ASSERT_TRUE(settings.set_key(KeyAction::walk_forward, "I"));
    ASSERT_TRUE(settings.set_key(KeyAction::laser, "Up"));
    ASSERT_TRUE(settings.set_key(KeyAction::pause, "F12"));
    Button* kick = button_bound_to(engine, "Game_Play", "kick");
    Button* laser = button_bound_to(engine, "Game_Play", "LazerOn");
    ASSERT_TRUE(kick && laser);
    const struct {
        SDL_Scancode key;
        Button* pressed; // nullptr: none
        float vertical;
    } cases[] = {
        {SDL_SCANCODE_G, kick, 0.0f},  {SDL_SCANCODE_J, nullptr, 0.0f}, {SDL_SCANCODE_I, nullptr, 1.0f},
        {SDL_SCANCODE_W, nullptr, 0.0f}, {SDL_SCANCODE_UP, laser, 0.0f}, {SDL_SCANCODE_L, nullptr, 0.0f},
        {SDL_SCANCODE_DOWN, nullptr, -1.0f},
    };
    for (const auto& c : cases) {
        send(test::key_event(c.key, true));
        EXPECT_EQ(kick->pressed(), c.pressed == kick) << SDL_GetScancodeName(c.key);
        EXPECT_EQ(laser->pressed(), c.pressed == laser) << SDL_GetScancodeName(c.key);
        EXPECT_FLOAT_EQ(engine.input().axis("Vertical"), c.vertical) << SDL_GetScancodeName(c.key);
        send(test::key_event(c.key, false));
        EXPECT_FALSE(kick->pressed() || laser->pressed());
    }
    // Pause on its key, and on Escape whatever it is bound to.
    send(test::key_event(SDL_SCANCODE_F12, true));
    send(test::key_event(SDL_SCANCODE_F12, false));
    EXPECT_TRUE(engine.scene()->find_path("/PauseCanvas/Pause_Penal")->active_self());
    send(test::key_event(SDL_SCANCODE_ESCAPE, true));
    send(test::key_event(SDL_SCANCODE_ESCAPE, false));
    EXPECT_FALSE(engine.scene()->find_path("/PauseCanvas/Pause_Penal")->active_self());
    // A binding changed while its old key is held lets that key's ability go.
    send(test::key_event(SDL_SCANCODE_G, true));
    EXPECT_TRUE(kick->pressed());
    settings.reset_keys();
    frame();
    EXPECT_FALSE(kick->pressed());
    send(test::key_event(SDL_SCANCODE_G, false));
    send(test::key_event(SDL_SCANCODE_J, true));
    EXPECT_TRUE(kick->pressed());
    send(test::key_event(SDL_SCANCODE_J, false));
}

// The key bindings panel on the pause panel, played with the window's keys: the key pressed to bind a
// row reaches the panel and no button behind it (it neither kicks nor resumes), Escape cancels the wait
// without resuming, and the new keys then do their actions.
TEST_F(InputMappingTest, WhileTheBindingsPanelWaitsKeysReachOnlyIt) {
    start_level3();
    send(test::key_event(SDL_SCANCODE_ESCAPE, true));
    send(test::key_event(SDL_SCANCODE_ESCAPE, false));
    GameObject* pause = engine.scene()->find_path("/PauseCanvas/Pause_Penal");
    ASSERT_TRUE(pause->active_self());
    const auto click_at = [&](const char* path) {
        GameObject* o = engine.scene()->find_path(path);
        ASSERT_NE(o, nullptr) << path;
        const glm::vec2 centre = *Input::centre_of(*o, engine.ui_screen());
        ASSERT_EQ(Input::button_at(*engine.scene(), engine.ui_screen(), centre), o->get_component<Button>()) << path;
        engine.input().pointer_down(50, centre);
        engine.input().pointer_up(50, centre);
        frame();
    };
    click_at("/PauseCanvas/Pause_Penal/KeyBindings");
    click_at("/PauseCanvas/Keys_Penal/Row_laser");
    send(test::key_event(SDL_SCANCODE_ESCAPE, true));
    send(test::key_event(SDL_SCANCODE_ESCAPE, false));
    EXPECT_TRUE(pause->active_self()) << "Escape cancelled the binding, and did not resume";
    EXPECT_EQ(settings_of(engine).settings().keys[static_cast<std::size_t>(KeyAction::laser)], "L");
    click_at("/PauseCanvas/Keys_Penal/Row_laser");
    send(test::key_event(SDL_SCANCODE_J, true)); // the kick's key: bound to the laser too, kicking nothing
    send(test::key_event(SDL_SCANCODE_J, false));
    EXPECT_EQ(settings_of(engine).settings().keys[static_cast<std::size_t>(KeyAction::laser)], "J");
    EXPECT_EQ(engine.scene()->find_path("/PauseCanvas/Keys_Penal/Row_laser")->get_component<Text>()->text, "! Laser: J");
    click_at("/PauseCanvas/Keys_Penal/Swap");
    EXPECT_EQ(settings_of(engine).settings().keys[static_cast<std::size_t>(KeyAction::kick)], "L");
    click_at("/PauseCanvas/Keys_Penal/Back");
    send(test::key_event(SDL_SCANCODE_ESCAPE, true));
    send(test::key_event(SDL_SCANCODE_ESCAPE, false));
    ASSERT_FALSE(pause->active_self());
    Button* laser = button_bound_to(engine, "Game_Play", "LazerOn");
    Button* kick = button_bound_to(engine, "Game_Play", "kick");
    send(test::key_event(SDL_SCANCODE_J, true));
    EXPECT_TRUE(laser->pressed());
    EXPECT_FALSE(kick->pressed());
    send(test::key_event(SDL_SCANCODE_J, false));
    send(test::key_event(SDL_SCANCODE_L, true));
    EXPECT_TRUE(kick->pressed());
    send(test::key_event(SDL_SCANCODE_L, false));
}

// Every key name a binding may use is a key of the window's keyboard, and back.
TEST(KeyNames, EachIsAScancodeOfTheWindow) {
    for (const std::string_view name : key_names()) {
        const SDL_Scancode code = scancode_of(name);
        EXPECT_NE(code, SDL_SCANCODE_UNKNOWN) << name;
        EXPECT_EQ(std::string_view(SDL_GetScancodeName(code)), name);
    }
    EXPECT_EQ(scancode_of("Escape"), SDL_SCANCODE_UNKNOWN);
}

TEST(KeyHints, ComeFromTheTable) {
    const auto hints = key_hints();
    auto label = [&](const std::string& handler) {
        for (const auto& h : hints)
            if (h.class_name == "Game_Play" && h.handler == handler) return h.label;
        return std::string("none");
    };
    EXPECT_EQ(label("kick"), "J");
    EXPECT_EQ(label("Elactric"), "K");
    EXPECT_EQ(label("LazerOn"), "L");
    EXPECT_EQ(label("Run"), "Shift");
    EXPECT_EQ(label("fly"), "Space");
    EXPECT_EQ(label("flyNot"), "Space");
    // The player's keys: a rebound ability shows its key.
    KeyBindings keys = default_key_bindings();
    keys[static_cast<std::size_t>(KeyAction::kick)] = "Keypad 7";
    keys[static_cast<std::size_t>(KeyAction::run)] = "Right Ctrl";
    const auto bound = key_hints(keys);
    auto bound_label = [&](const std::string& handler) {
        for (const auto& h : bound)
            if (h.class_name == "Game_Play" && h.handler == handler) return h.label;
        return std::string("none");
    };
    EXPECT_EQ(bound_label("kick"), "Num 7");
    EXPECT_EQ(bound_label("Run"), "Ctrl");
    EXPECT_EQ(bound_label("LazerOn"), "L");
    EXPECT_EQ(bound_label("OnClickFunction(Pause)"), "Esc");
}

} // namespace
} // namespace vantor
