#pragma once
#include "platform/reflection.hpp"

namespace vantor {
// The behaviour classes of the missions.
void register_missions(ClassRegistry& registry);
} // namespace vantor
