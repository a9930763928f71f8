// The fighting package without the game: fighters and damage, the game controller's defeat (death
// text, delay, the scene reset with and without the game's hook) and what a scene file must give.

#include "test_support.hpp"

#include "platform/kit/enemy_ai.hpp"
#include "platform/kit/fighter.hpp"
#include "platform/kit/game_controller.hpp"
#include "platform/physics/nav_agent.hpp"

#include <gmock/gmock.h>

namespace vantor::test {
namespace {

class FightingTest : public EngineTest {
protected:
    // The words a game gives the package: its hero's tag and its defeat text.
    FightingTest() {
        registry.hooks.hero_tag = "Player";
        registry.hooks.defeat_text = "You are Dead!";
    }
    // A hero (its object tagged `tag`), an enemy and a game controller whose death text starts off.
    void level(const std::string& controller_fields = R"("respawn_delay": 2, "fade_time": 1)",
               const std::string& tag = "Player") {
        run_scene("Arena", R"({"name": "Hero", "tag": ")" + tag +
                               R"(", "components": [)"
                               R"({"type": "Collider", "shape": "capsule", "radius": 0.4, "height": 1.8},)"
                               R"({"type": "Fighter", "team": "hero"}]},
            {"name": "Thug", "components": [)"
                               R"({"type": "Collider", "shape": "capsule", "radius": 0.4, "height": 1.8},)"
                               R"({"type": "Fighter", "health": 30}]},
            {"name": "Game", "components": [{"type": "GameController", "fields": {"death_text": "/HUD/Dead", )" +
                               controller_fields + R"(}}]},
            {"name": "HUD", "components": [{"type": "Canvas"}], "children": [
              {"name": "Dead", "active": false, "components": [{"type": "Rect"}, {"type": "Text", "text": "?"}]}]})");
    }
    Fighter& fighter(std::string_view path) { return component<Fighter>(path); }
    Text& dead_text() { return component<Text>("/HUD/Dead"); }
};

TEST_F(FightingTest, DamageStopsAtAKnockOutAndTheHeroIsFoundByItsTag) {
    level();
    Fighter& thug = fighter("/Thug");
    thug.take_damage(20.0f, &object("/Hero"));
    EXPECT_FALSE(thug.knocked_out());
    EXPECT_EQ(thug.last_attacker(), &object("/Hero"));
    thug.take_damage(20.0f, nullptr);
    EXPECT_TRUE(thug.knocked_out());
    EXPECT_EQ(thug.health(), -10.0f);
    thug.take_damage(20.0f, nullptr); // down already: nothing more
    EXPECT_EQ(thug.health(), -10.0f);

    EXPECT_EQ(Fighter::hero_of(*engine.scene()), &fighter("/Hero"));
    object("/Hero").set_active(false);
    EXPECT_EQ(Fighter::hero_of(*engine.scene()), nullptr);
}

TEST_F(FightingTest, TheDefeatFadesInTheDeathTextAndAfterTheDelayLoadsTheSceneAgain) {
    level();
    frames(1);
    fighter("/Hero").take_damage(100.0f, nullptr);
    frames(1); // the controller sees it
    EXPECT_TRUE(object("/HUD/Dead").active_self());
    EXPECT_EQ(dead_text().text, "You are Dead!");
    EXPECT_EQ(dead_text().color.w, 0.0f);
    frames(30, 1.0 / 60);
    EXPECT_NEAR(dead_text().color.w, 0.5f, 0.02f);
    frames(31, 1.0 / 60);
    EXPECT_EQ(dead_text().color.w, 1.0f);
    Scene* before = engine.scene();
    frames(58, 1.0 / 60); // 119 frames: 1.98 s after the defeat
    EXPECT_EQ(engine.scene(), before);
    frames(2, 1.0 / 60);
    EXPECT_NE(engine.scene(), before); // no hook: the scene again, the hero standing
    EXPECT_EQ(fighter("/Hero").health(), 100.0f);
    EXPECT_FALSE(object("/HUD/Dead").active_self());
}

// The package has no words of its own: the hero is whatever object carries the tag the game gave,
// none without one, and the death text shows the game's defeat text, or nothing.
TEST_F(FightingTest, TheHerosTagAndTheDefeatTextAreTheGamesOwn) {
    struct Case {
        const char* hero_tag;    // GameHooks::hero_tag
        const char* object_tag;  // the hero fighter's object
        const char* defeat_text; // GameHooks::defeat_text
        bool hero;               // the fighter is the hero
    };
    const Case cases[] = {
        {"Hero", "Hero", "Game over", true},  {"Hero", "Player", "Game over", false},
        {"Hero", "hero", "Game over", false}, {"", "", "Game over", false},
        {"", "Player", "Game over", false},   {"Player", "Player", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "hero tag \"" << c.hero_tag << "\", object tagged \"" << c.object_tag << "\"");
        registry.hooks.hero_tag = c.hero_tag;
        registry.hooks.defeat_text = c.defeat_text;
        level(R"("respawn_delay": 5, "fade_time": 0)", c.object_tag);
        EXPECT_EQ(Fighter::hero_of(*engine.scene()), c.hero ? &fighter("/Hero") : nullptr);
        fighter("/Hero").take_damage(100.0f, nullptr);
        frames(2);
        EXPECT_EQ(component<GameController>("/Game").defeated(), c.hero);
        EXPECT_EQ(object("/HUD/Dead").active_self(), c.hero);
        EXPECT_EQ(dead_text().text, c.hero ? c.defeat_text : "?");
    }
}

TEST_F(FightingTest, TheGamesHookTakesTheSceneResetOnce) {
    int resets = 0;
    registry.hooks.scene_reset = [&resets](GameController&) { ++resets; };
    level(R"("respawn_delay": 0.5, "fade_time": 0)");
    Scene* before = engine.scene();
    fighter("/Hero").take_damage(150.0f, nullptr);
    frames(1);
    EXPECT_EQ(dead_text().color.w, 1.0f); // no fade: shown at once
    frames(60);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(engine.scene(), before);
    EXPECT_TRUE(component<GameController>("/Game").defeated());
}

TEST_F(FightingTest, WhatAFightSceneMustGive) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"name": "E", "components": [{"type": "EnemyAI"}]})", "EnemyAI needs a Fighter on its object /E"},
        {R"({"name": "E", "components": [{"type": "Collider"}, {"type": "Fighter"}, {"type": "EnemyAI"}]})",
         "EnemyAI needs a NavAgent on its object /E"},
        {R"({"name": "F", "components": [{"type": "Fighter"}]})",
         "Fighter needs a Collider on its object /F"},
        {R"({"name": "G", "components": [{"type": "GameController", "fields": {"respawn_delay": 6}}]})",
         "respawn_delay must be from 0 to 5 seconds"},
        {R"({"name": "F", "components": [{"type": "Collider"}, {"type": "Fighter", "team": "villain"}]})",
         "team"},
        {R"({"name": "J", "components": [{"type": "Joystick", "range": 0}]})", "range must be more than 0"},
    };
    for (const auto& [objects, message] : cases) {
        write_scene("Bad", scene_text("Bad", objects));
        const LoadError err = engine.load_scene_now("Bad");
        ASSERT_TRUE(err) << objects;
        EXPECT_THAT(*err, ::testing::HasSubstr(message));
        EXPECT_THAT(*err, ::testing::HasSubstr("Bad.json"));
    }
}

// A block stands between the enemy and the hero: the enemy walks around it on the navigation mesh,
// hits the hero on foot once a second when in reach, and once knocked out gets the knocked-out
// selection in its next cycle, once, and stays where it fell.
class EnemyAITest : public FightingTest {
protected:
    void arena(const std::string& enemy_fields) {
        run_scene(
            "Arena",
            R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "Collider", "size": [40, 1, 40]}]},
            {"name": "Block", "position": [0, 3, 0], "components": [{"type": "Collider", "size": [10, 6, 10]}]},
            {"name": "Hero", "tag": "Player", "position": [10, 0, 0], "components": [
              {"type": "Collider", "shape": "capsule", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
              {"type": "RigidBody", "kinematic": true}, {"type": "Fighter", "team": "hero"}]},
            {"name": "Thug", "position": [-10, 0, 0], "components": [
              {"type": "Collider", "shape": "capsule", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
              {"type": "RigidBody", "kinematic": true}, {"type": "NavAgent", "speed": 4, "stopping_distance": 1},
              {"type": "Fighter", "health": 30}, {"type": "EnemyAI", "fields": {)" +
                enemy_fields + "}}]}");
    }
    glm::vec3 thug_at() { return object("/Thug").transform().position(); }
};

TEST_F(EnemyAITest, ChasesTheHeroAroundABlockAndHitsOnFoot) {
    arena(R"("cycle": 0.25, "sight": 30, "attack_range": 1.5, "attack_damage": 10, "attack_interval": 1)");
    bool went_through = false;
    int frame = 0;
    for (; frame < 60 * 15 && fighter("/Hero").health() == 100.0f; ++frame) {
        frames(1);
        const glm::vec3 p = thug_at();
        if (std::abs(p.x) < 5.0f && std::abs(p.z) < 5.0f) went_through = true;
    }
    EXPECT_FALSE(went_through);
    EXPECT_LT(frame, 60 * 15) << "never reached the hero";
    EXPECT_EQ(fighter("/Hero").health(), 90.0f);
    EXPECT_EQ(fighter("/Hero").last_attacker(), &object("/Thug"));
    EXPECT_LE(glm::distance(thug_at(), object("/Hero").transform().position()), 1.5f);
    frames(61); // one hit a second
    EXPECT_EQ(fighter("/Hero").health(), 80.0f);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(EnemyAITest, AKnockedOutEnemyGetsTheSelectionOnceWithinHalfASecondAndStaysDown) {
    std::vector<double> selections;
    registry.hooks.knocked_out_selection = [&](EnemyAI& ai) {
        selections.push_back(engine.time().time());
        ai.stand_down();
    };
    arena(R"("cycle": 2, "sight": 30)");
    frames(70); // on its way, in the middle of a long cycle
    ASSERT_TRUE(component<NavAgent>("/Thug").moving());
    const double down_at = engine.time().time();
    fighter("/Thug").take_damage(30.0f, nullptr);
    frames(31);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_LE(selections[0] - down_at, 0.5 + 1e-9);
    EXPECT_EQ(component<EnemyAI>("/Thug").target(), nullptr);
    const glm::vec3 fell = thug_at();
    frames(60 * 5);
    EXPECT_EQ(selections.size(), 1u);
    EXPECT_LT(glm::distance(thug_at(), fell), 0.5f);
    EXPECT_FALSE(component<NavAgent>("/Thug").moving());
    EXPECT_EQ(fighter("/Hero").health(), 100.0f);
}

TEST_F(EnemyAITest, WithoutTheGamesHookAKnockedOutEnemyJustStandsDown) {
    arena(R"("cycle": 0.25, "sight": 30)");
    frames(30);
    fighter("/Thug").take_damage(100.0f, nullptr);
    frames(31);
    EXPECT_EQ(component<EnemyAI>("/Thug").target(), nullptr);
    EXPECT_EQ(component<EnemyAI>("/Thug").Count, 0);
    const glm::vec3 fell = thug_at();
    frames(120);
    EXPECT_LT(glm::distance(thug_at(), fell), 0.5f);
}

// The hero's blow reaches the enemies in a sphere in front of it, never itself or its own team.
TEST_F(EnemyAITest, AHeroBlowDamagesTheEnemiesInFront) {
    arena(R"("sight": 0)");
    object("/Hero").transform().set_position({-10, 0, -1}); // facing +z, the thug 1 m ahead
    frames(2);
    EXPECT_EQ(fighter("/Hero").hit_in_reach(1.0f, 25.0f), 1);
    EXPECT_EQ(fighter("/Thug").health(), 5.0f);
    EXPECT_EQ(fighter("/Hero").health(), 100.0f);
    object("/Hero").transform().set_position({-10, 0, 2}); // the thug behind
    frames(2);
    EXPECT_EQ(fighter("/Hero").hit_in_reach(1.0f, 25.0f), 0);
    EXPECT_EQ(fighter("/Thug").health(), 5.0f);
}

// A knock-back slides the struck enemy along the ground, away from the hero, over knock_time; a
// slide toward the block ends where the navigation mesh does, short of its wall.
TEST_F(EnemyAITest, AKnockBackSlidesAwayFromTheHeroAndStopsShortOfAWall) {
    struct Case {
        glm::vec3 hero, thug;
        float push;
        glm::vec3 lo, hi; // where the thug ends, x and z bounds
    };
    const Case cases[] = {
        {{-10, 0, -1}, {-10, 0, 0}, 1.0f, {-10.01f, 0, 0.99f}, {-9.99f, 0, 1.01f}},  // open ground
        {{-9, 0, 0}, {-6.5f, 0, 0}, 3.0f, {-6.3f, 0, -0.01f}, {-5.2f, 0, 0.01f}},    // into the block
    };
    for (const Case& c : cases) {
        arena(R"("sight": 0)");
        object("/Hero").transform().set_position(c.hero);
        object("/Thug").transform().set_position(c.thug);
        frames(3);
        Fighter& thug = fighter("/Thug");
        thug.take_blow(Blow{1.0f, c.push, false}, object("/Hero"));
        EXPECT_GT(thug.knock_back_left(), 0.0f);
        frames(6); // 0.1 s of the 0.16
        const glm::vec3 mid = thug_at();
        frames(6);
        const glm::vec3 end = thug_at();
        EXPECT_EQ(thug.knock_back_left(), 0.0f);
        EXPECT_GT(glm::distance(end, c.thug), glm::distance(mid, c.thug)) << "still sliding at 0.1 s";
        EXPECT_GE(end.x, c.lo.x);
        EXPECT_LE(end.x, c.hi.x);
        EXPECT_GE(end.z, c.lo.z);
        EXPECT_LE(end.z, c.hi.z);
        frames(30);
        EXPECT_EQ(thug_at(), end) << "and it stays there (it had nowhere to walk)";
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

// A heavy blow holds the game for the frames that begin within Fighter::hit_stop_time of unscaled
// time (three at 60 fps, eight at 144): they get no scaled time, the time scale is left alone. A
// fighter that walks on no navigation mesh is not knocked back (nothing says where its walls are).
TEST_F(FightingTest, AHeavyBlowHoldsTheFramesOfTheHitStopAndAFighterOffAnyMeshStaysPut) {
    struct Case {
        double dt;
        int held;
    };
    for (const Case c : {Case{1.0 / 60, 3}, Case{1.0 / 144, 8}, Case{1.0 / 30, 2}}) {
        level();
        frames(1, c.dt);
        Fighter& thug = fighter("/Thug");
        const glm::vec3 at = thug.transform().position();
        thug.take_blow(Blow{5.0f, 1.0f, true}, object("/Hero"));
        EXPECT_EQ(thug.health(), 25.0f);
        EXPECT_FLOAT_EQ(thug.hit_flash(), 1.0f);
        EXPECT_FLOAT_EQ(thug.shake(), 1.0f);
        int held = 0;
        for (int i = 0; i < 20; ++i) {
            frames(1, c.dt);
            held += engine.time().delta() == 0.0;
        }
        EXPECT_EQ(held, c.held) << "at " << 1.0 / c.dt << " fps";
        EXPECT_EQ(engine.time().time_scale(), 1.0f);
        EXPECT_EQ(thug.knock_back_left(), 0.0f);
        EXPECT_EQ(thug.transform().position(), at);
    }
    // A light blow holds nothing; a blow on a fighter already down does nothing at all.
    level();
    frames(1);
    Fighter& thug = fighter("/Thug");
    thug.take_blow(Blow{5.0f, 0.0f, false}, object("/Hero"));
    frames(1);
    EXPECT_GT(engine.time().delta(), 0.0);
    EXPECT_EQ(thug.shake(), 0.0f);
    thug.set_health(0.0f);
    frames(30);
    thug.take_blow(Blow{5.0f, 0.0f, true}, object("/Hero"));
    frames(1);
    EXPECT_GT(engine.time().delta(), 0.0);
    EXPECT_EQ(thug.hit_flash(), 0.0f);
}

} // namespace
} // namespace vantor::test
