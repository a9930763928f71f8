// The interface's layout at other window sizes: rectangles scale from the 1280x720 layout by the
// side that is shorter against it, anchors follow the window (or the safe area below a banner), and
// the hit test meets at the scaled point what it meets at the written one.

#include "test_support.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"
#include "platform/core/ui.hpp"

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
    EXPECT_EQ(ui_reference_extent(glm::vec2{640, 360}), glm::vec2(1280, 720));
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

// A title across the top and a label in the top-left corner, apart at 1280x720 as written: they
// stay apart at 4:3, where the width is the shorter side (scaled by the height, the title would
// reach the label), and at 21:9, where the height is.
TEST_F(UiScalingTest, TheShorterSideDecidesSoNarrowAndWideWindowsKeepTheLayoutApart) {
    run_scene("Top", R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Title", "components": [{"type": "Rect", "anchor": [0.5, 1], "position": [0, -60],
          "size": [900, 100]}, {"type": "Text", "text": "Title"}]},
        {"name": "Label", "components": [{"type": "Rect", "anchor": [0, 1], "position": [100, -60],
          "size": [180, 40]}, {"type": "Text", "text": "Label"}]}]})");
    const auto apart = [&](glm::vec2 screen) {
        const glm::vec4 t = component<RectTransform>("/Canvas/Title").screen_rect(screen);
        const glm::vec4 l = component<RectTransform>("/Canvas/Label").screen_rect(screen);
        return l.x + l.z <= t.x;
    };
    const struct {
        glm::vec2 screen;
        float scale;
        glm::vec2 extent;
    } cases[] = {
        {{1280, 720}, 1.0f, {1280, 720}},
        {{800, 600}, 0.625f, {1280, 960}},
        {{1024, 768}, 0.8f, {1280, 960}},
        {{1920, 1080}, 1.5f, {1280, 720}},
        {{2560, 1080}, 1.5f, {2560.0f / 1.5f, 720}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
        EXPECT_FLOAT_EQ(ui_scale(c.screen), c.scale);
        EXPECT_NEAR(ui_reference_extent(c.screen).x, c.extent.x, 1e-3);
        EXPECT_NEAR(ui_reference_extent(c.screen).y, c.extent.y, 1e-3);
        EXPECT_TRUE(apart(c.screen));
    }
    // At 4:3 the top-anchored title keeps to the top edge: its top is 10 reference pixels under it.
    const glm::vec4 t = component<RectTransform>("/Canvas/Title").screen_rect(glm::vec2{800, 600});
    EXPECT_FLOAT_EQ(600 - (t.y + t.w), 10 * 0.625f);
}

// A banner at the top keeps its strip: the canvas is the rest, what is anchored to the top comes
// below the strip, the layout is scaled to fit the shorter area, and the hit test meets a button
// at its laid-out centre and nothing in the strip.
TEST_F(UiScalingTest, TheSafeAreaBelowABannerHoldsTheWholeLayout) {
    layout();
    const glm::vec2 screen{1280, 720};
    const UiScreen below = UiScreen::below_top(screen, 58);
    EXPECT_EQ(below.area, glm::vec4(0, 0, 1280, 662));
    EXPECT_FLOAT_EQ(ui_scale(below), 662.0f / 720.0f);
    EXPECT_EQ(component<RectTransform>("/Canvas").screen_rect(below), below.area);
    const glm::vec4 corner = component<RectTransform>("/Canvas/Corner").screen_rect(below);
    EXPECT_NEAR(662 - (corner.y + corner.w), 15 * 662.0f / 720.0f, 1e-3); // 15 under the area's top
    const glm::vec2 centre = *Input::centre_of(object("/Canvas/Corner"), below);
    EXPECT_EQ(at(glm::vec2(screen), centre), nullptr); // where the whole screen would not have it
    EXPECT_EQ(Input::button_at(*engine.scene(), below, centre), &component<Button>("/Canvas/Corner"));
    EXPECT_EQ(Input::top_most_at(*engine.scene(), below, {60, 700}), nullptr);
    // Kept from nothing to the whole screen.
    EXPECT_EQ(UiScreen::below_top(screen, -5).area, glm::vec4(0, 0, 1280, 720));
    EXPECT_EQ(UiScreen::below_top(screen, 900).area.w, 0.0f);
    EXPECT_FLOAT_EQ(ui_scale(UiScreen::below_top(screen, 900)), 1.0f);
}

