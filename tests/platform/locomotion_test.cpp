// The locomotion package through real frames: ground movement of a capsule hero, the behaviour
// manager, the fly mode and the orbit camera, in scenes of static boxes.

#include "platform/physics/collider.hpp"
#include "platform/core/components.hpp"
#include "platform/kit/fly_mode.hpp"
#include "platform/kit/locomotion.hpp"
#include "platform/kit/orbit_camera.hpp"
#include "platform/physics/physics_system.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <string>

namespace vantor::test {
namespace {

std::string box(const std::string& name, const std::string& position, const std::string& size) {
    return R"({"name": ")" + name + R"(", "position": )" + position +
           R"(, "components": [{"type": "Collider", "size": )" + size + "}]}";
}

const std::string ground = box("Ground", "[0, -0.5, 0]", "[400, 1, 400]");

// The hero: feet at its position, facing +x, a kinematic capsule with locomotion and fly mode.
std::string hero(const std::string& position, const std::string& locomotion_fields = "{}") {
    return R"({"name": "Hero", "tag": "Player", "position": )" + position + R"(, "rotation": [0, 90, 0],
        "components": [{"type": "Collider", "shape": "capsule", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
                       {"type": "RigidBody", "kinematic": true},
                       {"type": "Animator", "bools": ["waik"]},
                       {"type": "Locomotion", "fields": )" +
           locomotion_fields + R"(},
                       {"type": "FlyMode"}]})";
}

class LocomotionTest : public EngineTest {
protected:
    LocomotionTest() { registry.hooks.hero_tag = "Player"; } // the hero's tag, as a game sets it
    // Runs frames of one physics step each for `seconds`.
    void run_for(float seconds) {
        const int n = static_cast<int>(std::lround(seconds / Engine::fixed_delta));
        for (int i = 0; i < n; ++i)
            engine.frame(Engine::fixed_delta);
    }
    void stick(float h, float v) {
        engine.input().set_axis("Horizontal", h);
        engine.input().set_axis("Vertical", v);
    }
    glm::vec3 hero_at() { return object("/Hero").transform().position(); }
    glm::vec3 hero_facing() { return object("/Hero").transform().forward(); }
    Locomotion& loco() { return component<Locomotion>("/Hero"); }
    FlyMode& fly() { return component<FlyMode>("/Hero"); }
};

TEST_F(LocomotionTest, TheStickWalksAndTurnsTheHeroAndTheAnimatorFollows) {
    struct Case {
        float h, v;
        glm::vec3 way;
    };
    for (const Case& c : {Case{0, 1, {0, 0, 1}}, Case{1, 0, {1, 0, 0}}, Case{0, -1, {0, 0, -1}},
                          Case{-0.7071f, 0.7071f, {-0.7071f, 0, 0.7071f}}}) {
        SCOPED_TRACE(testing::Message() << "stick " << c.h << ", " << c.v);
        run_scene("S", ground + "," + hero("[0, 0, 0]"));
        stick(c.h, c.v);
        run_for(1.0f);
        const glm::vec3 moved = hero_at();
        EXPECT_NEAR(glm::length(moved), 4.0f, 0.1f); // walk_speed 4 for a second
        EXPECT_GT(glm::dot(glm::normalize(moved), c.way), 0.999f);
        EXPECT_NEAR(moved.y, 0.0f, 1e-4f);
        EXPECT_GT(glm::dot(hero_facing(), c.way), 0.999f);
        EXPECT_TRUE(component<Animator>("/Hero").get_bool("waik"));
        stick(0, 0);
        run_for(0.2f);
        EXPECT_FALSE(component<Animator>("/Hero").get_bool("waik"));
        EXPECT_NEAR(glm::length(hero_at() - moved), 0.0f, 1e-5f);
    }
    EXPECT_THAT(errors, testing::IsEmpty());
}

TEST_F(LocomotionTest, RunningMultipliesTheSpeedAndTheStickIsRelativeToTheCamera) {
    // The camera looks along +x: forward on the stick is +x in the world.
    run_scene("S", ground + "," + hero("[0, 0, 0]", R"({"camera": "/Cam", "run_multiplier": 2.5})") +
                       R"(, {"name": "Cam", "position": [-5, 2, 0], "rotation": [10, 90, 0]})");
    loco().set_running(true);
    stick(0, 1);
    run_for(1.0f);
    EXPECT_NEAR(hero_at().x, 10.0f, 0.1f);
    EXPECT_NEAR(hero_at().z, 0.0f, 1e-3f);
}

TEST_F(LocomotionTest, ABuildingStopsTheHeroAndItSlidesAlongTheWall) {
    // The wall's near face is at z = 2.5; the capsule (radius 0.4) stops 0.4 m before it.
    run_scene("S", ground + "," + box("Wall", "[0, 5, 3]", "[40, 10, 1]") + "," + hero("[0, 0, 0]"));
    stick(0, 1);
    run_for(2.0f);
    EXPECT_NEAR(hero_at().z, 2.1f, 0.02f);
    stick(0.7071f, 0.7071f);
    run_for(1.0f);
    EXPECT_NEAR(hero_at().z, 2.1f, 0.02f);
    EXPECT_NEAR(hero_at().x, 4.0f * 0.7071f, 0.15f); // the sideways part of the push goes on
    EXPECT_NEAR(hero_at().y, 0.0f, 1e-4f);
}

TEST_F(LocomotionTest, KerbsUpToTheStepHeightAreSteppedOntoHigherOnesBlock) {
    struct Case {
        float height;
        bool climbs;
    };
    for (const Case& c : {Case{0.15f, true}, Case{0.35f, true}, Case{0.5f, false}, Case{1.0f, false}}) {
        SCOPED_TRACE(testing::Message() << "kerb " << c.height);
        const std::string h = std::to_string(c.height);
        run_scene("S", ground + "," +
                           box("Kerb", "[0, " + std::to_string(c.height / 2) + ", 6]", "[20, " + h + ", 6]") +
                           "," + hero("[0, 0, 0]"));
        stick(0, 1);
        run_for(2.0f);
        if (c.climbs) {
            EXPECT_NEAR(hero_at().y, c.height, 1e-3f);
            EXPECT_NEAR(hero_at().z, 8.0f, 0.1f);
        } else {
            EXPECT_NEAR(hero_at().y, 0.0f, 1e-3f);
            EXPECT_GT(hero_at().z, 2.5f); // the capsule's round end meets the kerb's edge
            EXPECT_LT(hero_at().z, 2.75f);
        }
    }
}

TEST_F(LocomotionTest, TheHeroFallsToTheGroundUnlessItsBodyHasGravityOff) {
    run_scene("S", ground + "," + hero("[0, 6, 0]"));
    run_for(0.2f);
    EXPECT_LT(hero_at().y, 6.0f);
    EXPECT_FALSE(loco().grounded());
    run_for(1.5f);
    EXPECT_NEAR(hero_at().y, 0.0f, 1e-4f);
    EXPECT_TRUE(loco().grounded());

    // Walking off a roof: a fall to the street.
    run_scene("S", ground + "," + box("Roof", "[0, 2, 0]", "[4, 4, 4]") + "," + hero("[0, 4, 0]"));
    stick(0, 1);
    run_for(2.0f);
    EXPECT_NEAR(hero_at().y, 0.0f, 1e-4f);
    EXPECT_GT(hero_at().z, 2.4f);

    run_scene("S", ground + "," + hero("[0, 6, 0]"));
    component<RigidBody>("/Hero").set_use_gravity(false);
    run_for(1.0f);
    EXPECT_NEAR(hero_at().y, 6.0f, 1e-5f);
}

// A behaviour that holds the hero still, for the manager's answers.
class Hold : public LocomotionBehaviour {
public:
    void locomotion_step(Locomotion&, float) override { ++steps; }
    int steps = 0;
};

TEST_F(LocomotionTest, TheBehaviourManagerAnswersWhetherAChangeIsAllowed) {
    run_scene("S", ground + "," + hero("[0, 0, 0]"));
    BehaviourManager& m = loco().behaviours();
    Hold hold, other;
    EXPECT_EQ(m.current(), &loco());
    EXPECT_TRUE(m.change_allowed());

    EXPECT_TRUE(m.register_behaviour(hold));
    EXPECT_EQ(m.current(), &hold);
    stick(0, 1);
    run_for(0.2f);
    EXPECT_EQ(hold.steps, 10);
    EXPECT_NEAR(hero_at().z, 0.0f, 1e-6f); // the ground movement does not run
    m.unregister_behaviour(hold);
    EXPECT_EQ(m.current(), &loco());

    // An override takes over and refuses changes until revoked.
    EXPECT_TRUE(m.override_with(other));
    EXPECT_FALSE(m.override_with(hold));
    EXPECT_FALSE(m.change_allowed());
    EXPECT_FALSE(m.register_behaviour(hold));
    EXPECT_FALSE(fly().request_toggle());
    EXPECT_EQ(m.current(), &other);
    m.revoke_override(other);
    EXPECT_TRUE(m.change_allowed());

    // A temporary lock runs out after its seconds of game time.
    m.lock_temporarily(0.5f);
    EXPECT_FALSE(m.change_allowed());
    run_for(0.4f);
    EXPECT_FALSE(m.change_allowed());
    run_for(0.12f);
    EXPECT_TRUE(m.change_allowed());
    m.lock_temporarily(5.0f);
    m.release_lock();
    EXPECT_TRUE(m.change_allowed());
    stick(0, 0);
}

// A scripted mover on an object of its own (a cut scene's director): lifts the hero 1 m a second
// while it moves it, and notes when it becomes the current behaviour and when it stops being it.
class Lift : public Behaviour, public LocomotionBehaviour {
public:
    static const ClassInfo& info() {
        static const ClassInfo i = ClassBuilder<Lift>("Lift").build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
    void locomotion_step(Locomotion& body, float dt) override {
        body.transform().set_position(body.transform().position() + glm::vec3(0.0f, dt, 0.0f));
    }
    void behaviour_entered(Locomotion&) override { trace().push_back("entered:" + game_object().name()); }
    void behaviour_left(Locomotion&) override { trace().push_back("left:" + game_object().name()); }
};

// The manager keeps its behaviours by reference: one destroyed while it is kept is let go as if
// unregistered and hears nothing more; from the next step the one under it, or the ground movement,
// moves the hero, and nothing holds a change back.
TEST_F(LocomotionTest, ABehaviourDestroyedWhileTheManagerKeepsItIsLetGo) {
    registry.add<Lift>();
    const std::string lifts = R"({"name": "Director", "components": [{"type": "Lift"}]},
                                 {"name": "Second", "components": [{"type": "Lift"}]})";
    struct Case {
        const char* kept;
        bool override, under_another;
    };
    for (const Case& c : {Case{"the override", true, false}, Case{"a registered one", false, false},
                          Case{"the current one, over another", false, true}}) {
        SCOPED_TRACE(c.kept);
        run_scene("S", ground + "," + hero("[0, 0, 0]") + "," + lifts);
        BehaviourManager& m = loco().behaviours();
        Lift& director = component<Lift>("/Director");
        ASSERT_TRUE(c.override ? m.override_with(director) : m.register_behaviour(director));
        if (c.under_another) {
            ASSERT_TRUE(m.register_behaviour(component<Lift>("/Second")));
        }
        run_for(0.5f);
        EXPECT_NEAR(hero_at().y, 0.5f, 1e-3f);

        // Destroyed at the end of a frame, while the manager still keeps it.
        engine.scene()->destroy(object(c.under_another ? "/Second" : "/Director"));
        engine.frame(Engine::fixed_delta);
        ASSERT_EQ(engine.scene()->find_path(c.under_another ? "/Second" : "/Director"), nullptr);
        trace().clear();
        const glm::vec3 before = hero_at();
        stick(0, 1);
        run_for(0.5f);
        stick(0, 0);
        EXPECT_FALSE(m.overriding());
        EXPECT_TRUE(m.change_allowed());
        if (c.under_another) {
            // The director moves the hero again, and is told so; the destroyed one heard nothing.
            EXPECT_EQ(m.current(), &director);
            EXPECT_NEAR(hero_at().y, before.y + 0.5f, 1e-3f);
            EXPECT_EQ(trace(), std::vector<std::string>{"entered:Director"});
        } else {
            EXPECT_EQ(m.current(), &loco());
            EXPECT_NEAR(hero_at().z - before.z, 2.0f, 0.1f); // the ground movement: 4 m a second
            EXPECT_THAT(trace(), testing::IsEmpty());
            EXPECT_TRUE(fly().request_toggle());
            EXPECT_TRUE(fly().flying());
        }
    }

