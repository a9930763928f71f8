// The interface's layout at other window sizes: rectangles scale with the window height from the
// 1280x720 layout, anchors follow the window, and the hit test meets at the scaled point what it
// meets at the written one.

#include "test_support.hpp"

#include "platform/input.hpp"
#include "platform/ui.hpp"

namespace vantor::test {
namespace {

class UiScalingTest : public EngineTest {
protected:
    // Two buttons side by side in a panel anchored at the bottom right, a third at the top left, on
    // a canvas whose own rectangle is the reference screen.
    void layout() {
        run_scene("Layout", R"({"name": "Canvas", "components": [{"type": "Canvas"},
              {"type": "Rect", "size": [1280, 720]}], "children": [
            {"name": "Panel", "components": [{"type": "Rect", "anchor": [1, 0], "position": [-200, 120],
              "size": [300, 160]}, {"type": "Image"}], "children": [
              {"name": "Left", "components": [{"type": "Rect", "anchor": [0, 0.5], "position": [75, 0],
                "size": [120, 80]}, {"type": "Button"}]},
              {"name": "Right", "components": [{"type": "Rect", "anchor": [1, 0.5], "position": [-75, 0],
                "size": [120, 80]}, {"type": "Button"}]}]},
            {"name": "Corner", "components": [{"type": "Rect", "anchor": [0, 1], "position": [60, -40],
              "size": [100, 50]}, {"type": "Button"}]}]})");
    }
    Button* at(glm::vec2 screen, glm::vec2 point) { return Input::button_at(*engine.scene(), screen, point); }
};

TEST_F(UiScalingTest, TheReferenceScreenKeepsRectanglesAsWritten) {
    layout();
    const glm::vec2 screen{1280, 720};
    EXPECT_EQ(ui_scale(screen), 1.0f);
    EXPECT_EQ(component<RectTransform>("/Canvas/Panel").screen_rect(screen), glm::vec4(930, 40, 300, 160));
    EXPECT_EQ(component<RectTransform>("/Canvas/Panel/Right").screen_rect(screen),
              glm::vec4(1095, 80, 120, 80));
}

TEST_F(UiScalingTest, AtFullHdTheHitTestMeetsTheSameButtonsAtTheScaledPoints) {
    layout();
    const glm::vec2 reference{1280, 720}, full_hd{1920, 1080};
    EXPECT_EQ(component<RectTransform>("/Canvas/Panel/Right").screen_rect(full_hd),
              glm::vec4(1642.5f, 120, 180, 120));
    for (const char* path : {"/Canvas/Panel/Left", "/Canvas/Panel/Right", "/Canvas/Corner"}) {
        SCOPED_TRACE(path);
        const Button* button = &component<Button>(path);
        const glm::vec2 centre = *Input::centre_of(object(path), reference);
        EXPECT_EQ(at(reference, centre), button);
        EXPECT_EQ(at(full_hd, centre * 1.5f), button); // same layout, 1.5 times larger
        EXPECT_EQ(*Input::centre_of(object(path), full_hd), centre * 1.5f);
    }
    // The gap between the two buttons stays a gap.
    EXPECT_EQ(at(full_hd, glm::vec2{1095 - 10, 120} * 1.5f), nullptr);
}

TEST_F(UiScalingTest, AWiderWindowMovesAnchoredRectanglesToItsEdges) {
    layout();
    const glm::vec2 wide{1600, 720}; // same height: same scale, more room at the sides
    EXPECT_EQ(ui_scale(wide), 1.0f);
    EXPECT_EQ(ui_reference_extent(wide), wide);
    // The canvas covers the window whatever its own rectangle says, so the panel keeps to the corner.
    EXPECT_EQ(component<RectTransform>("/Canvas").screen_rect(wide), glm::vec4(0, 0, 1600, 720));
    EXPECT_EQ(component<RectTransform>("/Canvas/Panel").screen_rect(wide), glm::vec4(1250, 40, 300, 160));
    EXPECT_EQ(at(wide, {1600 - 20 - 75, 120}), &component<Button>("/Canvas/Panel/Right"));
    EXPECT_EQ(ui_reference_extent({640, 360}), glm::vec2(1280, 720));
}

TEST_F(UiScalingTest, AStretchedGroupFillsItsParentSoItsChildrenKeepToTheWindowsEdges) {
    run_scene("Groups", R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Fixed", "components": [{"type": "Rect", "size": [1280, 720]}], "children": [
          {"name": "Go", "components": [{"type": "Rect", "anchor": [1, 0], "position": [-100, 100],
            "size": [100, 100]}, {"type": "Button"}]}]},
        {"name": "Shade", "components": [{"type": "Rect", "size": [1280, 720], "stretch": true},
          {"type": "Image"}], "children": [
          {"name": "Go", "components": [{"type": "Rect", "anchor": [1, 0], "position": [-100, 100],
            "size": [100, 100]}, {"type": "Button"}]}]}]})");
    const glm::vec2 reference{1280, 720}, ultrawide{2560, 1080};
    // At the reference size both are the screen.
    EXPECT_EQ(component<RectTransform>("/Canvas/Fixed").screen_rect(reference),
              component<RectTransform>("/Canvas/Shade").screen_rect(reference));
    EXPECT_EQ(component<RectTransform>("/Canvas/Shade").screen_rect(ultrawide), glm::vec4(0, 0, 2560, 1080));
    // The written size is 1920 pixels wide at 1.5 times, centred; the stretched one reaches the edge.
    EXPECT_EQ(component<RectTransform>("/Canvas/Fixed/Go").screen_rect(ultrawide).x, 2240 - 150 - 75);
    EXPECT_EQ(component<RectTransform>("/Canvas/Shade/Go").screen_rect(ultrawide).x, 2560 - 150 - 75);
    // The shade covers the whole window: a point at its far left meets it, not what lies under it.
    EXPECT_EQ(Input::top_most_at(*engine.scene(), ultrawide, {5, 540}), &object("/Canvas/Shade"));
}

} // namespace
} // namespace vantor::test
