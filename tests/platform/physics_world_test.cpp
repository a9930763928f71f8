// The physics world: contact events exact to the step, bodies switched, removed and moved between
// steps, falling bodies, gravity and kinematic switches, queries with masks, determinism.

#include "platform/physics/physics_world.hpp"
#include "support/physics_bodies.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace vantor {
namespace {

using test::box;
using test::ground;
using test::hero;
using test::volume;

using Events = std::vector<std::string>;

// Steps small scenes at a fixed rate and compares the contact events, poses and query results with
// values worked out by hand. Bodies go in through a wrapper that ties each one to a name, so
// events read as short phrases that can be compared as text. The usual round is to change
// something, step once, then read the events, because a change shows up in the events of the step
// after it. The tables of cases feed parameterised tests, and each test builds its own world, so
// nothing carries over between them. The determinism test runs one scene twice and compares the
// results exactly.
std::string test_name(std::string n) {
    // Googletest accepts only letters, digits and underscores in the name of a parameterised case.
    // Names in one table must still differ after this, since duplicates are rejected. The cast
    // matters because std::isalnum is undefined for a negative char.
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

// A world whose bodies have names, and whose events read as "enter Zone Hero".
struct NamedWorld {
    PhysicsWorld world;
    std::map<std::string, BodyId> ids;
    std::map<std::uint32_t, std::string> names;

    BodyId add(const std::string& name, BodyDesc desc) {
        // Gives each body its own user number, 100 for the first and 101 for the second, whatever
        // the caller had set. The ray test reads it back from the hit.
        desc.user = names.size() + 100;
        const BodyId id = world.add_body(desc);
        ids[name] = id;
        names[id.value] = name;
        return id;
    }
    // Throws on a name that was not added, so a typing error in a test fails at once instead of
    // using an empty id.
    BodyId operator[](const std::string& name) const { return ids.at(name); }

    Events step() {
        world.step(1.0f / 50.0f);
        Events out;
        for (const ContactEvent& e : world.events()) {
            // Indexed by the number of the event's kind, so the words must stay in the order of
            // the ContactKind values and there must be one for each kind that can occur.
            static const char* words[] = {"exit", "enter", "stay", "part", "hit"};
            out.push_back(fmt::format("{} {} {}", words[static_cast<int>(e.kind)], names.at(e.a.value),
                                      names.at(e.b.value)));
        }
        return out;
    }
    // Puts the world's step count, read after the step, before each event. Two logs are then equal
    // only if the same events came in the same steps, not merely in the same order.
    Events run(int steps) {
        Events all;
        for (int i = 0; i < steps; ++i)
            for (auto& e : step())
                all.push_back(fmt::format("{}: {}", world.steps(), e));
        return all;
    }
};

// An upright pose; the quaternion is written w first, so {1, 0, 0, 0} is no rotation. The default
// height of 1 is that of the volume's centre in the cases below, so most moves need only x.
Pose at(float x, float y = 1.0f, float z = 0.0f) {
    return Pose{{x, y, z}, {1, 0, 0, 0}};
}

// One step of a case: what is done before the step, then the events it must report.
struct Stage {
    std::function<void(NamedWorld&)> before;
    Events events;
};

struct VolumeCase {
    const char* name;
    std::vector<Stage> stages;
};

// A 2 m volume at the origin and the hero 10 m away; each case moves or switches things between
// steps and names the events of every step.
const std::vector<VolumeCase> volume_cases = {
    {"walks in and out through a kinematic move",
     {{[](NamedWorld& w) { w.world.move_kinematic(w["Hero"], at(-3)); }, {}},
      {[](NamedWorld& w) { w.world.move_kinematic(w["Hero"], at(-1)); }, {"enter Zone Hero"}},
      {[](NamedWorld& w) { w.world.move_kinematic(w["Hero"], at(0)); }, {"stay Zone Hero"}},
      {[](NamedWorld& w) { w.world.move_kinematic(w["Hero"], at(1)); }, {"stay Zone Hero"}},
      {[](NamedWorld& w) { w.world.move_kinematic(w["Hero"], at(3)); }, {"exit Zone Hero"}},
      {[](NamedWorld&) {}, {}}}},
    {"teleported in and out",
     {{[](NamedWorld& w) { w.world.set_pose(w["Hero"], at(0)); }, {"enter Zone Hero"}},
      {[](NamedWorld& w) { w.world.set_pose(w["Hero"], at(20)); }, {"exit Zone Hero"}},
      {[](NamedWorld& w) { w.world.set_pose(w["Hero"], at(0)); }, {"enter Zone Hero"}}}},
    {"body switched off and on inside",
     {{[](NamedWorld& w) { w.world.set_pose(w["Hero"], at(0)); }, {"enter Zone Hero"}},
      {[](NamedWorld& w) { w.world.set_enabled(w["Hero"], false); }, {"exit Zone Hero"}},
      {[](NamedWorld&) {}, {}},
      {[](NamedWorld& w) { w.world.set_enabled(w["Hero"], true); }, {"enter Zone Hero"}},
      {[](NamedWorld& w) {
           // Both switches come before a single step, and the world has to report the end and the
           // new beginning, in that order, rather than fold them into a stay.
           w.world.set_enabled(w["Hero"], false);
           w.world.set_enabled(w["Hero"], true);
       },
       {"exit Zone Hero", "enter Zone Hero"}},
      {[](NamedWorld&) {}, {"stay Zone Hero"}}}},
    {"volume switched off and on around the body",
     {{[](NamedWorld& w) { w.world.set_pose(w["Hero"], at(0)); }, {"enter Zone Hero"}},
      {[](NamedWorld& w) { w.world.set_enabled(w["Zone"], false); }, {"exit Zone Hero"}},
      {[](NamedWorld&) {}, {}},
      {[](NamedWorld& w) { w.world.set_enabled(w["Zone"], true); }, {"enter Zone Hero"}}}},
    {"body removed mid-contact",
     {{[](NamedWorld& w) { w.world.set_pose(w["Hero"], at(0)); }, {"enter Zone Hero"}},
      {[](NamedWorld& w) { w.world.remove_body(w["Hero"]); }, {"exit Zone Hero"}},
      {[](NamedWorld&) {}, {}}}},
    {"volume removed mid-contact",
     {{[](NamedWorld& w) { w.world.set_pose(w["Hero"], at(0)); }, {"enter Zone Hero"}},
      {[](NamedWorld& w) { w.world.remove_body(w["Zone"]); }, {"exit Zone Hero"}},
      {[](NamedWorld&) {}, {}}}},
    {"volume reshaped around the body, then shrunk away from it and grown back",
     {{[](NamedWorld& w) { w.world.set_pose(w["Hero"], at(1.4f)); }, {"enter Zone Hero"}},
      {[](NamedWorld& w) { w.world.set_shape(w["Zone"], {ShapeKind::box, {4, 2, 4}, 0.5f, 2.0f, 1, {}}); },
       {"stay Zone Hero"}},
      {[](NamedWorld& w) { w.world.set_shape(w["Zone"], {ShapeKind::box, {1, 2, 1}, 0.5f, 2.0f, 1, {}}); },
       {"exit Zone Hero"}},
      {[](NamedWorld&) {}, {}},
      {[](NamedWorld& w) { w.world.set_shape(w["Zone"], {ShapeKind::box, {4, 2, 4}, 0.5f, 2.0f, 1, {}}); },
       {"enter Zone Hero"}},
      {[](NamedWorld& w) { w.world.set_pose(w["Hero"], at(20)); }, {"exit Zone Hero"}},
      {[](NamedWorld&) {}, {}}}},
    {"switched to dynamic and back inside: the contact carries on",
     {{[](NamedWorld& w) { w.world.set_pose(w["Hero"], at(0)); }, {"enter Zone Hero"}},
      {[](NamedWorld& w) {
           // Without gravity the hero is not pulled down once it is dynamic, so the change of kind
           // is all that could disturb the contact.
           w.world.set_gravity_enabled(w["Hero"], false);
           w.world.set_kinematic(w["Hero"], false);
       },
       {"stay Zone Hero"}},
      {[](NamedWorld& w) { w.world.set_kinematic(w["Hero"], true); }, {"stay Zone Hero"}}}},
};

class VolumeContacts : public testing::TestWithParam<VolumeCase> {};

// Runs one row of the table in a new world. The volume is added first and the hero starts 10 m
// off, so the first stage begins without a contact. Stages build on each other: each starts from
// the state the one before it left, and they can't be reordered on their own.
TEST_P(VolumeContacts, EventsAreExactToTheStep) {
    NamedWorld w;
    w.add("Zone", volume({0, 1, 0}, {2, 2, 2}));
    w.add("Hero", hero({10, 1, 0}));
    int k = 0;
    for (const Stage& s : GetParam().stages) {
        s.before(w);
        EXPECT_EQ(w.step(), s.events) << "stage " << k;
        ++k;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VolumeContacts, testing::ValuesIn(volume_cases),
                         [](const auto& p) { return test_name(p.param.name); });

// Each shape of volume against each shape of body, the body coming in along x a millimetre or so
// at a time up to its face and then to the volume's centre: inside exactly from the step in which
// the surfaces meet (a 1 mm gap is out, a 1 mm overlap in), and deep inside too.
TEST(PhysicsWorld, AVolumeMeetsEachShapeWhereItsSurfaceIs) {
    // The half extent is written by hand and must agree with the shape. For the lying capsule it
    // is 0.8, half of its 1.6 height, because the height includes the round ends; the radius is
    // not added to it.
    struct Shape {
        const char* name;
        ShapeDesc desc;
        float half_x; // its half extent along x
    };
    const Shape shapes[] = {
        {"box", {ShapeKind::box, {2.0f, 2.0f, 2.0f}, 0.5f, 2.0f, 1, {}}, 1.0f},
        {"sphere", {ShapeKind::sphere, {}, 0.75f, 2.0f, 1, {}}, 0.75f},
        {"capsule", {ShapeKind::capsule, {}, 0.4f, 1.8f, 1, {0.0f, 0.9f, 0.0f}}, 0.4f},
        {"lying capsule", {ShapeKind::capsule, {}, 0.3f, 1.6f, 0, {}}, 0.8f},
    };
    for (const Shape& v : shapes)
        for (const Shape& b : shapes) {
            NamedWorld w;
            BodyDesc vd;
            vd.trigger = true;
            vd.shape = v.desc;
            vd.position = {0, 1, 0};
            w.add("Zone", vd);
            BodyDesc bd;
            bd.kind = BodyKind::kinematic;
            bd.group = collision_group::hero;
            bd.shape = b.desc;
            // Both centres at the same height, whatever the shapes' offsets.
            bd.position = {20, 1 + v.desc.center.y - b.desc.center.y, 0};
            w.add("Body", bd);
            // A step with the body 20 m away, so that the approach starts from a world that
            // already knows both bodies and has no contact between them.
            w.step();
            // The distance between centres along x at which the surfaces just meet, for example
            // 1.0 + 0.75 = 1.75 for a box and a sphere. It holds only because both centres are at
            // one height.
            const float touch = v.half_x + b.half_x;
            bool inside = false;
            for (int k = 5; k >= -5; --k) {
                // Runs from 0.009 at k = 5 down to 0.001 at k = 1, then from -0.001 at k = 0 to
                // -0.011 at k = -5. That is five steps outside, the entering step, and five steps
                // of staying.
                const float gap = 0.002f * static_cast<float>(k) - 0.001f; // never exactly 0
                w.world.set_pose(w["Body"], at(touch + gap, bd.position.y));
                const Events e = w.step();
                const Events want = gap < 0.0f ? Events{inside ? "stay Zone Body" : "enter Zone Body"} : Events{};
                EXPECT_EQ(e, want) << b.name << " in " << v.name << " with a gap of " << gap;
                // Taken from what the world reported, not from the gap. If an enter comes one step
                // early, that step fails, but the next one rightly expects a stay, so one error
                // does not spread over the rest of the approach.
                inside = !e.empty();
            }
            w.world.set_pose(w["Body"], at(0.0f, bd.position.y));
            EXPECT_EQ(w.step(), Events{"stay Zone Body"}) << b.name << " deep in " << v.name;
        }
}

// A volume whose box sits 5 m off its origin along its own z, turned a quarter about y: its box is
// at x = 5, where the hero is reported inside; at z = 5 (where it would be unturned) it is not.
TEST(PhysicsWorld, VolumeWithAnOffsetCentreIsWhereItsTurnedCentrePutsIt) {
    // The third place, the volume's own origin, catches an offset that is ignored altogether. The
    // quarter turn takes the centre (0, 0, 5) to (5, 0, 0), so the box spans x from 4 to 6 and is
    // well clear of both other places.
    struct Case {
        glm::vec3 hero_at;
        Events first_step;
    };
    for (const Case& c : {Case{{5, 1, 0}, {"enter Zone Hero"}}, Case{{0, 1, 5}, {}}, Case{{0, 1, 0}, {}}}) {
        NamedWorld w;
        BodyDesc zone = volume({0, 1, 0}, {2, 2, 2});
        zone.shape.center = {0, 0, 5};
        zone.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
        w.add("Zone", zone);
        w.add("Hero", hero(c.hero_at));
        EXPECT_EQ(w.step(), c.first_step) << c.hero_at.x << " " << c.hero_at.z;
    }
}

TEST(PhysicsWorld, RemovedBodyAppearsInNoLaterEvent) {
    NamedWorld w;
    w.add("Zone", volume({0, 1, 0}, {4, 2, 4}));
    w.add("Hero", hero({0, 1, 0}));
    w.add("Ball", hero({1.5f, 1, 0}));
    EXPECT_EQ(w.step(), (Events{"enter Zone Hero", "enter Zone Ball"}));
    // The id is kept by value for the checks after the removal. The volume comes first in its
    // contacts, so the loop below looks for the removed body as the second one.
    const BodyId gone = w["Hero"];
    w.world.remove_body(gone);
    EXPECT_EQ(w.step(), (Events{"exit Zone Hero", "stay Zone Ball"}));
    EXPECT_FALSE(w.world.contains(gone));
    // The comma runs the step first and then hands its events to the loop, so the step is taken
    // once per round and not once per event.
    for (int i = 0; i < 5; ++i)
        for (const ContactEvent& e : (w.world.step(0.02f), w.world.events()))
            EXPECT_NE(e.b, gone);
}

TEST(PhysicsWorld, VolumeSwitchedOnAroundARestingBodyBeginsAContact) {
    NamedWorld w;
    w.add("Ground", ground());
    w.add("Crate", box(BodyKind::dynamic, {0, 0.5f, 0}, {1, 1, 1}));
    w.run(150); // settles and falls asleep
    std::vector<BodyId> awake;
    w.world.awake_bodies(awake);
    // A precondition of the test: if the crate were still awake, the enter and stay below would
    // say nothing about sleeping bodies.
    EXPECT_TRUE(awake.empty());
    BodyDesc z = volume({0, 0.5f, 0}, {3, 3, 3});
    // Added switched off, so that the step after it shows that a disabled volume reports nothing,
    // and only the later switch can begin the contact.
    z.enabled = false;
    w.add("Zone", z);
    EXPECT_EQ(w.step(), Events{});
    w.world.set_enabled(w["Zone"], true);
    EXPECT_EQ(w.step(), Events{"enter Zone Crate"});
    EXPECT_EQ(w.step(), Events{"stay Zone Crate"});
    w.world.apply_impulse(w["Crate"], {0, 5, 0});
    w.step();
    w.world.awake_bodies(awake);
    // The impulse must wake the crate, and the list must hold the crate alone, with neither the
    // ground nor the volume in it.
    EXPECT_EQ(awake, std::vector<BodyId>{w["Crate"]});
}

// The events of a step describe the poses the step ended with: a ball falling through a volume is
// reported inside in exactly the steps after which its pose overlaps the volume.
TEST(PhysicsWorld, FallingBallThroughAVolumeIsReportedByTheStepsItEndsInside) {
    NamedWorld w;
    w.add("Zone", volume({0, 3, 0}, {4, 2, 4}));
    BodyDesc ball;
    ball.kind = BodyKind::dynamic;
    ball.shape.kind = ShapeKind::sphere;
    ball.shape.radius = 0.5f;
    ball.position = {0, 6, 0};
    w.add("Ball", ball);
    bool was_inside = false;
    int inside_steps = 0;
    for (int i = 0; i < 60; ++i) {
        const Events events = w.step();
        const float y = w.world.pose(w["Ball"]).position.y;
        // The volume reaches from y = 2 to y = 4 and the ball's radius is 0.5, so the ball
        // overlaps it while its centre is between 1.5 and 4.5. It starts at 6, enters after about
        // 28 steps and leaves after about 48, within the 60 steps of the loop.
        const bool inside = y - 0.5f <= 4.0f && y + 0.5f >= 2.0f;
        Events expected;
        // At most one of the two lines adds an event: a change gives an enter or an exit, and a
        // stay needs the ball inside both before and after the step.
        if (inside != was_inside) expected.push_back(inside ? "enter Zone Ball" : "exit Zone Ball");
        if (inside && was_inside) expected.push_back("stay Zone Ball");
        EXPECT_EQ(events, expected) << "step " << i + 1 << ", ball at " << y;
        inside_steps += inside;
        was_inside = inside;
    }
    // Guards against passing on empty lists: the ball must really have spent some steps inside,
    // and the next check has it out again by the end.
    EXPECT_GT(inside_steps, 3);
    EXPECT_FALSE(was_inside);
}

TEST(PhysicsWorld, FallingBoxHitsTheGroundOnceAndComesToRest) {
    NamedWorld w;
    w.add("Ground", ground());
    w.add("Crate", box(BodyKind::dynamic, {0, 2.0f, 0}, {1, 1, 1}));
    ContactEvent hit;
    int hits = 0;
    std::uint64_t hit_step = 0;
    for (int i = 0; i < 150; ++i) {
        w.world.step(0.02f);
        for (const ContactEvent& e : w.world.events()) {
            // Any other kind of event fails the test, so the crate may not lose the ground again
            // in a bounce, and later steps of resting may not report anything.
            ASSERT_EQ(e.kind, ContactKind::collision_begin);
            hit = e;
            hit_step = w.world.steps();
            ++hits;
        }
    }
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(hit.a, w["Ground"]);
    EXPECT_EQ(hit.b, w["Crate"]);
    // Fallen 1.5 m: about 5.4 m/s downwards, seen from the ground as the crate coming at it.
    EXPECT_NEAR(hit.relative_velocity.y, 5.4f, 0.3f);
    // The normal points down, from the crate (b) towards the ground (a). The velocity above is
    // positive for the matching reason: it is a's minus b's, 0 - (-5.4).
    EXPECT_NEAR(hit.normal.y, -1.0f, 1e-3f);
    EXPECT_NEAR(hit.point.y, 0.0f, 0.05f);
    // 1.5 m at g takes about 0.55 s, 28 steps.
    EXPECT_NEAR(static_cast<double>(hit_step), 28.0, 2.0);
    EXPECT_NEAR(w.world.pose(w["Crate"]).position.y, 0.5f, 0.02f);
}

TEST(PhysicsWorld, BodyRemovedFromUnderARestingBoxLetsItFallAndEndsTheContact) {
    NamedWorld w;
    w.add("Shelf", box(BodyKind::static_body, {0, 1.5f, 0}, {2, 1, 2}));
    w.add("Ground", ground());
    w.add("Crate", box(BodyKind::dynamic, {0, 2.5f, 0}, {1, 1, 1}));
    // The crate starts exactly on the shelf's top, at y = 2, and gets 3 s to come to rest, so the
    // removal meets a settled contact.
    w.run(150);
    w.world.remove_body(w["Shelf"]);
    EXPECT_EQ(w.step(), Events{"part Shelf Crate"});
    // The 2 m fall takes about 0.64 s, or 32 steps, which leaves the rest of the 100 for settling.
    // The crate falls only if the removal wakes it, should it be asleep by then.
    w.run(100);
    EXPECT_NEAR(w.world.pose(w["Crate"]).position.y, 0.5f, 0.02f);
}

TEST(PhysicsWorld, StaticBodyTeleportedAwayFromUnderAnAsleepBoxLetsItFall) {
    NamedWorld w;
    w.add("Shelf", box(BodyKind::static_body, {0, 1.5f, 0}, {2, 1, 2}));
    w.add("Ground", ground());
    w.add("Crate", box(BodyKind::dynamic, {0, 2.5f, 0}, {1, 1, 1}));
    w.run(150);
    // Nothing touches the crate itself here, so moving the shelf has to wake what rested on it.
    // Otherwise the crate would hang in the air at 2.5.
    w.world.set_pose(w["Shelf"], at(10, 1.5f));
    EXPECT_EQ(w.step(), Events{"part Shelf Crate"});
    w.run(100);
    EXPECT_NEAR(w.world.pose(w["Crate"]).position.y, 0.5f, 0.02f);
    // Found where it went, not where it was.
    const auto hit = w.world.ray_cast({0, 1.5f, -10}, {0, 1.5f, 10});
    EXPECT_FALSE(hit && hit->body == w["Shelf"]);
    const auto moved = w.world.ray_cast({10, 1.5f, -10}, {10, 1.5f, 10});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->body, w["Shelf"]);
}

TEST(PhysicsWorld, GravitySwitchImpulseAndVelocity) {
    NamedWorld w;
    BodyDesc d = box(BodyKind::dynamic, {0, 5, 0}, {1, 1, 1});
    d.gravity = false;
    d.mass = 2.0f;
    const BodyId b = w.add("Crate", d);
    w.run(50);
    // Compared exactly, without a tolerance: with gravity off and no forces, a second of stepping
    // must not shift the body at all.
    EXPECT_EQ(w.world.pose(b).position, glm::vec3(0, 5, 0));
    w.world.apply_impulse(b, {4, 0, 0});
    // An impulse of 4 on a mass of 2 gives 2 m/s, and the velocity shows it before any step. The
    // 50 steps that follow last 1 s, hence the 2 m travelled.
    EXPECT_NEAR(w.world.velocity(b).x, 2.0f, 1e-5f);
    w.run(50);
    EXPECT_NEAR(w.world.pose(b).position.x, 2.0f, 1e-3f);
    EXPECT_NEAR(w.world.pose(b).position.y, 5.0f, 1e-5f);

    w.world.set_velocity(b, {0, 0, 0});
    w.world.set_gravity_enabled(b, true);
    w.run(50);
    EXPECT_NEAR(w.world.velocity(b).y, -9.81f, 0.05f);
    // The tolerance leaves room for stepping in time: adding to the speed first and then moving
    // gives 9.81 * 0.02 * 0.02 * (50 * 51 / 2), about 5.00 m, against 4.905 m from the formula.
    EXPECT_NEAR(w.world.pose(b).position.y, 5.0f - 0.5f * 9.81f, 0.15f);

    w.world.set_kinematic(b, true);
    // The body is falling at nearly 10 m/s when it is made kinematic. That speed must not carry it
    // on, so its position has to stay exactly as read here.
    const glm::vec3 held = w.world.pose(b).position;
    w.run(20);
    EXPECT_EQ(w.world.pose(b).position, held);
}

TEST(PhysicsWorld, ValuesThatAreNotNumbersAreRefused) {
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    NamedWorld w;
    BodyDesc bad = box(BodyKind::dynamic, {nan, 0, 0}, {1, 1, 1});
    EXPECT_FALSE(w.world.add_body(bad));
    bad = box(BodyKind::dynamic, {0, 0, 0}, {1, inf, 1});
    EXPECT_FALSE(w.world.add_body(bad));
    bad = box(BodyKind::dynamic, {0, 0, 0}, {1, 1, 1});
    // A quaternion of length zero can't be normalised and so stands for no rotation, though each
    // of its numbers is finite.
    bad.rotation = glm::quat(0, 0, 0, 0);
    EXPECT_FALSE(w.world.add_body(bad));

    BodyDesc d = box(BodyKind::dynamic, {0, 5, 0}, {1, 1, 1});
    d.gravity = false;
    const BodyId b = w.add("Crate", d);
    // Each of these calls must leave the body as it was. They are not checked one by one: the good
    // steps further down would bring out any bad value that had been stored, and the body has no
    // gravity so that its pose can be compared exactly.
    w.world.set_pose(b, Pose{{nan, 0, 0}, {1, 0, 0, 0}});
    w.world.set_velocity(b, {inf, 0, 0});
    w.world.apply_impulse(b, {0, nan, 0});
    w.world.set_mass(b, -1.0f);
    w.world.step(0.0f);
    w.world.step(nan);
    // Neither a step of zero length nor one of NaN counts as a step.
    EXPECT_EQ(w.world.steps(), 0u);
    w.run(10);
    EXPECT_EQ(w.world.pose(b).position, glm::vec3(0, 5, 0));
    EXPECT_EQ(w.world.velocity(b), glm::vec3(0.0f));
    EXPECT_EQ(w.world.mass(b), 1.0f);
}

TEST(PhysicsWorld, KinematicMovePushesADynamicBody) {
    NamedWorld w;
    w.add("Ground", ground());
    w.add("Crate", box(BodyKind::dynamic, {2, 0.5f, 0}, {1, 1, 1}));
    const BodyId pusher = w.add("Pusher", box(BodyKind::kinematic, {0, 0.5f, 0}, {1, 1, 1}));
    w.run(10);
    for (int i = 1; i <= 50; ++i) {
        // Moves 0.04 m a step, 2 m/s, and has to be called again before each step. The pusher's
        // front face starts at 0.5, reaches the crate's side at 1.5 in round 25 and ends at 2.5,
        // so a crate that was pushed ahead has its centre well past the 2.5 asked for.
        w.world.move_kinematic(pusher, at(0.04f * static_cast<float>(i), 0.5f));
        w.world.step(0.02f);
    }
    EXPECT_GT(w.world.pose(w["Crate"]).position.x, 2.5f);
}

struct QueryCase {
    const char* name;
    std::uint32_t mask;
    Events overlap;  // bodies within 3 m of the origin
    const char* ray; // first hit from x = -10 to x = 10
};

const std::vector<QueryCase> query_cases = {
    {"solids", collision_group::solids, {"Wall", "Crate"}, "Wall"},
    {"moving only", collision_group::moving, {"Crate"}, "Crate"},
    {"volumes only", collision_group::volume, {"Zone"}, "Zone"},
    {"everything", collision_group::all, {"Wall", "Zone", "Crate"}, "Zone"},
    {"the hero group, which nothing here is in", collision_group::hero, {}, ""},
};

class Queries : public testing::TestWithParam<QueryCase> {};

// Along the ray the faces come at -3.5 for the volume, -2.25 for the wall and 1.5 for the crate,
// so each mask changes which is met first. The far body is out of reach of the sphere, and the
// disabled one sits at its centre, where it would be found if it counted.
TEST_P(Queries, OverlapAndRayFollowTheMask) {
    NamedWorld w;
    w.add("Wall", box(BodyKind::static_body, {-2, 1, 0}, {0.5f, 2, 4}));
    w.add("Zone", volume({-3, 1, 0}, {1, 1, 1}));
    BodyDesc c = box(BodyKind::dynamic, {2, 1, 0}, {1, 1, 1});
    c.gravity = false;
    w.add("Crate", c);
    w.add("Far", box(BodyKind::static_body, {0, 1, 30}, {1, 1, 1}));
    BodyDesc off = box(BodyKind::static_body, {0, 1, 0}, {1, 1, 1});
    off.enabled = false;
    w.add("Off", off);

    std::vector<BodyId> found;
    // No step has been taken, so queries must see bodies as soon as they are added. The names are
    // compared in order, which is the order of adding.
    w.world.overlap_sphere({0, 1, 0}, 3.0f, GetParam().mask, found);
    Events names;
    for (BodyId id : found)
        names.push_back(w.names.at(id.value));
    EXPECT_EQ(names, GetParam().overlap);

    const auto hit = w.world.ray_cast({-10, 1, 0}, {10, 1, 0}, GetParam().mask);
    // Both arms become a std::string, so the comparison is of the text and not of pointers. An
    // empty string stands for no hit.
    EXPECT_EQ(hit ? w.names.at(hit->body.value) : "", GetParam().ray);
    if (hit && std::string(GetParam().ray) == "Wall") {
        EXPECT_NEAR(hit->point.x, -2.25f, 1e-3f);
        EXPECT_NEAR(hit->normal.x, -1.0f, 1e-3f);
        EXPECT_NEAR(hit->distance, 7.75f, 1e-3f);
        EXPECT_EQ(hit->user, w.world.user(w["Wall"]));
    }
}

INSTANTIATE_TEST_SUITE_P(Masks, Queries, testing::ValuesIn(query_cases),
                         [](const auto& p) { return test_name(p.param.name); });

// All the bodies overlap the first volume, but the wall and the other volume must give no event
// with it. The crate begins at x = 0.75, clear of the smaller volume that ends at 0.5, so only the
// hero meets both volumes.
TEST(PhysicsWorld, VolumesMeetOnlyTheHeroAndMovingBodies) {
    NamedWorld w;
    w.add("Zone", volume({0, 1, 0}, {4, 4, 4}));
    w.add("Wall", box(BodyKind::static_body, {0, 1, 0}, {1, 1, 1}));
    w.add("Other", volume({0, 1, 0}, {1, 1, 1}));
    BodyDesc c = box(BodyKind::dynamic, {1, 1, 0}, {0.5f, 0.5f, 0.5f});
    c.gravity = false;
    w.add("Crate", c);
    w.add("Hero", hero({-0.8f, 1, 0}));
    EXPECT_EQ(w.step(), (Events{"enter Zone Crate", "enter Zone Hero", "enter Other Hero"}));
}

// A pile of crates dropped through a volume onto the ground, one removed on the way.
Events pile_log(std::vector<Pose>& end_poses) {
    NamedWorld w;
    w.add("Ground", ground());
    w.add("Zone", volume({0, 2, 0}, {3, 1, 3}));
    for (int i = 0; i < 8; ++i) {
        BodyDesc d = box(BodyKind::dynamic,
                         {0.3f * static_cast<float>(i % 3), 4.0f + 1.1f * static_cast<float>(i),
                          0.2f * static_cast<float>(i % 2)},
                         {1, 1, 1});
        d.rotation = glm::angleAxis(0.3f * static_cast<float>(i), glm::vec3(0, 1, 0));
        w.add(fmt::format("Crate{}", i), d);
    }
    Events log = w.run(60);
    w.world.remove_body(w["Crate3"]);
    for (auto& e : w.run(140))
        log.push_back(e);
    // The removed crate has no pose to read, so seven poses come back, in the order of the crates'
    // numbers.
    for (int i = 0; i < 8; ++i)
        if (i != 3) end_poses.push_back(w.world.pose(w[fmt::format("Crate{}", i)]));
    return log;
}

TEST(PhysicsWorld, SameSetupTwiceGivesTheSameEventLog) {
    std::vector<Pose> first_poses;
    std::vector<Pose> second_poses;
    const Events first = pile_log(first_poses);
    const Events second = pile_log(second_poses);
    EXPECT_EQ(first, second);
    // Two empty logs would be equal too, so the scene must have reported something.
    EXPECT_FALSE(first.empty());
    for (std::size_t i = 0; i < first_poses.size(); ++i) {
        // Exact equality is meant here: a tolerance would hide small differences that grow in a
        // longer run.
        EXPECT_EQ(first_poses[i].position, second_poses[i].position);
        EXPECT_EQ(first_poses[i].rotation, second_poses[i].rotation);
    }
}

} // namespace
} // namespace vantor

