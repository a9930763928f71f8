// The autoplay bot driven as a window drives it: a session the caller owns, one step() per frame.

#include "app/autoplay.hpp"
#include "app/autoplay/controls.hpp"
#include "app/autoplay/plans.hpp"
#include "app/game_classes.hpp"
#include "app/selector.hpp"
#include "core/level_manager.hpp"
#include "core/levels.hpp"
#include "frontend/main_menu.hpp"
#include "hero/game_play.hpp"
#include "platform/test_support.hpp"
#include "platform/core/ui.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace vantor {
namespace {

// Plays the game through its bot in a real session, then checks the tables the bot works from: the
// button bindings, the level plans and the text that describes a step. The fixture serves the
// tests that need a session, giving each a save folder of its own, since a store with progress in
// it is refused. The later tests build an Engine on the same scenes, or none at all, and compare
// the tables with the class tables and the loaded objects. A renamed handler, tag or class thus
// shows up without playing a level.
class AutoplayTest : public ::testing::Test {
protected:
    AutoplayTest() : save_(test::temp_dir("autoplay")) {
        options_.scenes_dir = VANTOR_SOURCE_DIR "/scenes";
        options_.save_dir = save_;
    }
    // The tests keep their Session as a local of the test body, so it is gone before its save
    // folder is removed.
    ~AutoplayTest() override { test::remove_temp_dir(save_); }

    std::filesystem::path save_;
    SessionOptions options_;
};

TEST_F(AutoplayTest, PlaysALevelFromTheMenuOneFrameAStep) {
    Session session(options_);
    // An empty result means the store can be played from; a filled one carries the reason it
    // cannot.
    ASSERT_FALSE(Autoplay::store_problem(session.engine().store()));
    std::ostringstream out;
    AutoplayOptions play;
    play.levels = {3};
    play.out = &out;
    Autoplay bot(session, play);
    long steps = 0;
    // The cap turns a bot that never ends into a failed check below instead of a hang. The call
    // that returns false is not counted, which is why steps can equal the frame count.
    while (bot.step() && steps < 100000)
        ++steps;
    const AutoplayResult& r = bot.result();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.frames, steps); // each step ran exactly one frame, and the last ran none
    // Stepping a finished bot is harmless: it returns false again and adds no frame.
    EXPECT_FALSE(bot.step());
    EXPECT_EQ(bot.result().frames, steps);
    ASSERT_EQ(r.levels.size(), 1u);
    EXPECT_TRUE(r.levels[0].won);
    EXPECT_EQ(r.levels[0].how, "knock-outs 2");
    EXPECT_TRUE(r.passed());
    EXPECT_EQ(session.engine().store().get_int("Secore"), 300);
    EXPECT_EQ(session.engine().store().get_int("Unlock"), 3);
    // The output holds the level's line and then the store line, each ended by a newline, and
    // nothing else.
    EXPECT_EQ(out.str(), Autoplay::line(r.levels[0]) + "\n" + r.store_line + "\n");
    EXPECT_EQ(r.store_line, "store: UnlockStatus 9, Secore 300");
}

TEST_F(AutoplayTest, AStoreWithProgressIsRefused) {
    Session session(options_);
    EXPECT_FALSE(Autoplay::store_problem(session.engine().store()));
    session.engine().store().set_int("Secore", 600);
    const auto problem = Autoplay::store_problem(session.engine().store());
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("already holds progress (1 values)"), std::string::npos) << *problem;
}

TEST_F(AutoplayTest, OptionsThatCannotBePlayedEndAtTheFirstStepWithoutAFrame) {
    struct Case {
        std::vector<int> levels;
        int fps;
        const char* why;
    };
    // In the first case level 3 is playable, but 11 refuses the whole list before level 3 gets a
    // frame.
    const Case cases[] = {
        {{3, 11}, 60, "not a level (1 to 10): 11"},
        {{0}, 60, "not a level (1 to 10): 0"},
        {{}, 60, "no levels to play"},
        {{3}, 0, "a frame rate below 1"},
    };
    for (const Case& c : cases) {
        Session session(options_);
        AutoplayOptions play;
        play.levels = c.levels;
        play.fps = c.fps;
        Autoplay bot(session, play);
        EXPECT_FALSE(bot.step());
        const AutoplayResult& r = bot.result();
        EXPECT_TRUE(r.finished);
        EXPECT_FALSE(r.passed());
        EXPECT_EQ(r.frames, 0);
        // A refusal is reported as one level entry with the reason in its how, whatever the length
        // of the list: two levels asked for or none, the size is 1.
        ASSERT_EQ(r.levels.size(), 1u);
        EXPECT_EQ(r.levels[0].how, c.why);
        // No scene is loaded, so the options are judged before the session is started.
        EXPECT_EQ(session.engine().scene(), nullptr);
    }
}

// The bot names its buttons by class table and handler; a name the table does not register is told at
// once, naming the class and the handler.
TEST(AutoplayButtons, AHandlerTheClassTableDoesNotRegisterIsNamed) {
    using autoplay::Binding;
    struct Case {
        Binding binding;
        const char* problem; // nullptr: none
    };
    // Handler names must match the registered spelling letter for letter: "PrivicyAccept" passes
    // and "PrivacyAccept" is refused. The argument is checked too: "10" is fine for SelelctLevel,
    // while "1" is refused for SkipScene, which takes none.
    const Case cases[] = {
        {{{&Main_Menu::info, "PrivicyAccept"}, std::nullopt}, nullptr},
        {{{&Game_Play::info, "OnClickFunction"}, "Next"}, nullptr},
        {{{&Main_Menu::info, "SelelctLevel"}, "10"}, nullptr},
        {{{&Main_Menu::info, "PrivacyAccept"}, std::nullopt},
         "the autoplay presses buttons bound to Main_Menu.PrivacyAccept, but the class table of Main_Menu "
         "registers no handler \"PrivacyAccept\""},
        {{{&Level_Manager::info, "SkipScene"}, "1"},
         "the autoplay presses buttons bound to Level_Manager.SkipScene(1), but that handler takes no argument"},
    };
    for (const Case& c : cases) {
        const auto problem = autoplay::binding_problem(c.binding);
        if (c.problem) {
            ASSERT_TRUE(problem) << c.binding.handler.name;
            EXPECT_EQ(*problem, c.problem);
        } else {
            EXPECT_FALSE(problem) << *problem;
        }
    }
    EXPECT_EQ(autoplay::check_bindings(10), std::nullopt);
}

