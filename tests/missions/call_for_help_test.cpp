// A waiting person's call for help through real frames: a person with the call's reach (a sensor
// volume), an AudioSource and CallForHelp, and a visitor whose tag each case sets. The hero coming
// within reach hears the call at once, again every interval while he stays, not again on a quick
// return, and never once the person is rescued (switched off), which also ends a call still sounding.

#include "missions/call_for_help.hpp"
#include "platform/core/components.hpp"
#include "platform/physics/collider.hpp"
#include "platform/test_support.hpp"
#include "support/counting_new.hpp"
#include "support/gameplay_fixture.hpp"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace vantor {
namespace {

using ::testing::HasSubstr;

class CallForHelpTest : public test::EngineTest {
protected:
    CallForHelpTest() { registry.add<CallForHelp>(); }

    // A person at the origin; the visitor (tag `tag`) starts out of reach.
    void street(const std::string& tag, const std::string& person_components = audio_source) {
        engine.program_start();
        run_scene("Street", R"(
            { "name": "Passenger_By_The_Wreck", "position": [0, 0.9, 0], "components": [
                { "type": "Collider", "shape": "sphere", "radius": 25, "trigger": true, "sensor": true },)" +
                                person_components + R"(
                { "type": "CallForHelp", "fields": { "clip": "help", "interval": 6 } }] },
            { "name": "Visitor", "tag": ")" +
                                tag + R"(", "position": [60, 0, 0], "components": [
                { "type": "Collider", "shape": "capsule", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0] },
                { "type": "RigidBody", "kinematic": true }] })");
        frames(3);
    }
    void go(float x) {
        object("/Visitor").transform().set_position({x, 0.0f, 0.0f});
        frames(2);
    }
    void wait(double seconds) { frames(static_cast<int>(seconds * 60.0 + 0.5)); }
    std::vector<AudioSystem::Play> calls() {
        std::vector<AudioSystem::Play> out;
        for (const AudioSystem::Play& p : engine.audio().plays())
            if (p.clip == "help") out.push_back(p);
        return out;
    }

    static inline const std::string audio_source = R"({ "type": "AudioSource", "clip": "help", "volume": 0.8 },)";
};

TEST_F(CallForHelpTest, OnlyTheHeroComingWithinReachHearsTheCall) {
    struct Case {
        const char* tag;
        bool calls;
    };
    for (const Case c : {Case{"Player", true}, Case{"Player1", false}, Case{"player", false}, Case{"Untagged", false}}) {
        engine.audio().reset_record();
        street(c.tag);
        go(30.0f); // out of reach: 25 m from the person
        EXPECT_TRUE(calls().empty()) << c.tag;
        go(20.0f);
        ASSERT_EQ(calls().size(), c.calls ? 1u : 0u) << c.tag;
        if (c.calls) {
            EXPECT_EQ(calls()[0].object, "/Passenger_By_The_Wreck");
            EXPECT_FLOAT_EQ(calls()[0].volume, 0.8f);
        }
        EXPECT_EQ(errors, std::vector<std::string>{}) << c.tag;
    }
}

TEST_F(CallForHelpTest, TheCallRepeatsEveryIntervalWhileTheHeroStaysNear) {
    street("Player");
    go(20.0f);
    ASSERT_EQ(calls().size(), 1u);
    const std::uint64_t first = calls()[0].frame;
    wait(5.8);
    EXPECT_EQ(calls().size(), 1u) << "not before the interval";
    wait(0.4);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_NEAR(static_cast<double>(calls()[1].frame - first), 6.0 * 60.0, 2.0);
    // Moving about inside changes nothing; the third call comes at 12 s.
    go(5.0f);
    wait(5.0);
    EXPECT_EQ(calls().size(), 2u);
    wait(1.0);
    EXPECT_EQ(calls().size(), 3u);
}

TEST_F(CallForHelpTest, AQuickReturnIsNoNewCallALaterOneIs) {
    street("Player");
    go(20.0f);
    go(40.0f);
    go(20.0f);
    EXPECT_EQ(calls().size(), 1u) << "back within the interval: the same call still holds";
    go(40.0f);
    wait(6.0);
    EXPECT_EQ(calls().size(), 1u) << "away: no call";
    go(20.0f);
    EXPECT_EQ(calls().size(), 2u) << "back after the interval: called at once";
}

