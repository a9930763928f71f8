// Level selection over a level table longer than its ten written buttons: the real menu scene with a
// table of 23 levels (three pages: the written ten, then 11 to 20, then 21 to 23), its pages turned
// and its levels picked by a player's clicks at the buttons' centres, through real frames.

#include "app/game_classes.hpp"
#include "core/game_settings.hpp"
#include "core/store_keys.hpp"
#include "frontend/level_pages.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"
#include "platform/core/ui.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

namespace vantor {
namespace {

namespace fs = std::filesystem;

constexpr int level_count = 23;

// The game's scenes with rows 11 to 23 appended to its level table (each played in level 3's place:
// only the menu is loaded here).
fs::path scenes_with_levels(const fs::path& dir) {
    fs::remove_all(dir);
    fs::copy(VANTOR_SOURCE_DIR "/scenes", dir, fs::copy_options::recursive);
    std::ifstream in(dir / "levels.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string table = text.str();
    std::string rows;
    for (int n = 11; n <= level_count; ++n)
        rows += fmt::format(
            "    ,{{ \"number\": {}, \"time_limit\": 120, \"knockouts\": 2, \"plan\": \"fight_them_all\", "
            "\"briefing\": \"Level {}.\", \"content\": \"/Missions/L3\", \"start\": \"/Missions/RL3\", "
            "\"cut_scene\": \"/CutScenes/CutScene3\" }}\n",
            n, n);
    const auto end = table.rfind("\n  ]");
    EXPECT_NE(end, std::string::npos);
    table.insert(end + 1, rows);
    std::ofstream(dir / "levels.json", std::ios::binary) << table;
    return dir;
}

class LevelPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<Engine>(
            game_classes(), scenes_with_levels(fs::temp_directory_path() / fmt::format("vantor-level-pages-{}", ::getpid())));
        engine->program_start();
    }
    void TearDown() override {
        engine.reset();
        fs::remove_all(fs::temp_directory_path() / fmt::format("vantor-level-pages-{}", ::getpid()));
    }
    void open_menu() {
        ASSERT_FALSE(engine->load_scene_now("Main_Menu"));
        engine->frame(1.0 / 60);
        pages = engine->scene()->find_path("/MenuManager")->get_component<LevelPages>();
        ASSERT_NE(pages, nullptr);
    }
    GameObject* object(const std::string& path) {
        GameObject* o = engine->scene()->find_path(path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    bool shows(const std::string& path) {
        GameObject* o = engine->scene()->find_path(path);
        return o && o->active_in_hierarchy();
    }
    // A player's click at the centre of the object, which must be the button reached there.
    void click(const std::string& path) {
        GameObject* o = object(path);
        ASSERT_NE(o, nullptr);
        const UiScreen screen = engine->ui_screen();
        const auto centre = Input::centre_of(*o, screen);
        ASSERT_TRUE(centre) << path;
        ASSERT_EQ(Input::button_at(*engine->scene(), screen, *centre), o->get_component<Button>())
            << path << " is not the button reached at its centre";
        engine->input().pointer_down(1, *centre);
        engine->input().pointer_up(1, *centre);
        engine->frame(1.0 / 60);
    }
    // Whether the level's button takes a click at its centre (an open level on the page on show).
    bool reachable(int level) {
        const std::string path = level <= 10 ? fmt::format("/Canvas/Level_Selection/Level{}", level)
                                             : fmt::format("/Canvas/Level_Selection/Page{}/Level{}",
                                                           (level - 1) / 10 + 1, level);
        GameObject* o = engine->scene()->find_path(path);
        if (!o || !o->active_in_hierarchy()) return false;
        const UiScreen screen = engine->ui_screen();
        const auto centre = Input::centre_of(*o, screen);
        return centre && Input::button_at(*engine->scene(), screen, *centre) == o->get_component<Button>();
    }

    std::unique_ptr<Engine> engine;
    LevelPages* pages = nullptr;
};

TEST_F(LevelPagesTest, EveryLevelOfTheTableHasAButtonOnItsPageOpenAsTheWrittenOnesAre) {
    engine->store().set_int(keys::check, 1);
    engine->store().set_int(keys::Unlock, 14); // levels 1 to 15 open
    ASSERT_TRUE(settings_of(*engine).record_time(12, 83.4));
    open_menu();
    EXPECT_EQ(pages->page_count(), 3);
    click("/Canvas/Main_Penal/Play");
    EXPECT_TRUE(shows("/Canvas/Level_Selection/NextPage"));
    EXPECT_FALSE(shows("/Canvas/Level_Selection/PreviousPage"));
    EXPECT_EQ(object("/Canvas/Level_Selection/PageLabel")->get_component<Text>()->text, "Page 1 of 3");
    for (int level = 1; level <= 10; ++level)
        EXPECT_TRUE(reachable(level)) << level;
    EXPECT_FALSE(reachable(11)); // on the next page

    click("/Canvas/Level_Selection/NextPage");
    EXPECT_EQ(object("/Canvas/Level_Selection/PageLabel")->get_component<Text>()->text, "Page 2 of 3");
    EXPECT_TRUE(shows("/Canvas/Level_Selection/PreviousPage"));
    for (int level = 1; level <= 10; ++level) {
        EXPECT_FALSE(shows(fmt::format("/Canvas/Level_Selection/Level{}", level))) << level;
        EXPECT_FALSE(shows(fmt::format("/Canvas/Level_Selection/Lock{}", level))) << level;
    }
    for (int level = 11; level <= 20; ++level) {
        // In the place of the written button of its slot, its number on it and on its lock.
        const GameObject* made = object(fmt::format("/Canvas/Level_Selection/Page2/Level{}", level));
        const GameObject* written = object(fmt::format("/Canvas/Level_Selection/Level{}", level - 10));
        ASSERT_TRUE(made && written);
        EXPECT_EQ(made->get_component<RectTransform>()->anchored_position,
                  written->get_component<RectTransform>()->anchored_position);
        EXPECT_EQ(made->get_component<Text>()->text, std::to_string(level));
        EXPECT_EQ(object(fmt::format("/Canvas/Level_Selection/Page2/Lock{}/Number", level))->get_component<Text>()->text,
                  std::to_string(level));
        EXPECT_EQ(reachable(level), level <= 15) << level;
        EXPECT_EQ(shows(fmt::format("/Canvas/Level_Selection/Page2/Lock{}", level)), level > 15) << level;
    }
    EXPECT_EQ(object("/Canvas/Level_Selection/Page2/Level12/Best")->get_component<Text>()->text, "1:23.4");
    EXPECT_EQ(object("/Canvas/Level_Selection/Page2/Level13/Best")->get_component<Text>()->text, "");

    click("/Canvas/Level_Selection/NextPage");
    EXPECT_FALSE(shows("/Canvas/Level_Selection/NextPage"));
    EXPECT_FALSE(shows("/Canvas/Level_Selection/Page2"));
    for (int level = 21; level <= level_count; ++level)
        EXPECT_TRUE(shows(fmt::format("/Canvas/Level_Selection/Page3/Lock{}", level))) << level;
    EXPECT_EQ(object("/Canvas/Level_Selection/Page3")->children().size(), 2u * (level_count - 20));

    // Back to the first page: its locks as they were (1 to 10 open).
    click("/Canvas/Level_Selection/PreviousPage");
    click("/Canvas/Level_Selection/PreviousPage");
    EXPECT_FALSE(shows("/Canvas/Level_Selection/PreviousPage"));
    for (int level = 1; level <= 10; ++level)
        EXPECT_TRUE(reachable(level)) << level;

    // A made button picks its own level, and Select goes on as from a written one.
    click("/Canvas/Level_Selection/NextPage");
    click("/Canvas/Level_Selection/Page2/Level15");
    EXPECT_EQ(engine->store().get_int(keys::Levels), 15);
    click("/Canvas/Level_Selection/Select");
    EXPECT_TRUE(shows("/GarageCanvas/Charecterslection_pnl"));
    EXPECT_FALSE(shows("/Canvas/Level_Selection"));
}

TEST_F(LevelPagesTest, TheFirstPageKeepsItsLocksWhileAnotherShows) {
    engine->store().set_int(keys::check, 1);
    engine->store().set_int(keys::Unlock, 2); // levels 1 to 3 open
    open_menu();
    click("/Canvas/Main_Penal/Play");
    click("/Canvas/Level_Selection/NextPage");
    for (int level = 11; level <= 20; ++level)
        EXPECT_FALSE(reachable(level)) << level;
    click("/Canvas/Level_Selection/PreviousPage");
    for (int level = 1; level <= 10; ++level) {
        EXPECT_EQ(reachable(level), level <= 3) << level;
        EXPECT_EQ(shows(fmt::format("/Canvas/Level_Selection/Lock{}", level)), level > 3) << level;
    }
}

} // namespace
} // namespace vantor
