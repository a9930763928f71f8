#include "register.hpp"

#include "level5_complete.hpp"
#include "level_complete.hpp"
#include "plane_levels.hpp"

namespace vantor {

void register_missions(ClassRegistry& registry) {
    registry.add<Level_Complete>();
    registry.add<Level5Complete>();
    registry.add<Plane_Levels>();
}

} // namespace vantor
