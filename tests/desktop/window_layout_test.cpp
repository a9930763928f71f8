// The interface as the window lays it out, over the real scenes, at 800x600 (4:3), 1280x720 and
// 1920x1080 (16:9) and 2560x1080 (21:9) with the banner up: nothing of it lies under the banner, no
// two texts' rectangles meet, and no text meets a button it is not part of, nor two buttons each
// other. The interface's own rectangles (what the hit test uses) and the key hints' chips beside
// the buttons (as the renderer places them), not pixels: it runs headless, with the window's own
// ads, which keep the banner's strip.

#include "app/selector.hpp"
#include "app/session.hpp"
#include "core/store_keys.hpp"
#include "desktop/desktop_ads.hpp"
#include "layout_check.hpp"
#include "window_harness.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/fighter.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/ui.hpp"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantor {
namespace {

constexpr glm::vec2 window_sizes[] = {{800, 600}, {1280, 720}, {1920, 1080}, {2560, 1080}};

using namespace layout_check;

class WindowLayoutTest : public test::HeadlessWindowGame {
protected:
    // The running scene at every window shape; the window keeps its size of 1280x720 between. The
    // banner is up but before the privacy notice is accepted.
    void expect_clear(const std::string& state, bool banner = true) {
        for (const glm::vec2 size : window_sizes) {
            engine().set_screen_size(size);
            ASSERT_EQ(ads_->banner(), banner) << state;
            LayoutRules rules;
            if (banner) rules.banner = DesktopAds::banner_rect(size);
            const auto faults = layout_faults(*engine().scene(), engine().ui_screen(), rules, labels_);
            std::string all;
            for (const auto& f : faults)
                all += "\n  " + f;
            EXPECT_TRUE(faults.empty()) << state << " at " << size.x << "x" << size.y << ":" << all;
        }
        engine().set_screen_size({1280, 720});
    }
    void knock_out_enemies() {
        std::vector<Fighter*> standing;
        Fighter::active_in(*engine().scene(), standing);
        for (Fighter* f : standing)
            if (f->team() == Fighter::Team::enemy && !f->knocked_out()) f->take_damage(f->health(), nullptr);
    }

    HintLabels labels_;
};

TEST_F(WindowLayoutTest, EveryTextAndButtonKeepsClearAtEveryWindowShape) {
    engine().store().set_int(keys::Unlock, 4);
    engine().store().set_int(keys::Secore, 1500);
    ASSERT_EQ(session_->start(), std::nullopt);
    frames(60); // the main panel slides in under the privacy notice
    expect_clear("the privacy notice over the main panel", false);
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
    click("/GarageCanvas/Charecterslection_pnl/Next"); // a hero the score does not reach: locked
    frames(10);
    expect_clear("the character panel on a locked hero");
    click("/GarageCanvas/Charecterslection_pnl/Previous");
    click("CharecterSlection.playbtn");
    frames(20);
    // The play button's interstitial: closed as a player would, by a click.
    ads_->pointer_down({640, 360}, engine().screen_size());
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

    knock_out_enemies();
    frames(260);
    ASSERT_TRUE(find("/CompleteCanvas/Level_Complete")->active_self());
    expect_clear("the completion panel");

    ads_->pointer_down({640, 360}, engine().screen_size()); // the completion's interstitial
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
    ASSERT_TRUE(find("/HUD/DeathText")->active_self());
    expect_clear("the failure panel");
}

// The settings panels and the key bindings panel, in the menu and over a level's pause panel: their
// rows, a binding waiting for its key and a conflict with its Swap button keep clear at every shape.
TEST_F(WindowLayoutTest, TheSettingsAndKeyBindingsPanelsKeepClearAtEveryWindowShape) {
    engine().store().set_int(keys::check, 1);
    ASSERT_EQ(session_->start(), std::nullopt);
    frames(60);
    click("/Canvas/Main_Penal/Settings");
    frames(90); // the panel slides in
    expect_clear("the settings panel");
    click("/Canvas/Setting_Penal/KeyBindings");
    frames(5);
    expect_clear("the key bindings panel");
    click("/Canvas/Keys_Penal/Row_steer_down");
    frames(1);
    expect_clear("the key bindings panel waiting for a key");
    engine().input().key_down("K");
    frames(1);
    click("/Canvas/Keys_Penal/Row_laser");
    engine().input().key_down("J");
    frames(1);
    ASSERT_TRUE(find("/Canvas/Keys_Penal/Swap")->active_self());
    expect_clear("the key bindings panel with a conflict");
    click("/Canvas/Keys_Penal/Reset");
    click("/Canvas/Keys_Penal/Back");
    frames(90);
    click("/Canvas/Setting_Penal/Ok");
    frames(30);

    engine().store().set_int(keys::Levels, 3);
    engine().load_scene("Gameplay");
    frames(10);
    ASSERT_EQ(engine().scene_name(), "Gameplay");
    click("button:Level_Manager.SkipScene");
    frames(400);
    click("button:Instruction.InstructionOk");
    frames(30);
    click("button:Game_Play.OnClickFunction(Pause)");
    ads_->pointer_down({640, 360}, engine().screen_size()); // the pause's interstitial, when it shows
    frames(5);
    ASSERT_TRUE(find("/PauseCanvas/Pause_Penal")->active_self());
    expect_clear("the pause panel");
    click("/PauseCanvas/Pause_Penal/KeyBindings");
    frames(5);
    expect_clear("the key bindings panel over the pause panel");
}

} // namespace
} // namespace vantor
