#pragma once
#include "platform/core/reflection.hpp"

namespace vantor {
// The behaviour classes of the game core.
void register_core(ClassRegistry& registry);
} // namespace vantor
