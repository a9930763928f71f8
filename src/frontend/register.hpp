#pragma once
#include "platform/reflection.hpp"

namespace vantor {
// The behaviour classes of the front end.
void register_frontend(ClassRegistry& registry);
} // namespace vantor
