// The level table against the rules and the Gameplay scene, every row. The rules are this test's own
// table: a changed time limit, briefing, knock-out count or finish shows here. Each level is then set
// up in the real scene through real frames, as a player starts it (the cut scene's skip, the
// briefing typed, OK): its countdown starts at its time limit and the HUD's timer counts it down, its
// briefing is the one typed, its own cut scene, content, start point and fly button are the ones
// switched on, and its content holds what wins it (as many enemies as its knock-outs, the finish
// behaviour of its finish kind, nothing of another).

#include "app/game_classes.hpp"
#include "app/selector.hpp"
#include "core/level_manager.hpp"
#include "core/levels.hpp"
#include "core/store_keys.hpp"
#include "frontend/instruction.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/fighter.hpp"
#include "platform/core/ui.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <variant>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {
namespace {

using levels::Finish;

// One row of the rules. The tests below share these rows: the first compares them with the level
// table's file, the scene tests use the number to load the level and the other fields to judge
// what the frames produced. The time limits are whole seconds, which the timer test relies on when
// it casts one to int.
struct Expected {
    std::int32_t number;
    float time_limit;
    std::int32_t knockouts; // 0: not won by knock-outs
    Finish finish;
    bool flight;
    // Compared character for character, doubled and trailing spaces included. Its length also sets
    // how many frames the scene tests run while the text is typed.
    std::string_view briefing;
};

// clang-format off
const Expected expected[] = {
    {1, 250, 0, Finish::plane_passengers, false,
     "A plane has been crashed , and falling down, we as a Aerovant need to rescue the plane and passengers, as a powerful hero."},
    {2, 180, 0, Finish::two_pedestrians, false,
     "A Oil tanker has been crash in the mid of the road, traffic has been stuck, we need to rescue the 2 pedestrians over there.  "},
    {3, 150, 2, Finish::none, false,
     "An enemy with his 2 goons has hijacked a bus. And there is hostage situation On gun point passenger are sitting on their knees and appealing for make them release."},
    {4, 250, 0, Finish::roof_people, true,
     "A Office Building is surrounded with a heavy fire. and some people on the hospital roof are crying for help.We as superhero need to rescue them one by one."},
    {5, 300, 4, Finish::getaway_car, false,
     "Some robbers are trying to escape after bank robbery. we as s Vantor hero need to catch them and need to fight until unless the knock out. "},
    {6, 150, 0, Finish::injured_delivery, false,
     "A Man is injured in a road accident. And she is lying on the road and crying with a pain. We need to rescue her band take her to the hospital before she die."},
    {7, 250, 2, Finish::carried_man, false,
     "2 enemies are beating badly a man in the narrow street. 1st we need to rescue him and take him to the safe place. After that we need to eradicate the both thugs. "},
    {8, 150, 0, Finish::drowning_girl, false,
     "A Girl is drowning in the ocean nearby beach. We as Vantor hero need to rescue him and take him to the safe place. "},
    {9, 300, 3, Finish::none, false,
     "3 goons are running after a girl to rob her. the girl is running and crying for help. We as a Vantor hero need to rescue her from goons and also need to eliminate al the goons."},
    {10, 350, 4, Finish::none, false,
     "Vantor hero is walking on the road side and some thugs attack on him. We need to fight them and knockout all the enemies and their boss."},
};
// clang-format on

// What marks a finish kind in the scene: its behaviour class and, for a finish that sits on the
// player objects, its field naming the volume whose contact finishes the level and that volume's tag
// (the volume lies in the level's content). A finish without a field sits in the content itself.
struct FinishMark {
    // Null for Finish::none, so that kind's mark must not reach component_named, which takes a
    // string_view. The list every_finish keeps it out.
    const char* cls;
    // Left at its default, it tells the content test to look for the class in the level's content
    // instead of on the player object.
    const char* field = "";
    const char* tag = "";
};

// Two kinds share the class Level5Complete, so the class alone does not tell them apart: the field
// does, SecondLevels_SDropCube for two_pedestrians and LDropCube for roof_people. The switch has
// no default, which lets a compiler warn when a new Finish has no case here.
FinishMark mark_of(Finish finish) {
    switch (finish) {
    case Finish::none:
        return {};
    case Finish::plane_passengers:
        return {"Plane_Levels", "TDropCube", "Player16"};
    case Finish::two_pedestrians:
        return {"Level5Complete", "SecondLevels_SDropCube", "Player24"};
    case Finish::roof_people:
        return {"Level5Complete", "LDropCube", "Player8"};
    case Finish::injured_delivery:
        return {"Level_Complete", "HospitalDropCube", "InjuredFinish"};
    case Finish::getaway_car:
        return {"Level1Complete"};
    case Finish::carried_man:
        return {"Level_Complete9"};
    case Finish::drowning_girl:
        return {"CompleteFinish"};
    }
    // Reached just for a value outside the listed kinds, so that each path returns a mark.
    return {};
}

// The kinds the content test looks for in each level. Finish::none is left out because its mark
// has no class to search for. The list is kept by hand: a kind added to Finish but not here would
// go unnoticed when it turns up in another level's content.
constexpr Finish every_finish[] = {Finish::plane_passengers, Finish::two_pedestrians, Finish::roof_people,
                                   Finish::injured_delivery, Finish::getaway_car,     Finish::carried_man,
                                   Finish::drowning_girl};

// Visits the object itself first, then each child's subtree in turn. The visitor is handed down by
// reference, so a lambda's captured counter or flag gathers over the whole tree. Active state
// plays no part here: a caller that cares must check it.
void walk(const GameObject& o, const auto& visit) {
    visit(o);
    for (const auto& child : o.children())
        walk(*child, visit);
}

// Climbs the parents from the object up to the root. The root counts as within itself, and a null
// object gives false, so callers can pass a reference that may be unset and use it only after a
// true result.
bool within(const GameObject* o, const GameObject& root) {
    for (; o; o = o->parent())
        if (o == &root) return true;
    return false;
}

// Matches the exact class name, so a class derived from the wanted one under its own name is not
// found. Gives the first match or null, and the component still belongs to its object.
const Component* component_named(const GameObject& o, std::string_view cls) {
    for (const auto& c : o.components())
        if (c->class_info().name == cls) return c.get();
    return nullptr;
}

// The game's level table, as the scenes read it.
levels::Table game_table() {
    auto read = levels::read(VANTOR_SOURCE_DIR "/scenes");
    // ADD_FAILURE records the problem and lets the function go on to return a value, which an
    // ASSERT could not do here. The caller then gets an empty table and stops at its own check of
    // the row count.
    if (auto* problem = std::get_if<std::string>(&read)) ADD_FAILURE() << *problem;
    auto* table = std::get_if<levels::Table>(&read);
    return table ? *table : levels::Table{};
}

TEST(LevelTable, HoldsTheRowsOfTheRules) {
    const levels::Table table = game_table();
    // Stops here on a different count, so that a row added to or dropped from the file is reported
    // once instead of as a string of mismatches.
    ASSERT_EQ(table.level_count(), static_cast<std::int32_t>(std::size(expected)));
    for (const Expected& e : expected) {
        SCOPED_TRACE(fmt::format("level {}", e.number));
        const levels::Level* row = table.level(e.number);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->number, e.number);
        // Exact comparison is fine, since whole numbers of this size have an exact float value.
        EXPECT_EQ(row->time_limit, e.time_limit);
        EXPECT_EQ(row->knockouts, e.knockouts);
        // Compared by name so that a failure prints the finish kinds as words.
        EXPECT_EQ(levels::finish_name(row->finish), levels::finish_name(e.finish));
        EXPECT_EQ(row->flight, e.flight);
        EXPECT_EQ(row->briefing, e.briefing);
    }
    // Level numbers start at 1, so 0 and 11 are the nearest numbers outside the ten rows. Both
    // ends must give null, not a neighbouring row.
    for (std::int32_t n : {-1, 0, 11, 12})
        EXPECT_EQ(table.level(n), nullptr) << n;
}

