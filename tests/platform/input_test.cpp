// The input service through real frames: events wait for the input phase, axes and keys hold until
// released, and a pointer's up clicks only over the button it pressed.

#include "test_support.hpp"

#include "platform/input.hpp"
#include "platform/ui.hpp"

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

} // namespace
} // namespace vantor::test
