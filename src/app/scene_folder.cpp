/*
 * Tests candidate folders for the level scene file, the installed copy before those found walking
 * up from the executable, whose path running_executable supplies.
 */
#include "scene_folder.hpp"

#include <system_error>

namespace vantor {

namespace fs = std::filesystem;

namespace {

bool holds_scenes(const fs::path& dir) {
    // With the error code, a folder that is missing or cannot be read counts as not holding the
    // scenes instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(dir / "Gameplay.json", ec);
}

} // namespace

SceneFolder find_scene_folder(const fs::path& executable, const fs::path& installed) {
    const fs::path bin = executable.parent_path();
    // Worked out on the text alone: /opt/bin with ../share/vantor/scenes gives
    // /opt/share/vantor/scenes.
    const fs::path installed_dir = (bin / installed).lexically_normal();
    if (holds_scenes(installed_dir)) return {installed_dir, {}};
    for (fs::path dir = bin; !dir.empty(); dir = dir.parent_path()) {
        if (holds_scenes(dir / "scenes")) return {dir / "scenes", {}};
        // The root is its own parent, so the path never becomes empty there and the loop would not
        // end without this.
        if (dir == dir.parent_path()) break;
    }
    return {std::nullopt, "the scene files were not found: no Gameplay.json in " + installed_dir.string() +
                              " (the installed copy) nor in scenes/ of " + bin.string() +
                              " or of a folder above it; give their folder with --scenes DIR"};
}

std::optional<fs::path> running_executable(std::string& error) {
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    if (ec) {
        error = "the executable's own path is unknown (/proc/self/exe: " + ec.message() +
                "); give the scene folder with --scenes DIR";
        return std::nullopt;
    }
    return exe;
}

} // namespace vantor
