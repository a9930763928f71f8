// What a physics step costs: bodies and volumes that kept still cost no bounds update, a moved one
// is updated once, and volumes meeting shapes whose centres sit off their bodies' origins take no
// heap block in a steady step.

#include "platform/physics/physics_world.hpp"
#include "support/counting_new.hpp"
#include "support/physics_bodies.hpp"

#include <LinearMath/btAlignedAllocator.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace vantor {
namespace {

using test::box;
using test::volume;

void* counted_malloc(std::size_t n) {
    test::count_allocation();
    return std::malloc(n);
}

// The hero: a kinematic capsule standing on its origin (its centre 0.9 m up), as the game's are.
BodyDesc hero(glm::vec3 pos) {
    BodyDesc d;
    d.kind = BodyKind::kinematic;
    d.shape.kind = ShapeKind::capsule;
    d.shape.radius = 0.4f;
    d.shape.height = 1.8f;
    d.shape.center = {0, 0.9f, 0};
    d.group = collision_group::hero;
    d.position = pos;
    return d;
}

Pose at(glm::vec3 p) {
    return Pose{p, {1, 0, 0, 0}};
}

// A street of still volumes and buildings, the hero standing in one volume.
struct Street {
    PhysicsWorld world;
    std::vector<BodyId> volumes;
    BodyId hero_id;
    Street() {
        world.add_body(box(BodyKind::static_body, {0, -0.5f, 0}, {400, 1, 20}));
        for (int k = 0; k < 100; ++k) {
            volumes.push_back(world.add_body(volume({-198.0f + 4.0f * static_cast<float>(k), 1.5f, 0}, {3, 3, 3})));
            world.add_body(box(BodyKind::static_body, {-198.0f + 4.0f * static_cast<float>(k), 3, 8}, {3, 6, 3}));
        }
        hero_id = world.add_body(hero({-198, 0, 0}));
        for (int i = 0; i < 3; ++i)
            world.step(1.0f / 50.0f);
    }
};

TEST(PhysicsCost, BodiesAndVolumesThatKeptStillCostNoBoundsUpdate) {
    Street s;
    const std::uint64_t before = s.world.bounds_updates();
    for (int i = 0; i < 20; ++i)
        s.world.step(1.0f / 50.0f);
    EXPECT_EQ(s.world.bounds_updates(), before);
    // The hero is still inside its volume in every one of those steps.
    ASSERT_FALSE(s.world.events().empty());
    EXPECT_EQ(s.world.events().back().kind, ContactKind::trigger_stay);
}

TEST(PhysicsCost, AMovedBodyIsUpdatedOnceWhateverMovedIt) {
    struct Case {
        const char* what;
        int moves;
    };
    for (const Case c : {Case{"one move", 1}, Case{"three moves between two steps", 3}}) {
        Street s;
        std::uint64_t before = s.world.bounds_updates();
        for (int m = 0; m < c.moves; ++m)
            s.world.move_kinematic(s.hero_id, at({-198.0f + 0.1f * static_cast<float>(m + 1), 0, 0}));
        s.world.step(1.0f / 50.0f);
        EXPECT_EQ(s.world.bounds_updates() - before, 1u) << c.what << ": the hero";
        before = s.world.bounds_updates();
        for (int m = 0; m < c.moves; ++m)
            s.world.set_pose(s.volumes[50], at({2.0f + 0.1f * static_cast<float>(m), 1.5f, 0}));
        s.world.step(1.0f / 50.0f);
        EXPECT_EQ(s.world.bounds_updates() - before, 1u) << c.what << ": a volume";
    }
}

TEST(PhysicsCost, AQueryFindsABodyMovedSinceTheLastStep) {
    Street s;
    s.world.set_pose(s.volumes[10], at({0, 50, 0}));
    std::vector<BodyId> found;
    s.world.overlap_sphere({0, 50, 0}, 1.0f, collision_group::volume, found);
    EXPECT_EQ(found, std::vector<BodyId>{s.volumes[10]});
    const auto hit = s.world.ray_cast({0, 60, 0}, {0, 40, 0}, collision_group::volume);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->body, s.volumes[10]);
    // The query brought its bounds up to date: the step does not do it again.
    const std::uint64_t before = s.world.bounds_updates();
    s.world.step(1.0f / 50.0f);
    EXPECT_EQ(s.world.bounds_updates(), before);
}

