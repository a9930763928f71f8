// The cut scene through the real Gameplay scene: it counts scaled time, so a time scale of 0 holds it.

#include "core/cut_scene_move.hpp"
#include "platform/core/components.hpp"
#include "app/game_classes.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/scene_loader.hpp"
#include "platform/core/ui.hpp"
#include "support/gameplay_fixture.hpp"

#include <glm/glm.hpp>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantor {
namespace {

using CutSceneTest = test::GameplayTest;

TEST_F(CutSceneTest, CutSceneCamerasSwitchAfterFifteenScaledSeconds) {
    Scene& scene = *engine.scene();
    auto camera_on = [&](const char* path) {
        GameObject* o = scene.find_path(path);
        EXPECT_NE(o, nullptr) << path;
        return o && o->get_component<Camera>()->enabled();
    };

    run(749); // 14.98 s
    EXPECT_TRUE(camera_on("/CutScenes/CutScene5/Cam1"));
    EXPECT_FALSE(camera_on("/CutScenes/CutScene5/Cam2"));

    engine.time().set_time_scale(0.0f);
    run(500); // ten real seconds in which game time stands still
    EXPECT_TRUE(camera_on("/CutScenes/CutScene5/Cam1"));

    engine.time().set_time_scale(1.0f);
    run(2);
    EXPECT_FALSE(camera_on("/CutScenes/CutScene5/Cam1"));
    EXPECT_TRUE(camera_on("/CutScenes/CutScene5/Cam2"));
    EXPECT_TRUE(scene.find_path("/CutScenes/CutScene5")->active_self());
}

} // namespace
} // namespace vantor

namespace vantor {
namespace {

// Every level's cut scene through the real scene: two moving shots that keep the sequence's 15 s and
// 3 s, each gliding while it is the camera and framing the level's stage, with its own caption.
class EveryCutScene : public test::GameplayTest, public ::testing::WithParamInterface<int> {
protected:
    int level() const override { return GetParam(); }
    std::string path(const std::string& rest) const {
        return "/CutScenes/CutScene" + std::to_string(GetParam()) + rest;
    }
    GameObject& find(const std::string& rest) {
        GameObject* o = engine.scene()->find_path(path(rest));
        if (!o) throw std::runtime_error("no object " + path(rest));
        return *o;
    }
    glm::vec3 at(const std::string& rest) { return find(rest).transform().position(); }
    bool caption_on(int shot) {
        const Text* t = find("/SkipCanvas/Caption" + std::to_string(shot)).get_component<Text>();
        return t && t->is_active_and_enabled() && !t->text.empty() && t->color.w > 0.5f;
    }
    // How many of the stage's meshes the camera's view cone (the narrower half angle) holds.
    int stage_in_view(const std::string& cam) {
        const Transform& t = find(cam).transform();
        const float half = glm::radians(find(cam).get_component<Camera>()->field_of_view * 0.5f);
        int n = 0;
        std::vector<const GameObject*> todo{&find("/Stage")};
        while (!todo.empty()) {
            const GameObject* o = todo.back();
            todo.pop_back();
            for (const auto& c : o->children())
                todo.push_back(c.get());
            if (!o->get_component<Mesh>()) continue;
            const glm::vec3 to = o->transform().position() - t.position();
            if (glm::length(to) > 0.01f && glm::dot(glm::normalize(to), t.forward()) > std::cos(half)) ++n;
        }
        return n;
    }
};

TEST_P(EveryCutScene, TwoMovingShotsWithCaptionsInTheSequencesTime) {
    run(1);
    ASSERT_TRUE(find("").active_self());
    const Text* title = find("/SkipCanvas/Title").get_component<Text>();
    ASSERT_NE(title, nullptr);
    EXPECT_NE(title->text.find("Level " + std::to_string(GetParam()) + " "), std::string::npos) << title->text;

    const glm::vec3 first_start = at("/Cam1");
    const glm::vec3 second_start = at("/Cam2");
    EXPECT_GE(stage_in_view("/Cam1"), 1);
    run(49); // 1 s
    EXPECT_TRUE(caption_on(1));
    EXPECT_FALSE(caption_on(2));
    const glm::vec3 first_early = at("/Cam1");
    EXPECT_GT(glm::distance(first_early, first_start), 0.01f) << "the first shot moves";
    run(650); // 14 s
    const glm::vec3 first_late = at("/Cam1");
    EXPECT_GT(glm::distance(first_late, first_early), 2.0f) << "the first shot travels";
    EXPECT_GE(stage_in_view("/Cam1"), 1);
    EXPECT_EQ(at("/Cam2"), second_start) << "the second shot waits for its cut";

    run(60); // 15.2 s: the sequence has cut to the second camera
    EXPECT_FALSE(find("/Cam1").get_component<Camera>()->enabled());
    EXPECT_TRUE(find("/Cam2").get_component<Camera>()->enabled());
    EXPECT_FALSE(caption_on(1));
    run(40); // 16 s: the caption has faded in
    EXPECT_TRUE(caption_on(2));
    const glm::vec3 second_mid = at("/Cam2");
    EXPECT_GT(glm::distance(second_mid, second_start), 0.01f) << "the second shot moves";
    EXPECT_GE(stage_in_view("/Cam2"), 1);

    run(105); // 18.1 s: the briefing is open and the cut scene off
    EXPECT_FALSE(find("").active_self());
    EXPECT_TRUE(engine.scene()->find_path("/BriefingCanvas/Instruction_Panel")->active_self());
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryCutScene, ::testing::Range(1, 11));

// A time scale of 0 holds a shot where it is; the falling plane of level 1 holds too.
class LevelOneCutScene : public test::GameplayTest {
protected:
    int level() const override { return 1; }
};

TEST_F(LevelOneCutScene, AShotAndWhatMovesInItHoldWhileTimeStandsStill) {
    Scene& scene = *engine.scene();
    GameObject* cam = scene.find_path("/CutScenes/CutScene1/Cam1");
    GameObject* plane = scene.find_path("/CutScenes/CutScene1/Stage/Airliner");
    ASSERT_TRUE(cam && plane);
    run(100);
    const glm::vec3 cam_at = cam->transform().position(), plane_at = plane->transform().position();
    const glm::quat cam_turn = cam->transform().rotation();
    engine.time().set_time_scale(0.0f);
    run(100);
    EXPECT_EQ(cam->transform().position(), cam_at);
    EXPECT_EQ(cam->transform().rotation(), cam_turn);
    EXPECT_EQ(plane->transform().position(), plane_at);
    engine.time().set_time_scale(1.0f);
    run(10);
    EXPECT_NE(cam->transform().position(), cam_at);
    EXPECT_LT(plane->transform().position().y, plane_at.y) << "the plane goes on falling";
}

} // namespace
} // namespace vantor

