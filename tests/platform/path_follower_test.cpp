// The path follower through real frames: steady speed along straight and curved routes, loops and
// ends, facing, pauses (timed and open), resume from the same spot, switching off, bad routes.

#include "test_support.hpp"

#include "platform/kit/path_follower.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace vantor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A square route of 40 m sides (160 m round) and a car on it.
std::string route(const std::string& follower_fields) {
    return R"({ "name": "Route", "children": [
                 { "name": "W0", "position": [0, 0, 0] },
                 { "name": "W1", "position": [0, 0, 40] },
                 { "name": "W2", "position": [40, 0, 40] },
                 { "name": "W3", "position": [40, 0, 0] } ] },
             { "name": "Car", "components": [{ "type": "PathFollower", "fields": { "path": "/Route", )" +
           follower_fields + R"( } }] })";
}

class PathFollowerTest : public EngineTest {
protected:
    PathFollower& car() { return component<PathFollower>("/Car"); }
    glm::vec3 at() { return object("/Car").transform().position(); }
};

TEST_F(PathFollowerTest, MovesAtItsSpeedRoundTheLoopFacingAlong) {
    run_scene("S", route(R"("speed": 10, "loop": true)"));
    frames(60); // one second at 10 m/s up the first side
    EXPECT_NEAR(car().distance(), 10.0f, 0.2f);
    EXPECT_NEAR(at().z, car().distance(), 1e-3f);
    EXPECT_NEAR(object("/Car").transform().forward().z, 1.0f, 1e-4f);
    frames(60 * 4); // 50 m: round the first corner, heading +x
    EXPECT_NEAR(at().x, 10.0f, 0.2f);
    EXPECT_NEAR(at().z, 40.0f, 1e-3f);
    EXPECT_NEAR(object("/Car").transform().forward().x, 1.0f, 1e-4f);
    frames(60 * 12); // 170 m: once round and 10 m on
    EXPECT_NEAR(car().distance(), 10.0f, 0.3f);
    EXPECT_FALSE(car().finished());
}

TEST_F(PathFollowerTest, AnOpenRouteEndsAtItsLastWaypoint) {
    run_scene("S", route(R"("speed": 20, "loop": false, "start_distance": 100)"));
    frames(1);
    EXPECT_NEAR(at().x, 40.0f, 1e-3f); // 100 m is 20 m down the third side
    frames(120);
    EXPECT_TRUE(car().finished());
    EXPECT_NEAR(glm::distance(at(), glm::vec3(40, 0, 0)), 0.0f, 1e-3f);
}

TEST_F(PathFollowerTest, PausesHoldTheSpotAndResumeGoesOnFromIt) {
    run_scene("S", route(R"("speed": 10)"));
    frames(30);
    const glm::vec3 stopped = at();
    const float d = car().distance();

    car().pause(0.0f); // open: until resumed
    frames(300);
    EXPECT_EQ(at(), stopped);
    car().resume();
    frames(30);
    EXPECT_NEAR(car().distance(), d + 5.0f, 0.2f); // same speed as before the pause

    car().pause(1.0f); // timed: goes on by itself after a second
    frames(30);
    EXPECT_TRUE(car().paused());
    frames(31);
    EXPECT_FALSE(car().paused());
    frames(30);
    EXPECT_NEAR(car().distance(), d + 10.0f, 0.4f);
}

TEST_F(PathFollowerTest, SwitchedOffItMovesNothingAndGoesOnFromTheSameSpot) {
    run_scene("S", route(R"("speed": 10)"));
    frames(30);
    car().set_enabled(false);
    const glm::vec3 stopped = at();
    frames(120);
    EXPECT_EQ(at(), stopped);
    car().set_enabled(true);
    frames(1);
    EXPECT_NEAR(glm::distance(at(), stopped), 10.0f / 60.0f, 1e-3f);
}

// The route is in the world; the car's parent keeps moving, turning and growing under it, each change
// between two frames (none, then one of each, then none again), so a kept inverse of the parent's
// matrix must follow it every time.
TEST_F(PathFollowerTest, UnderAParentThatMovesTheCarStaysOnItsRouteInTheWorld) {
    run_scene("S", R"({ "name": "Route", "children": [
                         { "name": "W0", "position": [0, 0, 0] },
                         { "name": "W1", "position": [0, 0, 40] },
                         { "name": "W2", "position": [40, 0, 40] },
                         { "name": "W3", "position": [40, 0, 0] } ] },
                     { "name": "Convoy", "position": [3, 0, -2], "children": [
                         { "name": "Car", "components": [{ "type": "PathFollower",
                             "fields": { "path": "/Route", "speed": 10, "loop": true } }] } ] })");
    Transform& convoy = object("/Convoy").transform();
    Transform& car_at = object("/Convoy/Car").transform();
    const auto on_route = [&] {
        // Ten metres a second up the first side from the first waypoint.
        const glm::vec3 p = car_at.position();
        EXPECT_NEAR(p.x, 0.0f, 1e-3f);
        EXPECT_NEAR(p.z, component<PathFollower>("/Convoy/Car").distance(), 1e-3f);
    };
    frames(20);
    on_route();
    const std::vector<std::function<void()>> moves = {
        [&] {},
        [&] { convoy.set_position({-5, 1, 7}); },
        [&] { convoy.set_rotation(glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0))); },
        [&] { convoy.set_local_scale({2, 2, 2}); },
        [&] { convoy.set_position({-5, 1, 7}); }, // the same place again
        [&] {},
    };
    for (const auto& move : moves) {
        move();
        frames(1);
        on_route();
    }
}