namespace vantor {
namespace {

// A sphere cast meets what a ray of its centre would pass by: it stops where the sphere first
// touches (its centre the radius off the face), within the mask, and a disabled body is not met.
TEST(PhysicsWorld, ASphereCastStopsWhereTheSphereFirstTouches) {
    NamedWorld w;
    w.add("Wall", box(BodyKind::static_body, {-2, 1, 0}, {0.5f, 2, 4})); // x -2.25..-1.75, z -2..2
    BodyDesc c = box(BodyKind::dynamic, {-6, 1, 0}, {1, 1, 1});
    c.gravity = false;
    c.group = collision_group::moving;
    w.add("Crate", c);
    BodyDesc off = box(BodyKind::static_body, {4, 1, 0}, {1, 1, 1}); // first on the way, were it on
    off.enabled = false;
    w.add("Off", off);
    struct Case {
        float z;      // of the path, along x from +10 to -10
        float radius;
        std::uint32_t mask;
        const char* hit; // "" for none
        // Zero leaves the distance unchecked, both for rows without a hit and for the grazing one,
        // where the sphere touches an edge and not the face.
        float distance;
    };
    // The wall's near face is at x = -1.75, 11.75 m from the start, and the crate's at -5.5, 15.5
    // m away; the radius comes off each. At z = 2.3 the path runs 0.3 m beside the wall's end at z
    // = 2, so a radius of 0.5 touches it and one of 0.2 does not.
    const Case cases[] = {
        {0, 0.5f, collision_group::static_geometry, "Wall", 11.75f - 0.5f},
        {0, 0.01f, collision_group::static_geometry, "Wall", 11.75f - 0.01f},
        {2.3f, 0.5f, collision_group::static_geometry, "Wall", 0}, // grazes the wall's end
        {2.3f, 0.2f, collision_group::static_geometry, "", 0},     // passes it
        {2.3f, 0.2f, collision_group::solids, "", 0},
        {0, 0.5f, collision_group::moving, "Crate", 15.5f - 0.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "z " << k.z << " radius " << k.radius << " mask " << k.mask);
        const auto hit = w.world.sphere_cast({10, 1, k.z}, {-10, 1, k.z}, k.radius, k.mask);
        EXPECT_EQ(hit ? w.names.at(hit->body.value) : "", k.hit);
        if (hit && k.distance > 0) {
            EXPECT_NEAR(hit->distance, k.distance, 0.02f);
        }
        if (hit && std::string(k.hit) == "Wall" && k.z == 0) {
            // The point lies on the wall's face, not at the sphere's centre, which has stopped a
            // radius short of it.
            EXPECT_NEAR(hit->point.x, -1.75f, 0.02f);
        }
    }
    EXPECT_FALSE(w.world.sphere_cast({10, 1, 0}, {10, 1, 0}, 0.5f)); // no way to go
}

} // namespace
} // namespace vantor
