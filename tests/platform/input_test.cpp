// The input service through real frames: events wait for the input phase, axes and keys hold until
// released, a pointer's up clicks only over the button it pressed, and a modal panel keeps what
// lies under it out of reach.

#include "test_support.hpp"

#include "platform/core/input.hpp"
#include "platform/core/ui.hpp"

#include <gmock/gmock.h>

namespace vantor::test {
namespace {

class InputTest : public EngineTest {
protected:
    // A button at the screen's centre that notes its press, release and click; a panel beside it.
    void button_scene() {
        run_scene("Buttons", R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Go", "components": [{"type": "Rect", "size": [100, 50]}, {"type": "Button",
              "press": [{"set_active": "/Pressed", "value": true}],
              "release": [{"set_active": "/Released", "value": true}],
              "click": [{"set_active": "/Clicked", "value": true}]}]}]},
            {"name": "Pressed", "active": false}, {"name": "Released", "active": false},
            {"name": "Clicked", "active": false})");
    }
    bool on(std::string_view path) { return object(path).active_self(); }
    Input& input() { return engine.input(); }
};

TEST_F(InputTest, AxesAndKeysChangeInTheInputPhaseAndHoldUntilReleased) {
    input().post_axis("Vertical", 0.5f);
    input().key_down("space");
    EXPECT_EQ(input().axis("Vertical"), 0.0f);
    EXPECT_FALSE(input().key_held("space"));
    frames(1);
    EXPECT_EQ(input().axis("Vertical"), 0.5f);
    EXPECT_TRUE(input().key_held("space"));
    EXPECT_TRUE(input().key_went_down("space"));
    frames(1);
    EXPECT_TRUE(input().key_held("space"));
    EXPECT_FALSE(input().key_went_down("space"));
    EXPECT_EQ(input().axis("Vertical"), 0.5f);

    input().post_axis("Vertical", 0.0f);
    input().key_up("space");
    frames(1);
    EXPECT_EQ(input().axis("Vertical"), 0.0f);
    EXPECT_TRUE(input().axes().empty()); // 0 releases the axis
    EXPECT_FALSE(input().key_held("space"));
    EXPECT_TRUE(input().key_went_up("space"));

    input().set_axis("Horizontal", -1.0f); // an on-screen stick, at once
    EXPECT_EQ(input().axis("Horizontal"), -1.0f);
    engine.program_start();
    EXPECT_EQ(input().axis("Horizontal"), 0.0f);
}

// The tap hears each event as it is posted, before any input phase, and the events still arrive.
TEST_F(InputTest, ATapHearsEveryPostedEventAtOnce) {
    struct Heard : InputTap {
        std::vector<InputEvent> events;
        void posted(const InputEvent& e) override { events.push_back(e); }
    } heard;
    input().set_tap(&heard);
    input().pointer_down(3, {1.5f, 2.0f});
    input().key_down("Left Shift");
    input().post_axis("Vertical", 0.25f);
    ASSERT_EQ(heard.events.size(), 3u);
    EXPECT_EQ(heard.events[0].kind, InputKind::down);
    EXPECT_EQ(heard.events[0].pointer, 3);
    EXPECT_EQ(heard.events[0].point, glm::vec2(1.5f, 2.0f));
    EXPECT_EQ(heard.events[1].kind, InputKind::key_down);
    EXPECT_EQ(heard.events[1].name, "Left Shift");
    EXPECT_EQ(heard.events[2].kind, InputKind::axis);
    EXPECT_EQ(heard.events[2].value, 0.25f);
    frames(1);
    EXPECT_TRUE(input().key_held("Left Shift"));
    EXPECT_EQ(input().axis("Vertical"), 0.25f);
    input().set_tap(nullptr);
    input().key_up("Left Shift");
    EXPECT_EQ(heard.events.size(), 3u);
}

TEST_F(InputTest, AnUpClicksOnlyOverTheButtonItsPointerPressed) {
    button_scene();
    const glm::vec2 centre{640, 360};
    input().pointer_down(7, centre);
    EXPECT_FALSE(on("/Pressed"));
    frames(1);
    EXPECT_TRUE(on("/Pressed"));
    EXPECT_THAT(input().pointer(7), ::testing::Optional(centre));
    input().pointer_move(7, {10, 10});
    input().pointer_up(7, {10, 10}); // slid off: released, not clicked
    frames(1);
    EXPECT_TRUE(on("/Released"));
    EXPECT_FALSE(on("/Clicked"));
    EXPECT_EQ(input().pointer(7), std::nullopt);

    input().pointer_down(1, {10, 10}); // beside the button: nothing
    input().pointer_down(2, centre + glm::vec2{45, 20});
    frames(1);
    EXPECT_EQ(input().pointer_holding(component<Button>("/Canvas/Go")), 2);
    input().pointer_up(1, centre); // another finger lifts over it: the press stays
    frames(1);
    EXPECT_FALSE(on("/Clicked"));
    input().pointer_up(2, centre);
    frames(1);
    EXPECT_TRUE(on("/Clicked"));
}