TEST_F(PathFollowerTest, TimeScaleZeroHoldsTheCar) {
    run_scene("S", route(R"("speed": 10)"));
    frames(10);
    engine.time().set_time_scale(0.0f);
    frames(1);
    const glm::vec3 stopped = at();
    frames(60);
    EXPECT_EQ(at(), stopped);
}

TEST_F(PathFollowerTest, ASplineRoutePassesThroughItsWaypointsAtSteadySpeed) {
    run_scene("S", route(R"("speed": 10, "spline": true)"));
    EXPECT_EQ(car().length(), 0.0f); // read at the first move
    frames(1);
    // Through every waypoint, about as long as the square (a curve rounds the corners outwards).
    for (glm::vec3 w : {glm::vec3(0, 0, 0), glm::vec3(0, 0, 40), glm::vec3(40, 0, 40), glm::vec3(40, 0, 0)}) {
        float nearest = 1e9f;
        for (float d = 0.0f; d < car().length(); d += 0.05f)
            nearest = std::min(nearest, glm::distance(car().point_at(d), w));
        EXPECT_LT(nearest, 0.05f);
    }
    EXPECT_NEAR(car().length(), 160.0f, 16.0f);
    // Steady: equal frames give equal steps (to the sampling).
    glm::vec3 last = at();
    for (int i = 0; i < 300; ++i) {
        frames(1);
        EXPECT_NEAR(glm::distance(at(), last), 10.0f / 60.0f, 0.01f) << "frame " << i;
        last = at();
    }
}

TEST_F(PathFollowerTest, ARouteThatCannotBeDrivenIsReportedOnceAndMovesNothing) {
    struct Case {
        const char* what;
        std::string objects;
        const char* error;
    };
    const Case cases[] = {
        {"one waypoint",
         R"({ "name": "Route", "children": [{ "name": "W0", "position": [1, 0, 0] }] },
            { "name": "Car", "position": [5, 0, 5], "components": [{ "type": "PathFollower", "fields": { "path": "/Route" } }] })",
         "/Car: PathFollower needs a path with two waypoints or more"},
        {"no path", R"({ "name": "Car", "position": [5, 0, 5], "components": [{ "type": "PathFollower" }] })",
         "/Car: PathFollower needs a path with two waypoints or more"},
        {"all waypoints at one spot",
         R"({ "name": "Route", "children": [{ "name": "W0" }, { "name": "W1" }] },
            { "name": "Car", "position": [5, 0, 5], "components": [{ "type": "PathFollower", "fields": { "path": "/Route", "loop": false } }] })",
         "/Car: PathFollower needs a path with two waypoints or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        run_scene("S", c.objects);
        frames(30);
        EXPECT_THAT(errors, ElementsAre(c.error));
        EXPECT_EQ(at(), glm::vec3(5, 0, 5));
    }
}

TEST_F(PathFollowerTest, BadFieldsAreLoadErrors) {
    write_scene("S", scene_text("S", route(R"("speed": -1)")));
    auto err = engine.load_scene_now("S");
    ASSERT_TRUE(err);
    EXPECT_THAT(*err, HasSubstr("speed must be 0 or more"));
}

} // namespace
} // namespace vantor::test
