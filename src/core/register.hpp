#pragma once
#include "platform/reflection.hpp"

namespace vantor {
// The behaviour classes of the game core.
void register_core(ClassRegistry& registry);
} // namespace vantor
