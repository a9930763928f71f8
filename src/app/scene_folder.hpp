#pragma once
// Where the game's scene files are, when --scenes does not say. An installed game reads the copy
// installed with it (PREFIX/bin/vantor reads PREFIX/share/vantor/scenes); one run from its build
// folder reads scenes/ of the executable's folder or of a folder above it (a build folder inside the
// source tree). Only the executable's own location decides: not argv[0], the working folder or the
// environment, so nothing from outside the program picks what it loads. A folder counts when it holds
// the level scene file, Gameplay.json.

#include <filesystem>
#include <optional>
#include <string>

namespace vantor {

struct SceneFolder {
    std::optional<std::filesystem::path> dir; // the folder found
    std::string error;                        // else: what was looked for and where
};

// The scene folder for the executable at `executable` (an absolute path, links resolved), whose
// installed copy is at `installed` relative to the executable's folder (such as
// "../share/vantor/scenes"). The installed copy first, then scenes/ of the executable's folder and of
// each folder above it.
SceneFolder find_scene_folder(const std::filesystem::path& executable, const std::filesystem::path& installed);

// The running executable's absolute path, links resolved (/proc/self/exe); nullopt with `error` saying
// why when the system does not tell.
std::optional<std::filesystem::path> running_executable(std::string& error);

} // namespace vantor
