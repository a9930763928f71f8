// Paths over the real City's navigation mesh, at the cell size the scene builds it with: they are
// found, keep clear of the buildings (agents are 0.4 m wide each way) and take the streets, not a
// detour, also through the narrow street beside its dumpster.

#include "platform/navigation/navigation.hpp"
#include "platform/physics/physics_system.hpp"
#include "support/gameplay_fixture.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <vector>

namespace vantor {
namespace {

using CityNavigationTest = test::GameplayTest;

// How far p (on the ground) stands outside the box's footprint; negative inside.
float clearance(const NavBox& b, glm::vec3 p) {
    const glm::vec3 local = glm::inverse(b.rotation) * (p - b.center);
    const float dx = std::abs(local.x) - b.half_extents.x;
    const float dz = std::abs(local.z) - b.half_extents.z;
    if (dx <= 0.0f && dz <= 0.0f) return std::max(dx, dz);
    return glm::length(glm::vec2(std::max(dx, 0.0f), std::max(dz, 0.0f)));
}

TEST_F(CityNavigationTest, PathsTakeTheStreetsAndKeepClearOfTheBuildings) {
    run(1); // the level starts: the City is made
    NavMesh* mesh = physics_of(engine).nav_mesh();
    ASSERT_NE(mesh, nullptr);
    struct Case {
        const char* what;
        glm::vec3 from, to;
        float longest; // metres: the way along the streets, with a little to spare
    };
    const Case cases[] = {
        {"along the coast avenue", {100, 0, -170}, {100, 0, 170}, 350.0f},
        {"west avenue to coast avenue by the middle street", {-100, 0, -40}, {100, 0, 40}, 290.0f},
        {"through the narrow street past its dumpster", {-54, 0, -78}, {-54, 0, -22}, 60.0f},
        {"level 10's start to the south street", {96, 0, -140}, {60, 0, -100}, 85.0f},
    };
    std::vector<glm::vec3> corners;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(mesh->find_path(c.from, c.to, corners), NavPathResult::complete);
        ASSERT_GE(corners.size(), 2u);
        EXPECT_LT(glm::distance(corners.back(), c.to), 0.5f);
        float length = 0.0f;
        float nearest = 1e9f;
        for (std::size_t i = 1; i < corners.size(); ++i) {
            const glm::vec3 a = corners[i - 1];
            const glm::vec3 b = corners[i];
            length += glm::distance(a, b);
            const int samples = static_cast<int>(glm::distance(a, b) / 0.25f) + 1;
            for (int k = 0; k <= samples; ++k) {
                const glm::vec3 p = glm::mix(a, b, static_cast<float>(k) / static_cast<float>(samples));
                for (const NavBox& box : mesh->input().obstacles)
                    nearest = std::min(nearest, clearance(box, p));
            }
        }
        EXPECT_LE(length, c.longest);
        EXPECT_GE(nearest, 0.3f) << "a path passes within " << nearest << " m of a building";
    }
}

} // namespace
} // namespace vantor
