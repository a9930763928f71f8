// The menu's click sound through the real menu scene: which handlers click, and that the exit
// answers click only after their own work.

#include "app/game_classes.hpp"
#include "frontend/main_menu.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/scene_loader.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace vantor {
namespace {

// Counts the menu's clicks when the game is asked to quit.
struct QuitWatch : AppService {
    Engine* engine = nullptr;
    std::size_t clicks_at_quit = 0;
    // The count is taken before the base class handles the request, so it holds the plays recorded
    // up to that moment. `engine` is used without a check and must be set before a quit can
    // arrive.
    void quit() override {
        clicks_at_quit = engine->audio().plays().size();
        AppService::quit();
    }
};

class MenuClicks : public ::testing::Test {
protected:
    void SetUp() override {
        auto app = std::make_unique<QuitWatch>();
        // Taken before the move: the services own the watch from then on, and this raw pointer is
        // how the tests still reach it.
        watch = app.get();
        watch->engine = &engine;
        Services s;
        s.app = std::move(app);
        engine.install(std::move(s));
        engine.program_start();
        ASSERT_FALSE(engine.load_scene_now("Main_Menu"));
        engine.frame(1.0 / 60);
        menu = engine.scene()->find_path("/MenuManager")->get_component<Main_Menu>();
        ASSERT_NE(menu, nullptr);
        // Drops whatever loading and the first frame played, so the tests count from 0.
        engine.audio().reset_record();
    }
    // Counts each recorded play whatever its clip, so any other sound a handler started would show
    // up as an extra click.
    std::size_t clicks() { return engine.audio().plays().size(); }
    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
    QuitWatch* watch = nullptr;
    Main_Menu* menu = nullptr;
};

TEST_F(MenuClicks, EveryHandlerClicksOnceButTheSelectAndRewardButtons) {
    struct Case {
        const char* name;
        void (*handler)(Main_Menu&);
        std::size_t clicks;
    };
    const Case cases[] = {
        {"Play", [](Main_Menu& m) { m.Play(); }, 1},
        {"Sea_Mode", [](Main_Menu& m) { m.Sea_Mode(); }, 1},
        {"LevelSlect", [](Main_Menu& m) { m.LevelSlect(); }, 0},
        {"Setting", [](Main_Menu& m) { m.Setting(); }, 1},
        {"SettingOk", [](Main_Menu& m) { m.SettingOk(); }, 1},
        {"SoundPenal", [](Main_Menu& m) { m.SoundPenal(); }, 1},
        {"RateUs", [](Main_Menu& m) { m.RateUs(); }, 1},
        {"PrivicyAccept", [](Main_Menu& m) { m.PrivicyAccept(); }, 1},
        {"Exit", [](Main_Menu& m) { m.Exit(); }, 1},
        {"ExitNo", [](Main_Menu& m) { m.ExitNo(); }, 1},
        {"Reward", [](Main_Menu& m) { m.Reward(); }, 0},
    };
    // The cases share one menu and run in order with no frame between them, so what one handler
    // changes is there for the next. Each is measured as a difference: 3 plays before and 4 after
    // make one click.
    for (const Case& c : cases) {
        const std::size_t before = clicks();
        c.handler(*menu);
        EXPECT_EQ(clicks() - before, c.clicks) << c.name;
    }
}

TEST_F(MenuClicks, ExitYesQuitsBeforeItClicks) {
    menu->ExitYes();
    // Needed beside the next check: clicks_at_quit starts at 0 and would also read 0 if quit had
    // not been called.
    EXPECT_TRUE(watch->quit_requested());
    EXPECT_EQ(watch->clicks_at_quit, 0u);
    EXPECT_EQ(clicks(), 1u);
}

// An object and everything below it as lines: path, transform, and each component with its fields,
// leaving out the components of class `skip`.
void outline(const GameObject& o, const std::string& path, std::string_view skip, std::vector<std::string>& out) {
    const auto& t = o.transform();
    std::string line = path;
    // Ten local values, written with six decimals by std::to_string. Two outlines agree only to
    // that precision, and moving a parent changes its own line but not its children's.
    for (float v : {t.local_position().x, t.local_position().y, t.local_position().z, t.local_rotation().w,
                    t.local_rotation().x, t.local_rotation().y, t.local_rotation().z, t.local_scale().x,
                    t.local_scale().y, t.local_scale().z})
        line += " " + std::to_string(v);
    out.push_back(line + (o.active_self() ? " on " : " off ") + o.tag());
    for (const auto& c : o.components()) {
        if (c->type_name() == skip) continue;
        std::string fields = "  " + std::string(c->type_name()) + (c->enabled() ? "" : " disabled");
        for (const auto& f : c->class_info().fields)
            fields += " " + f.name + "=" + to_string(f.value(*c));
        out.push_back(fields);
    }
    // A parent comes before its children and siblings keep their stored order, so reordering them
    // makes outlines differ. Paths grow from the name passed in for the root, which lets
    // differently named roots compare equal.
    for (const auto& child : o.children())
        outline(*child, path + "/" + child->name(), skip, out);
}

TEST(MenuBackdrop, IsTheGameplayCityWithoutItsColliders) {
    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
    engine.program_start();
    ASSERT_FALSE(engine.load_scene_now("Main_Menu"));
    const GameObject* backdrop = engine.scene()->find_path("/Menu_City");
    ASSERT_NE(backdrop, nullptr);
    std::vector<std::string> menu;
    outline(*backdrop, "City", "", menu);

    auto gameplay = load_scene_file(engine, "Gameplay");
    ASSERT_TRUE(gameplay.scene) << *gameplay.error;
    auto city = build_template_copy(*gameplay.scene, *gameplay.scene->find_template("City"));
    ASSERT_TRUE(city);
    // The root's local position is part of the first outlined line, so it has to equal the menu's.
    city->transform().set_local_position({0, -0.25f, 0}); // the menu's sits a little lower
    std::vector<std::string> drawn;
    outline(*city, "City", "Collider", drawn);
    EXPECT_EQ(menu, drawn);
    // Two nearly empty outlines could be equal too; this makes sure that a whole city was
    // compared.
    EXPECT_GT(drawn.size(), 300u);

    // The menu has no physics: no collider anywhere in it.
    std::size_t colliders = 0;
    engine.scene()->for_each([&](GameObject& o) {
        for (const auto& c : o.components())
            colliders += c->type_name() == "Collider" ? 1 : 0;
        return true;
    });
    EXPECT_EQ(colliders, 0u);
}

} // namespace
} // namespace vantor