    // A behaviour of the game's own, not a component, that ends while registered.
    run_scene("S", ground + "," + hero("[0, 0, 0]"));
    {
        Hold ends;
        ASSERT_TRUE(loco().behaviours().register_behaviour(ends));
        run_for(0.2f);
        EXPECT_EQ(ends.steps, 10);
    }
    stick(0, 1);
    run_for(0.5f);
    stick(0, 0);
    EXPECT_EQ(loco().behaviours().current(), &loco());
    EXPECT_NEAR(hero_at().z, 2.0f, 0.1f);
    EXPECT_FALSE(loco().behaviours().registered(loco()));
    EXPECT_THAT(errors, testing::IsEmpty());
}

TEST_F(LocomotionTest, FlyModeFliesWithTheSteeringInputsAndStopsOnTheToggle) {
    run_scene("S", ground + "," + box("Tower", "[200, 50, 0]", "[20, 100, 20]") + "," + hero("[0, 10, 0]"));
    component<RigidBody>("/Hero").set_use_gravity(false); // as the game does for flight
    EXPECT_FALSE(fly().flying());
    ASSERT_TRUE(fly().request_toggle());
    EXPECT_TRUE(fly().flying());
    EXPECT_EQ(loco().capsule_direction(), CapsuleDirection::z);

    // The ground stick does nothing in flight; the steering inputs fly the hero along its heading.
    stick(1, 1);
    run_for(0.5f);
    EXPECT_NEAR(glm::length(hero_at() - glm::vec3(0, 10, 0)), 0.0f, 1e-5f);
    stick(0, 0);
    fly().set_steering(0.0f, 1.0f);
    run_for(3.0f);
    const glm::vec3 far = hero_at();
    EXPECT_GT(far.x, 100.0f); // a level of 300 m is crossed in a few seconds
    EXPECT_NEAR(far.z, 0.0f, 1e-3f);
    EXPECT_NEAR(far.y, 10.0f, 1e-4f);

    // The tower stops the flight outside its wall (x = 190, capsule lying along +x).
    run_for(2.0f);
    EXPECT_LT(hero_at().x, 190.0f - 0.8f);
    EXPECT_GT(hero_at().x, 190.0f - 1.0f);

    // Sideways turns the heading: right, from +x towards -z.
    fly().set_steering(1.0f, 0.0f);
    run_for(0.5f);
    EXPECT_LT(hero_facing().x, 0.9f);
    EXPECT_LT(hero_facing().z, -0.4f);

    // Off: the steering inputs no longer move the hero and the capsule stands again.
    fly().set_steering(0.0f, 1.0f);
    ASSERT_TRUE(fly().request_toggle());
    EXPECT_FALSE(fly().flying());
    EXPECT_EQ(loco().capsule_direction(), CapsuleDirection::y);
    const glm::vec3 landed = hero_at();
    run_for(1.0f);
    EXPECT_NEAR(glm::length(hero_at() - landed), 0.0f, 1e-5f); // gravity is still off: it hovers
    component<RigidBody>("/Hero").set_use_gravity(true);
    run_for(2.0f);
    EXPECT_NEAR(hero_at().y, 0.0f, 1e-4f);
    EXPECT_NEAR(hero_at().x, landed.x, 1e-4f);
}

// The climb: straight up at climb_speed while flying, to the ceiling and no higher, stopped by a
// solid above as the flight is by a wall; nothing on the ground, and a landing lets it go.
// Steering belongs to each character: two flying at once, each goes where its own inputs say, and
// writing one's steering leaves the other's as it was.
TEST_F(LocomotionTest, TwoFlyingCharactersSteerIndependently) {
    std::string wing = hero("[0, 10, 40]");
    wing.replace(wing.find("\"Hero\""), 6, "\"Wing\"");
    run_scene("S", ground + "," + hero("[0, 10, 0]") + "," + wing);
    FlyMode& hero_fly = fly();
    FlyMode& wing_fly = component<FlyMode>("/Wing");
    for (const char* path : {"/Hero", "/Wing"})
        component<RigidBody>(path).set_use_gravity(false);
    ASSERT_TRUE(hero_fly.request_toggle());
    ASSERT_TRUE(wing_fly.request_toggle());
    EXPECT_EQ(wing_fly.v(), 0.0f); // a new character's steering is still

    hero_fly.set_steering(0.0f, 1.0f); // straight ahead (+x)
    wing_fly.set_steering(1.0f, 0.0f); // turning right on the spot
    EXPECT_EQ(hero_fly.h(), 0.0f);
    EXPECT_EQ(hero_fly.v(), 1.0f);
    EXPECT_EQ(wing_fly.h(), 1.0f);
    EXPECT_EQ(wing_fly.v(), 0.0f);
    const glm::vec3 wing_facing = object("/Wing").transform().forward();
    run_for(1.0f);
    // The hero flew along its heading and kept it.
    EXPECT_GT(hero_at().x, 10.0f);
    EXPECT_NEAR(hero_at().z, 0.0f, 1e-3f);
    EXPECT_GT(glm::dot(hero_facing(), glm::vec3(1, 0, 0)), 0.999f);
    // The wing turned (110 degrees a second) and drifted sideways, far less than the hero flew.
    const glm::vec3 wing_now = object("/Wing").transform().forward();
    EXPECT_LT(glm::dot(wing_now, wing_facing), 0.0f);
    EXPECT_LT(glm::length(object("/Wing").transform().position() - glm::vec3(0, 10, 40)), 10.0f);

    // The hero stops steering; the wing keeps its own turn.
    hero_fly.set_steering(0.0f, 0.0f);
    EXPECT_EQ(wing_fly.h(), 1.0f);
    const glm::vec3 turned = object("/Wing").transform().forward();
    run_for(0.5f);
    EXPECT_LT(glm::dot(object("/Wing").transform().forward(), turned), 0.9f);
}

TEST_F(LocomotionTest, AClimbLiftsTheFlyingHeroToItsCeilingUnlessASolidIsAbove) {
    // A roof over the point 10 m east, its underside at 30 m.
    run_scene("S", ground + "," + box("Roof", "[10, 31, 0]", "[6, 2, 6]") + "," + hero("[0, 10, 0]"));
    component<RigidBody>("/Hero").set_use_gravity(false);
    fly().set_climb(1.0f, 40.0f);
    run_for(1.0f);
    EXPECT_NEAR(hero_at().y, 10.0f, 1e-4f); // not flying: no climb

    ASSERT_TRUE(fly().request_toggle());
    fly().set_climb(1.0f, 40.0f);
    run_for(1.0f);
    EXPECT_NEAR(hero_at().y, 22.0f, 1e-3f); // 12 m a second
    EXPECT_NEAR(hero_at().x, 0.0f, 1e-4f);
    fly().set_climb(0.5f, 40.0f);
    run_for(1.0f);
    EXPECT_NEAR(hero_at().y, 28.0f, 1e-3f);
    fly().set_climb(1.0f, 40.0f);
    run_for(2.0f);
    EXPECT_NEAR(hero_at().y, 40.0f, 1e-4f); // the ceiling, exactly
    fly().set_climb(0.0f, 40.0f);
    run_for(0.5f);
    EXPECT_NEAR(hero_at().y, 40.0f, 1e-4f);

    // Under the roof: the capsule (lying along +x, 0.4 m thick) stops below its underside.
    object("/Hero").transform().set_position({10.0f, 20.0f, 0.0f});
    fly().set_climb(1.0f, 60.0f);
    run_for(2.0f);
    EXPECT_LT(hero_at().y, 30.0f - 0.7f);
    EXPECT_GT(hero_at().y, 28.0f);
    EXPECT_NEAR(hero_at().x, 10.0f, 0.5f);

    // Out of range values climb nothing; a landing lets the climb go.
    for (float bad : {-1.0f, std::nanf("")}) {
        fly().set_climb(bad, 60.0f);
        EXPECT_EQ(fly().climb(), 0.0f) << bad;
    }
    fly().set_climb(2.0f, 60.0f);
    EXPECT_EQ(fly().climb(), 1.0f);
    ASSERT_TRUE(fly().request_toggle());
    EXPECT_EQ(fly().climb(), 0.0f);
    EXPECT_THAT(errors, testing::IsEmpty());
}

TEST_F(LocomotionTest, AToggleWaitsWhileTheLocomotionRefusesChangesAndTheFlyModeLeavesWithItsObject) {
    run_scene("S", ground + "," + hero("[0, 0, 0]"));
    loco().behaviours().lock_temporarily(1.0f);
    EXPECT_FALSE(fly().change_allowed());
    EXPECT_FALSE(fly().request_toggle());
    EXPECT_FALSE(fly().flying());
    run_for(1.1f);
    EXPECT_TRUE(fly().request_toggle());
    EXPECT_TRUE(fly().flying());
    // An override ends the flight; after it the next toggle flies again.
    Hold scripted;
    loco().behaviours().override_with(scripted);
    engine.frame(Engine::fixed_delta);
    EXPECT_FALSE(fly().flying());
    EXPECT_FALSE(fly().request_toggle());
    loco().behaviours().revoke_override(scripted);
    engine.frame(Engine::fixed_delta);
    EXPECT_FALSE(fly().flying());
    EXPECT_TRUE(fly().request_toggle());
    EXPECT_TRUE(fly().flying());
    // Switching the hero off ends the flight: back on, it walks.
    object("/Hero").set_active(false);
    object("/Hero").set_active(true);
    EXPECT_FALSE(fly().flying());
    EXPECT_EQ(loco().behaviours().current(), &loco());
}

// Inside a static box by more than a hair.
bool inside(GameObject& box_object, glm::vec3 p) {
    const Collider* c = box_object.get_component<Collider>();
    const glm::vec3 local = p - box_object.transform().position();
    const glm::vec3 half = c->size * 0.5f - glm::vec3(1e-3f);
    return std::abs(local.x) < half.x && std::abs(local.y) < half.y && std::abs(local.z) < half.z;
}

TEST_F(LocomotionTest, TheOrbitCameraFollowsTheHeroAndNeverEndsInsideABuilding) {
    for (const bool follow : {false, true}) {
        SCOPED_TRACE(testing::Message() << "follow_heading " << follow);
        // The hero faces +z with a wall 2 m behind it: the camera's place (6 m behind) is in the wall.
        run_scene("S", ground + "," + box("Wall", "[0, 5, -2.5]", "[60, 10, 1]") + "," +
                           R"({"name": "Hero", "tag": "Player", "position": [-10, 0, 0],
                               "components": [{"type": "Collider", "shape": "capsule", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
                                              {"type": "RigidBody", "kinematic": true},
                                              {"type": "Locomotion", "fields": {"camera": "/Cam"}}]},
                              {"name": "Cam", "position": [0, 20, 20], "components": [{"type": "Camera"},
                               {"type": "OrbitCamera", "fields": {"follow_heading": )" +
                           std::string(follow ? "true" : "false") + "}}]}");
        GameObject& cam = object("/Cam");
        // Along the wall, then away from it and back to it.
        const float sticks[][2] = {{1, 0}, {1, 0.3f}, {0, 1}, {-1, 0}, {0, -1}, {-0.5f, -1}};
        for (const auto& s : sticks) {
            stick(s[0], s[1]);
            for (int i = 0; i < 40; ++i) {
                engine.frame(Engine::fixed_delta);
                const glm::vec3 at = cam.transform().position();
                ASSERT_FALSE(inside(object("/Wall"), at))
                    << "frame " << i << " at " << at.x << ", " << at.y << ", " << at.z;
                ASSERT_FALSE(inside(object("/Ground"), at));
                ASSERT_GT(at.z, -2.0f);
                ASSERT_LT(glm::length(at - hero_at()), 8.0f);
            }
        }
        EXPECT_EQ(component<OrbitCamera>("/Cam").followed(), &object("/Hero"));
    }
}

// Without a target_tag the camera follows the hero's tag the game set; with none set it looks for
// no tag, and its own target_tag is followed whatever the game's hero is.
TEST_F(LocomotionTest, AnOrbitCameraWithoutATargetTagFollowsTheGamesHero) {
    struct Case {
        const char* hero_tag;   // GameHooks::hero_tag
        const char* target_tag; // the camera's field
        bool follows;           // the camera follows /Hero (tagged "Player")
    };
    const Case cases[] = {
        {"Player", "", true}, {"Hero", "", false},          {"", "", false},
        {"", "Player", true}, {"Player", "Player1", false}, {"Hero", "Player", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "hero tag \"" << c.hero_tag << "\", target_tag \"" << c.target_tag << "\"");
        registry.hooks.hero_tag = c.hero_tag;
        run_scene("S", ground + "," + hero("[0, 0, 0]") +
                           R"(, {"name": "Cam", "position": [0, 20, 20], "components": [{"type": "Camera"},
                                 {"type": "OrbitCamera", "fields": {"target_tag": ")" +
                           c.target_tag + R"(", "smoothing": 0}}]})");
        engine.frame(Engine::fixed_delta);
        EXPECT_EQ(component<OrbitCamera>("/Cam").followed(), c.follows ? &object("/Hero") : nullptr);
        // Followed: 6 m behind the hero (facing +x); not: where it stood.
        const glm::vec3 at = object("/Cam").transform().position();
        EXPECT_NEAR(at.x, c.follows ? -6.0f : 0.0f, 1e-3f);
    }
}

TEST_F(LocomotionTest, TheOrbitCameraSitsBehindAndAboveAndItsOffsetsReset) {
    run_scene("S",
              ground + "," + hero("[0, 0, 0]") +
                  R"(, {"name": "Cam", "components": [{"type": "Camera"}, {"type": "OrbitCamera", "fields":
                            {"pivot_offset": [0, 1.5, 0], "camera_offset": [0, 1, -5], "smoothing": 0}}]})");
    engine.frame(Engine::fixed_delta);
    // The hero faces +x: the camera is 5 m behind it (-x) and 2.5 m up, looking at the pivot.
    GameObject& cam = object("/Cam");
    EXPECT_NEAR(glm::length(cam.transform().position() - glm::vec3(-5, 2.5f, 0)), 0.0f, 1e-4f);
    EXPECT_GT(glm::dot(cam.transform().forward(), glm::vec3(1, 0, 0)), 0.95f);

    OrbitCamera& orbit = component<OrbitCamera>("/Cam");
    orbit.set_target_offsets(glm::vec3(0, 3, 0), glm::vec3(0, 0, -10));
    engine.frame(Engine::fixed_delta);
    EXPECT_NEAR(glm::length(cam.transform().position() - glm::vec3(-10, 3, 0)), 0.0f, 1e-4f);
    orbit.reset_target_offsets();
    EXPECT_EQ(orbit.current_pivot_offset(), glm::vec3(0, 1.5f, 0));
    EXPECT_EQ(orbit.current_camera_offset(), glm::vec3(0, 1, -5));
    // A teleport of the target puts the camera behind it at once.
    object("/Hero").transform().set_position(glm::vec3(50, 0, 50));
    engine.frame(Engine::fixed_delta);
    EXPECT_NEAR(glm::length(cam.transform().position() - glm::vec3(45, 2.5f, 50)), 0.0f, 1e-4f);
}

