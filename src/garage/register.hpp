#pragma once
#include "platform/core/reflection.hpp"

namespace vantor {
// The behaviour classes of the garage: character and car selection, the loading bar, road traffic.
void register_garage(ClassRegistry& registry);
} // namespace vantor
