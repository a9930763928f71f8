// One physics world for scene after scene: a world cleared after any use steps what is added to it
// exactly as a new world does (the same ids, events, contact points and poses, to the bit), and
// keeps nothing of what was in it.

#include "platform/physics/physics_world.hpp"
#include "support/float_bits.hpp"
#include "support/physics_bodies.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace vantor {
namespace {

using test::bits;
using test::box;
using test::hero;
using test::sphere;

// Every event of the step, with its ids, users, point, normal and velocity.
void log_events(const PhysicsWorld& world, std::vector<std::string>& log) {
    for (const ContactEvent& e : world.events())
        log.push_back(fmt::format("{} {} {} {} {} {} {} {} {}", world.steps(), static_cast<int>(e.kind), e.a.value,
                                  e.b.value, e.user_a, e.user_b, bits(e.point), bits(e.normal),
                                  bits(e.relative_velocity)));
}

void log_poses(const PhysicsWorld& world, const std::vector<BodyId>& ids, std::vector<std::string>& log) {
    for (BodyId id : ids) {
        const Pose p = world.pose(id);
        log.push_back(fmt::format("{} pose {} {} {} {}", world.steps(), id.value, bits(p.position),
                                  bits(p.rotation), bits(world.velocity(id))));
    }
}

// The scene whose log must not depend on the world's past: crates dropped in a heap through a
// volume with an offset centre onto the ground, balls rolling into them, the hero walking through
// and back, a crate removed and one switched off and on on the way, bodies falling asleep.
std::vector<std::string> play_heap(PhysicsWorld& world) {
    std::vector<std::string> log;
    std::vector<BodyId> ids;
    std::uint64_t user = 500;
    auto add = [&](BodyDesc d) {
        d.user = user++;
        const BodyId id = world.add_body(d);
        log.push_back(fmt::format("add {}", id.value));
        ids.push_back(id);
        return id;
    };
    add(box(BodyKind::static_body, {0, -0.5f, 0}, {60, 1, 60}));
    add(box(BodyKind::static_body, {6, 1, 0}, {1, 2, 8}));
    BodyDesc zone = box(BodyKind::static_body, {0, 2, 0}, {3, 1, 3});
    zone.trigger = true;
    zone.shape.center = {0.5f, 0, 0.25f};
    add(zone);
    std::vector<BodyId> crates;
    for (int i = 0; i < 14; ++i) {
        BodyDesc d = box(BodyKind::dynamic,
                         {0.35f * static_cast<float>(i % 4) - 0.5f, 3.0f + 1.05f * static_cast<float>(i),
                          0.25f * static_cast<float>(i % 3)},
                         {1, 1, 1});
        d.rotation = glm::angleAxis(0.37f * static_cast<float>(i), glm::vec3(0, 1, 0));
        if (i % 5 == 0) d.shape.center = {0.1f, 0, 0};
        crates.push_back(add(d));
    }
    std::vector<BodyId> balls;
    for (int i = 0; i < 4; ++i) {
        BodyDesc b = sphere({-8.0f - 1.2f * static_cast<float>(i), 0.4f, 0.3f * static_cast<float>(i)}, 0.4f);
        b.mass = 2;
        const BodyId id = add(b);
        world.set_velocity(id, {6.0f + static_cast<float>(i), 0, 0});
        balls.push_back(id);
    }
    const BodyId walker = add(hero({-4, 1, -3}));
    for (int step = 0; step < 360; ++step) {
        // The hero crosses the heap and comes back.
        const float t = static_cast<float>(step) / 60.0f;
        const float x = step < 180 ? -4.0f + 8.0f * t / 3.0f : 4.0f - 8.0f * (t - 3.0f) / 3.0f;
        world.move_kinematic(walker, {{x, 1, -0.5f + 0.5f * std::sin(t)}, {1, 0, 0, 0}});
        if (step == 90) world.remove_body(crates[3]);
        if (step == 120) world.set_enabled(crates[7], false);
        if (step == 150) world.set_enabled(crates[7], true);
        if (step == 200) world.apply_impulse(balls[1], {0, 8, -4});
        world.step(1.0f / 60.0f);
        log_events(world, log);
        if (step % 30 == 29) log_poses(world, ids, log);
    }
    log.push_back(fmt::format("bounds updates {}", world.bounds_updates()));
    return log;
}

// Another scene, left in the middle: a wall of crates knocked over by a heavy ball, volumes with
// bodies inside, gravity changed, a body removed with its end still waiting, bodies awake and asleep.
void leave_a_mess(PhysicsWorld& world) {
    world.add_body(box(BodyKind::static_body, {0, -0.5f, 0}, {80, 1, 80}));
    std::vector<BodyId> wall;
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 6; ++col)
            wall.push_back(world.add_body(
                box(BodyKind::dynamic, {static_cast<float>(col) * 1.01f, 0.5f + static_cast<float>(row), 5}, {1, 1, 1})));
    for (int i = 0; i < 5; ++i) {
        BodyDesc v = box(BodyKind::static_body, {static_cast<float>(i) * 2, 1, 5}, {2, 2, 2});
        v.trigger = true;
        world.add_body(v);
    }
    BodyDesc ball = sphere({2.5f, 1.5f, -6}, 1.0f);
    ball.mass = 60;
    const BodyId b = world.add_body(ball);
    world.set_velocity(b, {0, 0, 9});
    for (int i = 0; i < 240; ++i) {
        if (i == 100) world.remove_body(wall[4]);
        if (i == 150) world.set_gravity({0, -3, 0.5f});
        world.step(1.0f / 60.0f);
    }
    world.add_body(hero({1, 1, 5}));
    world.step(1.0f / 60.0f);
    world.remove_body(wall[7]); // its ends wait for the next step
    for (int i = 0; i < 10; i += 3)
        world.remove_body(wall[static_cast<std::size_t>(i)]);
}

