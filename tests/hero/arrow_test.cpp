// The guidance arrow through the real Gameplay scene (level 3): the distance it takes is cut toward
// zero, and the taken distances add up.

#include "frontend/instruction.hpp"
#include "hero/arrow_controller.hpp"
#include "support/gameplay_fixture.hpp"

namespace vantor {
namespace {

class Arrow : public test::GameplayTest {
protected:
    int level() const override { return 3; }
};

TEST_F(Arrow, TakesTheDistanceCutTowardZeroAndAddsItToTheTotal) {
    run(1);
    Instruction::instance.get()->InstructionOk();
    run(1);
    auto* arrow = engine.scene()->find_path("/HUD/Arrow")->get_component<ArrowController>();
    ASSERT_NE(arrow, nullptr);
    ASSERT_TRUE(arrow->distancecheck);
    const std::int32_t first = arrow->totaldistance;

    // The hero 12.9 units from the checkpoint, and the distance taken once more.
    Transform* checkpoint = arrow->GetActiveCheckPoint();
    ASSERT_NE(checkpoint, nullptr);
    engine.scene()->find_with_tag("Player")->transform().set_position(checkpoint->position() +
                                                                      glm::vec3(12.9f, 0.0f, 0.0f));
    arrow->distancecheck = false;
    run(1);
    EXPECT_EQ(arrow->distancetraveled, 12);
    EXPECT_EQ(arrow->totaldistance, first + 12);
    EXPECT_TRUE(arrow->distancecheck);
}

} // namespace
} // namespace vantor
