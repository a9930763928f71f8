// How a hit shows and pushes, through the real Gameplay scene (level 3) at 50 frames a second: the
// kick's flash, stagger and knock-back on the goon ahead, the hit-stop of a heavy blow (and none for
// a light one), the health the goon has left, and the screen's tint as a power comes on.

#include "frontend/instruction.hpp"
#include "hero/game_play.hpp"
#include "platform/core/ui.hpp"
#include "platform/kit/fighter.hpp"
#include "support/gameplay_fixture.hpp"

#include <glm/glm.hpp>

#include <utility>

namespace vantor {
namespace {

class HitReaction : public test::GameplayTest {
protected:
    int level() const override { return 3; }
    void SetUp() override {
        GameplayTest::SetUp();
        run(1);
        Instruction::instance.get()->InstructionOk();
        run(1);
        hero = engine.scene()->find_with_tag("Player");
        goon = engine.scene()->find_path("/Missions/L3/Goon_1");
        panel = engine.scene()->find_path("/GamePlay")->get_component<Game_Play>();
        goon->transform().set_position(hero->transform().position() + hero->transform().forward() * 1.5f);
        run(1);
    }
    Fighter& goon_fighter() { return *goon->get_component<Fighter>(); }
    float apart() const {
        glm::vec3 d = goon->transform().position() - hero->transform().position();
        return glm::length(glm::vec2(d.x, d.z));
    }
    // Runs frames until the goon has been hit (at most `limit`); gives how many ran.
    int run_until_hit(int limit = 50) {
        for (int i = 1; i <= limit; ++i) {
            run(1);
            if (goon_fighter().health() < 100.0f) return i;
        }
        return -1;
    }
    GameObject* hero = nullptr;
    GameObject* goon = nullptr;
    Game_Play* panel = nullptr;
};

TEST_F(HitReaction, AKickFlashesStaggersAndKnocksTheGoonBackAlongTheGround) {
    const float before = apart();
    panel->kick();
    ASSERT_GT(run_until_hit(), 0);
    panel->kickfreez();
    Fighter& f = goon_fighter();
    EXPECT_EQ(f.health(), 50.0f);
    EXPECT_FLOAT_EQ(f.health_fraction(), 0.5f);
    EXPECT_FLOAT_EQ(f.full_health(), 100.0f);
    EXPECT_FLOAT_EQ(f.hit_flash(), 1.0f);
    EXPECT_TRUE(f.staggered());
    EXPECT_NEAR(f.knock_back_left(), 0.6f, 1e-3f);
    // The hit-stop's three frames hold everything, the flash too.
    run(3);
    EXPECT_FLOAT_EQ(f.hit_flash(), 1.0f);
    EXPECT_NEAR(apart(), before, 0.03f);
    // Then 0.16 s of slide (eight physics steps), straight away from the hero.
    run(8);
    EXPECT_FLOAT_EQ(f.knock_back_left(), 0.0f);
    EXPECT_NEAR(apart(), before + 0.6f, 0.02f);
    EXPECT_EQ(f.hit_flash(), 0.0f) << "the flash lasts 0.12 s";
    EXPECT_TRUE(f.staggered());
    run(12); // 0.4 s after the hit
    EXPECT_FALSE(f.staggered());
    EXPECT_EQ(f.health(), 50.0f);
}

// A heavy blow (the kick) holds the game for three frames: no game time passes, the scale is left as
// it is; the electric bolt's lighter blow holds nothing but still pushes.
TEST_F(HitReaction, OnlyAHeavyBlowHoldsTheGameForAHitStop) {
    panel->kick();
    ASSERT_GT(run_until_hit(), 0);
    panel->kickfreez();
    GameTime& time = engine.time();
    EXPECT_GT(goon_fighter().shake(), 0.9f);
    const double at = time.time();
    for (int i = 0; i < 3; ++i) {
        run(1);
        EXPECT_EQ(time.delta(), 0.0) << "held frame " << i;
    }
    EXPECT_EQ(time.time(), at);
    EXPECT_EQ(time.time_scale(), 1.0f);
    run(1);
    EXPECT_GT(time.delta(), 0.0);
    run(30);
    EXPECT_EQ(goon_fighter().shake(), 0.0f);

    goon->transform().set_position(hero->transform().position() + hero->transform().forward() * 1.5f);
    run(30);
    panel->Elactric();
    const float hit_at = static_cast<float>(goon_fighter().health());
    for (int i = 0; i < 50 && goon_fighter().health() == hit_at; ++i)
        run(1);
    panel->Elactricfreez();
    ASSERT_LT(goon_fighter().health(), hit_at);
    EXPECT_EQ(goon_fighter().shake(), 0.0f);
    EXPECT_GT(goon_fighter().knock_back_left(), 0.0f);
    run(1);
    EXPECT_GT(time.delta(), 0.0) << "no hit-stop for the bolt";
}

// A pause taken during a hit-stop is still a pause after it.
TEST_F(HitReaction, APauseDuringTheHitStopOutlastsIt) {
    panel->kick();
    ASSERT_GT(run_until_hit(), 0);
    panel->kickfreez();
    panel->OnClickFunction("Pause");
    run(10);
    EXPECT_EQ(engine.time().time_scale(), 0.0f);
    EXPECT_EQ(engine.time().delta(), 0.0);
    panel->OnClickFunction("Resume");
    run(2);
    EXPECT_GT(engine.time().delta(), 0.0);
}

// The knock-out's blow holds and shakes even from a light power.
TEST_F(HitReaction, TheKnockOutIsHeavyWhateverTheBlow) {
    goon_fighter().set_health(10.0f);
    panel->LazerOn();
    ASSERT_GT(run_until_hit(), 0);
    panel->LazerOff();
    EXPECT_TRUE(goon_fighter().knocked_out_by_last_hit());
    EXPECT_GT(goon_fighter().shake(), 0.9f);
    run(1);
    EXPECT_EQ(engine.time().delta(), 0.0);
}

// The screen's cyan tint as a power comes on is light and brief: a tenth at once, fading to nothing
// within 0.35 s while the power is still held; each new press shows it again.
TEST_F(HitReaction, ThePowersTintTheScreenLightlyAndBriefly) {
    GameObject* tint = engine.scene()->find_path("/HUD/Effect_image");
    ASSERT_NE(tint, nullptr);
    const auto alpha = [&] { return tint->get_component<Image>()->color.w; };
    for (auto [press, release] : {std::pair{&Game_Play::Elactric, &Game_Play::Elactricfreez},
                                  std::pair{&Game_Play::LazerOn, &Game_Play::LazerOff}}) {
        (panel->*press)();
        EXPECT_TRUE(tint->active_self());
        EXPECT_FLOAT_EQ(alpha(), 0.1f);
        run(1);
        EXPECT_LT(alpha(), 0.1f);
        EXPECT_GT(alpha(), 0.05f);
        run(17); // 0.36 s
        EXPECT_EQ(alpha(), 0.0f);
        (panel->*release)();
        run(5);
    }
}

} // namespace
} // namespace vantor
