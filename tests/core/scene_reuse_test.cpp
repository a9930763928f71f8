// A load of files loaded before takes the steps of that earlier build again (and a template copy
// those of the copy before). Whatever a scene is built from, it must be the scene a load from the
// documents builds: every object, switch, transform, component and field value, the materials and
// templates, and the classes' statics, before its first frame and after the level is set up.

#include "app/game_classes.hpp"
#include "core/store_keys.hpp"
#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene_loader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vantor::test {
namespace {

const std::filesystem::path scenes = VANTOR_SOURCE_DIR "/scenes";

std::string value_text(const FieldValue& v) {
    return to_string(v);
}

// Every field of a table on one subject, with the objects it refers to.
void dump_fields(std::ostream& out, const ClassInfo& info, const void* subject) {
    for (const FieldInfo& f : info.fields) {
        out << "  " << f.name << " = " << value_text(f.value_at(subject));
        if (f.objects_at)
            for (const GameObject* o : f.objects_at(subject))
                out << " @" << object_label(o);
        out << '\n';
    }
}

// The whole scene as text, in scene order.
std::string dump(Engine& engine) {
    std::ostringstream out;
    Scene& scene = *engine.scene();
    out << "scene " << scene.name() << '\n';
    for (const auto& [name, m] : scene.materials()) {
        out << "material " << name << '\n';
        dump_fields(out, material_info(), m.get());
    }
    scene.for_each([&](GameObject& o) {
        out << "object " << o.path() << " #" << o.number() << " tag " << o.tag() << " active "
            << o.active_self() << '/' << o.active_in_hierarchy() << '\n';
        dump_fields(out, transform_info(), &o.transform());
        for (const auto& c : o.components()) {
            out << " " << c->class_info().name << " enabled " << c->enabled() << '\n';
            for (const FieldInfo& f : c->class_info().fields) {
                out << "  " << f.name << " = " << value_text(f.value(*c));
                for (const GameObject* r : f.objects(*c))
                    out << " @" << object_label(r);
                out << '\n';
            }
        }
        return true;
    });
    for (const ClassInfo* info : engine.classes().all())
        for (const StaticInfo& s : info->statics)
            out << "static " << info->name << "." << s.name << " = " << value_text(s.value()) << '\n';
    return out.str();
}

// Where two dumps part: the first line that differs, with its number.
std::string first_difference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string lx, ly;
    for (int line = 1;; ++line) {
        const bool more_x = static_cast<bool>(std::getline(x, lx));
        const bool more_y = static_cast<bool>(std::getline(y, ly));
        if (!more_x && !more_y) return "the same";
        if (!more_x || !more_y || lx != ly)
            return "line " + std::to_string(line) + ": \"" + (more_x ? lx : "(end)") + "\" against \"" +
                   (more_y ? ly : "(end)") + "\"";
    }
}

#define EXPECT_SAME_DUMP(a, b) EXPECT_TRUE((a) == (b)) << first_difference(a, b)

struct Dumps {
    std::string loaded; // as built, before its first frame
    std::string set_up; // after the first frames (the level manager has set the level up)
};

// `scene` loaded for `level` at program start, dumped as built and after three frames.
Dumps load_and_dump(Engine& engine, const std::string& scene, int level) {
    engine.program_start();
    engine.store().set_int(keys::Levels, level);
    Dumps d;
    if (auto err = engine.load_scene_now(scene)) {
        ADD_FAILURE() << *err;
        return d;
    }
    d.loaded = dump(engine);
    for (int i = 0; i < 3; ++i)
        engine.frame(1.0 / 60);
    d.set_up = dump(engine);
    return d;
}

// Forgets the plans, so that the next load of every scene builds from its documents. The first load
// of a process also checks the templates, which builds copies in the scene and so moves the numbers of
// objects made after it: once loaded before, the fresh load is what a reload from the documents is.
void start_fresh(Engine& engine, const std::string& scene, int level) {
    load_and_dump(engine, scene, level);
    forget_scene_builds();
}

struct Case {
    std::string scene;
    int level;
};

class SceneReuseTest : public ::testing::TestWithParam<Case> {};