// Two fingers on one button: pressed once, held until the last of them lifts, which clicks.
TEST_F(InputTest, AButtonStaysHeldWhileAnyFingerThatPressedItIsDown) {
    button_scene();
    Button& go = component<Button>("/Canvas/Go");
    const glm::vec2 centre{640, 360};
    input().pointer_down(1, centre);
    frames(1);
    ASSERT_TRUE(go.pressed());
    object("/Pressed").set_active(false);
    input().pointer_down(2, centre + glm::vec2{30, 10});
    frames(1);
    EXPECT_FALSE(on("/Pressed")) << "a second finger does not press it again";
    input().pointer_up(1, centre);
    frames(1);
    EXPECT_TRUE(go.pressed());
    EXPECT_FALSE(on("/Released"));
    EXPECT_FALSE(on("/Clicked"));
    EXPECT_EQ(input().pointer_holding(go), 2);
    input().pointer_move(2, centre + glm::vec2{-30, -10});
    input().pointer_up(2, centre + glm::vec2{-30, -10});
    frames(1);
    EXPECT_FALSE(go.pressed());
    EXPECT_TRUE(on("/Released"));
    EXPECT_TRUE(on("/Clicked"));
    EXPECT_EQ(input().pointer_holding(go), std::nullopt);
}

// A modal image (a shade colour with alpha above 0) holds the whole screen while it shows: buttons on
// a lower canvas or earlier on its own are out of reach anywhere, its children and higher canvases
// are not; a plain image covers only its rectangle; switched off, it covers nothing.
TEST_F(InputTest, AModalPanelKeepsEverythingUnderItOutOfReachAcrossTheScreen) {
    run_scene("Modal", R"(
        {"name": "Hud", "components": [{"type": "Canvas", "sort": 1}], "children": [
            {"name": "Pause", "components": [{"type": "Rect", "anchor": [1, 1], "position": [-60, -40],
              "size": [80, 60]}, {"type": "Image"}, {"type": "Button"}]}]},
        {"name": "Panels", "components": [{"type": "Canvas", "sort": 5}], "children": [
            {"name": "Earlier", "components": [{"type": "Rect", "anchor": [0, 0], "position": [60, 40],
              "size": [80, 60]}, {"type": "Button"}]},
            {"name": "Panel", "active": false, "components": [{"type": "Rect", "size": [400, 200]},
              {"type": "Image", "shade": [0, 0, 0, 0.5]}], "children": [
                {"name": "Resume", "components": [{"type": "Rect", "size": [100, 50]}, {"type": "Image"},
                  {"type": "Button"}]}]},
            {"name": "Plain", "active": false, "components": [{"type": "Rect", "size": [400, 200]},
              {"type": "Image", "shade": [0, 0, 0, 0]}]}]},
        {"name": "Top", "components": [{"type": "Canvas", "sort": 9}], "children": [
            {"name": "Close", "components": [{"type": "Rect", "anchor": [0, 1], "position": [60, -40],
              "size": [80, 60]}, {"type": "Button"}]}]})");
    const Scene& scene = *engine.scene();
    const glm::vec2 screen{1280, 720}, pause{1220, 680}, earlier{60, 40}, resume{640, 360}, close{60, 680};
    Button* const hud = &component<Button>("/Hud/Pause");
    struct Case {
        const char* shown; // the panel switched on, or none
        Button* at_pause;
        Button* at_earlier;
        Button* at_resume;
    };
    const Case cases[] = {
        {nullptr, hud, &component<Button>("/Panels/Earlier"), nullptr},
        {"/Panels/Panel", nullptr, nullptr, &component<Button>("/Panels/Panel/Resume")},
        {"/Panels/Plain", hud, &component<Button>("/Panels/Earlier"), nullptr},
    };
    for (const Case& c : cases) {
        object("/Panels/Panel").set_active(c.shown && std::string_view(c.shown) == "/Panels/Panel");
        object("/Panels/Plain").set_active(c.shown && std::string_view(c.shown) == "/Panels/Plain");
        const char* label = c.shown ? c.shown : "none";
        EXPECT_EQ(Input::button_at(scene, screen, pause), c.at_pause) << label;
        EXPECT_EQ(Input::button_at(scene, screen, earlier), c.at_earlier) << label;
        EXPECT_EQ(Input::button_at(scene, screen, resume), c.at_resume) << label;
        EXPECT_EQ(Input::button_at(scene, screen, close), &component<Button>("/Top/Close")) << label;
    }

    // Through real frames: a press on the HUD's button under the shade presses nothing.
    object("/Panels/Panel").set_active(true);
    input().pointer_down(3, pause);
    frames(1);
    EXPECT_FALSE(hud->pressed());
    EXPECT_EQ(input().pointer_holding(*hud), std::nullopt);
    input().pointer_up(3, pause);
    frames(1);
}

} // namespace
} // namespace vantor::test
