// The powers' blows through the real Gameplay scene (level 3): a goon just ahead of the hero is
// knocked out while the electric power, the laser or the kick is held, and untouched otherwise.

#include "frontend/instruction.hpp"
#include "hero/game_play.hpp"
#include "platform/kit/fighter.hpp"
#include "support/gameplay_fixture.hpp"

namespace vantor {
namespace {

class Strikes : public test::GameplayTest {
protected:
    int level() const override { return 3; }
    // The goon 1.5 m ahead of the hero, the power held for `seconds`; gives the goon's health.
    float goon_health_after(void (Game_Play::*press)(), void (Game_Play::*release)(), float seconds) {
        run(1);
        Instruction::instance.get()->InstructionOk();
        run(1);
        GameObject* hero = engine.scene()->find_with_tag("Player");
        GameObject* goon = engine.scene()->find_path("/Missions/L3/Goon_1");
        auto* panel = engine.scene()->find_path("/GamePlay")->get_component<Game_Play>();
        goon->transform().set_position(hero->transform().position() + hero->transform().forward() * 1.5f);
        if (press) (panel->*press)();
        run(static_cast<int>(seconds * 50));
        if (release) (panel->*release)();
        return goon->get_component<Fighter>()->health();
    }
};

TEST_F(Strikes, ElectricBoltsKnockOutTheGoonAhead) {
    EXPECT_LE(goon_health_after(&Game_Play::Elactric, &Game_Play::Elactricfreez, 2.1f), 0.0f);
}

TEST_F(Strikes, TheLaserKnocksOutTheGoonAhead) {
    EXPECT_LE(goon_health_after(&Game_Play::LazerOn, &Game_Play::LazerOff, 1.0f), 0.0f);
}

TEST_F(Strikes, TheKickKnocksOutTheGoonAhead) {
    EXPECT_LE(goon_health_after(&Game_Play::kick, &Game_Play::kickfreez, 0.6f), 0.0f);
}

TEST_F(Strikes, NoPowerHeldHurtsNobody) {
    EXPECT_EQ(goon_health_after(nullptr, nullptr, 2.1f), 100.0f);
}

} // namespace
} // namespace vantor
