#include "register.hpp"

#include "fight_hooks.hpp"
#include "level_manager.hpp"
#include "levels.hpp"
#include "platform/core/engine.hpp"

namespace vantor {

namespace {

// The scene that holds the levels: its level manager sets up the stored one.
constexpr std::string_view level_scene = "Gameplay";

// Every scene file read from the scenes folder reads the level table again; the Gameplay scene gets
// the level files and contents of the levels it does not write itself.
LoadError add_levels(Engine& engine, const std::string& scene, SceneAdditions& added) {
    // A folder without a level table holds no levels: a scene of it that sets levels up is refused
    // (levels::check_scene), any other loads.
    if (auto err = levels::load(engine); err && levels::present(engine.scenes_dir())) return err;
    if (scene != level_scene) return std::nullopt;
    const std::string file = levels::file_of(engine.scenes_dir()).string();
    const auto& rows = levels::table(engine).rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const levels::Level& l = rows[i];
        if (l.file.empty()) continue;
        const std::string row = "/levels/" + std::to_string(i);
        added.includes.push_back({l.file, file, row + "/file"});
        const auto slash = l.content.rfind('/');
        added.instances.push_back({slash == 0 ? std::string("/") : l.content.substr(0, slash), l.use,
                                   l.content.substr(slash + 1), file, row});
    }
    return std::nullopt;
}

} // namespace

void register_core(ClassRegistry& registry) {
    registry.add<Level_Manager>();
    registry.add<CutScene2>();
    install_fight_hooks(registry.hooks);
    registry.hooks.scene_additions = add_levels;
    registry.hooks.check_scene = levels::check_scene;
}

} // namespace vantor
