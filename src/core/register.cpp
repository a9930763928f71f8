#include "register.hpp"

#include "level_manager.hpp"

namespace vantor {

void register_core(ClassRegistry& registry) {
    registry.add<Level_Manager>();
    registry.add<CutScene2>();
}

} // namespace vantor
