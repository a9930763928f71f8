// The briefing's typing through the real Gameplay scene: it counts scaled time, so a time scale of 0
// holds it.

#include "core/level_manager.hpp"
#include "frontend/instruction.hpp"
#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/ui.hpp"
#include "support/gameplay_fixture.hpp"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vantor {
namespace {

using TypingTest = test::GameplayTest;

TEST_F(TypingTest, TypingWaitsWhileTimeStandsStill) {
    Text* bar = engine.scene()->find_path("/BriefingCanvas/Instruction_Panel/TextBar")->get_component<Text>();
    ASSERT_NE(bar, nullptr);
    run(1); // the briefing publishes itself and reads the level
    ASSERT_NE(Instruction::instance.get(), nullptr);
    Instruction::instance.get()->Instruction_Conform();
    run(3);
    EXPECT_EQ(bar->text, "Some");
    engine.time().set_time_scale(0.0f);
    run(20);
    EXPECT_EQ(bar->text, "Some");
    engine.time().set_time_scale(1.0f);
    run(2);
    EXPECT_EQ(bar->text, "Some r");
}

} // namespace
} // namespace vantor

namespace vantor {
namespace {

// The camera the 3D view draws from: the last active, enabled camera in scene order.
const Camera* view_camera(const GameObject& o, const Camera* found = nullptr) {
    if (!o.active_self()) return found;
    if (const Camera* c = o.get_component<Camera>(); c && c->enabled()) found = c;
    for (const auto& child : o.children())
        found = view_camera(*child, found);
    return found;
}
const Camera* view_camera(const Scene& scene) {
    const Camera* found = nullptr;
    for (const auto& root : scene.roots())
        found = view_camera(*root, found);
    return found;
}

// Each level's briefing shows that level's scene behind its panel: the stage of its cut scene seen
// from a camera of its own, the stage above the panel; at OK the player camera takes over.
class EveryBriefing : public test::GameplayTest, public ::testing::WithParamInterface<int> {
protected:
    int level() const override { return GetParam(); }
};

TEST_P(EveryBriefing, ShowsItsOwnSceneBehindTheTextUntilOk) {
    const int n = GetParam();
    Scene& scene = *engine.scene();
    run(1);
    ASSERT_NE(Level_Manager::instance.get(), nullptr);
    Level_Manager::instance.get()->SkipScene();
    run(1);
    for (int other = 1; other <= 10; ++other) {
        GameObject* b = scene.find_path("/Briefings/Briefing" + std::to_string(other));
        ASSERT_NE(b, nullptr) << other;
        EXPECT_EQ(b->active_self(), other == n) << "backdrop " << other;
    }
    const std::string backdrop = "/Briefings/Briefing" + std::to_string(n);
    const Camera* cam = view_camera(scene);
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->game_object().path(), backdrop + "/Cam");
    const Transform& eye = cam->game_object().transform();
    // The stage stands where the level's cut scene showed it, in view and above the middle.
    GameObject* stage = scene.find_path(backdrop + "/Stage");
    ASSERT_NE(stage, nullptr);
    const glm::vec3 site = scene.find_path("/CutScenes/CutScene" + std::to_string(n))->transform().position();
    EXPECT_EQ(stage->transform().position(), site);
    int above = 0, meshes = 0;
    std::vector<const GameObject*> todo{stage};
    while (!todo.empty()) {
        const GameObject* o = todo.back();
        todo.pop_back();
        for (const auto& child : o->children())
            todo.push_back(child.get());
        if (!o->get_component<Mesh>()) continue;
        ++meshes;
        const glm::vec3 to = glm::normalize(o->transform().position() - eye.position());
        const float half = glm::radians(cam->field_of_view * 0.5f);
        if (glm::dot(to, eye.forward()) > std::cos(half) && glm::dot(to, eye.up()) > 0.0f) ++above;
    }
    EXPECT_GT(meshes, 0);
    EXPECT_GE(above * 2, meshes) << "at least half of the stage's parts stand in view above the panel";

    Instruction::instance.get()->InstructionOk();
    run(1);
    EXPECT_FALSE(scene.find_path(backdrop)->active_self());
    const Camera* after = view_camera(scene);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->game_object().path(), "/PlayerCam");
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryBriefing, ::testing::Range(1, 11));

// A level number that is no level opens the briefing without a backdrop: the view stays as it was.
class NoLevelBriefing : public test::GameplayTest {
protected:
    int level() const override { return 0; }
};

TEST_F(NoLevelBriefing, OpensWithNoBackdrop) {
    run(1);
    Instruction::instance.get()->Instruction_Conform();
    run(1);
    for (int n = 1; n <= 10; ++n)
        EXPECT_FALSE(engine.scene()->find_path("/Briefings/Briefing" + std::to_string(n))->active_self()) << n;
    EXPECT_TRUE(engine.scene()->find_path("/BriefingCanvas/Instruction_Panel")->active_self());
}

} // namespace
} // namespace vantor
