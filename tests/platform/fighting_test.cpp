// The fighting package without the game: fighters and damage, the game controller's defeat (death
// text, delay, the scene reset with and without the game's hook) and what a scene file must give.

#include "test_support.hpp"

#include "platform/fighter.hpp"
#include "platform/game_controller.hpp"

#include <gmock/gmock.h>

namespace vantor::test {
namespace {

class FightingTest : public EngineTest {
protected:
    // A hero, an enemy and a game controller whose death text starts off.
    void level(const std::string& controller_fields = R"("respawn_delay": 2, "fade_time": 1)") {
        run_scene("Arena",
                  R"({"name": "Hero", "tag": "Player", "components": [{"type": "Fighter", "team": "hero"}]},
            {"name": "Thug", "components": [{"type": "Fighter", "health": 30}]},
            {"name": "Game", "components": [{"type": "GameController", "fields": {"death_text": "/HUD/Dead", )" +
                      controller_fields + R"(}}]},
            {"name": "HUD", "components": [{"type": "Canvas"}], "children": [
              {"name": "Dead", "active": false, "components": [{"type": "Rect"}, {"type": "Text"}]}]})");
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
        {R"({"name": "E", "components": [{"type": "Fighter"}, {"type": "EnemyAI"}]})",
         "EnemyAI needs a NavAgent on its object /E"},
        {R"({"name": "G", "components": [{"type": "GameController", "fields": {"respawn_delay": 6}}]})",
         "respawn_delay must be from 0 to 5 seconds"},
        {R"({"name": "F", "components": [{"type": "Fighter", "team": "villain"}]})", "team"},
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

} // namespace
} // namespace vantor::test
