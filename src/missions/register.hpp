#pragma once
#include "platform/core/reflection.hpp"

namespace vantor {
// The behaviour classes of the missions.
void register_missions(ClassRegistry& registry);
} // namespace vantor
