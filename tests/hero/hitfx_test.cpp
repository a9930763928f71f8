// The bolt's explosions through the real Gameplay scene: every hit leaves its own copy, so two hits
// within 5 seconds show two explosions at once, each removed 5 seconds after its own hit.

#include "frontend/instruction.hpp"
#include "hero/game_play.hpp"
#include "hero/scene_behaviours.hpp"
#include "platform/physics/collider.hpp"
#include "support/gameplay_fixture.hpp"

namespace vantor {
namespace {

class BoltExplosions : public test::GameplayTest {
protected:
    int level() const override { return 3; }
    int explosions() {
        int n = 0;
        for (const auto& root : engine.scene()->roots())
            if (root->name() == "Explosion" && !root->destroy_pending()) ++n;
        return n;
    }
    // The hero into the bolt, then away again after `frames` frames.
    void bump(int frames) {
        GameObject* bolt = engine.scene()->find_path("/ElectricBolt");
        ASSERT_NE(bolt, nullptr);
        hero().transform().set_position(bolt->get_component<Collider>()->world_center());
        run(frames);
        hero().transform().set_position({25.0f, 0.0f, -100.0f});
    }
    GameObject& hero() { return *engine.scene()->find_with_tag("Player"); }
};

TEST_F(BoltExplosions, TwoHitsShowTwoExplosionsEachForFiveSeconds) {
    run(1);
    Instruction::instance.get()->InstructionOk();
    run(1);
    ASSERT_EQ(explosions(), 0);
    bump(2);
    EXPECT_EQ(explosions(), 1);
    run(100); // 2 s
    bump(2);
    EXPECT_EQ(explosions(), 2);
    run(150); // the first is 5 s old
    EXPECT_EQ(explosions(), 1);
    run(100);
    EXPECT_EQ(explosions(), 0);
}

// A bolt without a rigid body cannot be pushed: one error line names it, however long the power is held.
TEST_F(BoltExplosions, ABoltWithoutARigidBodyIsReportedOnce) {
    run(1);
    Instruction::instance.get()->InstructionOk();
    run(1);
    auto* bolt = engine.scene()->find_path("/ElectricBolt")->get_component<fly>();
    ASSERT_NE(bolt, nullptr);
    bolt->Partical = ObjRef(engine.scene()->find_path("/HUD/Arrow")->shared_from_this());
    int errors = 0;
    const int sink = engine.log().add_sink([&](LogLevel level, std::string_view line) {
        if (level == LogLevel::error && line.find("RigidBody") != std::string_view::npos) ++errors;
    });
    Game_Play::CurrentForce = true;
    run(5);
    Game_Play::CurrentForce = false;
    engine.log().remove_sink(sink);
    EXPECT_EQ(errors, 1);
}

} // namespace
} // namespace vantor
