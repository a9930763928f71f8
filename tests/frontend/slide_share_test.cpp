// The slide-in's limits (a factor of 0 never moves the element, one above 1 lands it at once) and a
// share with nothing configured, through a small scene file.

#include "app/game_classes.hpp"
#include "frontend/social_sharing.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/ui.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantor {
namespace {

struct Shares : ShareService {
    std::vector<ShareRequest>* log;
    explicit Shares(std::vector<ShareRequest>* l) : log(l) {}
    void share(const ShareRequest& r) override { log->push_back(r); }
};

class SlideShare : public ::testing::Test {
protected:
    void SetUp() override {
        Services s;
        s.share = std::make_unique<Shares>(&shared);
        engine.install(std::move(s));
        engine.program_start();
        ASSERT_FALSE(engine.load_scene_now("Slide"));
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.frame(1.0 / 60);
    }
    glm::vec2 at(const char* path) {
        return engine.scene()->find_path(path)->get_component<RectTransform>()->anchored_position;
    }
    void show(const char* path) {
        engine.scene()->find_path(path)->set_active(true);
        run(1);
    }
    std::vector<ShareRequest> shared;
    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/tests/frontend/scenes"};
};

TEST_F(SlideShare, SmoothZeroStaysOneScreenAway) {
    show("/Canvas/Still");
    run(60);
    EXPECT_EQ(at("/Canvas/Still"), glm::vec2(1290.0f, 20.0f));
}

TEST_F(SlideShare, OneScreenAwayIsMeasuredInLayoutUnitsOnASmallWindow) {
    // Anchored positions scale with the window: on 640x360 one screen is still 1280 layout units,
    // so the element waits off the screen rather than a half screen in.
    engine.set_screen_size({640, 360});
    show("/Canvas/Still");
    EXPECT_EQ(at("/Canvas/Still"), glm::vec2(1290.0f, 20.0f));
}

TEST_F(SlideShare, SmoothAboveOneArrivesInTheFirstFrame) {
    show("/Canvas/Quick");
    EXPECT_EQ(at("/Canvas/Quick"), glm::vec2(10.0f, 20.0f));
}

TEST_F(SlideShare, EmptyExtrasStillShare) {
    engine.scene()
        ->find_path("/Canvas/Share")
        ->get_component<SocialMedia_Sharing>()
        ->ShareOnAllAppsInstalled();
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].action, "android.intent.action.SEND");
    EXPECT_EQ(shared[0].type, "text/plain");
    EXPECT_EQ(shared[0].subject, "");
    EXPECT_EQ(shared[0].text, "");
}

} // namespace
} // namespace vantor
