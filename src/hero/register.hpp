#pragma once
#include "platform/core/reflection.hpp"

namespace vantor {
// The behaviour classes of the hero controls.
void register_hero(ClassRegistry& registry);
} // namespace vantor
