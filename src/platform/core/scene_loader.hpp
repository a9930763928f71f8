#pragma once
// Scene files: JSON with comments, holding an object tree, templates and a materials table. The
// loader checks the whole file before the scene is used: unknown classes, fields, keys and handlers,
// wrong types, dangling paths, bad indexes. Every error names the file, the JSON path and what was
// expected, and a scene with errors is not loaded.

#include "platform/core/game_hooks.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/scene.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vantor {

class Engine;

struct SceneLoadResult {
    std::unique_ptr<Scene> scene; // set when the file was good
    LoadError error;              // otherwise every problem, one per line
};

// Scene names are plain words (letters, digits, '_'); the file is SCENES_DIR/NAME.json.
bool valid_scene_name(std::string_view name);
// A file of the scenes folder, with what the game adds to it (GameHooks::scene_additions) and the
// game's checks once it is built (GameHooks::check_scene).
SceneLoadResult load_scene_file(Engine& engine, const std::string& name);
// A scene from its text, with `added` built into it as load_scene_file builds the game's additions.
SceneLoadResult load_scene_text(Engine& engine, const std::string& name, const std::string& text,
                                const std::string& file_label, const SceneAdditions& added = {});
// The parsed document of a file of the scenes folder's text: JSON with comments, numbers a double
// holds; nullptr with `problem` ("line L, column C: ...") when it is not. Documents are kept by their
// text, so an unchanged file is parsed once.
std::shared_ptr<const Json> parse_json_document(const std::string& text, std::string& problem);
// The whole text of a file, or nullopt when it cannot be read.
std::optional<std::string> read_scenes_file(const std::filesystem::path& file);
// A good load is written down as the steps it took (objects, components, where each went, each
// field's value in its document), and a later load of the same files takes those steps again instead
// of walking and checking the JSON: the same scene, every field loaded from its file's value. Used
// only when the classes, the additions and the text of every file it read are as they were.
// Forgets those plans (the parsed documents stay): each scene's next load builds from its documents.
void forget_scene_builds();
// How many loads of this process were built again from a plan.
std::uint64_t reused_scene_builds();
// A run-time copy of a template of `scene` (checked when the scene loaded).
std::shared_ptr<GameObject> build_template_copy(Scene& scene, const Template& t);

} // namespace vantor
