// The five small finishes react to the hero only (the tag "Player", compared exactly), record the
// level in "Unlock" only for a level from 1 to 10, and a getaway vehicle without a path follower is
// reported once while the rest of the stop goes on.

#include "core/store_keys.hpp"
#include "missions/complete_finish.hpp"
#include "missions/level1_complete.hpp"
#include "missions/level2_complete.hpp"
#include "missions/level9_ist.hpp"
#include "missions/level_complete9.hpp"
#include "platform/kit/path_follower.hpp"
#include "platform/test_support.hpp"
#include "support/level_table.hpp"

namespace vantor {
namespace {

// Each finish on a volume, with every object it switches, and the volume's own switches.
struct Finish {
    const char* name;
    const char* behaviour; // the behaviour component, fields included
    const char* acted_on;  // an object the contact switches on
    bool records;          // the contact writes "Unlock"
};

const Finish finishes[] = {
    {"Level9Ist",
     R"({ "type": "Level9Ist", "fields": { "DaiyingMan": "/Lying", "DropPoint": "/Drop",
          "PlayerPickMan": "/Carried" } })",
     "/Drop", false},
    {"Level_Complete9",
     R"({ "type": "Level_Complete9", "fields": { "PlayerDaiyingMan": "/Carried",
          "DropDaiyingMan": "/Delivered", "Complete_Penal": "/Panel" } })",
     nullptr, true},
    {"level2Complete",
     R"({ "type": "level2Complete", "fields": { "PlayerRescueGirls": "/Carried", "RescueeGirl": "/Lying",
          "MagicRing": "/Ring", "CompleteBlock": "/Drop" } })",
     "/Drop", false},
    {"CompleteFinish",
     R"({ "type": "CompleteFinish", "fields": { "CompleteCam": "/Cam", "Complete_Penal": "/Panel",
          "PlayerRescueGirls": "/Carried", "MobileControl": "/Controls", "RescueeGirl": "/Delivered",
          "PlayerCam": "/HeroCam" } })",
     "/Cam", true},
    {"Level1Complete",
     R"({ "type": "Level1Complete", "fields": { "ZigCar": "/Car", "ZigCarCharacter": "/Driver",
          "CarCamera": "/Cam", "Complete_Penal": "/Panel", "PlayerCam": "/HeroCam",
          "MobileControl": "/Controls" } })",
     "/Cam", true},
};

class OtherFinishes : public test::EngineTest {
protected:
    OtherFinishes() {
        write_scene("levels", test::game_level_table());
        registry.add<Level9Ist>();
        registry.add<Level_Complete9>();
        registry.add<level2Complete>();
        registry.add<CompleteFinish>();
        registry.add<Level1Complete>();
    }

    // A body tagged `tag` inside the finish's volume, and the objects the finish switches. The car
    // carries a path follower unless `car_without_path`.
    void run(const Finish& f, const std::string& tag, int level, bool car_without_path = false) {
        engine.program_start();
        engine.store().set_int(keys::Levels, level);
        engine.store().set_int(keys::Unlock, 0);
        const std::string car_components =
            car_without_path
                ? "[]"
                : R"([{ "type": "PathFollower", "fields": { "path": "/Route", "loop": false } }])";
        run_scene("Finish", R"(
            { "name": "Body", "tag": ")" +
                                tag + R"(", "components": [
                { "type": "Collider", "shape": "capsule", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0] },
                { "type": "RigidBody", "kinematic": true }] },
            { "name": "Volume", "components": [
                { "type": "Collider", "size": [3, 3, 3], "trigger": true }, )" +
                                std::string(f.behaviour) + R"(] },
            { "name": "Route", "children": [{ "name": "A", "position": [100, 0, 0] },
                                            { "name": "B", "position": [200, 0, 0] }] },
            { "name": "Car", "position": [100, 0, 0], "components": )" +
                                car_components + R"( },
            { "name": "Lying" }, { "name": "Drop", "active": false }, { "name": "Carried", "active": false },
            { "name": "Delivered", "active": false }, { "name": "Panel", "active": false },
            { "name": "Ring", "active": false }, { "name": "Cam", "active": false },
            { "name": "Driver", "active": false }, { "name": "Controls" }, { "name": "HeroCam" })");
        frames(3);
    }
};

TEST_F(OtherFinishes, OnlyTheHeroActs) {
    const char* tags[] = {"Player", "player", "Player ", "Player1", "InjuredFinish", ""};
    for (const Finish& f : finishes) {
        for (const char* tag : tags) {
            const bool hero = std::string(tag) == "Player";
            run(f, tag, 8);
            if (f.acted_on) {
                EXPECT_EQ(object(f.acted_on).active_self(), hero) << f.name << " / " << tag;
            }
            EXPECT_EQ(engine.store().get_int(keys::Unlock), hero && f.records ? 8 : 0)
                << f.name << " / " << tag;
            frames(5 * 60 + 2);
            EXPECT_EQ(object("/Panel").active_self(), hero && f.records) << f.name << " / " << tag;
            EXPECT_EQ(engine.store().get_int(keys::Secore), hero && f.records ? 300 : 0)
                << f.name << " / " << tag;
            EXPECT_EQ(errors, std::vector<std::string>{}) << f.name << " / " << tag;
            engine.store().set_int(keys::Secore, 0);
        }
    }
}

TEST_F(OtherFinishes, OnlyLevelsOneToTenAreRecorded) {
    const struct {
        int level;
        int unlock;
    } cases[] = {{1, 1}, {10, 10}, {0, 0}, {11, 0}, {-3, 0}};
    for (const Finish& f : finishes) {
        if (!f.records) continue;
        for (const auto& c : cases) {
            run(f, "Player", c.level);
            EXPECT_EQ(engine.store().get_int(keys::Unlock), c.unlock) << f.name << " / " << c.level;
            // The completion still follows: its panel and reward do not depend on the level.
            frames(5 * 60 + 2);
            EXPECT_TRUE(object("/Panel").active_self()) << f.name << " / " << c.level;
            engine.store().set_int(keys::Secore, 0);
        }
    }
}

TEST_F(OtherFinishes, TheStoppedCarStaysWhereItStopped) {
    run(finishes[4], "Player", 5);
    const PathFollower& follower = component<PathFollower>("/Car");
    EXPECT_TRUE(follower.paused());
    EXPECT_EQ(follower.pause_left(), 0.0f);
    const glm::vec3 stopped = object("/Car").transform().position();
    frames(20 * 60);
    EXPECT_EQ(object("/Car").transform().position(), stopped);
    EXPECT_FALSE(object("/Controls").active_self());
    EXPECT_FALSE(object("/HeroCam").active_self());
    EXPECT_TRUE(object("/Driver").active_self());
}

TEST_F(OtherFinishes, ACarWithoutPathFollowerIsReportedOnceAndTheStopGoesOn) {
    run(finishes[4], "Player", 5, true);
    EXPECT_EQ(errors, std::vector<std::string>{"Level1Complete: Car has no PathFollower"});
    EXPECT_TRUE(object("/Cam").active_self());
    EXPECT_EQ(engine.store().get_int(keys::Unlock), 5);
    // A second contact finds the level won: the line is not repeated, nothing is paid again.
    object("/Body").transform().set_position({50, 0, 0});
    frames(2);
    object("/Body").transform().set_position({0, 0, 0});
    frames(2);
    EXPECT_EQ(errors.size(), 1u);
    frames(5 * 60 + 2);
    EXPECT_EQ(engine.store().get_int(keys::Secore), 300);
}

} // namespace
} // namespace vantor
