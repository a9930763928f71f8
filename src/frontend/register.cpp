#include "register.hpp"

#include "instruction.hpp"

namespace vantor {

void register_frontend(ClassRegistry& registry) {
    registry.add<Instruction>();
    registry.add<Dialough>();
}

} // namespace vantor
