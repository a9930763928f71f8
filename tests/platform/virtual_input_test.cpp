// The virtual axes registry and the on-screen controls, through real frames: a second registration
// under a used name, front ends and controls writing one place, sticks and pads driven by pointers.

#include "test_support.hpp"

#include "platform/interface/virtual_controls.hpp"

#include <gmock/gmock.h>

namespace vantor::test {
namespace {

class VirtualInputTest : public EngineTest {
protected:
    VirtualInputTest() {
        registry.hooks.second_axis_registration = [this](Engine&, const std::string& name) {
            hooked.push_back(name);
        };
    }
    VirtualAxes& axes() { return engine.input().axes(); }
    // A control of `type` filling a 200 x 200 rectangle at the screen's centre (640, 360).
    void control_scene(const std::string& controls) {
        run_scene("Controls", R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
                                  controls + "]}");
    }
    static std::string control(const std::string& name, const std::string& type,
                               const std::string& keys = "") {
        return R"({"name": ")" + name +
               R"(", "components": [{"type": "Rect", "size": [200, 200]}, {"type": ")" + type +
               R"(", "range": 100)" + keys + "}]}";
    }
    std::vector<std::string> hooked;
};

TEST_F(VirtualInputTest, ASecondRegistrationLogsCallsTheHookAndReadsTheNewAxis) {
    auto first = std::make_shared<VirtualAxis>("Horizontal");
    auto second = std::make_shared<VirtualAxis>("Horizontal", false);
    axes().register_axis(first);
    first->update(0.3f);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(hooked.empty());

    axes().register_axis(second);
    EXPECT_THAT(errors,
                ::testing::ElementsAre("There is already a virtual axis named Horizontal registered."));
    EXPECT_THAT(hooked, ::testing::ElementsAre("Horizontal"));
    EXPECT_EQ(engine.input().axis("Horizontal"), 0.0f);
    first->update(0.9f);
    second->update(-0.4f);
    EXPECT_EQ(engine.input().axis("Horizontal"), -0.4f);
    EXPECT_EQ(axes().find("Horizontal"), second.get());
    EXPECT_TRUE(axes().always_virtual("Horizontal")); // the new axis does not follow the input settings
}

TEST_F(VirtualInputTest, FrontEndsWriteTheRegisteredAxisOrHoldTheValueUnderItsName) {
    engine.input().post_axis("Vertical", 0.5f); // a front end, nothing registered: held
    frames(1);
    EXPECT_EQ(engine.input().axis("Vertical"), 0.5f);

    auto stick = std::make_shared<VirtualAxis>("Vertical");
    axes().register_axis(stick); // the registered axis reads from now on
    EXPECT_EQ(engine.input().axis("Vertical"), 0.0f);
    engine.input().post_axis("Vertical", -1.0f);
    frames(1);
    EXPECT_EQ(stick->value(), -1.0f); // the runner's `axis` moves the same axis the stick does
    engine.input().set_axis("Vertical", 0.25f);
    EXPECT_EQ(engine.input().axis("Vertical"), 0.25f);

    axes().unregister_axis("Vertical");
    EXPECT_EQ(engine.input().axis("Vertical"), 0.5f); // the front end's value still held
    engine.input().post_axis("Vertical", 0.0f);
    frames(1);
    EXPECT_TRUE(axes().empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(VirtualInputTest, AStickFollowsItsPointerFromTheCentreOfItsRectangle) {
    control_scene(control("Stick", "Joystick"));
    Input& input = engine.input();
    input.pointer_down(1, {690, 260}); // 50 right, 100 down from the centre
    frames(1);
    EXPECT_EQ(input.axis("Horizontal"), 0.5f);
    EXPECT_EQ(input.axis("Vertical"), -1.0f);
    input.pointer_move(1, {1000, 500}); // far outside: held at the range
    frames(1);
    EXPECT_EQ(input.axis("Horizontal"), 1.0f);
    EXPECT_EQ(input.axis("Vertical"), 1.0f);
    input.pointer_up(1, {1000, 500});
    frames(1);
    EXPECT_EQ(input.axis("Horizontal"), 0.0f);

    object("/Canvas/Stick").set_active(false); // its axes leave the registry with it
    EXPECT_FALSE(axes().registered("Horizontal"));
    EXPECT_FALSE(axes().registered("Vertical"));
    object("/Canvas/Stick").set_active(true);
    EXPECT_TRUE(axes().registered("Horizontal"));
    EXPECT_TRUE(errors.empty());
}

// The finger that took the stick keeps it: a second one down on it, moving and lifting, changes
// nothing; the stick lets go when its own finger lifts.
TEST_F(VirtualInputTest, AStickStaysWithTheFingerThatTookIt) {
    control_scene(control("Stick", "Joystick"));
    Input& input = engine.input();
    input.pointer_down(1, {690, 360}); // 50 right of the centre
    frames(1);
    input.pointer_down(2, {600, 400});
    frames(1);
    EXPECT_EQ(input.axis("Horizontal"), 0.5f);
    EXPECT_EQ(input.axis("Vertical"), 0.0f);
    input.pointer_move(2, {640, 460});
    frames(1);
    EXPECT_EQ(input.axis("Vertical"), 0.0f);
    input.pointer_up(2, {640, 460});
    frames(1);
    EXPECT_EQ(input.axis("Horizontal"), 0.5f);
    input.pointer_move(1, {640, 300});
    frames(1);
    EXPECT_EQ(input.axis("Horizontal"), 0.0f);
    EXPECT_EQ(input.axis("Vertical"), -0.6f);
    input.pointer_up(1, {640, 300});
    frames(1);
    EXPECT_EQ(input.axis("Vertical"), 0.0f);
}

TEST_F(VirtualInputTest, APadMeasuresFromWhereItsPointerWentDown) {
    control_scene(control("Pad", "TouchPad", R"(, "axes": "horizontal", "horizontal_axis": "Mouse X")"));
    Input& input = engine.input();
    input.pointer_down(3, {600, 400});
    frames(1);
    EXPECT_EQ(input.axis("Mouse X"), 0.0f);
    input.pointer_move(3, {625, 300});
    frames(1);
    EXPECT_EQ(input.axis("Mouse X"), 0.25f);
    EXPECT_FALSE(axes().registered("Vertical"));
    input.pointer_up(3, {625, 300});
    frames(1);
    EXPECT_EQ(input.axis("Mouse X"), 0.0f);
}

// A stick takes its name over quietly (it removes the axis first); a pad registers as it is, so a used
// name is a second registration.
TEST_F(VirtualInputTest, ASecondControlUnderAUsedName) {
    struct Case {
        const char* type;
        std::size_t errors;
    };
    for (const Case c : {Case{"Joystick", 0}, Case{"TouchPad", 1}}) {
        SCOPED_TRACE(c.type);
        errors.clear();
        hooked.clear();
        control_scene(control("First", "TouchPad") + "," +
                      control("Second", c.type, R"(, "axes": "horizontal")"));
        EXPECT_EQ(errors.size(), c.errors);
        EXPECT_EQ(hooked.size(), c.errors);
        // Reads follow the second control, which sits on top of the first.
        engine.input().pointer_down(1, {700, 360});
        engine.input().pointer_move(1, {740, 360});
        frames(1);
        EXPECT_EQ(component<AxisControl>("/Canvas/Second").value().x, engine.input().axis("Horizontal"));
        EXPECT_NE(engine.input().axis("Horizontal"), 0.0f);
        engine.input().pointer_up(1, {740, 360});
        frames(1);
    }
}

} // namespace
} // namespace vantor::test
