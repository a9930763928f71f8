// The cut scenes' top letterbox bar with the banner up, through the real Gameplay scene and real
// frames: the banner's strip is part of the bar, so the dark band at the top of the screen is as
// tall as the bar alone (or the banner, when that is taller), never the two stacked, at every window
// shape the layout tests use; with the banner down the bar is as written.

#include "platform/core/engine.hpp"
#include "platform/core/services.hpp"
#include "platform/core/ui.hpp"
#include "support/gameplay_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vantor {
namespace {

class LetterboxTest : public test::GameplayTest, public ::testing::WithParamInterface<int> {
protected:
    int level() const override { return GetParam(); }

    // How far down from the top of the screen the dark band reaches: the banner's strip, then the
    // bar below it (when it shows).
    float band(const GameObject& bar) {
        const UiScreen screen = engine.ui_screen();
        const float strip = engine.ads().top_kept(screen.size.y);
        const Image* image = bar.get_component<Image>();
        if (!image || !image->enabled()) return strip;
        const glm::vec4 r = bar.get_component<RectTransform>()->screen_rect(screen);
        EXPECT_NEAR(r.y + r.w, screen.size.y - strip, 0.5f) << "the bar hangs from the banner's strip";
        return std::max(strip, screen.size.y - r.y);
    }
};

TEST_P(LetterboxTest, TheBannerAndTheTopBarMakeOneBandAsTallAsTheBar) {
    const std::string path = "/CutScenes/CutScene" + std::to_string(GetParam()) + "/SkipCanvas/Bar_Top";
    GameObject* bar = engine.scene()->find_path(path);
    ASSERT_NE(bar, nullptr) << path;
    run(1);
    ASSERT_TRUE(bar->active_in_hierarchy());
    constexpr glm::vec2 sizes[] = {{800, 600}, {1280, 720}, {1920, 1080}, {2560, 1080}};
    for (const bool banner : {false, true}) {
        if (banner)
            engine.ads().show_banner_top_smart();
        else
            engine.ads().hide_banner();
        for (const glm::vec2 size : sizes) {
            engine.set_screen_size(size);
            run(1);
            const float bar_pixels = 72.0f * ui_scale(engine.ui_screen());
            const float strip = engine.ads().top_kept(size.y);
            EXPECT_NEAR(band(*bar), std::max(strip, bar_pixels), 1.0f)
                << size.x << "x" << size.y << (banner ? " with the banner" : " without a banner");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CutScenes, LetterboxTest, ::testing::Range(1, 11));

} // namespace
} // namespace vantor