// Every button the bot presses is bound so in one of the two scenes, so that a binding renamed in a
// scene file fails here rather than in a long run.
TEST(AutoplayButtons, EveryButtonTheBotPressesIsInAScene) {
    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
    const int buttons = autoplay::button_count(levels::table(engine).level_count());
    // One flag for each binding index, kept across both scenes: a button found in either one is
    // enough.
    std::vector<bool> found(static_cast<std::size_t>(buttons), false);
    for (const char* scene : {"Main_Menu", "Gameplay"}) {
        engine.program_start();
        ASSERT_FALSE(engine.load_scene_now(scene)) << scene;
        engine.scene()->for_each([&](GameObject& o) {
            if (const Button* b = o.get_component<Button>())
                for (int i = 0; i < buttons; ++i) {
                    const autoplay::Binding bind = autoplay::binding(i);
                    // A binding without an argument passes null, which the failure message below
                    // prints as "any". Otherwise the pointer leads into the local bind, which must
                    // outlive this call.
                    if (b->bound_to(bind.handler.cls().name, bind.handler.name, bind.arg ? &*bind.arg : nullptr))
                        found[static_cast<std::size_t>(i)] = true;
                }
            return true;
        });
    }
    // Judged after both scenes are walked, and with EXPECT, so one run names all the missing
    // buttons.
    for (int i = 0; i < buttons; ++i) {
        const autoplay::Binding bind = autoplay::binding(i);
        EXPECT_TRUE(found[static_cast<std::size_t>(i)])
            << bind.handler.cls().name << "." << bind.handler.name << "(" << bind.arg.value_or("any") << ")";
    }
}

// Every level has a plan, and every target a plan names is in the Gameplay scene: a tag that some
// object carries, a class of which there is exactly one.
TEST(AutoplayPlans, EveryLevelHasAPlanWhoseTargetsAreInTheScene) {
    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
    engine.program_start();
    ASSERT_FALSE(engine.load_scene_now("Gameplay"));
    // An empty target passes, as a step may have none. A tag is looked for on the objects
    // themselves; a class goes through the selector lookup, whose error text explains a failure.
    auto check = [&](const autoplay::Target& t, int level) {
        if (t.empty()) return;
        if (t.tag) {
            bool tagged = false;
            engine.scene()->for_each([&](GameObject& o) {
                tagged = tagged || o.tag() == t.tag;
                // Returning false ends the walk at the first object with the tag.
                return !tagged;
            });
            EXPECT_TRUE(tagged) << "level " << level << ": " << t.selector();
        } else {
            std::string error;
            EXPECT_NE(Selectors(engine).component(t.cls().name, error), nullptr) << "level " << level << ": " << error;
        }
    };
    const levels::Table& table = levels::table(engine);
    for (int level = 1; level <= table.level_count(); ++level)
        EXPECT_NE(autoplay::plan_for(table, level), nullptr) << "level " << level;
    // Levels count from 1, so 0 and one past the last have no plan and give null rather than a
    // neighbour's.
    EXPECT_EQ(autoplay::plan_for(table, 0), nullptr);
    EXPECT_EQ(autoplay::plan_for(table, table.level_count() + 1), nullptr);
    for (const autoplay::LevelPlan& row : autoplay::level_plans(table))
        for (const autoplay::Step& step : row.plan.steps) {
            check(step.target, row.level);
            // The object a step waits on is a target as well and can be missing from the scene
            // just like the one it moves to.
            check(step.until.what, row.level);
        }
    // These steps belong to no single level, so a failure is reported as level 0.
    for (const autoplay::Step& step : autoplay::follow_the_arrow)
        check(step.target, 0);
}

// A step is told as the lines and the trace tell it, its target as a play script's selector.
TEST(AutoplayPlans, AStepIsToldByItsMoveAndSelector) {
    using autoplay::Move;
    // The rows taken by index depend on the order of the plans: a step inserted before
    // rescue_from_the_roof[7] moves "fly to tag:Player8" to index 8 and fails here. The wait rows
    // have an empty target, so their text comes from the condition: "on:" or "off:" followed by
    // the selector.
    const struct {
        autoplay::Step step;
        const char* text;
    } cases[] = {
        {{Move::fight}, "fight the nearest standing enemy"},
        {autoplay::rescue_the_passengers[0], "go to tag:Player11"},
        {autoplay::rescue_from_the_roof[7], "fly to tag:Player8"},
        {autoplay::carry_the_man[0], "go to Level9Ist"},
        {autoplay::follow_the_arrow[0], "follow the arrow"},
        {{Move::wait, {}, autoplay::until_on(autoplay::by_tag(tags::Player12))}, "wait until on:tag:Player12"},
        {{Move::wait, {}, autoplay::until_off(autoplay::by_class<Level9Ist>())}, "wait until off:Level9Ist"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(autoplay::describe(c.step), c.text);
}

} // namespace
} // namespace vantor