// The orbit's yaw in degrees, 0 = behind a hero facing +z.
float yaw_degrees(const OrbitCamera& orbit) {
    return glm::degrees(orbit.yaw());
}

const std::string look_camera =
    R"({"name": "Cam", "components": [{"type": "Camera"}, {"type": "OrbitCamera", "fields":
        {"smoothing": 0, "look_horizontal_axis": "LookX", "look_vertical_axis": "LookY", "look_speed": 100)";

// The look axes turn the orbit at look_speed times the sensitivity; the vertical one looks up
// (the camera goes down) unless inverted, within the pitch limits.
TEST_F(LocomotionTest, TheLookAxesTurnTheOrbitBySensitivityAndInvertedLook) {
    struct Case {
        float sensitivity;
        bool invert;
        float x, y;       // look axes held for 0.2 s
        float yaw, pitch; // degrees after
    };
    const Case cases[] = {
        {1, false, 1, 0, 20, 0},    {2, false, 1, 0, 40, 0},     {0.5f, false, -1, 0, -10, 0},
        {1, false, 0, 1, 0, -20},   {1, true, 0, 1, 0, 20},      {3, true, 0, 1, 0, 50}, // held at max_pitch
        {3, false, 0, 1, 0, -20},   {0, false, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sensitivity " << c.sensitivity << " invert " << c.invert << " axes "
                                        << c.x << ", " << c.y);
        engine.input().set_axis("LookX", 0);
        engine.input().set_axis("LookY", 0);
        run_scene("S", ground + "," + hero("[0, 0, 0]") + "," + look_camera + R"(, "sensitivity": )" +
                           std::to_string(c.sensitivity) + R"(, "invert_vertical": )" +
                           (c.invert ? "true" : "false") + "}}]}");
        engine.frame(Engine::fixed_delta);
        OrbitCamera& orbit = component<OrbitCamera>("/Cam");
        const float start = yaw_degrees(orbit); // behind the hero, who faces +x
        engine.input().set_axis("LookX", c.x);
        engine.input().set_axis("LookY", c.y);
        run_for(0.2f);
        EXPECT_NEAR(yaw_degrees(orbit) - start, c.yaw, 0.01f);
        EXPECT_NEAR(orbit.pitch(), c.pitch, 0.01f);
        // The camera is where the orbit says, looking at the pivot.
        const glm::vec3 to_pivot = glm::normalize(hero_at() + glm::vec3(0, 1.6f, 0) - object("/Cam").transform().position());
        EXPECT_GT(glm::dot(object("/Cam").transform().forward(), to_pivot), 0.999f);
    }
}

