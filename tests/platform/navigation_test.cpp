// Navigation: a mesh over a ground with a wall on it, paths around the wall, points on and off the
// mesh, agents that walk to a destination and stop at their stopping distance, the mesh cache and its
// files.

#include "platform/navigation.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace vantor {
namespace {

// A 40 m square of ground with a wall 2 m thick and 16 m long across the middle (x = -1..1,
// z = -8..8, 4 m high).
NavInput walled_ground() {
    NavInput in;
    in.area_min = {-20, 0, -20};
    in.area_max = {20, 10, 20};
    in.obstacles.push_back({{0, 2, 0}, {1, 2, 8}, {1, 0, 0, 0}});
    return in;
}

std::shared_ptr<NavMesh> build(const NavInput& in) {
    std::string error;
    auto mesh = NavMesh::build(in, error);
    EXPECT_TRUE(mesh) << error;
    return mesh;
}

// Inside the wall's footprint grown by how far the mesh keeps from it, less a little slack.
bool in_wall(glm::vec3 p, float margin) {
    return std::abs(p.x) < 1.0f + margin && std::abs(p.z) < 8.0f + margin;
}

TEST(Navigation, PathGoesAroundTheWall) {
    auto mesh = build(walled_ground());
    ASSERT_TRUE(mesh);
    std::vector<glm::vec3> corners;
    ASSERT_EQ(mesh->find_path({-6, 0, 0}, {6, 0, 0}, corners), NavPathResult::complete);
    ASSERT_GE(corners.size(), 3u);
    EXPECT_NEAR(corners.front().x, -6.0f, 0.01f);
    EXPECT_NEAR(corners.back().x, 6.0f, 0.01f);
    float length = 0.0f;
    for (std::size_t i = 1; i < corners.size(); ++i) {
        length += glm::length(corners[i] - corners[i - 1]);
        for (int k = 0; k <= 20; ++k) {
            const glm::vec3 p = glm::mix(corners[i - 1], corners[i], static_cast<float>(k) / 20.0f);
            EXPECT_FALSE(in_wall(p, 0.2f)) << "segment " << i << " crosses the wall at " << p.x << " " << p.z;
        }
    }
    // Round either end of the wall: at least twice the hypotenuse of 6 by 8.
    EXPECT_GT(length, 2.0f * 10.0f);
}

TEST(Navigation, PathToAnUnreachablePointIsPartial) {
    NavInput in = walled_ground();
    // A closed pen of four walls around x = 10, z = 10.
    in.obstacles.push_back({{10, 2, 7}, {3.5f, 2, 0.5f}, {1, 0, 0, 0}});
    in.obstacles.push_back({{10, 2, 13}, {3.5f, 2, 0.5f}, {1, 0, 0, 0}});
    in.obstacles.push_back({{7, 2, 10}, {0.5f, 2, 3.5f}, {1, 0, 0, 0}});
    in.obstacles.push_back({{13, 2, 10}, {0.5f, 2, 3.5f}, {1, 0, 0, 0}});
    auto mesh = build(in);
    ASSERT_TRUE(mesh);
    std::vector<glm::vec3> corners;
    EXPECT_EQ(mesh->find_path({-6, 0, 0}, {10, 0, 10}, corners), NavPathResult::partial);
    ASSERT_FALSE(corners.empty());
    EXPECT_GT(glm::length(corners.back() - glm::vec3(10, 0, 10)), 2.0f);
}

struct PointCase {
    const char* name;
    glm::vec3 point;
    bool on;
};

class PointOnMesh : public testing::TestWithParam<PointCase> {};

TEST_P(PointOnMesh, Check) {
    static auto mesh = build(walled_ground());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->on_mesh(GetParam().point), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(
    Points, PointOnMesh,
    testing::Values(PointCase{"open_ground", {-6, 0, 0}, true},
                    PointCase{"open_ground_a_little_above", {6, 0.3f, 3}, true},
                    PointCase{"high_above_the_ground", {-6, 3, 0}, false},
                    PointCase{"inside_the_wall", {0, 0, 0}, false},
                    PointCase{"on_top_of_the_wall", {0, 4, 0}, true},
                    PointCase{"against_the_wall_within_the_agent_radius", {-1.2f, 0, 0}, false},
                    PointCase{"outside_the_area", {30, 0, 0}, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Navigation, AgentWalksAroundAndStopsAtItsStoppingDistance) {
    auto mesh = build(walled_ground());
    ASSERT_TRUE(mesh);
    NavCrowd crowd(mesh);
    NavAgentDesc desc;
    desc.speed = 3.5f;
    desc.stopping_distance = 1.5f;
    const NavAgentId agent = crowd.add_agent({-6, 0, 0}, desc);
    ASSERT_TRUE(agent);
    const glm::vec3 goal(6, 0, 0);
    ASSERT_TRUE(crowd.set_destination(agent, goal));
    const float dt = 1.0f / 50.0f;
    int steps = 0;
    while (crowd.moving(agent) && steps < 50 * 30) {
        crowd.step(dt);
        ++steps;
        EXPECT_FALSE(in_wall(crowd.position(agent), 0.1f)) << "step " << steps;
    }
    ASSERT_FALSE(crowd.moving(agent)) << "still walking after 30 s";
    const glm::vec3 at = crowd.position(agent);
    const float d = glm::length(glm::vec2(at.x - goal.x, at.z - goal.z));
    EXPECT_NEAR(at.y, 0.0f, 0.05f);
    EXPECT_LE(d, 1.5f);
    EXPECT_GE(d, 1.5f - desc.speed * dt - 0.01f);
    // Around the wall at 3.5 m/s: more than 20 m, well under 30 s.
    EXPECT_GT(static_cast<float>(steps) * dt, 18.0f / 3.5f);

    const glm::vec3 stopped = crowd.position(agent);
    for (int i = 0; i < 50; ++i)
        crowd.step(dt);
    EXPECT_LT(glm::length(crowd.position(agent) - stopped), 0.01f);
    EXPECT_EQ(crowd.velocity(agent), glm::vec3(0.0f));
}

TEST(Navigation, AgentWithoutStoppingDistanceReachesItsDestination) {
    auto mesh = build(walled_ground());
    ASSERT_TRUE(mesh);
    NavCrowd crowd(mesh);
    const NavAgentId agent = crowd.add_agent({-6, 0, -12}, {});
    ASSERT_TRUE(crowd.set_destination(agent, {6, 0, -12}));
    for (int i = 0; i < 50 * 10 && crowd.moving(agent); ++i)
        crowd.step(0.02f);
    EXPECT_FALSE(crowd.moving(agent));
    EXPECT_LT(glm::length(crowd.position(agent) - glm::vec3(6, 0, -12)), 0.07f);
}

TEST(Navigation, AgentsOffTheMeshAndStaleHandlesFindNothing) {
    auto mesh = build(walled_ground());
    ASSERT_TRUE(mesh);
    NavCrowd crowd(mesh, 4);
    EXPECT_FALSE(crowd.add_agent({0, 0, 0}, {}));  // inside the wall
    EXPECT_FALSE(crowd.add_agent({50, 0, 0}, {})); // outside the area
    const NavAgentId a = crowd.add_agent({-6, 0, 0}, {});
    ASSERT_TRUE(a);
    crowd.remove_agent(a);
    EXPECT_FALSE(crowd.contains(a));
    const NavAgentId b = crowd.add_agent({-6, 0, 4}, {});
    ASSERT_TRUE(b);
    EXPECT_FALSE(crowd.set_destination(a, {6, 0, 0}));
    EXPECT_FALSE(crowd.moving(b));
}

TEST(Navigation, SameWalkTwiceEndsAtTheSamePoint) {
    auto walk = [] {
        auto mesh = build(walled_ground());
        NavCrowd crowd(mesh);
        const NavAgentId a = crowd.add_agent({-6, 0, 0}, {});
        const NavAgentId b = crowd.add_agent({-6, 0, 1}, {});
        crowd.set_destination(a, {6, 0, 0});
        crowd.set_destination(b, {6, 0, 1});
        for (int i = 0; i < 200; ++i)
            crowd.step(0.02f);
        return std::make_pair(crowd.position(a), crowd.position(b));
    };
    EXPECT_EQ(walk(), walk());
}

TEST(Navigation, CacheReusesAMeshForTheSameInput) {
    NavMeshCache cache;
    std::string error;
    auto first = cache.get(walled_ground(), error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(cache.get(walled_ground(), error), first);
    NavInput moved = walled_ground();
    moved.obstacles[0].center.x = 3.0f;
    EXPECT_NE(nav_input_hash(moved), nav_input_hash(walled_ground()));
    auto second = cache.get(moved, error);
    ASSERT_TRUE(second) << error;
    EXPECT_NE(second, first);
    EXPECT_EQ(cache.size(), 2u);
}

// A cache directory of its own for each test, removed after it.
class NavCacheFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("vantor-navcache-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::shared_ptr<NavMesh> get(const NavInput& in, std::vector<std::string>& problems) {
        NavMeshCache cache;
        cache.set_directory(dir);
        std::string error;
        auto mesh = cache.get(in, error);
        EXPECT_TRUE(mesh) << error;
        problems = cache.take_problems();
        return mesh;
    }
    static std::vector<unsigned char> tile(const NavMesh& m) {
        int size = 0;
        const unsigned char* data = m.tile_data(size);
        return {data, data + size};
    }
    static ino_t inode(const std::filesystem::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    std::string bytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void write(const std::filesystem::path& p, const std::string& b) {
        std::ofstream(p, std::ios::binary) << b;
    }
    std::filesystem::path dir;
};

TEST_F(NavCacheFile, AMeshWrittenByOneRunIsReadByTheNextAsItWasBuilt) {
    std::vector<std::string> problems;
    auto built = get(walled_ground(), problems);
    ASSERT_TRUE(built);
    EXPECT_TRUE(problems.empty());
    NavMeshCache probe;
    probe.set_directory(dir);
    const auto file = probe.file_for(walled_ground());
    ASSERT_TRUE(std::filesystem::exists(file));
    const ino_t written = inode(file);

    auto read = get(walled_ground(), problems);
    ASSERT_TRUE(read);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(inode(file), written) << "built and written again instead of read";
    EXPECT_EQ(tile(*read), tile(*built));
    EXPECT_EQ(read->polygon_count(), built->polygon_count());
    std::vector<glm::vec3> a;
    std::vector<glm::vec3> b;
    EXPECT_EQ(read->find_path({-6, 0, 0}, {6, 0, 0}, a), built->find_path({-6, 0, 0}, {6, 0, 0}, b));
    EXPECT_EQ(a, b);
}

TEST_F(NavCacheFile, ADamagedOrStaleFileIsLeftAsideWithOneLineAndTheMeshBuiltAgain) {
    std::vector<std::string> problems;
    NavInput other = walled_ground();
    other.obstacles[0].center.x = 3.0f;
    auto built = get(walled_ground(), problems);
    ASSERT_TRUE(built);
    ASSERT_TRUE(get(other, problems));
    NavMeshCache probe;
    probe.set_directory(dir);
    const auto file = probe.file_for(walled_ground());
    const std::string good = bytes(file);
    const std::string other_file = bytes(probe.file_for(other));
    ASSERT_GT(good.size(), 100u);
    std::string flipped = good;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);
    std::string bad_magic = good;
    bad_magic[0] = 'X';
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() - 7)},
        {"a byte changed", flipped},
        {"another file's header", bad_magic},
        {"another mesh's file under this name", other_file},
        {"trailing bytes", good + "x"},
    };
    for (const auto& [what, damaged] : cases) {
        SCOPED_TRACE(what);
        write(file, damaged);
        auto mesh = get(walled_ground(), problems);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(tile(*mesh), tile(*built));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(file.string()), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("built again"), std::string::npos) << problems[0];
        EXPECT_EQ(bytes(file), good) << "the file is written again whole";
    }
}

