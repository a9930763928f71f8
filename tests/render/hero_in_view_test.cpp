// The hero stays in sight of the orbit camera where the city is tight: in the narrow street of
// level 7 and beside the office tower of level 4, walking and flying, with the camera turned
// towards the walls. Judged from the renderer's own scene data (what WorldRenderer::prepare fills):
// sight lines from the eye to the hero's feet, waist and head meet no solid shape, and no building
// had to be drawn see-through for it (the camera keeps in front of buildings by itself). No GL is
// needed: prepare() is the CPU side of a frame.

#include "app/game_classes.hpp"
#include "core/level_manager.hpp"
#include "core/store_keys.hpp"
#include "core/tags.hpp"
#include "frontend/instruction.hpp"
#include "hero/game_play.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/input.hpp"
#include "platform/core/scene.hpp"
#include "platform/kit/fly_mode.hpp"
#include "platform/kit/orbit_camera.hpp"
#include "render/world_figures.hpp"
#include "render/world_occluders.hpp"
#include "render/world_renderer.hpp"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace vantor {
namespace {

using world::Instance;
using world::InstanceLists;
using world::Surface;

struct Case {
    const char* name;
    int level;
    glm::vec3 hero;        // where he is put
    float heading;         // degrees, 0 = +z (north), 90 = +x (east)
    float camera_turn;     // degrees the orbit is turned from behind him
    bool flying;
    glm::vec2 stick;       // held for the frames run after he is put
};

// The narrow street runs north-south at x -54 (4 m wide, between blocks from z -80 to -20); the
// office tower stands at x 19..41, z 129..151, 70 m high.
const Case cases[] = {
    {"level 7: in the narrow street, camera behind him", 7, {-54, 0, -50}, 0, 0, false, {0, 0}},
    {"level 7: in the narrow street, camera turned into the west block", 7, {-54, 0, -50}, 0, -90, false, {0, 0}},
    {"level 7: in the narrow street, camera turned into the east block", 7, {-54, 0, -50}, 0, 90, false, {0, 0}},
    {"level 7: walking north through the street", 7, {-54, 0, -76}, 0, 0, false, {0, 1}},
    {"level 7: walking across the street into its east wall", 7, {-53, 0, -40}, 90, 0, false, {0, 1}},
    {"level 4: on foot against the tower, camera turned into it", 4, {17.5, 0, 140}, 270, 0, false, {0, 0}},
    {"level 4: on foot beside the tower, looking along it", 4, {17.5, 0, 140}, 0, 0, false, {0, 0}},
    {"level 4: flying beside the tower, facing away from it", 4, {16, 30, 140}, 270, 0, true, {0, 0}},
    {"level 4: flying along the tower's face", 4, {16.5, 45, 135}, 0, 0, true, {0, 0}},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class HeroInView : public ::testing::TestWithParam<Case> {};

// The first solid shape on the segment eye..point that is not the hero's own (a small shape
// standing on him, whose feet are at `feet`), or null.
const Instance* cover(const InstanceLists& lists, glm::vec3 eye, glm::vec3 point, glm::vec3 feet) {
    for (const auto& list : lists.opaque)
        for (const Instance& i : list)
            if (!world::own_part(i, feet + glm::vec3(0, 1.0f, 0), 0.8f) && world::segment_meets(i, eye, point))
                return &i;
    return nullptr;
}

TEST_P(HeroInView, NoGeometryCoversTheHero) {
    const Case& c = GetParam();
    SCOPED_TRACE(c.name);
    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
    engine.program_start();
    engine.store().set_int(keys::Levels, c.level);
    ASSERT_FALSE(engine.load_scene_now("Gameplay"));
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i)
            engine.frame(1.0 / 50);
    };
    run(1);
    engine.scene()->find_path("/Level_Manager")->get_component<Level_Manager>()->SkipScene();
    Instruction::instance.get()->InstructionOk();
    run(2);
    GameObject* hero = engine.scene()->find_with_tag(tags::Player);
    ASSERT_NE(hero, nullptr);
    if (c.flying) {
        engine.scene()->find_path("/GamePlay")->get_component<Game_Play>()->fly();
        run(10);
        ASSERT_TRUE(hero->get_component<FlyMode>()->flying());
    }
    hero->transform().set_position(c.hero);
    hero->transform().set_rotation(glm::angleAxis(glm::radians(c.heading), glm::vec3(0, 1, 0)));
    run(2); // the camera snaps behind him after the jump
    GameObject* cam = engine.scene()->find_path(c.flying ? "/FlyCamera" : "/PlayerCam");
    ASSERT_TRUE(cam->active_in_hierarchy());
    auto* orbit = cam->get_component<OrbitCamera>();
    ASSERT_EQ(orbit->followed(), hero);
    orbit->set_yaw(orbit->yaw() + glm::radians(c.camera_turn));
    engine.input().post_axis("Horizontal", c.stick.x);
    engine.input().post_axis("Vertical", c.stick.y);
    if (c.flying) hero->transform().set_position(c.hero); // held where he was put while it settles

