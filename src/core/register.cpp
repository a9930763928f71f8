#include "register.hpp"

#include "cut_scene_move.hpp"
#include "fight_hooks.hpp"
#include "level_manager.hpp"

namespace vantor {

void register_core(ClassRegistry& registry) {
    registry.add<Level_Manager>();
    registry.add<CutScene2>();
    registry.add<CutSceneMove>();
    install_fight_hooks(registry.hooks);
}

} // namespace vantor
