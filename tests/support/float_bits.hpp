#pragma once
// Floats written as their bits: two runs compared this way agree only if every step did the same
// arithmetic.

#include <fmt/format.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <cstring>
#include <string>

namespace vantor::test {

inline std::string bits(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return fmt::format("{:08x}", u);
}
inline std::string bits(glm::vec3 v) {
    return bits(v.x) + ',' + bits(v.y) + ',' + bits(v.z);
}
inline std::string bits(const glm::quat& q) {
    return bits(q.x) + ',' + bits(q.y) + ',' + bits(q.z) + ',' + bits(q.w);
}

} // namespace vantor::test