// swing_behind: the camera eases behind the hero while he walks, not while he stands, not for a
// while after the player turned it, and not when he walks towards it.
TEST_F(LocomotionTest, TheOrbitSwingsBehindTheWalkingHeroWithALag) {
    const std::string scene = ground + "," + hero("[0, 0, 0]", R"({"camera": "/Cam"})") + "," + look_camera +
                              R"(, "swing_behind": true, "heading_smoothing": 2, "swing_delay": 0.5}}]})";
    run_scene("S", scene);
    engine.frame(Engine::fixed_delta);
    OrbitCamera& orbit = component<OrbitCamera>("/Cam");
    EXPECT_NEAR(yaw_degrees(orbit), 90.0f, 0.01f); // behind the hero facing +x

    // Turned by the player while he stands: it holds.
    engine.input().set_axis("LookX", 1);
    run_for(0.3f);
    engine.input().set_axis("LookX", 0);
    EXPECT_NEAR(yaw_degrees(orbit), 120.0f, 0.05f);
    run_for(1.0f);
    EXPECT_NEAR(yaw_degrees(orbit), 120.0f, 0.05f);

    // Walking to the camera's right just after a look: the camera holds for the swing delay, then
    // follows him round, behind the way he walks, with a lag.
    engine.input().set_axis("LookX", 1);
    engine.frame(Engine::fixed_delta);
    engine.input().set_axis("LookX", 0);
    const float looked = yaw_degrees(orbit);
    stick(1, 0);
    run_for(0.3f);
    EXPECT_NEAR(yaw_degrees(orbit), looked, 0.05f); // within the swing delay after the look
    run_for(0.5f);
    const float later = yaw_degrees(orbit);
    EXPECT_GT(std::remainder(later - looked, 360.0f), 10.0f); // swung towards him
    const float hero_heading = glm::degrees(std::atan2(hero_facing().x, hero_facing().z));
    EXPECT_GT(std::remainder(hero_heading - later, 360.0f), 10.0f); // and still behind, lagging
    stick(0, 0);
    run_for(0.5f);
    const float stood = yaw_degrees(orbit);
    run_for(1.0f);
    EXPECT_NEAR(yaw_degrees(orbit), stood, 0.01f); // standing: no swing

    // Walking back towards the camera: it does not swing round, so back stays back.
    run_scene("S", scene);
    engine.frame(Engine::fixed_delta);
    OrbitCamera& again = component<OrbitCamera>("/Cam");
    stick(0, -1);
    run_for(2.0f);
    EXPECT_NEAR(yaw_degrees(again), 90.0f, 0.01f);
    EXPECT_LT(hero_at().x, -7.0f); // he walked straight back, towards -x
    EXPECT_NEAR(hero_at().z, 0.0f, 0.01f);
}

