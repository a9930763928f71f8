// The rescues' contacts compare the volume's tag exactly: only the stage tags act, and tags that
// only look like them do nothing. A rescue whose scene left its references unset names each
// missing field once and carries on: the unlock, the reward and the time stop still happen.

#include "core/store_keys.hpp"
#include "missions/level5_complete.hpp"
#include "missions/plane_levels.hpp"
#include "platform/test_support.hpp"
#include "support/level_table.hpp"

namespace vantor {
namespace {

class RescueContact : public test::EngineTest {
protected:
    RescueContact() {
        write_scene("levels", test::game_level_table());
        registry.add<Level5Complete>();
        registry.add<Plane_Levels>();
    }

    // The hero with both rescues (no references set) inside a volume tagged `tag`.
    void run_with_volume(const std::string& tag) {
        errors.clear();
        engine.program_start();
        engine.store().set_int(keys::Levels, 4);
        engine.store().set_int(keys::Unlock, 0);
        engine.store().set_int(keys::Secore, 0);
        run_scene("Contact", R"(
            { "name": "Hero", "tag": "Player", "components": [
                { "type": "Collider", "shape": "capsule", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0] },
                { "type": "RigidBody", "kinematic": true },
                { "type": "Level5Complete" },
                { "type": "Plane_Levels" } ] },
            { "name": "Volume", "tag": ")" +
                                 tag + R"(", "components": [
                { "type": "Collider", "size": [3, 3, 3], "trigger": true }] })");
    }
};

TEST_F(RescueContact, OnlyTheExactStageTagsAct) {
    // With nothing configured, a stage that runs says so in an error line naming a field it
    // switches; a tag that starts no stage leaves no trace at all.
    struct Case {
        const char* tag;
        bool acts;
    };
    const Case cases[] = {
        {"Player1", true},   {"Player8", true},   {"Player9", true},    {"Player24", true},
        {"Player11", true},  {"Player16", true},  {"Player10", false},  {"Player0", false},
        {"player1", false},  {"Player1 ", false}, {"Player 11", false}, {"Player17", false},
        {"Player25", false}, {"Player", false},   {"Player20", false},  {"Arrow", false},
    };
    for (const Case& c : cases) {
        run_with_volume(c.tag);
        frames(3 * 60 + 10);
        EXPECT_EQ(!errors.empty(), c.acts) << c.tag;
        if (!c.acts) {
            EXPECT_EQ(engine.store().get_int(keys::Unlock), 0) << c.tag;
            EXPECT_EQ(engine.time().time_scale(), 1.0f) << c.tag;
        }
    }
}

TEST_F(RescueContact, MissingReferencesAreNamedOnceAndTheFinishStillHappens) {
    run_with_volume("Player8");
    frames(2);
    EXPECT_EQ(engine.store().get_int(keys::Unlock), 4);
    const std::vector<std::string> at_contact = {
        "Level5Complete: field Player4Rescue is not set",
        "Level5Complete: field LDropGirl is not set",
        "Level5Complete: field LDropCube is not set",
    };
    EXPECT_EQ(errors, at_contact);
    frames(3 * 60);
    std::vector<std::string> after_wait = at_contact;
    after_wait.push_back("Level5Complete: field Complete_Penal is not set");
    EXPECT_EQ(errors, after_wait);
    EXPECT_EQ(engine.time().time_scale(), 0.0f);
    EXPECT_EQ(engine.store().get_int(keys::Secore), 300);

    // A second contact (time running again) finds the level won: it names nothing and pays nothing.
    engine.time().set_time_scale(1.0f);
    object("/Volume").set_active(false);
    frames(2);
    object("/Volume").set_active(true);
    frames(3 * 60 + 5);
    EXPECT_EQ(errors, after_wait);
    EXPECT_EQ(engine.store().get_int(keys::Secore), 300);
}

} // namespace
} // namespace vantor
