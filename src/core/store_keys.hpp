#pragma once
// The keys of the progress store: the one place that spells them.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace vantor::keys {

inline constexpr const char* Levels = "Levels";               // level to play / being played: 0, 1..10, 11
inline constexpr const char* Unlock = "Unlock";               // level completed last
inline constexpr const char* UnlockStatus = "UnlockStatus";   // highest "Unlock" seen by level selection
inline constexpr const char* Secore = "Secore";               // the score
inline constexpr const char* Enemy = "Enemy";                 // knock-outs in the running level
inline constexpr const char* CurrentDriver = "CurrentDriver"; // selected character (hero skin)
inline constexpr const char* SelectedCar = "SelectedCar";     // selected car
inline constexpr const char* Coins = "Coins";                 // balance for buying cars
inline constexpr const char* check = "check";                 // privacy notice accepted
inline constexpr const char* JoyStick = "JoyStick";           // written when flying stops

// A stored number plus a step, wrapping at the int limits: a damaged save may hold anything, and a
// sum past the limit must not overflow.
inline std::int32_t wrapped_add(std::int32_t stored, std::int32_t step) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(stored) + static_cast<std::uint32_t>(step));
}

// A stored number plus a step, held at the int limits instead of wrapping: a score at the top of
// its range stays there.
inline std::int32_t saturated_add(std::int32_t stored, std::int32_t step) {
    using limits = std::numeric_limits<std::int32_t>;
    const std::int64_t sum = std::int64_t{stored} + std::int64_t{step};
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, limits::min(), limits::max()));
}

// Character ownership: the index as a plain decimal number ("0", "10").
inline std::string character_key(std::int32_t index) {
    return std::to_string(index);
}
// Car ownership: "Car" and the index ("Car1").
inline std::string car_key(std::int32_t index) {
    return "Car" + std::to_string(index);
}

} // namespace vantor::keys