// Volumes with offset centres and a parked car whose box sits above its origin, met by the hero
// walking through: every step tests them exactly, and none takes a heap block once warmed up.
TEST(PhysicsCost, VolumesMeetingOffsetShapesTakeNoHeapBlock) {
    btAlignedAllocSetCustom(counted_malloc, std::free);
    PhysicsWorld world;
    world.add_body(box(BodyKind::static_body, {0, -0.5f, 0}, {100, 1, 100}));
    const BodyId gate = world.add_body(volume({0, 0, 0}, {6, 3, 6}, {0, 1.5f, 0}));
    const BodyId car = world.add_body(box(BodyKind::kinematic, {1, 0, 0}, {2, 1.5f, 4}, {0, 0.75f, 0}));
    const BodyId me = world.add_body(hero({-10, 0, 0}));
    std::vector<ContactEvent> seen;
    auto walk = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            const float x = -10.0f + 0.2f * static_cast<float>(world.steps() % 100);
            world.move_kinematic(me, at({x, 0, -1.5f}));
            world.step(1.0f / 50.0f);
            for (const ContactEvent& e : world.events())
                if (e.kind != ContactKind::trigger_stay) seen.push_back(e);
        }
    };
    seen.reserve(64);
    walk(200);
    seen.clear();
    const std::uint64_t before = test::heap_allocations;
    walk(200);
    EXPECT_EQ(test::heap_allocations - before, 0u);
    btAlignedAllocSetCustom(std::malloc, std::free);
    // The gate held the parked car throughout and the hero came and went twice.
    int hero_enters = 0;
    for (const ContactEvent& e : seen) {
        EXPECT_EQ(e.a, gate);
        EXPECT_TRUE(e.b == me) << "only the hero comes and goes";
        hero_enters += e.kind == ContactKind::trigger_begin;
    }
    EXPECT_EQ(hero_enters, 2);
    EXPECT_TRUE(world.enabled(car));
}

// An enemy that stops between blows and walks on again, over and over, among still buildings and
// volumes: its stops and starts take no heap block (the broadphase does not move it between its
// trees of moving and still things each time).
TEST(PhysicsCost, ABodyThatStopsAndGoesTakesNoHeapBlock) {
    btAlignedAllocSetCustom(counted_malloc, std::free);
    Street s;
    auto walk = [&](int cycles) {
        for (int c = 0; c < cycles; ++c) {
            // Five steps on (one way, then back: through the same volumes), then five standing.
            const float dx = c % 2 == 0 ? 0.1f : -0.1f;
            for (int i = 0; i < 5; ++i) {
                const Pose p = s.world.pose(s.hero_id);
                s.world.move_kinematic(s.hero_id, at(p.position + glm::vec3(dx, 0, 0)));
                s.world.step(1.0f / 50.0f);
            }
            for (int i = 0; i < 5; ++i)
                s.world.step(1.0f / 50.0f);
        }
    };
    walk(20);
    const std::uint64_t before = test::heap_allocations;
    walk(40);
    EXPECT_EQ(test::heap_allocations - before, 0u);
    btAlignedAllocSetCustom(std::malloc, std::free);
}

// A volume sliding a little to and fro in every step (a door, a carried zone) beside the hero: it
// meets the hero in exactly the steps in which their shapes overlap, and takes no heap block,
// whether it moves within its loose bounds in the broadphase or out of them.
TEST(PhysicsCost, AVolumeSlidingToAndFroMeetsTheHeroWhereItIsAndTakesNoHeapBlock) {
    btAlignedAllocSetCustom(counted_malloc, std::free);
    Street s;
    // The hero stands at x = 1.9: its capsule (radius 0.4) meets the 3 m volume when the volume's
    // centre is within 1.9 m of it, so between x = 0 and 3.8.
    s.world.set_pose(s.hero_id, at({1.9f, 0, 0}));
    int enters = 0;
    auto slide = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            const float x = 2.0f * std::sin(0.05f * static_cast<float>(i)) - 0.05f;
            s.world.set_pose(s.volumes[50], at({x, 1.5f, 0}));
            s.world.step(1.0f / 50.0f);
            bool inside = false;
            for (const ContactEvent& e : s.world.events())
                if (e.a == s.volumes[50] && e.b == s.hero_id) {
                    inside = e.kind != ContactKind::trigger_end;
                    enters += e.kind == ContactKind::trigger_begin;
                }
            EXPECT_EQ(inside, x > 0.0f) << "step " << i << ", the volume at x = " << x;
        }
    };
    slide(300);
    const std::uint64_t before = test::heap_allocations;
    slide(300);
    EXPECT_EQ(test::heap_allocations - before, 0u);
    EXPECT_GE(enters, 4);
    btAlignedAllocSetCustom(std::malloc, std::free);
}

