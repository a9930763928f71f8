// Flight through the real Gameplay scene (level 4): a fly request waits while the locomotion allows
// no change, and the hover controller forbids flying (the lift) whenever something but the hero is
// close.

#include "frontend/instruction.hpp"
#include "hero/flying_control.hpp"
#include "hero/game_play.hpp"
#include "platform/kit/fly_mode.hpp"
#include "platform/kit/locomotion.hpp"
#include "support/gameplay_fixture.hpp"

#include <string>
#include <vector>

namespace vantor {
namespace {

// Takes over the hero's movement for as long as it holds the override.
struct Hold : LocomotionBehaviour {
    void locomotion_step(Locomotion&, float) override {}
};

class Flight : public test::GameplayTest {
protected:
    int level() const override { return 4; }
    void SetUp() override {
        test::GameplayTest::SetUp();
        run(1);
        Instruction::instance.get()->InstructionOk();
        run(1);
        hero = engine.scene()->find_with_tag("Player");
        ASSERT_NE(hero, nullptr);
        panel = engine.scene()->find_path("/GamePlay")->get_component<Game_Play>();
        ASSERT_NE(panel, nullptr);
    }
    GameObject* hero = nullptr;
    Game_Play* panel = nullptr;
};

TEST_F(Flight, ARequestWaitsWhileAnotherBehaviourOverridesOrTheDefaultIsLocked) {
    auto& mode = *hero->get_component<FlyMode>();
    BehaviourManager& manager = hero->get_component<Locomotion>()->behaviours();
    Hold hold;
    ASSERT_TRUE(manager.override_with(hold));
    panel->fly();
    run(5);
    EXPECT_TRUE(Game_Play::Fly);
    EXPECT_FALSE(mode.flying());
    manager.revoke_override(hold);
    manager.lock_temporarily(0.2f);
    run(5); // 0.1 s: still locked
    EXPECT_TRUE(Game_Play::Fly);
    run(10);
    EXPECT_FALSE(Game_Play::Fly);
    run(1);
    EXPECT_TRUE(mode.flying());
}

TEST_F(Flight, AnythingButTheHeroCloseByForbidsFlyingAtTheEndOfEveryFrame) {
    auto& hover = *hero->get_component<FlyingControl>();
    // High above the avenue nothing is near.
    hero->transform().set_position({0.0f, 30.0f, 118.0f});
    run(1);
    hover.FlyBtn(true);
    run(3);
    EXPECT_TRUE(hover.canFly);
    // In the lobby's fire volume.
    hero->transform().set_position({30.0f, 0.5f, 126.0f});
    for (int i = 0; i < 3; ++i) {
        hover.FlyBtn(true);
        run(1);
        EXPECT_FALSE(hover.canFly) << "frame " << i;
    }
}

// The lift held: forbidden while something is close, allowed again once nothing is, until let go.
TEST_F(Flight, AHeldLiftIsAllowedAgainOnceNothingIsClose) {
    auto& hover = *hero->get_component<FlyingControl>();
    hero->transform().set_position({0.0f, 30.0f, 118.0f});
    run(1);
    hover.FlyBtn(true);
    run(1);
    EXPECT_TRUE(hover.canFly);
    hero->transform().set_position({30.0f, 0.5f, 126.0f}); // the lobby's fire volume
    run(1);
    EXPECT_FALSE(hover.canFly);
    hero->transform().set_position({0.0f, 30.0f, 118.0f});
    run(1);
    EXPECT_TRUE(hover.canFly);
    hover.FlyBtn(false);
    run(1);
    EXPECT_FALSE(hover.canFly);
}

TEST_F(Flight, WithNoAbilityButtonsTheFlightHandlersDoEverythingElse) {
    auto& mode = *hero->get_component<FlyMode>();
    panel->Button.clear();
    const float ground = hero->transform().position().y;
    panel->fly();
    EXPECT_NEAR(hero->transform().position().y, ground + 7.0f, 1e-4f);
    EXPECT_TRUE(Game_Play::Fly);
    EXPECT_TRUE(panel->JoyStick_FlyControl.get()->active_self());
    EXPECT_TRUE(panel->FlyCamera.get()->active_self());
    EXPECT_FALSE(panel->PlayerCam.get()->active_self());
    run(1);
    EXPECT_TRUE(mode.flying());

    panel->flyNot();
    EXPECT_TRUE(Game_Play::Fly);
    EXPECT_EQ(engine.store().get_int(keys::JoyStick), 1);
    EXPECT_FALSE(panel->JoyStick_FlyControl.get()->active_self());
    EXPECT_FALSE(panel->FlyCamera.get()->active_self());
    EXPECT_TRUE(panel->PlayerCam.get()->active_self());
    run(1);
    EXPECT_FALSE(mode.flying());
}

// While a request waits, the hover controller acts on it every frame: the flight control set in place
// of the ground set, and each frame a line telling whether flying is allowed.
TEST_F(Flight, APendingRequestSwapsTheControlSetsAndTellsWhetherFlyingIsAllowed) {
    auto& hover = *hero->get_component<FlyingControl>();
    BehaviourManager& manager = hero->get_component<Locomotion>()->behaviours();
    std::vector<std::string> lines;
    const int sink = engine.log().add_sink([&](LogLevel, std::string_view line) {
        if (line.starts_with("Flying")) lines.emplace_back(line);
    });
    hero->transform().set_position({0.0f, 30.0f, 118.0f});
    run(1);
    Hold hold;
    ASSERT_TRUE(manager.override_with(hold));
    panel->fly();
    run(2);
    EXPECT_FALSE(hover.thirdPersonControls.get()->active_self());
    EXPECT_TRUE(hover.flyinControls.get()->active_self());
    EXPECT_FALSE(hover.ActionButtons.get()->active_self());
    hover.FlyBtn(true);
    run(1);
    manager.revoke_override(hold);
    engine.log().remove_sink(sink);
    EXPECT_EQ(lines, (std::vector<std::string>{"Flying bUTTON -", "Flying bUTTON -", "Flying bUTTON",
                                               "Flying bUTTON plus"}));
}

} // namespace
} // namespace vantor