TEST_P(SceneReuseTest, AReusedLoadIsTheSceneAFreshLoadBuilds) {
    const Case c = GetParam();
    Engine engine(game_classes(), scenes);
    start_fresh(engine, c.scene, c.level);
    const Dumps fresh = load_and_dump(engine, c.scene, c.level);
    const std::uint64_t before = reused_scene_builds();
    const Dumps reused = load_and_dump(engine, c.scene, c.level);
    // The second load (and the level's city copy, for Gameplay) came from the plans.
    EXPECT_GE(reused_scene_builds(), before + (c.scene == "Gameplay" ? 2u : 1u));
    ASSERT_FALSE(fresh.loaded.empty());
    EXPECT_SAME_DUMP(fresh.loaded, reused.loaded);
    EXPECT_SAME_DUMP(fresh.set_up, reused.set_up);
    EXPECT_NE(fresh.loaded, fresh.set_up); // the frames did change the scene
}

// A level after another: the plan of a load for one level builds the scene a fresh load for the
// next one builds (the stored level is read when the scene starts, not when it is built).
TEST(SceneReuse, ALoadForAnotherLevelAfterAReusedOneIsAsFresh) {
    Engine engine(game_classes(), scenes);
    start_fresh(engine, "Gameplay", 6);
    const Dumps fresh6 = load_and_dump(engine, "Gameplay", 6);
    load_and_dump(engine, "Gameplay", 2);
    load_and_dump(engine, "Main_Menu", 1);
    const Dumps reused6 = load_and_dump(engine, "Gameplay", 6);
    EXPECT_SAME_DUMP(fresh6.loaded, reused6.loaded);
    EXPECT_SAME_DUMP(fresh6.set_up, reused6.set_up);
}

// A field changed during play does not reach the next load: it loads the file's value again.
TEST(SceneReuse, AFieldChangedInPlayIsBackAtItsFileValueAtTheNextLoad) {
    Engine engine(game_classes(), scenes);
    start_fresh(engine, "Gameplay", 3);
    const Dumps fresh = load_and_dump(engine, "Gameplay", 3);
    engine.scene()->for_each([](GameObject& o) {
        o.transform().set_position(o.transform().position() + glm::vec3(1.0f));
        o.set_tag("Changed");
        for (const auto& c : o.components())
            c->set_enabled(!c->enabled());
        return true;
    });
    const Dumps again = load_and_dump(engine, "Gameplay", 3);
    EXPECT_SAME_DUMP(fresh.loaded, again.loaded);
    EXPECT_SAME_DUMP(fresh.set_up, again.set_up);
}

// A file changed between loads is built from its new text, not from the plan of the old one.
TEST(SceneReuse, AChangedIncludedFileIsBuiltFromItsNewText) {
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("vantor-scene-reuse-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(dir);
    std::filesystem::copy(scenes, dir, std::filesystem::copy_options::recursive);
    Engine engine(game_classes(), dir);
    forget_scene_builds();
    load_and_dump(engine, "Gameplay", 3);
    ASSERT_TRUE(engine.scene()->find_path("/Missions/L3/Bus"));
    // The level 3 file with its bus moved: the scene must follow the file.
    const auto level3 = dir / "levels" / "level3.json";
    std::string text;
    {
        std::ifstream in(level3);
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    const std::string bus = "\"position\": [55, 0, -100]";
    const auto at = text.find(bus);
    ASSERT_NE(at, std::string::npos) << "level3.json's bus is not where this test expects it";
    EXPECT_EQ(dump(engine).find("-123.5"), std::string::npos);
    text.replace(at, bus.size(), "\"position\": [55, 0, -123.5]");
    {
        std::ofstream out(level3, std::ios::trunc);
        out << text;
    }
    const std::uint64_t before = reused_scene_builds();
    const Dumps changed = load_and_dump(engine, "Gameplay", 3);
    EXPECT_EQ(reused_scene_builds(), before + 0u) << "the changed file was not built from its text";
    EXPECT_NE(changed.loaded.find("-123.5"), std::string::npos);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneReuseTest,
                         ::testing::Values(Case{"Main_Menu", 1}, Case{"Gameplay", 1}, Case{"Gameplay", 3},
                                           Case{"Gameplay", 4}, Case{"Gameplay", 6}, Case{"Gameplay", 8},
                                           Case{"Gameplay", 10}),
                         [](const auto& param_info) {
                             return param_info.param.scene + "_" + std::to_string(param_info.param.level);
                         });

} // namespace
} // namespace vantor::test