TEST(Navigation, PointsThatAreNotNumbersFindNothing) {
    auto mesh = build(walled_ground());
    ASSERT_TRUE(mesh);
    const glm::vec3 nan(std::nanf(""), 0, 0);
    std::vector<glm::vec3> corners;
    EXPECT_EQ(mesh->find_path(nan, {6, 0, 0}, corners), NavPathResult::none);
    EXPECT_FALSE(mesh->on_mesh(nan));
    NavCrowd crowd(mesh);
    EXPECT_FALSE(crowd.add_agent(nan, {}));
    const NavAgentId a = crowd.add_agent({-6, 0, 0}, {});
    EXPECT_FALSE(crowd.set_destination(a, nan));
    crowd.step(std::nanf(""));
    EXPECT_EQ(crowd.position(a).x, -6.0f);
}

TEST(Navigation, BadInputIsAnError) {
    NavInput flat = walled_ground();
    flat.area_max.x = flat.area_min.x;
    NavInput coarse = walled_ground();
    coarse.settings.cell_size = 0.0f;
    NavInput huge = walled_ground();
    huge.area_max = {1e6f, 10, 1e6f};
    for (const NavInput& in : {flat, coarse, huge}) {
        std::string error;
        EXPECT_FALSE(NavMesh::build(in, error));
        EXPECT_FALSE(error.empty());
    }
}

