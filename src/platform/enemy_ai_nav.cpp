#include "enemy_ai.hpp"

// Navigation of the enemy AI. The NavAgent component is not part of the platform yet: until it is,
// no scene can hold an EnemyAI (its load check asks for a NavAgent) and these do nothing.

namespace vantor {

NavAgent* EnemyAI::agent() const {
    return nullptr;
}

void EnemyAI::go_to(const glm::vec3&) {}

void EnemyAI::halt() {}

} // namespace vantor
