// The parked car as the player sees it at each level's start: on screen and clear of the controls.

#include "app/game_classes.hpp"
#include "core/level_manager.hpp"
#include "core/store_keys.hpp"
#include "frontend/instruction.hpp"
#include "hero/car_park.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/ui.hpp"
#include "render/world_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vantor {
namespace {

constexpr const char* parked_taxi = "/HeroCars/Taxi"; // the garage's first car, the one an empty store picks

// Rectangles in pixels from the bottom left: x0, y0, x1, y1.
float area(glm::vec4 r) {
    return std::max(r.z - r.x, 0.0f) * std::max(r.w - r.y, 0.0f);
}

glm::vec4 overlap(glm::vec4 a, glm::vec4 b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
}

// Where the on-screen controls are: the stick, the block of ability buttons (with the gaps between
// them) and every other button of the HUD that shows.
std::vector<glm::vec4> controls(const Engine& engine) {
    const Scene& scene = *engine.scene();
    const UiScreen ui = engine.ui_screen();
    auto rect_of = [&](const GameObject& o) {
        const glm::vec4 r = o.get_component<RectTransform>()->screen_rect(ui);
        return glm::vec4(r.x, r.y, r.x + r.z, r.y + r.w);
    };
    std::vector<glm::vec4> out;
    glm::vec4 block(1e9f, 1e9f, -1e9f, -1e9f);
    auto widen = [&](glm::vec4 r) { block = {std::min(block.x, r.x), std::min(block.y, r.y), std::max(block.z, r.z), std::max(block.w, r.w)}; };
    for (const auto& button : scene.find_path("/HUD/ThirdPersonControls/ActionButtons")->children())
        if (button->active_in_hierarchy()) widen(rect_of(*button));
    if (const GameObject* fly = scene.find_path("/HUD/FlyButton"); fly->active_in_hierarchy()) widen(rect_of(*fly));
    out.push_back(block);
    out.push_back(rect_of(*scene.find_path("/HUD/ThirdPersonControls/MoveStick")));
    out.push_back(rect_of(*scene.find_path("/HUD/PauseButton")));
    return out;
}

// At each level's start, in a 16:9 and a 4:3 window, the parked car shows on screen (most of its
// box in the picture, in front of the camera) and none of it lies under the stick, the ability
// buttons or the pause button; in level 7 it is out of the picture.
TEST(ParkedCar, ShowsClearOfTheControlsAtEachLevelsStart) {
    for (const glm::ivec2 size : {glm::ivec2(1280, 720), glm::ivec2(800, 600)})
        for (int level = 1; level <= 10; ++level) {
            SCOPED_TRACE(testing::Message() << "level " << level << " at " << size.x << "x" << size.y);
            Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
            engine.program_start();
            engine.set_screen_size(glm::vec2(size));
            engine.store().set_int(keys::Levels, level);
            ASSERT_FALSE(engine.load_scene_now("Gameplay"));
            engine.frame(1.0 / 50);
            engine.scene()->find_path("/Level_Manager")->get_component<Level_Manager>()->SkipScene();
            Instruction::instance.get()->InstructionOk();
            for (int i = 0; i < 30; ++i)
                engine.frame(1.0 / 50);
            const GameObject* car = engine.scene()->find_path(parked_taxi);
            ASSERT_TRUE(car->active_in_hierarchy());
            WorldRenderer renderer;
            renderer.prepare(*engine.scene(), size, 0.0);
            const glm::mat4 vp = renderer.view_proj();
            // The car's box on screen.
            glm::vec4 box(1e9f, 1e9f, -1e9f, -1e9f);
            bool in_front = true;
            const glm::vec3 half = CarPark::car_size * 0.5f;
            for (int i = 0; i < 8; ++i) {
                const glm::vec3 corner(i & 1 ? half.x : -half.x, i & 2 ? CarPark::car_size.y : 0.0f, i & 4 ? half.z : -half.z);
                const glm::vec4 c = vp * glm::vec4(car->transform().position() + car->transform().rotation() * corner, 1.0f);
                if (c.w <= 0.25f) in_front = false;
                const glm::vec2 p = (glm::vec2(c) / c.w * 0.5f + 0.5f) * glm::vec2(size);
                box = {std::min(box.x, p.x), std::min(box.y, p.y), std::max(box.z, p.x), std::max(box.w, p.y)};
            }
            // Level 7 starts at the mouth of the narrow street, with no room for a car beside him:
            // it stands in the cross street behind him, out of the picture.
            if (level == 7) {
                EXPECT_FALSE(in_front && box.z > 0 && box.x < size.x && box.w > 0 && box.y < size.y);
                continue;
            }
            ASSERT_TRUE(in_front) << "the car is behind the camera";
            const float whole = area(box);
            const float shown = area(overlap(box, glm::vec4(0, 0, size.x, size.y)));
            EXPECT_GT(shown, 0.75f * whole) << "the car's box " << box.x << ", " << box.y << " to " << box.z << ", " << box.w;
            for (const glm::vec4& control : controls(engine))
                EXPECT_LE(area(overlap(box, control)), 0.02f * whole)
                    << "the car's box " << box.x << ", " << box.y << " to " << box.z << ", " << box.w << " meets "
                    << control.x << ", " << control.y << " to " << control.z << ", " << control.w;
        }
}

} // namespace
} // namespace vantor
