// The guidance arrow reads as an arrow from the camera the player sees through: from the starts of
// level 5, level 6 with the injured woman in his arms and level 4 in flight, with the checkpoint
// ahead, to either side or behind the camera, its shape on a 1280x720 screen is wide across its
// axis and long along it (not a stick seen edge on), and its tip points the checkpoint's way.
// Judged from the view the renderer prepares (its eye and projection; no GL needed) and the arrow's
// own boxes.

#include "app/game_classes.hpp"
#include "core/level_manager.hpp"
#include "core/store_keys.hpp"
#include "core/tags.hpp"
#include "frontend/instruction.hpp"
#include "hero/arrow_controller.hpp"
#include "hero/game_play.hpp"
#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/kit/fly_mode.hpp"
#include "platform/kit/orbit_camera.hpp"
#include "render/world_renderer.hpp"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace vantor {
namespace {

constexpr glm::ivec2 screen{1280, 720};

struct Case {
    const char* name;
    int level;
    bool flying;
    bool carrying;  // level 6: the woman picked up first, the hospital's drop point the checkpoint
    bool as_started; // the hero and the camera as the level starts
    float goal;      // degrees from the camera's look to the checkpoint's way (clockwise from above)
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case cases[] = {
    {"level 5 as it starts", 5, false, false, true, 0},
    {"level 5, the getaway car ahead", 5, false, false, false, 0},
    {"level 5, the getaway car to the right", 5, false, false, false, 90},
    {"level 5, the getaway car behind", 5, false, false, false, 180},
    {"level 5, the getaway car to the left", 5, false, false, false, 270},
    {"level 6 carrying, as she is picked up", 6, false, true, true, 0},
    {"level 6 carrying, the hospital to the right", 6, false, true, false, 90},
    {"level 6 carrying, the hospital behind", 6, false, true, false, 180},
    {"level 6 carrying, the hospital to the left", 6, false, true, false, 270},
    {"level 4 in flight, the roof ahead", 4, true, false, false, 0},
    {"level 4 in flight, the roof to the right", 4, true, false, false, 90},
    {"level 4 in flight, the roof behind", 4, true, false, false, 180},
    {"level 4 in flight, the roof to the left", 4, true, false, false, 270},
};

glm::vec2 on_screen(const glm::mat4& view_proj, glm::vec3 p) {
    const glm::vec4 c = view_proj * glm::vec4(p, 1.0f);
    return (glm::vec2(c) / c.w * 0.5f + 0.5f) * glm::vec2(screen);
}

class ArrowView : public ::testing::TestWithParam<Case> {
protected:
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.frame(1.0 / 50);
    }
    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
};

TEST_P(ArrowView, ReadsAsAnArrowPointingTheWay) {
    const Case& c = GetParam();
    engine.program_start();
    engine.store().set_int(keys::Levels, c.level);
    ASSERT_FALSE(engine.load_scene_now("Gameplay"));
    run(1);
    engine.scene()->find_path("/Level_Manager")->get_component<Level_Manager>()->SkipScene();
    Instruction::instance.get()->InstructionOk();
    run(3);
    Scene& scene = *engine.scene();
    GameObject* hero = scene.find_with_tag(tags::Player);
    ASSERT_NE(hero, nullptr);
    auto* arrow = scene.find_path("/HUD/Arrow")->get_component<ArrowController>();
    if (c.carrying) { // walked into her
        hero->transform().set_position({58, 0, 1});
        run(5);
        ASSERT_TRUE(scene.find_path("/Missions/L6/HospitalDropCube")->active_in_hierarchy());
        ASSERT_EQ(arrow->GetActiveCheckPoint(), &scene.find_path("/Missions/L6/HospitalDropCube/Checkpoint")->transform());
    }
    if (c.flying) {
        scene.find_path("/GamePlay")->get_component<Game_Play>()->fly();
        run(10);
        ASSERT_TRUE(hero->get_component<FlyMode>()->flying());
    }
    const glm::vec3 at = hero->transform().position();
    const Transform* checkpoint = arrow->GetActiveCheckPoint();
    ASSERT_NE(checkpoint, nullptr);
    glm::vec3 way = checkpoint->position() - at;
    way.y = 0.0f;
    way = glm::normalize(way);
    GameObject* cam = scene.find_path(c.flying ? "/FlyCamera" : "/PlayerCam");
    ASSERT_TRUE(cam->active_in_hierarchy());
    if (!c.as_started) {
        // The hero (and the camera behind him) turned so that the checkpoint lies `goal` degrees round.
        const float heading = std::atan2(way.x, way.z) - glm::radians(c.goal);
        hero->transform().set_rotation(glm::angleAxis(heading, glm::vec3(0, 1, 0)));
        cam->get_component<OrbitCamera>()->set_yaw(heading);
        for (int i = 0; i < 75; ++i) { // the camera eases round; he stays where he is
            run(1);
            hero->transform().set_position(at);
        }
    }
    run(1); // the arrow placed for where everything is now

    WorldRenderer renderer;
    renderer.prepare(scene, screen, 0.0);
    const glm::vec3 eye = renderer.eye();
    EXPECT_LT(glm::length(eye - cam->transform().position()), 1e-4f) << "the view is the hero's camera's";
    const glm::mat4 vp = renderer.view_proj();

    // The arrow's boxes, their corners on screen and in the arrow's own frame.
    const GameObject& a = arrow->game_object();
    const glm::mat4 to_local = glm::inverse(a.transform().world_matrix());
    std::vector<glm::vec2> shown;
    glm::vec3 low(1e9f), high(-1e9f);
    auto add = [&](const GameObject& o) {
        const Mesh* mesh = o.get_component<Mesh>();
        ASSERT_TRUE(mesh && mesh->shape == Mesh::Shape::box) << o.name();
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 corner = 0.5f * mesh->size * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
            const glm::vec3 w = o.transform().world_matrix() * glm::vec4(corner, 1.0f);
            shown.push_back(on_screen(vp, w));
            const glm::vec3 l = to_local * glm::vec4(w, 1.0f);
            low = glm::min(low, l);
            high = glm::max(high, l);
        }
    };
    add(a);
    for (const auto& child : a.children())
        add(*child);

