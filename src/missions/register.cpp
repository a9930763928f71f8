#include "register.hpp"

#include "level_complete.hpp"

namespace vantor {

void register_missions(ClassRegistry& registry) {
    registry.add<Level_Complete>();
}

} // namespace vantor
