// The interface on every phone of the phone window (--phone), held both ways, over the real scenes
// from the menu to the failure panel: every text and button that shows lies inside the phone's safe
// area (clear of its notch or punch hole, its rounded corners and its gesture bar), none meets the
// cutout, nothing lies under the banner (which keeps below the top inset), and no two of them meet.
// No key hints: a phone has no keys. Rectangles, as the hit test has them; it runs headless with the
// window's own ads.

#include "app/selector.hpp"
#include "app/session.hpp"
#include "core/store_keys.hpp"
#include "desktop/desktop_ads.hpp"
#include "desktop/phone.hpp"
#include "layout_check.hpp"
#include "window_harness.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/fighter.hpp"

#include <gtest/gtest.h>

namespace vantor {
namespace {

using namespace layout_check;

// Every phone, both ways, at scale 1 (its logical size in pixels) and at 2.5 (a dense desktop).
std::vector<PhoneScreen> every_phone() {
    std::vector<PhoneScreen> out;
    for (const PhoneModel& m : phone_models())
        for (PhoneOrientation o : {PhoneOrientation::portrait, PhoneOrientation::landscape})
            for (float scale : {1.0f, 2.5f})
                out.push_back({&m, o, scale});
    return out;
}

class PhoneLayoutTest : public test::HeadlessWindowGame {
protected:
    void hold(const PhoneScreen& phone) {
        const glm::vec2 size(phone.window_size());
        engine().set_screen_size(size);
        engine().set_safe_insets(phone.insets(size));
        ads_->set_safe_top(engine().safe_insets().top);
    }
    // The running scene on every phone; the journey goes on on the first phone between.
    void expect_clear(const std::string& state) {
        for (const PhoneScreen& phone : every_phone()) {
            hold(phone);
            const glm::vec2 size(phone.window_size());
            LayoutRules rules;
            if (ads_->banner()) rules.banner = DesktopAds::banner_rect(size, engine().safe_insets().top);
            rules.safe = UiScreen::inside(size, engine().safe_insets(), 0.0f).area;
            for (const auto& [rect, radius] : phone.cutout(size))
                rules.cutout.push_back(rect);
            rules.key_hints = false;
            const auto faults = layout_faults(*engine().scene(), engine().ui_screen(), rules, labels_);
            std::string all;
            for (const auto& f : faults)
                all += "\n  " + f;
            EXPECT_TRUE(faults.empty())
                << state << " on " << phone.label() << " at " << size.x << "x" << size.y << ":" << all;
        }
        hold(every_phone().front());
    }

    HintLabels labels_;
};

// The table itself: each phone's cutout lies inside the inset of the edge it is on, both ways, so
// keeping to the safe area keeps clear of it.
TEST_F(PhoneLayoutTest, EachCutoutLiesInsideItsEdgesInset) {
    for (const PhoneScreen& phone : every_phone()) {
        SCOPED_TRACE(phone.label());
        const glm::vec2 size(phone.window_size());
        const glm::vec4 safe = UiScreen::inside(size, phone.insets(size), 0.0f).area;
        for (const auto& [rect, radius] : phone.cutout(size)) {
            EXPECT_FALSE(meet(rect, safe)) << rect.x << " " << rect.y << " " << rect.z << " " << rect.w;
            EXPECT_GT(rect.z * rect.w, 0.0f);
            EXPECT_GT(radius, 0.0f);
        }
    }
}

TEST_F(PhoneLayoutTest, EveryTextAndButtonKeepsToTheSafeAreaOnEveryPhone) {
    hold(every_phone().front());
    engine().store().set_int(keys::Unlock, 4);
    engine().store().set_int(keys::Secore, 1500);
    ASSERT_EQ(session_->start(), std::nullopt);
    frames(30);
    click("button:Main_Menu.PrivicyAccept");
    frames(60); // the main panel slides in
    ASSERT_TRUE(ads_->banner());
    expect_clear("the main menu");

    click("button:Main_Menu.Play");
    frames(60);
    expect_clear("level selection");
    click("button:Main_Menu.SelelctLevel(3)");
    click("button:Main_Menu.LevelSlect");
    frames(30);
    ASSERT_TRUE(find("/GarageCanvas/Charecterslection_pnl")->active_self());
    expect_clear("the character panel");
    click("CharecterSlection.playbtn");
    frames(20);
    ads_->pointer_down(engine().screen_size() * 0.5f, engine().screen_size()); // the interstitial
    frames(150);
    ASSERT_EQ(engine().scene_name(), "Gameplay");

    frames(10);
    expect_clear("the cut scene");
    click("button:Level_Manager.SkipScene");
    frames(400);
    expect_clear("the briefing");
    click("button:Instruction.InstructionOk");
    frames(30);
    expect_clear("the HUD");

    click("button:Game_Play.OnClickFunction(Pause)");
    ads_->back(); // the pause's interstitial
    frames(5);
    ASSERT_TRUE(find("/PauseCanvas/Pause_Penal")->active_self());
    expect_clear("the pause panel");
    click("button:Game_Play.OnClickFunction(Resume)");
    frames(5);

    std::vector<Fighter*> standing;
    Fighter::active_in(*engine().scene(), standing);
    for (Fighter* f : standing)
        if (f->team() == Fighter::Team::enemy && !f->knocked_out()) f->take_damage(f->health(), nullptr);
    frames(260);
    ASSERT_TRUE(find("/CompleteCanvas/Level_Complete")->active_self());
    expect_clear("the completion panel");

    ads_->back(); // the completion's interstitial
    click("/CompleteCanvas/Level_Complete/Restart");
    frames(30);
    click("button:Level_Manager.SkipScene");
    frames(30);
    click("button:Instruction.InstructionOk");
    frames(30);
    Fighter* hero = Fighter::hero_of(*engine().scene());
    ASSERT_NE(hero, nullptr);
    hero->take_damage(hero->health(), nullptr);
    frames(400);
    ASSERT_TRUE(find("/FailCanvas/Level_Fail")->active_self());
    expect_clear("the failure panel");
}

} // namespace
} // namespace vantor