// The engine lays out below the strip its ads keep: the plain ads keep the banner's strip from its
// request to its hiding, and a pointer event is routed by that layout.
TEST_F(UiScalingTest, TheEngineLaysOutBelowTheBannerItsAdsKeep) {
    layout();
    EXPECT_EQ(engine.ui_screen(), UiScreen(glm::vec2{1280, 720}));
    engine.ads().show_banner_top_smart();
    EXPECT_EQ(engine.ui_screen().area, glm::vec4(0, 0, 1280, 720 - 58)); // 8 % of 720, rounded
    engine.set_screen_size({800, 600});
    EXPECT_EQ(engine.ui_screen().area, glm::vec4(0, 0, 800, 550)); // at least 50 pixels
    const glm::vec2 centre = *Input::centre_of(object("/Canvas/Corner"), engine.ui_screen());
    engine.input().pointer_down(1, centre);
    frames(1);
    EXPECT_TRUE(component<Button>("/Canvas/Corner").pressed());
    engine.input().pointer_up(1, centre);
    frames(1);
    engine.ads().hide_banner();
    EXPECT_EQ(engine.ui_screen(), UiScreen(glm::vec2{800, 600}));
    EXPECT_EQ(smart_banner_height(2160), 173);
    EXPECT_EQ(smart_banner_height(40), 40);
    EXPECT_EQ(smart_banner_height(0), 0);
}

// Safe insets (a notch at the left, a gesture bar at the bottom) and a banner: the area is the
// screen less the insets, the banner's strip comes off its top, anchored rectangles keep to the
// area's edges, the hit test meets a button at its laid-out centre, and nothing is reached in the
// insets. Insets larger than the screen leave an empty area, never a negative one.
TEST_F(UiScalingTest, SafeInsetsKeepTheLayoutOffTheScreensEdges) {
    layout();
    const glm::vec2 screen{844, 390};
    const SafeInsets notch{47, 47, 21, 0};
    const UiScreen safe = UiScreen::inside(screen, notch, 0);
    EXPECT_EQ(safe.area, glm::vec4(47, 21, 750, 369));
    EXPECT_EQ(UiScreen::inside(screen, {}, 31), UiScreen::below_top(screen, 31));
    EXPECT_EQ(UiScreen::inside(screen, {0, 0, 34, 47}, 50).area, glm::vec4(0, 34, 844, 390 - 34 - 47 - 50));
    const float scale = std::min(750.0f / 1280, 369.0f / 720);
    EXPECT_FLOAT_EQ(ui_scale(safe), scale);
    // The corner button (anchored at the top left, 60 across and 40 down) is inside the notch's inset.
    const glm::vec4 corner = component<RectTransform>("/Canvas/Corner").screen_rect(safe);
    EXPECT_NEAR(corner.x + corner.z * 0.5f, 47 + 60 * scale, 1e-3);
    EXPECT_NEAR(corner.y + corner.w * 0.5f, 21 + 369 - 40 * scale, 1e-3);
    EXPECT_EQ(Input::button_at(*engine.scene(), safe, *Input::centre_of(object("/Canvas/Corner"), safe)),
              &component<Button>("/Canvas/Corner"));
    EXPECT_EQ(Input::top_most_at(*engine.scene(), safe, {20, 300}), nullptr); // in the notch's strip
    // The engine lays out in its insets, below its banner's strip.
    engine.set_screen_size(screen);
    engine.set_safe_insets(notch);
    EXPECT_EQ(engine.ui_screen(), safe);
    engine.ads().show_banner_top_smart();
    EXPECT_EQ(engine.ui_screen(), UiScreen::inside(screen, notch, 50));
    engine.ads().hide_banner();
    // Kept within the screen.
    EXPECT_EQ(UiScreen::inside(screen, {900, 900, 500, 500}, 0).area, glm::vec4(844, 390, 0, 0));
    EXPECT_EQ(UiScreen::inside(screen, {-5, -5, -5, -5}, -5).area, glm::vec4(0, 0, 844, 390));
    EXPECT_EQ(UiScreen::inside(screen, {0, 0, 300, 200}, 0).area, glm::vec4(0, 300, 844, 0));
    EXPECT_FLOAT_EQ(ui_scale(UiScreen::inside(screen, {900, 0, 0, 0}, 0)), 1.0f);
}

} // namespace
} // namespace vantor::test
