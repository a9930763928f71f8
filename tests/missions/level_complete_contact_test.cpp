// The finish's contacts compare the volume's tag exactly: "Player1" picks up, "InjuredFinish"
// delivers, and tags that only look like them do nothing. Two finishes running at once share the
// knock-out flag: one knock-out finish pays once.

#include "core/store_keys.hpp"
#include "missions/level_complete.hpp"
#include "platform/test_support.hpp"
#include "support/level_table.hpp"

namespace vantor {
namespace {

// Runs Level_Complete in small scenes written inline, on a level table the constructor writes
// before any scene is loaded. The contact cases load one scene per tag, let a few frames pass and
// read the outcome from the objects' active flags and the stored level. The knock-out case puts
// two finishes in one scene and follows them from the stored count to the panel and the reward.
class FinishContact : public test::EngineTest {
protected:
    FinishContact() {
        registry.add<Level_Complete>();
        write_scene("levels", test::game_level_table());
    }

    // The hero with its finish, a volume tagged `tag` around it, and the objects the finish switches.
    void run_with_volume(const std::string& tag) {
        engine.program_start();
        // Level 6 is finished by delivery, not by a knock-out count, so a change in Unlock can
        // only come from the contact.
        engine.store().set_int(keys::Levels, 6);
        engine.store().set_int(keys::Unlock, 0);
        // Neither the hero nor the volume is given a position, so they overlap from the start and
        // no movement is needed to make contact.
        run_scene("Contact", R"(
            { "name": "Hero", "tag": "Player", "components": [
                { "type": "Collider", "shape": "capsule", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0] },
                { "type": "RigidBody", "kinematic": true },
                { "type": "Level_Complete", "fields": { "complete": "/Panel", "InjuredGirl": "/Girl",
                  "HospitalDropCube": "/Drop", "HospitalDropGirl": "/Delivered",
                  "playerhandGirl": "/Hero/Carried" } } ],
              "children": [{ "name": "Carried", "active": false }] },
            { "name": "Volume", "tag": ")" +
                                 tag + R"(", "components": [
                { "type": "Collider", "size": [3, 3, 3], "trigger": true }] },
            { "name": "Panel", "active": false },
            { "name": "Girl" },
            { "name": "Drop", "active": false },
            { "name": "Delivered", "active": false })");
        frames(5);
    }
};

TEST_F(FinishContact, OnlyTheExactTagsAct) {
    struct Case {
        const char* tag;
        bool picks_up;
        bool delivers;
    };
    // The near misses differ by case, a trailing space, an extra character or a missing one, so a
    // prefix, trimmed or case-blind comparison would fail here.
    const Case cases[] = {
        {"Player1", true, false},         {"InjuredFinish", false, true},  {"player1", false, false},
        {"Player1 ", false, false},       {"Player11", false, false},      {"Player", false, false},
        {"InjuredFinish2", false, false}, {"injuredfinish", false, false},
    };
    for (const Case& c : cases) {
        run_with_volume(c.tag);
        EXPECT_EQ(object("/Girl").active_self(), !c.picks_up) << c.tag;
        EXPECT_EQ(object("/Drop").active_self(), c.picks_up) << c.tag;
        EXPECT_EQ(object("/Delivered").active_self(), c.delivers) << c.tag;
        // Unlock is set back to 0 for each case; otherwise the 6 left by InjuredFinish would still
        // be there for player1.
        EXPECT_EQ(engine.store().get_int(keys::Unlock), c.delivers ? 6 : 0) << c.tag;
        EXPECT_EQ(errors, std::vector<std::string>{}) << c.tag;
    }
}

TEST_F(FinishContact, TwoRunningFinishesCompleteOneKnockoutFinishOnce) {
    engine.program_start();
    engine.store().set_int(keys::Levels, 3);
    // Two knock-outs are what level 3 needs, so both finishes find the count met.
    engine.store().set_int(keys::Enemy, 2);
    const std::string finish = R"({ "type": "Level_Complete", "fields": { "complete": "/Panel" } })";
    run_scene("Two", R"({ "name": "A", "components": [)" + finish + R"(] },
                       { "name": "B", "components": [)" +
                         finish + R"(] },
                       { "name": "Panel", "active": false })");
    frames(1);
    EXPECT_FALSE(Level_Complete::Adss);
    EXPECT_EQ(engine.store().get_int(keys::Unlock), 3);
    frames(3 * 60 + 2);
    EXPECT_TRUE(object("/Panel").active_self());
    // One payment gives 300; if each finish paid, this would be 600.
    EXPECT_EQ(engine.store().get_int(keys::Secore), 300);
    EXPECT_EQ(engine.time().time_scale(), 0.0f);
}

} // namespace
} // namespace vantor
