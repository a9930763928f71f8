#pragma once
// Scene files: JSON with comments, holding an object tree, templates and a materials table. The
// loader checks the whole file before the scene is used: unknown classes, fields, keys and handlers,
// wrong types, dangling paths, bad indexes. Every error names the file, the JSON path and what was
// expected, and a scene with errors is not loaded.

#include "platform/core/reflection.hpp"
#include "platform/core/scene.hpp"

#include <memory>
#include <string>

namespace vantor {

class Engine;

struct SceneLoadResult {
    std::unique_ptr<Scene> scene; // set when the file was good
    LoadError error;              // otherwise every problem, one per line
};

// Scene names are plain words (letters, digits, '_'); the file is SCENES_DIR/NAME.json.
bool valid_scene_name(std::string_view name);
SceneLoadResult load_scene_file(Engine& engine, const std::string& name);
SceneLoadResult load_scene_text(Engine& engine, const std::string& name, const std::string& text,
                                const std::string& file_label);
// A run-time copy of a template of `scene` (checked when the scene loaded).
std::shared_ptr<GameObject> build_template_copy(Scene& scene, const Template& t);

} // namespace vantor