// The level table's file: each mistake is named by its file, row and field, and nothing of a file
// with one is used; a good file gives its rows.
TEST(LevelTable, AFileWithAMistakeNamesItsRowAndField) {
    // A complete valid row, used alone, as the first of two rows, and beside an unknown top-level
    // key, where the mistake must lie outside the row.
    const std::string row1 = R"({"number": 1, "time_limit": 60, "briefing": "Go.", "knockouts": 2, "plan": "fight_them_all"})";
    struct Case {
        std::string text;
        // The start of the expected message, not necessarily all of it.
        std::string error; // empty: read
    };
    // The second entry is parsed again by its index after the loop, so new cases belong after it.
    const Case cases[] = {
        {R"({"levels": [)" + row1 + "]}", ""},
        {"// two rows\n{\"levels\": [" + row1 +
             R"(, {"number": 2, "time_limit": 90.5, "briefing": "B", "finish": "getaway_car", "flight": true, "plan": "carry_the_man",
                 "file": "levels/level2", "use": "Level2", "content": "/Missions/L2", "start": "/Missions/L2/Start", "cut_scene": "/Cut"}]})",
         ""},
        {"{", "t.json: line 1, column 2: "},
        {"[]", "t.json: /levels: expected a list of the levels, level 1 first"},
        {R"({"levels": []})", "t.json: /levels: expected a list of the levels, level 1 first"},
        {R"({"levels": [)" + row1 + R"(], "extra": 1})", "t.json: /extra: unknown key; expected levels"},
        {R"({"levels": [3]})", "t.json: /levels/0: expected a level, found 3"},
        {R"({"levels": [{"number": 2, "time_limit": 60, "briefing": "Go.", "knockouts": 2, "plan": "fight_them_all"}]})",
         "t.json: /levels/0/number: expected 1: row 1 is level 1, found 2"},
        {R"({"levels": [{"number": 1, "time_limit": 0, "briefing": "Go.", "knockouts": 2, "plan": "fight_them_all"}]})",
         "t.json: /levels/0/time_limit: expected a number of seconds above 0, found 0"},
        {R"({"levels": [{"number": 1, "time_limit": 1e300, "briefing": "Go.", "knockouts": 2, "plan": "fight_them_all"}]})",
         "t.json: /levels/0/time_limit: expected a number of seconds above 0, found 1e+300"},
        {R"({"levels": [{"number": 1, "time_limit": 60, "briefing": "", "knockouts": 2, "plan": "fight_them_all"}]})",
         "t.json: /levels/0/briefing: expected a text, found \"\""},
        {R"({"levels": [{"number": 1, "time_limit": 60, "briefing": "Go.", "knockouts": -1, "plan": "fight_them_all"}]})",
         "t.json: /levels/0/knockouts: expected a whole number of at least 0, found -1"},
        {R"({"levels": [{"number": 1, "time_limit": 60, "briefing": "Go.", "plan": "fight_them_all"}]})",
         "t.json: /levels/0: nothing wins the level: expected \"knockouts\" above 0 or a \"finish\""},
        {R"({"levels": [{"number": 1, "time_limit": 60, "briefing": "Go.", "knockouts": 1, "plan": "run_away"}]})",
         "t.json: /levels/0/plan: expected one of fight_them_all, rescue_the_passengers"},
        {R"({"levels": [{"number": 1, "time_limit": 60, "briefing": "Go.", "knockouts": 1}]})",
         "t.json: /levels/0: expected \"plan\""},
        {R"({"levels": [{"number": 1, "time_limit": 60, "briefing": "Go.", "knockouts": 1, "plan": "fight_them_all", "start": "Start"}]})",
         "t.json: /levels/0/start: expected the path of an object of the Gameplay scene"},
        {R"({"levels": [{"number": 1, "time_limit": 60, "briefing": "Go.", "knockouts": 1, "plan": "fight_them_all", "file": "levels/x"}]})",
         "t.json: /levels/0/file: a level file needs \"use\" (its template) and \"content\" (where it is placed)"},
        {R"({"levels": [{"number": 1, "time_limit": 60, "briefing": "Go.", "knockouts": 1, "plan": "fight_them_all", "flight": 1}]})",
         "t.json: /levels/0/flight: expected true or false, found 1"},
        {R"({"levels": [{"number": 1, "time_limit": 60, "briefing": "Go.", "knockouts": 1, "plan": "fight_them_all", "Knockouts": 1}]})",
         "t.json: /levels/0/Knockouts: unknown key; expected one of number, time_limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = levels::Table::parse(c.text, "t.json");
        if (c.error.empty()) {
            // The streamed std::get runs only if the assertion fails, that is when the variant
            // holds the message, so it does not throw for a good table.
            ASSERT_TRUE(std::holds_alternative<levels::Table>(read)) << std::get<std::string>(read);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(read));
            EXPECT_EQ(std::get<std::string>(read).substr(0, c.error.size()), c.error);
        }
    }
    // The two-row case again, now for its values: the second row sets the optional fields, the
    // first leaves them out.
    const auto two = std::get<levels::Table>(levels::Table::parse(cases[1].text, "t.json"));
    ASSERT_EQ(two.level_count(), 2);
    const levels::Level& l = *two.level(2);
    EXPECT_EQ(l.time_limit, 90.5f);
    // The row gives no knock-outs and reads as 0, which is accepted because its finish can win the
    // level.
    EXPECT_EQ(l.knockouts, 0);
    EXPECT_EQ(l.finish, Finish::getaway_car);
    EXPECT_TRUE(l.flight);
    EXPECT_EQ(l.plan, levels::Plan::carry_the_man);
    EXPECT_EQ(l.file, "levels/level2");
    EXPECT_EQ(l.use, "Level2");
    EXPECT_EQ(l.content, "/Missions/L2");
    EXPECT_EQ(l.start, "/Missions/L2/Start");
    EXPECT_EQ(l.cut_scene, "/Cut");
    // The first row names no finish and no flight, so these are the defaults.
    EXPECT_EQ(two.level(1)->finish, Finish::none);
    EXPECT_FALSE(two.level(1)->flight);
    EXPECT_EQ(two.level(3), nullptr);
}