// A wall between the hero and the camera's place: the sphere cast pulls the camera in front of it
// (or lifts it over), never into it; when the wall goes, the camera eases back out, not at once.
TEST_F(LocomotionTest, TheSphereCastPullsTheCameraInAndItEasesBackOut) {
    run_scene("S", ground + "," + hero("[0, 0, 0]") + "," + box("Wall", "[-3, 5, 0]", "[1, 10, 30]") + "," +
                       R"({"name": "Cam", "components": [{"type": "Camera"}, {"type": "OrbitCamera", "fields":
                            {"smoothing": 0, "min_distance": 0, "return_speed": 2}}]})");
    engine.frame(Engine::fixed_delta);
    GameObject& cam = object("/Cam");
    // 6 m behind (towards -x) is inside the wall at x -3.5..-2.5: the camera stands in front of it,
    // the sphere's radius and the margin off its face.
    const glm::vec3 in = cam.transform().position();
    EXPECT_GT(in.x, -2.5f + 0.35f);
    EXPECT_LT(in.x, -1.0f);
    object("/Wall").set_active(false);
    engine.frame(Engine::fixed_delta);
    const glm::vec3 next = cam.transform().position();
    EXPECT_LT(next.x, in.x);        // on its way out
    EXPECT_GT(next.x, -6.0f + 0.5f); // not there at once
    run_for(4.0f);
    EXPECT_NEAR(cam.transform().position().x, -6.0f, 0.05f);
}