    WorldRenderer renderer;
    int looked = 0;
    for (int frame = 0; frame < 60; ++frame) {
        run(1);
        if (c.flying) hero->transform().set_position(c.hero);
        if (frame % 10 != 9) continue;
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        renderer.prepare(*engine.scene(), {1280, 720}, 0.0);
        ++looked;
        const glm::vec3 eye = renderer.eye();
        // The view is the orbit camera's.
        EXPECT_LT(glm::length(eye - cam->transform().position()), 1e-4f);
        const glm::vec3 at = hero->transform().position();
        // Not inside him, nor so far that he is a few pixels high.
        const float apart = glm::length(eye - (at + glm::vec3(0, 1.6f, 0)));
        EXPECT_GT(apart, 1.5f);
        EXPECT_LT(apart, 13.0f);
        for (const float h : {0.3f, 0.9f, 1.6f}) {
            const Instance* i = cover(renderer.instances(), eye, at + glm::vec3(0, h, 0), at);
            EXPECT_EQ(i, nullptr) << "the hero " << h << " m up is covered by a shape at "
                                  << (i ? i->model[3].x : 0) << ", " << (i ? i->model[3].y : 0) << ", "
                                  << (i ? i->model[3].z : 0) << " from the eye at " << eye.x << ", " << eye.y
                                  << ", " << eye.z;
        }
        for (const auto& list : renderer.instances().blended)
            for (const Instance& i : list)
                EXPECT_NE(static_cast<int>(i.params.w + 0.5f), static_cast<int>(Surface::building))
                    << "a building drawn see-through at " << i.model[3].x << ", " << i.model[3].z;
    }
    EXPECT_EQ(looked, 6);
}

// A goon stepping between the camera and the hero is drawn see-through (every shape of him, and
// nothing of the hero); out of the way he is solid again.
TEST(HeroInSight, WhatStandsBetweenTheCameraAndTheHeroIsDrawnSeeThrough) {
    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
    engine.program_start();
    engine.store().set_int(keys::Levels, 3);
    ASSERT_FALSE(engine.load_scene_now("Gameplay"));
    engine.frame(1.0 / 50);
    engine.scene()->find_path("/Level_Manager")->get_component<Level_Manager>()->SkipScene();
    Instruction::instance.get()->InstructionOk();
    for (int i = 0; i < 5; ++i)
        engine.frame(1.0 / 50);
    const GameObject* hero = engine.scene()->find_with_tag(tags::Player);
    GameObject* goon = engine.scene()->find_path("/Missions/L3/Goon_1");
    GameObject* cam = engine.scene()->find_path("/PlayerCam");
    ASSERT_TRUE(hero && goon && cam);
    WorldRenderer renderer;
    // Shapes within 0.7 m of the goon's upright line, in the opaque and the see-through lists.
    auto count_goon = [&](bool blended) {
        int n = 0;
        const glm::vec3 g = goon->transform().position();
        const auto& lists = blended ? renderer.instances().blended : renderer.instances().opaque;
        for (const auto& list : lists)
            for (const Instance& i : list)
                if (world::own_part(i, g + glm::vec3(0, 1.0f, 0), 0.7f)) ++n;
        return n;
    };
    for (const bool between : {true, false}) {
        SCOPED_TRACE(between ? "between" : "aside");
        const glm::vec3 eye = cam->transform().position();
        const glm::vec3 at = hero->transform().position();
        glm::vec3 spot = glm::mix(eye, at, 0.5f);
        spot.y = at.y;
        if (!between) spot += glm::vec3(0, 0, 12);
        goon->transform().set_position(spot);
        renderer.prepare(*engine.scene(), {1280, 720}, 0.0);
        if (between) {
            EXPECT_EQ(count_goon(false), 0);
            EXPECT_GT(count_goon(true), 3);
            for (const auto& list : renderer.instances().blended)
                for (const Instance& i : list)
                    if (world::own_part(i, spot + glm::vec3(0, 1.0f, 0), 0.7f)) {
                        EXPECT_LT(i.color.w, 0.31f);
                    }
        } else {
            EXPECT_GT(count_goon(false), 3);
            EXPECT_EQ(count_goon(true), 0);
        }
        // The hero himself is never faded.
        int hero_faded = 0;
        for (const auto& list : renderer.instances().blended)
            for (const Instance& i : list)
                if (world::own_part(i, at + glm::vec3(0, 1.0f, 0), 0.5f) && i.color.w < 0.31f) ++hero_faded;
        EXPECT_EQ(hero_faded, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(City, HeroInView, ::testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& p) { return "case" + std::to_string(p.index); });

} // namespace
} // namespace vantor
