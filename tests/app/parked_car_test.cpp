// The hero's parked car through all ten levels as the autoplay bot plays them (walking, fighting,
// flying, carrying): the car the garage picked stands beside the start, on the ground and off the
// traffic's lanes, never a part of the hero, and it never moves while the level runs. At each
// level's start the chase camera shows it clear of the on-screen controls.

#include "app/autoplay.hpp"
#include "app/game_classes.hpp"
#include "core/level_manager.hpp"
#include "core/store_keys.hpp"
#include "core/tags.hpp"
#include "frontend/instruction.hpp"
#include "app/session.hpp"
#include "hero/car_park.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/ui.hpp"
#include "platform/test_support.hpp"
#include "render/world_renderer.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <sstream>

namespace vantor {
namespace {

constexpr std::array<const char*, 3> cars = {"/HeroCars/Taxi", "/HeroCars/Coupe", "/HeroCars/Interceptor"};

bool below(const GameObject* o, const GameObject* parent) {
    for (; o; o = o->parent())
        if (o == parent) return true;
    return false;
}

TEST(ParkedCar, StandsBesideTheStartAndNeverMovesInAnyLevel) {
    const auto save = test::temp_dir("parked_car");
    SessionOptions options;
    options.scenes_dir = VANTOR_SOURCE_DIR "/scenes";
    options.save_dir = save;
    {
        Session session(options);
        std::vector<std::string> errors;
        session.engine().log().add_sink([&](LogLevel level, std::string_view line) {
            if (level == LogLevel::error && line.starts_with("CarPark")) errors.emplace_back(line);
        });
        std::ostringstream out;
        AutoplayOptions play;
        play.out = &out;
        Autoplay bot(session, play);

        struct Seen {
            glm::vec3 position{0.0f};
            glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
            float start = 0.0f;    // the hero's distance from it when first seen
            float farthest = 0.0f; // the hero's farthest distance from it
            float nearest = 1e9f;  // and his nearest
            int frames = 0;
        };
        std::map<int, Seen> levels; // by level number
        std::uint64_t scene_seen = 0; // by serial: a new scene may sit at the old one's address
        int level = 0;
        long steps = 0;
        while (bot.step() && steps < 2000000) {
            ++steps;
            Engine& e = session.engine();
            const Scene* scene = e.scene();
            if (!scene || scene->name() != "Gameplay") continue;
            if (scene->serial() != scene_seen) {
                scene_seen = scene->serial();
                level = e.store().get_int(keys::Levels);
            }
            const GameObject* car = nullptr;
            for (const char* path : cars)
                if (const GameObject* c = scene->find_path(path); c && c->active_in_hierarchy()) {
                    ASSERT_EQ(car, nullptr) << "two cars parked in level " << level;
                    car = c;
                }
            const GameObject* hero = scene->find_with_tag(tags::Player);
            if (!car || !hero) continue;
            ASSERT_FALSE(below(car, hero)) << "level " << level;
            auto [it, first] = levels.try_emplace(level);
            Seen& s = it->second;
            const glm::vec3 at = car->transform().position();
            if (first) {
                s.position = at;
                s.rotation = car->transform().rotation();
                // Beside the hero at the start point, level with his feet.
                const float apart = glm::length(at - hero->transform().position());
                s.start = apart;
                EXPECT_GT(apart, 2.5f) << "level " << level;
                EXPECT_LT(apart, 13.0f) << "level " << level;
            }
            ASSERT_EQ(at, s.position) << "level " << level << " after " << s.frames << " frames";
            ASSERT_EQ(car->transform().rotation(), s.rotation) << "level " << level;
            s.farthest = std::max(s.farthest, glm::length(hero->transform().position() - at));
            s.nearest = std::min(s.nearest, glm::length(hero->transform().position() - at));
            ++s.frames;
        }
        ASSERT_TRUE(bot.result().finished);
        EXPECT_TRUE(bot.result().passed()) << out.str();
        ASSERT_EQ(levels.size(), 10u) << out.str();
        for (const auto& [n, s] : levels) {
            SCOPED_TRACE(testing::Message() << "level " << n);
            EXPECT_GT(s.frames, 100);
            // He walked or flew away from it, or (it stands ahead of him) up to it and past it.
            EXPECT_GT(std::max(s.farthest - s.start, s.start - s.nearest), 2.0f);
        }
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
    test::remove_temp_dir(save);
}

// The car the garage picked is the one parked, whichever it is, and the other two stay off.
TEST(ParkedCar, TheCarPickedInTheGarageIsTheOneParked) {
    for (int picked = 0; picked < 3; ++picked) {
        SCOPED_TRACE(testing::Message() << "SelectedCar " << picked);
        Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
        engine.program_start();
        engine.store().set_int(keys::Levels, 8);
        engine.store().set_int(keys::SelectedCar, picked);
        ASSERT_FALSE(engine.load_scene_now("Gameplay"));
        engine.frame(1.0 / 50);
        engine.scene()->find_path("/Level_Manager")->get_component<Level_Manager>()->SkipScene();
        Instruction::instance.get()->InstructionOk();
        for (int i = 0; i < 3; ++i)
            engine.frame(1.0 / 50);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(engine.scene()->find_path(cars[static_cast<std::size_t>(c)])->active_in_hierarchy(), c == picked)
                << cars[static_cast<std::size_t>(c)];
        // Level 8 starts on the beach: the car stands on the sand, not in the sea beyond it.
        const glm::vec3 at = engine.scene()->find_path(cars[static_cast<std::size_t>(picked)])->transform().position();
        EXPECT_LT(at.x + CarPark::car_size.z * 0.5f, 150.0f);
        EXPECT_NEAR(at.y, 0.0f, 1e-3f);
    }
}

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
            const GameObject* car = engine.scene()->find_path(cars[0]);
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
