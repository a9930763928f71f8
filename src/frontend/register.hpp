#pragma once
#include "platform/core/reflection.hpp"

namespace vantor {
// The behaviour classes of the front end.
void register_frontend(ClassRegistry& registry);
} // namespace vantor