TEST(PhysicsWorldReuse, AClearedWorldStepsAsANewOne) {
    PhysicsWorld fresh;
    const std::vector<std::string> first = play_heap(fresh);
    ASSERT_GT(first.size(), 400u);

    PhysicsWorld reused;
    leave_a_mess(reused);
    ASSERT_GT(reused.body_count(), 0u);
    reused.clear();
    EXPECT_EQ(reused.body_count(), 0u);
    EXPECT_EQ(reused.steps(), 0u);
    EXPECT_TRUE(reused.events().empty());
    EXPECT_EQ(reused.gravity(), glm::vec3(0, -9.81f, 0));
    const std::vector<std::string> second = play_heap(reused);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "line " << i;
    // Bullet's part was reset, not made anew.
    EXPECT_EQ(reused.remakes(), 0u);

    // And again after itself: a world cleared mid-scene, then cleared when already empty.
    play_heap(reused);
    reused.clear();
    reused.clear();
    EXPECT_EQ(play_heap(reused), first);
    EXPECT_EQ(reused.remakes(), 0u);
}

// Nothing of the old scene reaches the new one: no end of a removed body, no id, no query hit.
TEST(PhysicsWorldReuse, NothingOfTheOldSceneIsLeft) {
    PhysicsWorld world;
    leave_a_mess(world);
    world.clear();
    EXPECT_FALSE(world.ray_cast({0, 10, 0}, {0, -10, 0}, collision_group::all));
    std::vector<BodyId> near;
    world.overlap_sphere({0, 0, 0}, 100, collision_group::all, near);
    EXPECT_TRUE(near.empty());
    const BodyId first = world.add_body(box(BodyKind::dynamic, {0, 5, 0}, {1, 1, 1}));
    EXPECT_EQ(first.value, 1u);
    world.step(1.0f / 60.0f);
    EXPECT_TRUE(world.events().empty());
    EXPECT_EQ(world.steps(), 1u);
    EXPECT_LT(world.pose(first).position.y, 5.0f);
    EXPECT_EQ(world.bounds_updates(), 2u); // as in a new world: its sweep, then where it ended
}

} // namespace
} // namespace vantor