// Plays the opening of a level in a real engine. The order is load, then skip_and_read_briefing,
// then press_ok, with run in between where frames must pass. GoogleTest builds a new fixture for
// each test, but within a test one engine goes through all the levels, so a level is also set up
// after another one has been played.
class LevelSetUp : public ::testing::Test {
protected:
    void SetUp() override {
        // Added once for the whole test, so errors logged during each later load and frame are
        // gathered too. The line is a view and is copied into the vector's string.
        engine.log().add_sink([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::error) errors.emplace_back(line);
        });
    }

    // Loads Gameplay for `level` from an empty store and runs its first frame: the cut scene runs.
    void load(std::int32_t level) {
        engine.program_start();
        // The scene learns which level to play from the store, so the number goes in after the
        // program start and before the load.
        engine.store().set_int(keys::Levels, level);
        // The call gives a problem on failure and nothing on success, hence ASSERT_FALSE. A failed
        // ASSERT leaves only this helper, so the tests wrap the call in ASSERT_NO_FATAL_FAILURE to
        // stop as well.
        ASSERT_FALSE(engine.load_scene_now("Gameplay"));
        run(1);
        // Fetched anew after each load, since the pointer from the load before belongs to the
        // scene that was replaced.
        manager = Level_Manager::instance.get();
        ASSERT_NE(manager, nullptr);
    }
    // The cut scene skipped, the briefing typed in full: the text bar's text.
    std::string skip_and_read_briefing(std::size_t length) {
        manager->SkipScene();
        // For the 115 characters of level 8 this runs 117 frames, or 2.34 seconds. Tests that do
        // not look at the text pass 0 and run just two frames.
        run(static_cast<int>(length) + 2); // a character a frame, then the end of the sequence
        // Each link is checked for null, and a broken chain gives a text that matches no briefing,
        // so the comparison fails with a readable message instead of a crash.
        Instruction* briefing = Instruction::instance.get();
        Dialough* bar = briefing ? briefing->Inst.get() : nullptr;
        Text* text = bar ? bar->DlgBar_Text.get() : nullptr;
        return text ? text->text : "(no briefing text bar)";
    }
    void press_ok() {
        ASSERT_NE(Instruction::instance.get(), nullptr);
        Instruction::instance.get()->InstructionOk();
    }
    void run(int frames) {
        // A frame is a fiftieth of a second, so 50 frames make one second of play.
        for (int i = 0; i < frames; ++i)
            engine.frame(1.0 / 50);
    }
    // A selector that finds nothing is recorded as a failure with its reason, but the test goes on
    // and gets null: callers must check before using the result.
    GameObject* object(const std::string& selector) {
        std::string error;
        GameObject* o = Selectors(engine).object(selector, error);
        EXPECT_NE(o, nullptr) << selector << ": " << error;
        return o;
    }

    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
    Level_Manager* manager = nullptr;
    // Not emptied between levels, so the check at the end of a test covers all the levels it
    // loaded.
    std::vector<std::string> errors;
};

