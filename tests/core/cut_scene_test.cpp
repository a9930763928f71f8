// The cut scene through the real Gameplay scene: it counts scaled time, so a time scale of 0 holds it.

#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"
#include "support/gameplay_fixture.hpp"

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
