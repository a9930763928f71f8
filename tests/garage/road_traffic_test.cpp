// Road traffic against a small street: a car on a path with its sensor volume ahead, a wheel, the horn,
// a stop zone for that car and a second vehicle, and a visitor body whose tag each case sets. Only
// the exact tags act: "Player" halts a car and sounds the horn, "Player1" trips the stop zone.

#include "garage/road_traffic.hpp"
#include "platform/physics/collider.hpp"
#include "platform/kit/path_follower.hpp"
#include "platform/test_support.hpp"

#include <algorithm>

namespace vantor {
namespace {

// A test builds the scene with street(), brings the visitor in with visit() and takes it away with
// leave(), then asks driving(), horns() or the logged lines what happened. All of these share one
// engine, and most of them run frames, so the order of calls matters.
class RoadTraffic : public test::EngineTest {
protected:
    // The scene text names these four behaviours by type, so they are registered before any test
    // can call street().
    RoadTraffic() {
        registry.add<avoidtrafic>();
        registry.add<playhorn>();
        registry.add<rotatetyre>();
        registry.add<Stop>();
    }

    // `horn` is the horn object's JSON (or empty for none).
    void street(const std::string& tag, const std::string& horn = horn_object) {
        engine.program_start();
        // The sensor box is 5 deep and centred 5 ahead, so it reaches from 2.5 to 7.5 in front of
        // the car. The visitor starts inactive, so it touches nothing until visit() switches it
        // on. The tag is pasted into the JSON as it stands and must not contain a quote.
        run_scene("Street", R"(
            { "name": "Path", "children": [{ "name": "A" }, { "name": "B", "position": [0, 0, 200] }] },
            { "name": "Car", "components": [
                { "type": "Collider", "size": [3, 3, 5], "center": [0, 1.5, 5], "trigger": true },
                { "type": "PathFollower", "fields": { "path": "/Path", "speed": 6, "loop": false } },
                { "type": "avoidtrafic", "fields": { "car": "/Car" } }],
              "children": [{ "name": "Wheel", "components": [{ "type": "rotatetyre", "fields": { "mycar": "/Car" } }] }] },
            { "name": "Van", "position": [20, 0, 0], "components": [
                { "type": "PathFollower", "fields": { "path": "/Path", "speed": 6, "loop": false, "face_along": false } }] },
            { "name": "Zone", "position": [-30, 0, 0], "components": [
                { "type": "Collider", "size": [3, 3, 3], "center": [0, 1.5, 0], "trigger": true },
                { "type": "Stop", "fields": { "Bus": "/Car", "Truck": "/Van" } }] },
            { "name": "Visitor", "tag": ")" +
                                tag + R"(", "active": false, "components": [
                { "type": "Collider", "size": [1, 1, 1], "center": [0, 0.5, 0] },
                { "type": "RigidBody", "kinematic": true }] })" +
                                (horn.empty() ? "" : ", " + horn));
        frames(3);
    }
    // The visitor switched on at `at`, then frames until a physics step has delivered its contacts.
    void visit(glm::vec3 at) {
        GameObject& v = object("/Visitor");
        // Moved before it is switched on, so that it does not first appear at the place of an
        // earlier visit.
        v.transform().set_position(at);
        v.set_active(true);
        frames(3);
    }
    void leave() {
        object("/Visitor").set_active(false);
        frames(3);
    }
    // Read afresh for each visit, because the sensor travels with the car.
    glm::vec3 sensor_centre() { return component<Collider>("/Car").world_center(); }
    // Runs two frames to find out, so asking moves the game on. The comparison is exact: the
    // smallest change of position counts as driving.
    bool driving(std::string_view path) {
        const glm::vec3 before = object(path).transform().position();
        frames(2);
        return object(path).transform().position() != before;
    }
    long horns() {
        return std::count_if(engine.audio().plays().begin(), engine.audio().plays().end(),
                             [](const AudioSystem::Play& p) { return p.clip == "horn"; });
    }
    // Matches whole lines only, and finds nothing unless log_all() was called first.
    long debug_lines(std::string_view text) { return std::count(lines.begin(), lines.end(), text); }

    static inline const std::string horn_object = R"({ "name": "horn", "components": [
        { "type": "AudioSource", "clip": "horn" },
        { "type": "playhorn", "fields": { "impact": "horn", "audio": "/horn" } }] })";

    // Call it once per test: each call adds another sink, and every line would then be stored
    // twice.
    RoadTraffic& log_all() {
        engine.log().add_sink([this](LogLevel, std::string_view line) { lines.emplace_back(line); });
        return *this;
    }
    std::vector<std::string> lines;
};