namespace vantor {
namespace {

// The people who run in a shot run with their walk cycle on, and stand when they stop or time does.
class LevelNineCutScene : public test::GameplayTest {
protected:
    int level() const override { return 9; }
};

TEST_F(LevelNineCutScene, TheGirlAndTheGoonsRunWhileTheyMove) {
    Scene& scene = *engine.scene();
    for (const char* who : {"Girl", "Goon_1", "Goon_2", "Goon_3"}) {
        SCOPED_TRACE(who);
        GameObject* cut = scene.find_path(std::string("/CutScenes/CutScene9/Stage/") + who);
        GameObject* back = scene.find_path(std::string("/Briefings/Briefing9/Stage/") + who);
        ASSERT_TRUE(cut && back);
        ASSERT_NE(cut->get_component<Animator>(), nullptr);
        // Behind the briefing they stand where the cut scene leaves them, without a move of their own.
        EXPECT_EQ(back->get_component<CutSceneMove>(), nullptr);
        EXPECT_EQ(back->transform().local_position(), cut->get_component<CutSceneMove>()->to);
    }
    GameObject* girl = scene.find_path("/CutScenes/CutScene9/Stage/Girl");
    const Animator& legs = *girl->get_component<Animator>();
    run(50);
    EXPECT_TRUE(legs.get_bool("walk"));
    engine.time().set_time_scale(0.0f);
    run(5);
    EXPECT_FALSE(legs.get_bool("walk"));
    engine.time().set_time_scale(1.0f);
    run(5);
    EXPECT_TRUE(legs.get_bool("walk"));
    run(850); // 18.2 s: the cut scene is over; the last frames found her at the end of her run
    EXPECT_FALSE(girl->active_in_hierarchy());
    EXPECT_LT(glm::distance(girl->transform().local_position(), girl->get_component<CutSceneMove>()->to), 0.05f);
}

} // namespace
} // namespace vantor

namespace vantor {
namespace {

// A broken shot, or a backdrop that is not there, in a scene file is refused at load, with the JSON path and what is
// wrong.
TEST(CutSceneFields, BadMovesAndBackdropListsAreLoadErrors) {
    struct Case {
        const char* component;
        const char* error;
    };
    const Case cases[] = {
        {R"({"type": "CutSceneMove", "fields": {"duration": 0}})",
         "/objects/0/components/0/fields: duration must be above 0 and at most 3600 seconds"},
        {R"({"type": "CutSceneMove", "fields": {"duration": -3}})", "duration must be above 0"},
        {R"({"type": "CutSceneMove", "fields": {"duration": 7200}})", "at most 3600 seconds"},
        {R"({"type": "CutSceneMove", "fields": {"from": [1, 2]}})", "/objects/0/components/0/fields/from"},
        {R"({"type": "CutSceneMove", "fields": {"caption": "/Nowhere"}})", "/Nowhere"},
        {R"({"type": "Instruction", "fields": {"Backdrops": ["/O", "/Nowhere"]}})", "/Nowhere"},
    };
    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
    engine.program_start();
    for (const Case& c : cases) {
        const std::string text =
            std::string(R"({"scene": "S", "objects": [{"name": "O", "components": [)") + c.component + "]}]}";
        const auto result = load_scene_text(engine, "S", text, "s.json");
        EXPECT_FALSE(result.scene) << c.component;
        EXPECT_NE(result.error.value_or("").find(c.error), std::string::npos)
            << c.component << ": " << result.error.value_or("(loaded)");
    }
}

} // namespace
} // namespace vantor
