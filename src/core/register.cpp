#include "register.hpp"

#include "fight_hooks.hpp"
#include "game_settings.hpp"
#include "level_manager.hpp"

namespace vantor {

void register_core(ClassRegistry& registry) {
    registry.add<Level_Manager>();
    registry.add<CutScene2>();
    install_fight_hooks(registry.hooks);
    register_settings(registry);
}

} // namespace vantor