TEST_F(RoadTraffic, OnlyTheHeroHaltsACarAndOnlyPlayer1TripsTheStopZone) {
    log_all();
    struct Case {
        const char* tag;
        bool halts_car;
        bool trips_stop;
    };
    const Case cases[] = {
        {"Player", true, false},   {"Player1", false, true},   {"player", false, false},
        {"Player ", false, false}, {"Player11", false, false}, {"Untagged", false, false},
    };
    for (const Case& c : cases) {
        // The cases share the fixture's engine, so the lines and plays of the case before must go,
        // or the counts of 1 and 0 below would add up.
        lines.clear();
        engine.audio().reset_record();
        street(c.tag);
        visit(sensor_centre());
        EXPECT_EQ(!driving("/Car"), c.halts_car) << c.tag;
        EXPECT_EQ(component<avoidtrafic>("/Car").walk, !c.halts_car) << c.tag;
        EXPECT_EQ(horns(), c.halts_car ? 1 : 0) << c.tag;
        EXPECT_EQ(debug_lines("Kindly"), c.halts_car ? 1 : 0) << c.tag;
        leave();
        // The halt lasts only as long as the visitor is in the sensor.
        EXPECT_TRUE(driving("/Car")) << c.tag;

        // The zone stands 30 units to the side of the car's path, so the vehicles it stops are
        // those named in its fields, not ones that have driven into it.
        visit(object("/Zone").transform().position());
        EXPECT_EQ(component<PathFollower>("/Car").enabled(), !c.trips_stop) << c.tag;
        EXPECT_EQ(component<PathFollower>("/Van").enabled(), !c.trips_stop) << c.tag;
        EXPECT_EQ(driving("/Van"), !c.trips_stop) << c.tag;
        leave();
        // Unlike the sensor's halt, the zone's stop remains after the visitor has gone.
        EXPECT_EQ(driving("/Van"), !c.trips_stop) << c.tag;
        EXPECT_EQ(errors, std::vector<std::string>{}) << c.tag;
    }
}

TEST_F(RoadTraffic, HornsOverlapAndTheHornIsPlayedAtSevenTenths) {
    street("Player");
    visit(sensor_centre());
    leave();
    visit(sensor_centre());
    const auto& plays = engine.audio().plays();
    ASSERT_EQ(horns(), 2);
    // Goes over all plays, not just the horns, so a sound from any other object would fail here.
    for (const auto& p : plays) {
        EXPECT_EQ(p.object, "/horn");
        EXPECT_FLOAT_EQ(p.volume, 0.7f);
        EXPECT_FALSE(p.stopped); // a new horn does not cut the one before off
    }
    EXPECT_EQ(component<avoidtrafic>("/Car").horn.get(), &object("/horn"));
}

TEST_F(RoadTraffic, WithoutAHornTheCarStillHaltsAndSaysSoOnce) {
    street("Player", "");
    visit(sensor_centre());
    EXPECT_FALSE(driving("/Car"));
    leave();
    visit(sensor_centre());
    EXPECT_FALSE(driving("/Car"));
    EXPECT_EQ(horns(), 0);
    // Two visits halted the car, yet the list holds one message: the missing horn is reported the
    // first time only.
    EXPECT_EQ(errors, std::vector<std::string>{
                          "avoidtrafic: no active object named \"horn\"; the car halts without a horn"});
    EXPECT_EQ(component<avoidtrafic>("/Car").horn.get(), nullptr);
}

TEST_F(RoadTraffic, WheelsTurnTenDegreesAFrameWhileTheCarDrives) {
    street("Player1");
    Transform& wheel = object("/Car/Wheel").transform();
    const glm::quat before = wheel.local_rotation();
    // Nine frames at 10 degrees make 90. The angle between two rotations has no sign, so this
    // checks how far the wheel turned, not which way.
    frames(9);
    const float turned = glm::degrees(glm::angle(glm::inverse(before) * wheel.local_rotation()));
    EXPECT_NEAR(turned, 90.0f, 0.01f);
    // A stop zone switched the follower off: the car stands, its walk flag stays up, the wheel stands.
    visit(object("/Zone").transform().position());
    const glm::quat halted = wheel.local_rotation();
    frames(10);
    // The walk flag alone does not turn the wheel: it is still up here, and ten turning frames
    // would have added 100 degrees.
    EXPECT_TRUE(component<avoidtrafic>("/Car").walk);
    EXPECT_EQ(wheel.local_rotation(), halted);
}

TEST_F(RoadTraffic, TheStaticInstanceIsTheTrafficBehaviourStartedLast) {
    street("Player");
    EXPECT_EQ(avoidtrafic::instance.get(), &component<avoidtrafic>("/Car"));
    // Being static, the instance does not belong to one scene; a new program start has to clear
    // it.
    engine.program_start();
    EXPECT_EQ(avoidtrafic::instance.get(), nullptr);
}

} // namespace
} // namespace vantor
