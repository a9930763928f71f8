// The bolt's explosions through the real Gameplay scene: every hit leaves its own copy, so two hits
// within 5 seconds show two explosions at once, each removed 5 seconds after its own hit.

#include "frontend/instruction.hpp"
#include "platform/collider.hpp"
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

} // namespace
} // namespace vantor
