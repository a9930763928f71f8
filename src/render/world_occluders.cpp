#include "world_occluders.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantor::world {

namespace {

constexpr float small_part = 2.5f; // metres across: a part of a figure or a vehicle, not a building

// Distance from p to the segment a..b.
float distance_to_segment(glm::vec3 p, glm::vec3 a, glm::vec3 b) {
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 1e-12f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

} // namespace

bool own_part(const Instance& instance, glm::vec3 base, float reach) {
    const glm::vec3 centre(instance.model[3]);
    const glm::vec2 across(centre.x - base.x, centre.z - base.z);
    return glm::dot(across, across) < reach * reach && centre.y > base.y - 1.0f && centre.y < base.y + 1.5f &&
           glm::length(glm::vec3(instance.params)) < small_part;
}

bool segment_meets(const Instance& instance, glm::vec3 from, glm::vec3 to) {
    const glm::mat4& m = instance.model;
    glm::vec3 half = glm::max(glm::vec3(instance.params) * 0.5f, glm::vec3(0.01f));
    // The model may carry the object's scale: the bounding sphere takes the largest axis.
    const float scale = std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])),
                                  glm::length(glm::vec3(m[2]))});
    if (distance_to_segment(glm::vec3(m[3]), from, to) > glm::length(half) * scale) return false;
    const glm::mat4 inv = glm::inverse(m);
    const glm::vec3 a = glm::vec3(inv * glm::vec4(from, 1.0f));
    const glm::vec3 d = glm::vec3(inv * glm::vec4(to, 1.0f)) - a;
    float t0 = 0.0f, t1 = 1.0f;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-9f) {
            if (a[i] < -half[i] || a[i] > half[i]) return false;
            continue;
        }
        float lo = (-half[i] - a[i]) / d[i];
        float hi = (half[i] - a[i]) / d[i];
        if (lo > hi) std::swap(lo, hi);
        t0 = std::max(t0, lo);
        t1 = std::min(t1, hi);
        if (t0 > t1) return false;
    }
    return true;
}

void fade_occluders(InstanceLists& lists, glm::vec3 eye, const glm::vec3* targets, int target_count,
                    float keep_clear, float alpha) {
    if (target_count <= 0) return;
    constexpr int most_lines = 4;
    std::array<glm::vec3, most_lines> ends{};
    int lines = 0;
    for (int t = 0; t < target_count && lines < most_lines; ++t) {
        const glm::vec3 way = targets[t] - eye;
        const float length = glm::length(way);
        if (length > keep_clear) ends[static_cast<std::size_t>(lines++)] = eye + way * ((length - keep_clear) / length);
    }
    auto on_a_line = [&](const Instance& i) {
        for (int l = 0; l < lines; ++l)
            if (segment_meets(i, eye, ends[static_cast<std::size_t>(l)])) return true;
        return false;
    };
    // The shapes on the lines, and round each the small shapes of the same figure or vehicle (its
    // legs and feet, its wheels; a figure is 1.8 m tall), so that what stands in the way is faded whole.
    struct Hit {
        glm::vec3 centre;
        float reach;
    };
    std::array<Hit, 16> hits{};
    int hit_count = 0;
    for (const auto& opaque : lists.opaque)
        for (const Instance& i : opaque)
            if (hit_count < static_cast<int>(hits.size()) && !own_part(i, targets[0], keep_clear) && on_a_line(i))
                hits[static_cast<std::size_t>(hit_count++)] = {glm::vec3(i.model[3]),
                                                               0.5f * glm::length(glm::vec3(i.params)) + 1.5f};
    if (hit_count == 0) return;
    auto near_a_hit = [&](const Instance& i) {
        if (glm::length(glm::vec3(i.params)) >= small_part) return false;
        const glm::vec3 c(i.model[3]);
        for (int h = 0; h < hit_count; ++h)
            if (glm::length(c - hits[static_cast<std::size_t>(h)].centre) < hits[static_cast<std::size_t>(h)].reach)
                return true;
        return false;
    };
    for (int p = 0; p < prim_count; ++p) {
        auto& opaque = lists.opaque[p];
        for (std::size_t i = 0; i < opaque.size();) {
            if (own_part(opaque[i], targets[0], keep_clear) || !(on_a_line(opaque[i]) || near_a_hit(opaque[i]))) {
                ++i;
                continue;
            }
            Instance faded = opaque[i];
            faded.color.w *= alpha;
            lists.blended[p].push_back(faded);
            opaque[i] = opaque.back(); // the opaque pass does not depend on order
            opaque.pop_back();
        }
    }
}

} // namespace vantor::world
