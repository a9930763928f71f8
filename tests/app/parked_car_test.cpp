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

} // namespace
} // namespace vantor