TEST_F(CallForHelpTest, ARescuedPersonFallsSilentAndTheCallInTheAirStops) {
    street("Player");
    go(20.0f);
    ASSERT_EQ(calls().size(), 1u);
    object("/Passenger_By_The_Wreck").set_active(false); // picked up: the waiting figure goes
    frames(1);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_TRUE(calls()[0].stopped) << "the call sounding as he lifted her";
    wait(13.0);
    go(40.0f);
    go(10.0f);
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(CallForHelpTest, NoAllocationWhileTheHeroStaysBetweenCalls) {
    street("Player");
    go(20.0f);
    wait(1.0);
    const std::uint64_t before = test::heap_allocations;
    wait(4.0);
    EXPECT_EQ(test::heap_allocations - before, 0u);
    EXPECT_EQ(calls().size(), 1u);
}

// A call again from a person heard before makes no heap block: its path is kept by the audio system
// (the record of plays grows by doubling: the fourth call fits where the third made room).
TEST_F(CallForHelpTest, ARepeatedCallAllocatesNothing) {
    street("Player");
    go(20.0f);
    wait(12.1);
    ASSERT_EQ(calls().size(), 3u);
    const std::uint64_t before = test::heap_allocations;
    wait(6.0);
    EXPECT_EQ(test::heap_allocations - before, 0u);
    EXPECT_EQ(calls().size(), 4u);
    EXPECT_EQ(calls()[3].object, "/Passenger_By_The_Wreck");
}

TEST_F(CallForHelpTest, APersonWithoutAnAudioSourceSaysSoOnceAndKeepsQuiet) {
    street("Player", "");
    go(20.0f);
    wait(13.0);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(errors, std::vector<std::string>{"CallForHelp: /Passenger_By_The_Wreck has no AudioSource"});
}

TEST_F(CallForHelpTest, BadFieldsAreLoadErrors) {
    struct Case {
        const char* fields;
        const char* error;
    };
    for (const Case& c : {Case{R"("clip": "", "interval": 6)", "clip names no sound"},
                          Case{R"("clip": "help", "interval": 0.5)", "interval must be at least 1 second"},
                          Case{R"("clip": "help", "interval": -6)", "interval must be at least 1 second"}}) {
        const auto result = load_scene_text(
            engine, "S",
            test::scene_text("S", std::string(R"({"name": "O", "components": [{"type": "CallForHelp", "fields": {)") +
                                      c.fields + "}}]}"),
            "s.json");
        EXPECT_FALSE(result.scene) << c.fields;
        EXPECT_THAT(result.error.value_or(""), HasSubstr(c.error)) << c.fields;
    }
}

// In the real Gameplay scene the people who wait in each level call, from their template, and no one
// else does: not the figures in the hero's arms, not those brought to safety.
class CallForHelpInTheScene : public test::GameplayTest {};

TEST_F(CallForHelpInTheScene, EveryWaitingPersonCallsAndNobodyElse) {
    std::vector<std::string> callers;
    engine.scene()->for_each([&](GameObject& o) {
        if (const auto* call = o.get_component<CallForHelp>()) {
            callers.push_back(o.path());
            EXPECT_EQ(call->clip, "help") << o.path();
            const auto* reach = o.get_component<Collider>();
            const auto* source = o.get_component<AudioSource>();
            EXPECT_TRUE(reach && reach->trigger && reach->sensor && reach->shape == Collider::Shape::sphere &&
                        reach->radius == 25.0f)
                << o.path() << ": the call's reach, a sensor sphere of 25 m";
            EXPECT_TRUE(source && source->clip == "help") << o.path();
        }
        return true;
    });
    EXPECT_EQ(callers, (std::vector<std::string>{
                           "/Missions/L1/Passenger_1", "/Missions/L1/Passenger_2", "/Missions/L1/Passenger_3",
                           "/Missions/L2/Pedestrian_Girl", "/Missions/L2/Pedestrian_Man",
                           "/Missions/L4/Roof_Person_1", "/Missions/L4/Roof_Person_2", "/Missions/L4/Roof_Person_3",
                           "/Missions/L4/Roof_Person_4", "/Missions/L6/Injured_Girl/Body",
                           "/Missions/L7/Victim/Body", "/Missions/L8/Drowning_Girl/Body"}));
}

} // namespace
} // namespace vantor