// Blocked close behind, the orbit is lifted until the camera has room, and it comes down again
// when the way is clear.
TEST_F(LocomotionTest, ABlockedOrbitLiftsOverWhatIsBehindTheHero) {
    // A low wall 1.5 m behind: 3 m high, the camera's place behind it.
    run_scene("S", ground + "," + hero("[0, 0, 0]") + "," + box("Wall", "[-2, 1.5, 0]", "[1, 3, 30]") + "," +
                       R"({"name": "Cam", "components": [{"type": "Camera"}, {"type": "OrbitCamera", "fields":
                            {"smoothing": 0, "lift_smoothing": 0, "min_distance": 4}}]})");
    engine.frame(Engine::fixed_delta);
    OrbitCamera& orbit = component<OrbitCamera>("/Cam");
    GameObject& cam = object("/Cam");
    EXPECT_GT(orbit.lift(), 0.0f);
    EXPECT_GT(glm::length(cam.transform().position() - glm::vec3(0, 1.6f, 0)), 4.0f); // room above the wall
    EXPECT_GT(cam.transform().position().y, 3.0f);
    object("/Wall").set_active(false);
    engine.frame(Engine::fixed_delta);
    EXPECT_EQ(orbit.lift(), 0.0f);
}

// With the hero and the camera at rest, each frame casts along the same ways as the last: what a
// wall coming, going or being destroyed changes is still seen in the next frame.
TEST_F(LocomotionTest, AtRestTheCameraStillSeesAWallComeAndGo) {
    struct Case {
        const char* what;
        bool wall_at_start; // else switched on for the first time after the rest
        bool destroyed;     // else switched off
    };
    for (const Case c : {Case{"switched on", false, false}, Case{"switched off", true, false},
                         Case{"destroyed", true, true}}) {
        SCOPED_TRACE(c.what);
        std::string wall = box("Wall", "[-3, 5, 0]", "[1, 10, 30]");
        if (!c.wall_at_start) wall.insert(1, R"("active": false, )");
        run_scene("S", ground + "," + hero("[0, 0, 0]") + "," + wall + "," +
                           R"({"name": "Cam", "components": [{"type": "Camera"}, {"type": "OrbitCamera", "fields":
                                {"smoothing": 0, "min_distance": 0, "return_speed": 0}}]})");
        run_for(0.5f); // at rest: the same casts frame after frame
        GameObject& cam = object("/Cam");
        const glm::vec3 rest = cam.transform().position();
        EXPECT_NEAR(rest.x, c.wall_at_start ? -2.5f + 0.35f + 0.3f : -6.0f, 0.05f);
        if (!c.wall_at_start)
            object("/Wall").set_active(true);
        else if (c.destroyed)
            engine.scene()->destroy(object("/Wall"));
        else
            object("/Wall").set_active(false);
        engine.frame(Engine::fixed_delta);
        engine.frame(Engine::fixed_delta);
        EXPECT_NEAR(cam.transform().position().x, c.wall_at_start ? -6.0f : -2.5f + 0.35f + 0.3f, 0.05f);
    }
}