TEST_F(LevelSetUp, EveryLevelCountsItsOwnTimeLimitDownOnTheTimer) {
    for (const Expected& e : expected) {
        SCOPED_TRACE(fmt::format("level {}", e.number));
        ASSERT_NO_FATAL_FAILURE(load(e.number));
        EXPECT_EQ(manager->time, e.time_limit) << "at set-up";
        skip_and_read_briefing(e.briefing.size());
        // The briefings are all longer than 100 characters, so over two seconds of frames have
        // passed by now. A countdown that ran during the typing would show here.
        EXPECT_EQ(manager->time, e.time_limit) << "before OK the countdown stands";
        press_ok();
        run(50); // one second
        // Fifty steps of a fiftieth add up with small rounding errors, so the time is compared
        // within a thousandth.
        EXPECT_NEAR(manager->time, e.time_limit - 1.0f, 1e-3f);
        Text* timer = manager->Timertext.get();
        ASSERT_NE(timer, nullptr);
        // For level 1 that is 250 - 1, shown as "249". The timer rounds to the nearest second, so
        // the small error allowed above does not change the text.
        EXPECT_EQ(timer->text, fmt::format("{}", static_cast<int>(e.time_limit) - 1));
    }
    // Compared with an empty list, rather than tested for emptiness, so that a failure prints the
    // logged lines.
    EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(LevelSetUp, EveryLevelTypesItsOwnBriefing) {
    for (const Expected& e : expected) {
        SCOPED_TRACE(fmt::format("level {}", e.number));
        ASSERT_NO_FATAL_FAILURE(load(e.number));
        // The frames run follow from the expected length, and the text on the bar must then equal
        // the expected one exactly, so a shorter, longer or swapped briefing fails.
        EXPECT_EQ(skip_and_read_briefing(e.briefing.size()), e.briefing);
    }
    EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(LevelSetUp, EachLevelHasACutSceneContentAndStartPointOfItsOwn) {
    // One load is enough: the level manager of this scene holds the fields of all the levels.
    ASSERT_NO_FATAL_FAILURE(load(1));
    const auto count = static_cast<std::int32_t>(std::size(expected));
    for (std::string_view field : {"CutScene", "L", "RL"}) {
        // A new set for each field: an object must not serve two levels in the same role, while
        // sharing between different roles is not judged.
        std::set<const GameObject*> seen;
        for (std::int32_t n = 1; n <= count; ++n) {
            // The cut scenes are an array counted from 0, the other two are fields numbered from
            // 1: level 3 has CutScene[2], L3 and RL3.
            const std::string selector = field == "CutScene"
                                             ? fmt::format("Level_Manager.CutScene[{}]", n - 1)
                                             : fmt::format("Level_Manager.{}{}", field, n);
            if (GameObject* o = object(selector)) {
                // The insertion reports false when the object is already there, which means an
                // earlier level uses it too.
                EXPECT_TRUE(seen.insert(o).second) << selector << " is another level's";
            }
        }
    }
}

TEST_F(LevelSetUp, EveryLevelSwitchesOnItsOwnCutSceneContentStartPointAndFlyButton) {
    const auto count = static_cast<std::int32_t>(std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(fmt::format("level {}", e.number));
        ASSERT_NO_FATAL_FAILURE(load(e.number));
        // Checked before the skip, while the cut scene runs. All ten are looked at, so one left on
        // from another level fails as well as the level's own being off.
        for (std::int32_t n = 1; n <= count; ++n)
            if (GameObject* cut = object(fmt::format("Level_Manager.CutScene[{}]", n - 1))) {
                // This is the object's own switch, whatever the state of its parents.
                EXPECT_EQ(cut->active_self(), n == e.number) << "cut scene of level " << n;
            }
        skip_and_read_briefing(0);
        press_ok();
        GameObject* player = object("Level_Manager.SelectCharacter[0]"); // the selected car, 0
        GameObject* start = object(fmt::format("Level_Manager.RL{}", e.number));
        // Both are dereferenced below, so the test must stop here if either was not found.
        ASSERT_TRUE(player && start);
        EXPECT_TRUE(player->active_self());
        // Read straight after OK with no frame in between, so neither walking nor physics has had
        // time to move the player from the start point.
        const glm::vec3 at = player->transform().position(), want = start->transform().position();
        EXPECT_LT(glm::length(at - want), 1e-4f) << "the player object stands at RL" << e.number;
        for (std::int32_t n = 1; n <= count; ++n)
            if (GameObject* content = object(fmt::format("Level_Manager.L{}", n))) {
                EXPECT_EQ(content->active_self(), n == e.number) << "content of level " << n;
            }
        if (GameObject* fly = object("Level_Manager.FlyButton")) {
            // Checked both ways: on for level 4, the only row with flight, and off for the others.
            EXPECT_EQ(fly->active_self(), e.flight);
        }
    }
    EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(LevelSetUp, EveryLevelsContentHoldsWhatWinsItAndNothingElse) {
    for (const Expected& e : expected) {
        SCOPED_TRACE(fmt::format("level {}", e.number));
        ASSERT_NO_FATAL_FAILURE(load(e.number));
        skip_and_read_briefing(0);
        press_ok();
        run(1); // the content's behaviours start
        GameObject* content = object(fmt::format("Level_Manager.L{}", e.number));
        GameObject* player = object("Level_Manager.SelectCharacter[0]");
        ASSERT_TRUE(content && player);

        int enemies = 0;
        // Counts enemy fighters anywhere in the content, whether or not they are active. With too
        // few the knock-outs could not be reached, and a level with 0 must hold none.
        walk(*content, [&](const GameObject& o) {
            if (const Fighter* f = o.get_component<Fighter>(); f && f->team() == Fighter::Team::enemy)
                ++enemies;
        });
        EXPECT_EQ(enemies, e.knockouts) << "enemies in " << content->path();

        std::set<std::string_view> found;
        // Looks for all the kinds, not just the expected one, so a finish left over from another
        // level is caught. Level 5 is won with both 4 knock-outs and getaway_car, so the enemy
        // count and the finish are checked separately.
        for (Finish finish : every_finish) {
            const FinishMark mark = mark_of(finish);
            bool present = false;
            if (!*mark.field) {
                walk(*content,
                     [&](const GameObject& o) { present = present || component_named(o, mark.cls); });
            } else if (const Component* c = component_named(*player, mark.cls)) {
                const FieldInfo* field = c->class_info().field(mark.field);
                // Stops if the class has no field of this name, since the field is dereferenced
                // next.
                ASSERT_NE(field, nullptr) << mark.cls << "." << mark.field;
                // The player object is shared by the levels, so having the class proves nothing:
                // the finish counts only if a volume its field names lies inside this level's
                // content.
                for (const GameObject* volume : field->objects(*c))
                    if (within(volume, *content)) {
                        // Set even when the tag is wrong, so that a bad tag is reported as such
                        // and not also as an absent finish.
                        present = true;
                        EXPECT_EQ(volume->tag(), mark.tag) << volume->path();
                    }
            } else {
                // The player object must carry these classes in every level, including those that
                // do not use them. Without this failure, a lost class would pass unnoticed in the
                // levels that expect no such finish.
                ADD_FAILURE() << player->path() << " has no " << mark.cls;
            }
            if (present) found.insert(levels::finish_name(finish));
        }
        std::set<std::string_view> want;
        // At most one name goes in. For Finish::none the set stays empty, so any finish found
        // fails the comparison.
        if (e.finish != Finish::none) want.insert(levels::finish_name(e.finish));
        EXPECT_EQ(found, want) << "finishes in " << content->path();
    }
    EXPECT_EQ(errors, std::vector<std::string>{});
}

} // namespace
} // namespace vantor