// Sizes and places past what one mesh covers are refused, each saying what it is; the same checks
// are nav_input_problem, for the scene loader.
TEST(Navigation, AGroundOrBoxPastTheMeshsLimitsIsRefusedSayingWhy) {
    struct Case {
        const char* name;
        std::function<void(NavInput&)> change;
        const char* error; // empty: it builds
    };
    constexpr float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"a million metres of ground",
         [](NavInput& in) {
             in.area_min = {-5e5f, 0, -5e5f};
             in.area_max = {5e5f, 10, 5e5f};
         },
         "the ground is 1e+06 x 1e+06 m, 4e+12 cells of 0.5 m: more than the 16777216 one mesh holds"},
        {"1e30 metres of ground",
         [](NavInput& in) {
             in.area_min = {-1e30f, 0, -1e30f};
             in.area_max = {1e30f, 10, 1e30f};
         },
         "the ground is 2e+30 x 2e+30 m, 1.6e+61 cells of 0.5 m: more than the 16777216 one mesh holds"},
        {"a small ground far out, where its width is lost",
         [](NavInput& in) {
             in.area_min = {1e30f, 0, 0};
             in.area_max = {1e30f + 1000.0f, 10, 40};
         },
         "the ground from (1e+30, 0, 0) to (1e+30, 0, 40) lies beyond 100000 m of the origin"},
        {"a ground high up", [](NavInput& in) { in.area_min.y = 2e5f; },
         "the ground from (-20, 200000, -20) to (20, 200000, 20) lies beyond 100000 m of the origin"},
        {"a top that is no number", [](NavInput& in) { in.area_max.y = inf; },
         "the top of the space above the ground is not a number (inf)"},
        {"a building 3.4e38 m tall", [](NavInput& in) { in.obstacles[0].half_extents.y = 1.7e38f; },
         "obstacle 0 at (0, 2, 0) reaches beyond 100000 m of the origin"},
        {"a building of no finite size", [](NavInput& in) { in.obstacles[0].half_extents.x = inf; },
         "obstacle 0 has a position that is not a number or a negative size"},
        {"4096 x 4096 cells, the most",
         [](NavInput& in) {
             in.area_min = {-1024, 0, -1024};
             in.area_max = {1024, 10, 1024};
             in.settings.cell_size = 0.5f;
         },
         ""},
        {"one cell more",
         [](NavInput& in) {
             in.area_min = {-1024, 0, -1024};
             in.area_max = {1024.5f, 10, 1024};
             in.settings.cell_size = 0.5f;
         },
         "the ground is 2048.5 x 2048 m, 1.67813e+07 cells of 0.5 m: more than the 16777216 one mesh holds"},
        {"a ground out at 99 km",
         [](NavInput& in) {
             in.area_min = {98000, 0, 98000};
             in.area_max = {99000, 10, 99000};
             in.obstacles[0].center = {98500, 2, 98500};
         },
         ""},
    };
    for (const Case& c : cases) {
        NavInput in = walled_ground();
        in.settings.cell_size = 0.5f;
        c.change(in);
        EXPECT_EQ(nav_input_problem(in), c.error) << c.name;
        if (*c.error) {
            std::string error;
            EXPECT_FALSE(NavMesh::build(in, error)) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
}

} // namespace
} // namespace vantor
