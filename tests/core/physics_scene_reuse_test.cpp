// The physics world is kept from scene to scene, cleared at each load: a level played after another
// level moves, touches and reports exactly as the same level loaded first in a new engine (every
// contact of every step, every body's place, to the bit).

#include "app/game_classes.hpp"
#include "core/store_keys.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/input.hpp"
#include "platform/core/ui.hpp"
#include "platform/physics/physics_system.hpp"
#include "support/float_bits.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vantor::test {
namespace {

const std::filesystem::path scenes = VANTOR_SOURCE_DIR "/scenes";

// A player's press of the button on show bound to `handler` of `cls`, where it can be reached.
void press(Engine& engine, std::string_view cls, std::string_view handler) {
    Scene& scene = *engine.scene();
    const UiScreen screen = engine.ui_screen();
    GameObject* found = nullptr;
    scene.for_each([&](GameObject& o) {
        const Button* b = o.get_component<Button>();
        if (b && o.active_in_hierarchy() && b->can_use() && b->bound_to(cls, handler, nullptr)) found = &o;
        return found == nullptr;
    });
    if (!found) return;
    const auto at = Input::centre_of(*found, screen);
    if (!at || Input::button_at(scene, screen, *at) != found->get_component<Button>()) return;
    engine.input().pointer_down(1, *at);
    engine.input().pointer_up(1, *at);
}

struct Played {
    std::vector<std::string> log; // each step's contacts, and every body's place now and then
    std::size_t volume_events = 0;
};

// Gameplay loaded for `level` and `frames` frames of it, one physics step each (the engine's step
// keeps no part of a step over from a scene before): the cut scene skipped, the briefing's OK, then
// the hero walking ahead and turning while the enemies come for him and the traffic drives.
Played play(Engine& engine, int level, int frames) {
    Played run;
    engine.program_start();
    engine.store().set_int(keys::Levels, level);
    if (auto err = engine.load_scene_now("Gameplay")) {
        ADD_FAILURE() << *err;
        return run;
    }
    for (int f = 0; f < frames; ++f) {
        if (f % 15 == 5) {
            press(engine, "Level_Manager", "SkipScene");
            press(engine, "Instruction", "InstructionOk");
        }
        if (f % 100 == 0) engine.input().post_axis("Vertical", f % 200 == 0 ? 1.0f : 0.4f);
        if (f % 75 == 0) engine.input().post_axis("Horizontal", f % 150 == 0 ? 0.5f : -0.5f);
        engine.frame(Engine::fixed_delta);
        PhysicsWorld& world = physics_of(engine).world();
        for (const ContactEvent& e : world.events()) {
            run.log.push_back(fmt::format("{} {} {} {} {} {} {}", f, world.steps(), static_cast<int>(e.kind),
                                          e.a.value, e.b.value, bits(e.point), bits(e.relative_velocity)));
            if (e.kind == ContactKind::trigger_begin) ++run.volume_events;
        }
        if (f % 25 == 0)
            for (std::uint32_t id = 1; id < 4096; ++id)
                if (world.contains(BodyId{id}) && world.enabled(BodyId{id}))
                    run.log.push_back(fmt::format("{} body {} {}", f, id, bits(world.pose(BodyId{id}).position)));
    }
    return run;
}

TEST(PhysicsSceneReuse, ALevelAfterAnotherPlaysAsWhenLoadedFirst) {
    constexpr int frames = 1500;
    {
        // The first load of a process also checks the templates (copies that move the numbers of
        // later objects): from here on every load is a reload.
        Engine warm(game_classes(), scenes);
        play(warm, 6, 2);
    }
    Engine first(game_classes(), scenes);
    const Played alone = play(first, 6, frames);
    ASSERT_GT(alone.log.size(), 1000u);
    EXPECT_GT(alone.volume_events, 0u) << "no volume event to compare";

    Engine after(game_classes(), scenes);
    play(after, 3, frames); // the goons, traffic, bodies awake and asleep, then a new load
    const Played again = play(after, 6, frames);
    for (std::size_t i = 0; i < std::min(alone.log.size(), again.log.size()); ++i)
        ASSERT_EQ(alone.log[i], again.log[i]) << "line " << i;
    EXPECT_EQ(alone.log.size(), again.log.size());
    EXPECT_EQ(physics_of(after).world().remakes(), 0u);
}

} // namespace
} // namespace vantor::test