// What changes under a hero standing still is felt at once: his platform switched off, destroyed
// or moved away, and he falls to the ground.
TEST_F(LocomotionTest, AHeroAtRestFallsWhenHisPlatformGoes) {
    enum class Change { switched_off, destroyed, moved };
    for (const Change change : {Change::switched_off, Change::destroyed, Change::moved}) {
        SCOPED_TRACE(static_cast<int>(change));
        run_scene("S", ground + "," + box("Platform", "[0, 1.5, 0]", "[4, 1, 4]") + "," + hero("[0, 2, 0]"));
        run_for(0.5f); // standing still
        EXPECT_NEAR(hero_at().y, 2.0f, 1e-4f);
        EXPECT_TRUE(loco().grounded());
        GameObject& platform = object("/Platform");
        if (change == Change::switched_off)
            platform.set_active(false);
        else if (change == Change::destroyed)
            engine.scene()->destroy(platform);
        else
            platform.transform().set_position({20.0f, 1.5f, 0.0f});
        run_for(1.0f);
        EXPECT_NEAR(hero_at().y, 0.0f, 1e-3f);
        EXPECT_NEAR(hero_at().x, 0.0f, 1e-4f);
    }
}

// Static geometry switched on around a hero standing still (the same questions to the world step
// after step) is felt at once, by each of the tests he moves with: the ground ray, the push out of
// solids, the feet inside a box. A cut that answers a resting hero from an earlier step must keep it.
TEST_F(LocomotionTest, AHeroAtRestFeelsWhatIsSwitchedOnAroundHim) {
    struct Case {
        const char* what;
        std::string box;
        glm::vec3 after; // where he stands a second after it came
    };
    // He stands on a platform (2 m up), where his feet come to rest to the bit.
    const Case cases[] = {
        // A kerb under his feet: the ground ray finds its top and he stands on it.
        {"kerb", box("New", "[0, 2.1, 0]", "[4, 0.2, 4]"), {0.0f, 2.2f, 0.0f}},
        // A wall through his body above the kerb height: pushed out of it to its far side.
        {"wall", box("New", "[0.5, 3.5, 0]", "[0.4, 1, 4]"), {0.3f - 0.4f, 2.0f, 0.0f}},
        // A building round his feet: he stays where he is (the game put him inside it).
        {"building", box("New", "[0.5, 6, 0]", "[4, 10, 4]"), {0.0f, 2.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string added = c.box;
        added.insert(1, R"("active": false, )");
        run_scene("S", ground + "," + box("Platform", "[0, 1.5, 0]", "[40, 1, 40]") + "," + hero("[0, 2, 0]") +
                           "," + added);
        run_for(0.5f); // standing still: the same queries step after step
        EXPECT_NEAR(glm::length(hero_at() - glm::vec3(0.0f, 2.0f, 0.0f)), 0.0f, 1e-4f);
        object("/New").set_active(true);
        run_for(1.0f);
        EXPECT_NEAR(hero_at().x, c.after.x, 1e-3f);
        EXPECT_NEAR(hero_at().y, c.after.y, 1e-3f);
        EXPECT_NEAR(hero_at().z, c.after.z, 1e-3f);
    }
    EXPECT_THAT(errors, testing::IsEmpty());
}

TEST_F(LocomotionTest, TheSameInputsMoveTheHeroTheSameWayEveryRun) {
    auto run = [this] {
        run_scene("S", ground + "," + box("Wall", "[0, 5, 6]", "[8, 10, 1]") + "," +
                           box("Kerb", "[5, 0.15, 0]", "[2, 0.3, 30]") + "," + hero("[0, 0, 0]"));
        std::vector<glm::vec3> path;
        const float sticks[][2] = {{0.2f, 1}, {1, 0.4f}, {-0.3f, -1}, {0, 0}};
        for (const auto& s : sticks) {
            stick(s[0], s[1]);
            for (int i = 0; i < 60; ++i) {
                engine.frame(1.0 / 60); // frames and fixed steps out of phase
                path.push_back(hero_at());
            }
        }
        fly().request_toggle();
        fly().set_steering(0.5f, 1.0f);
        run_for(1.0f);
        path.push_back(hero_at());
        return path;
    };
    const auto first = run();
    const auto second = run();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "frame " << i;
}

} // namespace
} // namespace vantor::test