// The hero walking down a street of volumes it has never been near (cars' sensors it meets for the
// first time): the first meeting of each volume takes no heap block in a steady step, neither for
// Bullet's list of the volume's candidates nor for the world's own list of who is inside.
TEST(PhysicsCost, AVolumeMetForTheFirstTimeTakesNoHeapBlock) {
    btAlignedAllocSetCustom(counted_malloc, std::free);
    Street s;
    // Past the street's volumes, eight more at one place: the hero enters them all in one step,
    // more events in a step than ever before.
    for (int k = 0; k < 8; ++k)
        s.world.add_body(volume({-60.0f, 1.5f, 0}, {2, 3, 2}));
    // On the first stretch, twelve small volumes beside the hero's way whose bounds it passes
    // through but whose shapes it never meets: Bullet's list of broadphase pairs takes there the
    // room that it keeps (it doubles its room the first time more pairs meet than before, as in a
    // scene's first seconds), with no event.
    for (int k = 0; k < 12; ++k)
        s.world.add_body(volume({-170.0f, 1.5f, 0.95f}, {1, 1, 1}));
    int enters = 0;
    auto walk = [&](float from, float to) {
        for (float x = from; x < to; x += 0.15f) {
            s.world.move_kinematic(s.hero_id, at({x, 0, 0}));
            s.world.step(1.0f / 50.0f);
            for (const ContactEvent& e : s.world.events())
                enters += e.kind == ContactKind::trigger_begin;
        }
    };
    // The first stretch of the street: the world's lists reach what the walk needs.
    walk(-198, -150);
    const int enters_before = enters;
    const std::uint64_t before = test::heap_allocations;
    walk(-150, -50);
    EXPECT_EQ(test::heap_allocations - before, 0u);
    btAlignedAllocSetCustom(std::malloc, std::free);
    EXPECT_EQ(enters - enters_before, 25 + 8) << "the hero entered each volume of that stretch once";
}

// Steps that leave Bullet's solver out while every dynamic body sleeps still wake a sleeper that a
// kinematic body comes to: a crate asleep on the ground is pushed away by a kinematic block.
TEST(PhysicsCost, ASleepingCrateIsStillPushedByAKinematicBlock) {
    PhysicsWorld world;
    world.add_body(box(BodyKind::static_body, {0, -0.5f, 0}, {100, 1, 100}));
    BodyDesc crate = box(BodyKind::dynamic, {0, 0.5f, 0}, {1, 1, 1});
    crate.mass = 10.0f;
    const BodyId crate_id = world.add_body(crate);
    const BodyId block = world.add_body(box(BodyKind::kinematic, {-20, 0.5f, 0}, {1, 1, 1}));
    for (int i = 0; i < 400; ++i)
        world.step(1.0f / 50.0f);
    std::vector<BodyId> awake;
    world.awake_bodies(awake);
    ASSERT_TRUE(awake.empty()) << "the crate has fallen asleep";
    const float rest_x = world.pose(crate_id).position.x;
    for (int i = 0; i < 150; ++i) {
        world.move_kinematic(block, at({-20.0f + 0.2f * static_cast<float>(i + 1), 0.5f, 0}));
        world.step(1.0f / 50.0f);
    }
    EXPECT_GT(world.pose(crate_id).position.x, rest_x + 5.0f);
}

} // namespace
} // namespace vantor
