// Where the executable finds its scene files without --scenes: the copy installed with it first, then
// scenes/ of its own folder or of a folder above it; an error naming both places otherwise.

#include "app/scene_folder.hpp"
#include "platform/test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vantor {
namespace {

namespace fs = std::filesystem;

constexpr const char* installed = "../share/vantor/scenes";

struct Layout {
    const char* name;
    std::vector<std::string> files;   // made under the fixture's root; a name ending in / is a folder
    std::string executable;           // relative to the root
    std::optional<std::string> found; // the folder found, relative to the root; nullopt: none
};

const Layout layouts[] = {
    // An installed game reads its own copy.
    {"installed", {"usr/share/vantor/scenes/Gameplay.json"}, "usr/bin/vantor", "usr/share/vantor/scenes"},
    // A build folder inside the source tree reads the tree's scenes, and one nested deeper too.
    {"build_folder", {"src/scenes/Gameplay.json"}, "src/build/vantor", "src/scenes"},
    {"nested_build_folder", {"src/scenes/Gameplay.json"}, "src/build/a/b/vantor", "src/scenes"},
    // Installed inside a tree that has scenes of its own higher up: the installed copy wins.
    {"installed_wins",
     {"src/scenes/Gameplay.json", "src/stage/usr/share/vantor/scenes/Gameplay.json"},
     "src/stage/usr/bin/vantor",
     "src/stage/usr/share/vantor/scenes"},
    // A scenes folder without the level scene, or with a folder in its place, is not the game's.
    {"no_level_scene", {"usr/share/vantor/scenes/Main_Menu.json", "usr/scenes/Main_Menu.json"}, "usr/bin/vantor",
     std::nullopt},
    {"folder_for_level_scene", {"usr/share/vantor/scenes/Gameplay.json/"}, "usr/bin/vantor", std::nullopt},
    // A copy beside the executable but not where it is installed is not read.
    {"nothing", {"opt/vantor/vantor.json"}, "opt/vantor/bin/vantor", std::nullopt},
};

class SceneFolderTest : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        root_ = test::temp_dir(std::string("scene-folder-") + GetParam().name);
        for (const std::string& f : GetParam().files) {
            if (f.back() == '/') {
                fs::create_directories(root_ / f);
                continue;
            }
            fs::create_directories((root_ / f).parent_path());
            std::ofstream(root_ / f) << "{}\n";
        }
    }
    void TearDown() override { test::remove_temp_dir(root_); }

    fs::path root_;
};

TEST_P(SceneFolderTest, FindsTheGamesOwnFolder) {
    const Layout& l = GetParam();
    const fs::path exe = root_ / l.executable;
    const SceneFolder found = find_scene_folder(exe, installed);
    if (l.found) {
        ASSERT_TRUE(found.dir) << found.error;
        EXPECT_EQ(*found.dir, root_ / *l.found);
        return;
    }
    ASSERT_FALSE(found.dir) << *found.dir;
    // The message names the installed copy's folder and the executable's, and how to go on.
    const std::string bin = exe.parent_path().string();
    EXPECT_NE(found.error.find((exe.parent_path().parent_path() / "share/vantor/scenes").string()),
              std::string::npos)
        << found.error;
    EXPECT_NE(found.error.find("scenes/ of " + bin + " or of a folder above it"), std::string::npos)
        << found.error;
    EXPECT_NE(found.error.find("--scenes DIR"), std::string::npos) << found.error;
}

INSTANTIATE_TEST_SUITE_P(Layouts, SceneFolderTest, ::testing::ValuesIn(layouts),
                         [](const auto& layout) { return std::string(layout.param.name); });

TEST(RunningExecutable, IsThisTestsOwnFile) {
    std::string error;
    const auto exe = running_executable(error);
    ASSERT_TRUE(exe) << error;
    EXPECT_TRUE(exe->is_absolute());
    EXPECT_EQ(exe->filename(), "scene_folder_test");
}

} // namespace
} // namespace vantor
