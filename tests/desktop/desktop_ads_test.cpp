// The desktop's placeholder ads as a state machine on a clock the test turns: overlays close by
// time or by a click, rewarded videos end completed or not, callbacks only in poll().

#include "desktop/desktop_ads.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor {
namespace {

constexpr glm::vec2 screen{1280.0f, 720.0f};

class DesktopAdsTest : public ::testing::Test {
protected:
    AdService::RewardedDone record() {
        return [this](bool completed, const std::string& advertiser) {
            results.push_back((completed ? "completed by " : "not completed by ") + advertiser);
        };
    }
    glm::vec2 close_box_centre() const {
        const glm::vec4 b = DesktopAds::close_box(screen);
        return {b.x + b.z * 0.5f, b.y + b.w * 0.5f};
    }

    double now = 100.0;
    DesktopAds ads{[this] { return now; }};
    std::vector<std::string> results;
};

TEST_F(DesktopAdsTest, BannerShowsAndHides) {
    EXPECT_FALSE(ads.banner());
    ads.show_banner_top_smart();
    EXPECT_TRUE(ads.banner());
    ads.hide_banner();
    EXPECT_FALSE(ads.banner());
    EXPECT_FALSE(ads.pointer_down({640, 700}, screen)); // no overlay: the pointer is the game's
}

TEST_F(DesktopAdsTest, InterstitialClosesAfterThreeSecondsOrByAClick) {
    ads.show_interstitial();
    EXPECT_EQ(ads.overlay(), DesktopAds::Overlay::interstitial);
    now += 2.9;
    ads.poll();
    EXPECT_EQ(ads.overlay(), DesktopAds::Overlay::interstitial);
    EXPECT_NEAR(ads.seconds_left(), 0.1, 1e-9);
    now += 0.1;
    ads.poll();
    EXPECT_EQ(ads.overlay(), DesktopAds::Overlay::none);

    ads.show_interstitial();
    EXPECT_TRUE(ads.pointer_down({10, 10}, screen)); // anywhere
    EXPECT_EQ(ads.overlay(), DesktopAds::Overlay::none);
    EXPECT_TRUE(results.empty());
}

TEST_F(DesktopAdsTest, RewardedCompletesAfterItsCountdownAndNotWhenClosedEarly) {
    ads.show_rewarded(record());
    EXPECT_EQ(ads.overlay(), DesktopAds::Overlay::rewarded);
    // A click beside the close box is taken and changes nothing.
    EXPECT_TRUE(ads.pointer_down({640, 360}, screen));
    now += 4.99;
    ads.poll();
    EXPECT_EQ(ads.overlay(), DesktopAds::Overlay::rewarded);
    EXPECT_TRUE(results.empty());
    now += 0.01;
    ads.poll();
    EXPECT_EQ(ads.overlay(), DesktopAds::Overlay::none);
    EXPECT_EQ(results, std::vector<std::string>{"completed by local"});

    results.clear();
    ads.show_rewarded(record());
    now += 2.0;
    EXPECT_TRUE(ads.pointer_down(close_box_centre(), screen));
    EXPECT_EQ(ads.overlay(), DesktopAds::Overlay::none);
    EXPECT_TRUE(results.empty()); // delivered on the game thread, in poll()
    ads.poll();
    EXPECT_EQ(results, std::vector<std::string>{"not completed by local"});
    ads.poll();
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(DesktopAdsTest, OverlaysWaitTheirTurn) {
    ads.show_interstitial();
    ads.show_rewarded(record());
    EXPECT_EQ(ads.overlay(), DesktopAds::Overlay::interstitial);
    now += 3.0;
    ads.poll();
    EXPECT_EQ(ads.overlay(), DesktopAds::Overlay::rewarded);
    // The rewarded video's countdown starts when it shows, not when it was asked for.
    EXPECT_DOUBLE_EQ(ads.seconds_left(), 5.0);
    now += 5.0;
    ads.poll();
    EXPECT_EQ(results, std::vector<std::string>{"completed by local"});
}

// An interstitial asked for while an overlay shows is dropped: it neither stacks on the one showing
// nor shows after it. A rewarded video, which the player asked for, still waits its turn.
TEST_F(DesktopAdsTest, InterstitialsNeverStackNorQueue) {
    ads.show_interstitial();
    now += 1.0;
    ads.show_interstitial(); // the level ends behind the first one, say
    ads.show_interstitial();
    EXPECT_DOUBLE_EQ(ads.seconds_left(), 2.0); // still the first one
    EXPECT_TRUE(ads.pointer_down({10, 10}, screen));
    ads.poll();
    EXPECT_EQ(ads.overlay(), DesktopAds::Overlay::none);

    ads.show_rewarded(record());
    ads.show_interstitial();
    now += 5.0;
    ads.poll();
    EXPECT_EQ(results, std::vector<std::string>{"completed by local"});
    EXPECT_EQ(ads.overlay(), DesktopAds::Overlay::none);
}

// The pause key closes an overlay as its close box would: the interstitial at once, the rewarded
// video before its countdown not completed.
TEST_F(DesktopAdsTest, ThePauseKeyClosesTheOverlay) {
    EXPECT_FALSE(ads.back());
    ads.show_interstitial();
    EXPECT_TRUE(ads.back());
    EXPECT_EQ(ads.overlay(), DesktopAds::Overlay::none);
    ads.show_rewarded(record());
    now += 1.0;
    EXPECT_TRUE(ads.back());
    ads.poll();
    EXPECT_EQ(results, std::vector<std::string>{"not completed by local"});
}

// The banner keeps its strip from its request to its hiding, also while an overlay covers it.
TEST_F(DesktopAdsTest, TheBannerKeepsItsStripForTheLayout) {
    EXPECT_EQ(ads.top_kept(720), 0.0f);
    ads.show_banner_top_smart();
    EXPECT_EQ(ads.top_kept(720), 58.0f);
    EXPECT_EQ(DesktopAds::banner_rect(screen), glm::vec4(0, 720 - 58, 1280, 58));
    ads.show_interstitial();
    EXPECT_EQ(ads.top_kept(1080), 86.0f);
    ads.hide_banner();
    EXPECT_EQ(ads.top_kept(720), 0.0f);
}

// A callback that asks for another video gets it shown, not delivered in the same poll.
TEST_F(DesktopAdsTest, ACallbackMayAskForTheNextVideo) {
    int calls = 0;
    AdService::RewardedDone again = [&](bool, const std::string&) {
        if (++calls == 1) ads.show_rewarded(record());
    };
    ads.show_rewarded(again);
    now += 5.0;
    ads.poll();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ads.overlay(), DesktopAds::Overlay::rewarded);
    EXPECT_TRUE(results.empty());
    now += 5.0;
    ads.poll();
    EXPECT_EQ(results, std::vector<std::string>{"completed by local"});
}

} // namespace
} // namespace vantor