    // Its axis on screen, and how many pixels a metre across the view is where it floats.
    const glm::vec3 centre = a.transform().position();
    const glm::vec2 axis = glm::normalize(on_screen(vp, centre + a.transform().forward()) - on_screen(vp, centre));
    const glm::vec2 across(-axis.y, axis.x);
    const glm::vec3 side = glm::normalize(glm::cross(glm::vec3(0, 1, 0), centre - eye));
    const float per_metre = glm::length(on_screen(vp, centre + side) - on_screen(vp, centre));
    float a0 = 1e9f, a1 = -1e9f, c0 = 1e9f, c1 = -1e9f;
    for (const glm::vec2 p : shown) {
        a0 = std::min(a0, glm::dot(p, axis));
        a1 = std::max(a1, glm::dot(p, axis));
        c0 = std::min(c0, glm::dot(p, across));
        c1 = std::max(c1, glm::dot(p, across));
    }
    const float width = (c1 - c0) / ((high.x - low.x) * per_metre);
    const float length = (a1 - a0) / ((high.z - low.z) * per_metre);
    EXPECT_GT(width, 0.6f) << "across its axis, of its face-on width (" << c1 - c0 << " px)";
    EXPECT_GT(length, 0.5f) << "along its axis, of its face-on length (" << a1 - a0 << " px)";

    // The tip leads the checkpoint's way (where it is now: the getaway car drives off).
    checkpoint = arrow->GetActiveCheckPoint();
    ASSERT_NE(checkpoint, nullptr);
    way = checkpoint->position() - hero->transform().position();
    way.y = 0.0f;
    way = glm::normalize(way);
    glm::vec3 points = a.transform().forward();
    points.y = 0.0f;
    EXPECT_GT(glm::dot(glm::normalize(points), way), 0.99f);
    // And it is on screen, over the hero.
    const glm::vec2 mid = on_screen(vp, centre);
    EXPECT_TRUE(mid.x > 0 && mid.x < screen.x && mid.y > 0 && mid.y < screen.y) << mid.x << ", " << mid.y;
}

INSTANTIATE_TEST_SUITE_P(Starts, ArrowView, ::testing::ValuesIn(cases));

} // namespace
} // namespace vantor
