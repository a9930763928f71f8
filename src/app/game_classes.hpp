#pragma once
#include "platform/core/reflection.hpp"

namespace vantor {
// Every behaviour class of the game, registered once for the scene loader.
const ClassRegistry& game_classes();
} // namespace vantor
