#pragma once
// What every mission finish writes to the progress store: the level won and the reward.

#include "core/store_keys.hpp"
#include "platform/progress_store.hpp"

#include <cstdint>

namespace vantor {

// "Unlock" := `level`, for levels 1 to 10 only (a damaged "Levels" records nothing).
inline void record_level_won(ProgressStore& store, std::int32_t level) {
    if (level >= 1 && level <= 10) store.set_int(keys::Unlock, level);
}

// "Secore" += `reward`, held at the int limits: a score near the largest number stops there.
inline void pay_reward(ProgressStore& store, std::int32_t reward) {
    store.set_int(keys::Secore, keys::saturated_add(store.get_int(keys::Secore), reward));
}

} // namespace vantor
