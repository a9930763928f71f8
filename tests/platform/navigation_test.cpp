// Navigation: a mesh over a ground with a wall on it, paths around the wall, points on and off the
// mesh, agents that walk to a destination and stop at their stopping distance, the mesh cache and its
// files.

#include "platform/navigation/navigation.hpp"
#include "support/counting_new.hpp"

#include <gtest/gtest.h>
// The cache file's tile is Detour's: its tests change its fields where Detour lays them out.
#include <recastnavigation/DetourNavMesh.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace vantor {
namespace {

// A 40 m square of ground with a wall 2 m thick and 16 m long across the middle (x = -1..1,
// z = -8..8, 4 m high).
NavInput walled_ground() {
    NavInput in;
    // The y of area_min is the ground's height and the y of area_max the top of the space above
    // it. The x and z ranges give the 40 m square.
    in.area_min = {-20, 0, -20};
    in.area_max = {20, 10, 20};
    // Centre, half extents, then a rotation whose first number is w, so this one turns nothing. A
    // centre at y = 2 with a half height of 2 spans y = 0 to 4, which is why the point cases find
    // walkable ground on the wall's top at y = 4.
    in.obstacles.push_back({{0, 2, 0}, {1, 2, 8}, {1, 0, 0, 0}});
    return in;
}

// A failed build is recorded here with its error, but EXPECT does not end the test and the null
// mesh is returned, so tests check the result themselves before using it.
std::shared_ptr<NavMesh> build(const NavInput& in) {
    std::string error;
    auto mesh = NavMesh::build(in, error);
    EXPECT_TRUE(mesh) << error;
    return mesh;
}

// Inside the wall's footprint grown by how far the mesh keeps from it, less a little slack.
bool in_wall(glm::vec3 p, float margin) {
    // Height plays no part, only the footprint. Both comparisons are strict: x = -1.15 at z = 0 is
    // inside with a margin of 0.2 (1.15 < 1.2) and outside with 0.1 (1.15 > 1.1).
    return std::abs(p.x) < 1.0f + margin && std::abs(p.z) < 8.0f + margin;
}

TEST(Navigation, PathGoesAroundTheWall) {
    auto mesh = build(walled_ground());
    ASSERT_TRUE(mesh);
    std::vector<glm::vec3> corners;
    ASSERT_EQ(mesh->find_path({-6, 0, 0}, {6, 0, 0}, corners), NavPathResult::complete);
    // Start, end and at least one turn. Two corners would be the straight line at z = 0, which
    // runs through the wall.
    ASSERT_GE(corners.size(), 3u);
    EXPECT_NEAR(corners.front().x, -6.0f, 0.01f);
    EXPECT_NEAR(corners.back().x, 6.0f, 0.01f);
    float length = 0.0f;
    for (std::size_t i = 1; i < corners.size(); ++i) {
        length += glm::length(corners[i] - corners[i - 1]);
        // Corners alone could all lie clear of the wall while a segment between them cuts through
        // it, so each segment is sampled at 21 points, both ends included. A 12 m segment is
        // tested every 0.6 m.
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
    // The four walls overlap at the pen's corners: this one covers x = 6.5 to 13.5, and the side
    // walls cover z = 6.5 to 13.5. A gap there would make the path complete and defeat the test.
    in.obstacles.push_back({{10, 2, 13}, {3.5f, 2, 0.5f}, {1, 0, 0, 0}});
    in.obstacles.push_back({{7, 2, 10}, {0.5f, 2, 3.5f}, {1, 0, 0, 0}});
    in.obstacles.push_back({{13, 2, 10}, {0.5f, 2, 3.5f}, {1, 0, 0, 0}});
    auto mesh = build(in);
    ASSERT_TRUE(mesh);
    std::vector<glm::vec3> corners;
    // The goal is on open ground inside the pen, so it is a valid point that merely has no
    // connection to the start. That is the difference between a partial path and none.
    EXPECT_EQ(mesh->find_path({-6, 0, 0}, {10, 0, 10}, corners), NavPathResult::partial);
    ASSERT_FALSE(corners.empty());
    // The pen's inner faces are 2.5 m from its centre (7.5 against 10), so a path that ends
    // outside the pen ends more than 2 m from the goal.
    EXPECT_GT(glm::length(corners.back() - glm::vec3(10, 0, 10)), 2.0f);
}

struct PointCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores, as GoogleTest asks.
    const char* name;
    glm::vec3 point;
    bool on;
};

class PointOnMesh : public testing::TestWithParam<PointCase> {};

TEST_P(PointOnMesh, Check) {
    // Static, so the mesh is built once and shared by the cases that run in the same process. They
    // only query it.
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
    // The cap of 1500 steps of 0.02 s, 30 s of walking, turns an agent that never arrives into a
    // failure instead of an endless loop.
    while (crowd.moving(agent) && steps < 50 * 30) {
        crowd.step(dt);
        ++steps;
        // Checked after each step, with half the margin the path test uses, since the agent is
        // steered along the path and need not follow its corners exactly.
        EXPECT_FALSE(in_wall(crowd.position(agent), 0.1f)) << "step " << steps;
    }
    ASSERT_FALSE(crowd.moving(agent)) << "still walking after 30 s";
    const glm::vec3 at = crowd.position(agent);
    // Distance to the goal is taken on the ground plane only. Height is checked on its own below.
    const float d = glm::length(glm::vec2(at.x - goal.x, at.z - goal.z));
    EXPECT_NEAR(at.y, 0.0f, 0.05f);
    EXPECT_LE(d, 1.5f);
    // The agent must not stop much nearer than asked. At 3.5 m/s it covers at most 0.07 m in a
    // step of 0.02 s, so the step that first brings it within 1.5 m leaves it no nearer than 1.43
    // m. Another 0.01 m is allowed for rounding.
    EXPECT_GE(d, 1.5f - desc.speed * dt - 0.01f);
    // Around the wall at 3.5 m/s: more than 20 m, well under 30 s.
    EXPECT_GT(static_cast<float>(steps) * dt, 18.0f / 3.5f);

    // One more second of steps after arrival: the agent must neither drift nor creep on towards
    // the goal, and its velocity must be exactly zero, not just small.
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
    // The line z = -12 passes 4 m beyond the wall's end at z = -8, so this walk is straight and
    // only the arrival is tested.
    const NavAgentId agent = crowd.add_agent({-6, 0, -12}, {});
    ASSERT_TRUE(crowd.set_destination(agent, {6, 0, -12}));
    // At most 10 s of steps. The loop ends early on arrival, so the check after it tells arrival
    // from running out of time.
    for (int i = 0; i < 50 * 10 && crowd.moving(agent); ++i)
        crowd.step(0.02f);
    EXPECT_FALSE(crowd.moving(agent));
    EXPECT_LT(glm::length(crowd.position(agent) - glm::vec3(6, 0, -12)), 0.07f);
}

TEST(Navigation, AgentsOffTheMeshAndStaleHandlesFindNothing) {
    auto mesh = build(walled_ground());
    ASSERT_TRUE(mesh);
    NavCrowd crowd(mesh, 4);
    // A refused agent comes back as an id that tests false, and the crowd stays usable for the
    // valid agents added below.
    EXPECT_FALSE(crowd.add_agent({0, 0, 0}, {}));  // inside the wall
    EXPECT_FALSE(crowd.add_agent({50, 0, 0}, {})); // outside the area
    const NavAgentId a = crowd.add_agent({-6, 0, 0}, {});
    ASSERT_TRUE(a);
    crowd.remove_agent(a);
    EXPECT_FALSE(crowd.contains(a));
    // Added right after a was removed, so that b may take over whatever place a had in the crowd.
    // The old handle must still not reach it: giving a destination through a is refused, and b
    // must not start to move.
    const NavAgentId b = crowd.add_agent({-6, 0, 4}, {});
    ASSERT_TRUE(b);
    EXPECT_FALSE(crowd.set_destination(a, {6, 0, 0}));
    EXPECT_FALSE(crowd.moving(b));
}

TEST(Navigation, SameWalkTwiceEndsAtTheSamePoint) {
    // Each call builds its own mesh and crowd, so nothing is carried from the first walk into the
    // second and the build is part of what must repeat.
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
    // Exact comparison of both positions, without tolerance: the same input and the same steps
    // must give the same bits.
    EXPECT_EQ(walk(), walk());
}

// A crowd at rest leaves DetourCrowd's update out: every step of a resting crowd must match, bit
// for bit, a crowd that updates every step. Each case plays calls at given steps on both; the
// resting one must also have left updates out while all stood.
struct RestCase {
    const char* name;
    // An agent's number in the calls is its index here. Agents added during the case continue the
    // numbering, so with two starts the first one added is number 2.
    std::vector<glm::vec3> starts;
    // (step, agent, destination; an x of 1000 stops the agent, 2000 removes it, 3000 adds one at the
    // destination's y and z as x and z)
    std::vector<std::tuple<int, int, glm::vec3>> calls;
    // Must leave room for well over 50 steps at rest, since the test wants the resting crowd to
    // have made fewer than steps - 50 updates. The subtraction is unsigned, so a value below 50
    // would wrap round and the check would pass for nothing.
    int steps;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RestCase. Without it a failing case is printed as raw bytes.
void PrintTo(const RestCase& c, std::ostream* os) {
    *os << c.name;
}

class CrowdAtRest : public ::testing::TestWithParam<RestCase> {};

TEST_P(CrowdAtRest, StepsAsACrowdThatUpdatesEveryStep) {
    const RestCase& c = GetParam();
    auto mesh = build(walled_ground());
    ASSERT_TRUE(mesh);
    NavCrowd resting(mesh), updating(mesh);
    // Makes this crowd the reference: it updates at each step, which the count at the end
    // confirms.
    updating.set_rest(false);
    // Handles of the same agents in the resting and the updating crowd. The two lists grow
    // together, so one index names the same agent in both.
    std::vector<NavAgentId> ra, ua;
    NavAgentDesc desc;
    desc.stopping_distance = 1.2f;
    for (glm::vec3 p : c.starts) {
        ra.push_back(resting.add_agent(p, desc));
        ua.push_back(updating.add_agent(p, desc));
        ASSERT_TRUE(ra.back() && ua.back());
    }
    for (int step = 0; step < c.steps; ++step) {
        // The whole list is gone through at each step, so its rows need no order by time, and rows
        // for the same step are played as listed. They are played before the step, so a call at
        // 100 already counts in step 100.
        for (const auto& [at, agent, to] : c.calls) {
            if (at != step) continue;
            const auto i = static_cast<std::size_t>(agent);
            // The markers lie far outside the ground, which ends at x = 20, so no real destination
            // can be taken for one. They are whole numbers that a float holds exactly, so
            // comparing with == is sound.
            if (to.x == 1000.0f) {
                resting.stop(ra[i]);
                updating.stop(ua[i]);
            } else if (to.x == 2000.0f) {
                // The handles stay in the lists after the removal, which keeps the numbering. The
                // comparisons below go on asking about them, so both crowds must also answer alike
                // for an agent that is gone.
                resting.remove_agent(ra[i]);
                updating.remove_agent(ua[i]);
            } else if (to.x == 3000.0f) {
                // The destination {3000, -4, -12.2} adds an agent at (-4, 0, -12.2). The agent
                // number in such a row is not used.
                ra.push_back(resting.add_agent({to.y, 0, to.z}, desc));
                ua.push_back(updating.add_agent({to.y, 0, to.z}, desc));
            } else {
                // Only agreement is asked for here, not success: a destination refused by one
                // crowd must be refused by the other.
                EXPECT_EQ(resting.set_destination(ra[i], to), updating.set_destination(ua[i], to));
            }
        }
        resting.step(0.02f);
        updating.step(0.02f);
        // ASSERT rather than EXPECT: once the crowds differ they go on differing, and the first
        // agent and step that did so is the useful message. The vectors are compared exactly.
        for (std::size_t i = 0; i < ra.size(); ++i) {
            ASSERT_EQ(resting.position(ra[i]), updating.position(ua[i])) << "agent " << i << ", step " << step;
            ASSERT_EQ(resting.velocity(ra[i]), updating.velocity(ua[i])) << "agent " << i << ", step " << step;
            ASSERT_EQ(resting.moving(ra[i]), updating.moving(ua[i])) << "agent " << i << ", step " << step;
        }
    }
    EXPECT_EQ(updating.updates(), static_cast<std::uint64_t>(c.steps));
    // Equal positions alone would also pass if the resting crowd never rested. For a case of 300
    // steps it must have updated fewer than 250 times.
    EXPECT_LT(resting.updates(), static_cast<std::uint64_t>(c.steps) - 50) << "no step was left out";
}

// Steps are 0.02 s, so a call at step 100 comes after 2 s of standing. That leaves time for the
// crowd to come to rest first, and the call then has to wake it.
INSTANTIATE_TEST_SUITE_P(
    Navigation, CrowdAtRest,
    ::testing::Values(
        // Standing apart, then one walks round the wall and stops; the other never moves.
        RestCase{"StandThenWalk", {{-6, 0, 0}, {-6, 0, 12}}, {{100, 0, {6, 0, 0}}}, 900},
        // Standing so close that the crowd pushes them apart first, then at rest.
        RestCase{"PushedApartThenRest", {{-6, 0, 0}, {-6, 0, 0.3f}, {-5.7f, 0, 0.15f}}, {}, 300},
        // Walking side by side, stopped halfway, at rest, then sent on.
        RestCase{"StoppedMidWalk",
                 {{-6, 0, -12}, {-6, 0, -10.5f}},
                 {{5, 0, {10, 0, -12}}, {5, 1, {10, 0, -10.5f}}, {60, 0, {1000, 0, 0}}, {60, 1, {1000, 0, 0}},
                  {300, 1, {-10, 0, 10}}},
                 700},
        // One walks past another that stands (their avoidance meets), arrives; then a removal and an
        // agent added where one stood.
        RestCase{"WalkPastAStander",
                 {{-10, 0, -12}, {-4, 0, -12.2f}},
                 {{200, 0, {4, 0, -12}}, {600, 1, {2000, 0, 0}}, {700, 0, {3000, -4, -12.2f}}},
                 1000},
        // A destination given twice in a row and once where it already stands.
        RestCase{"RepeatedAndNearDestinations",
                 {{-6, 0, 12}},
                 {{100, 0, {-12, 0, 12}}, {101, 0, {-12, 0, 14}}, {400, 0, {-12.5f, 0, 14}}},
                 700}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Navigation, CacheReusesAMeshForTheSameInput) {
    NavMeshCache cache;
    std::string error;
    auto first = cache.get(walled_ground(), error);
    ASSERT_TRUE(first) << error;
    // Compares the pointers: the second call must hand out the very same mesh, not an equal one
    // built again.
    EXPECT_EQ(cache.get(walled_ground(), error), first);
    NavInput moved = walled_ground();
    moved.obstacles[0].center.x = 3.0f;
    // Moving the wall by 3 m must change the hash, because the hash of the input is what a cache
    // file's header is matched against.
    EXPECT_NE(nav_input_hash(moved), nav_input_hash(walled_ground()));
    auto second = cache.get(moved, error);
    ASSERT_TRUE(second) << error;
    EXPECT_NE(second, first);
    // The second mesh is kept beside the first and does not replace it.
    EXPECT_EQ(cache.size(), 2u);
}

// A cache directory of its own for each test, removed after it.
class NavCacheFile : public ::testing::Test {
protected:
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folder. The folder is cleared of leftovers but not made: making it is the cache's work, and
    // one test puts a plain file there instead.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("vantor-navcache-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    // Stands for one run of the program. The cache is new at each call, so no mesh is found in
    // memory and a second call can only read the file or build again. The list of problems is
    // replaced, not added to.
    std::shared_ptr<NavMesh> get(const NavInput& in, std::vector<std::string>& problems) {
        NavMeshCache cache;
        cache.set_directory(dir);
        std::string error;
        auto mesh = cache.get(in, error);
        EXPECT_TRUE(mesh) << error;
        problems = cache.take_problems();
        return mesh;
    }
    // Copies the bytes out, so two meshes can be compared by content and the result does not
    // depend on the mesh staying alive.
    static std::vector<unsigned char> tile_of(const NavMesh& m) {
        int size = 0;
        const unsigned char* data = m.tile_data(size);
        return {data, data + size};
    }
    // Tells a file that was read from one that was written again with the same bytes: a new file
    // put in its place has another inode. Gives 0 when the file cannot be looked up, and follows
    // links.
    static ino_t inode(const std::filesystem::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // A file that cannot be opened gives an empty string, not an error.
    std::string bytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Overwrites the file in place and follows links. The stream is a temporary, so the file is
    // flushed and closed by the end of the statement.
    void write(const std::filesystem::path& p, const std::string& b) {
        std::ofstream(p, std::ios::binary) << b;
    }
    // A cache file's header: magic, build version, Detour version, input hash, then the tile's size
    // and its 64-bit FNV-1a checksum.
    static constexpr std::size_t header_size = 40;
    // Offsets into the header: the first four fields take 24 bytes, then come 8 bytes of size and
    // 8 of checksum, which makes 40.
    static constexpr std::size_t size_at = 24;
    static constexpr std::size_t checksum_at = 32;
    // The header of the file GOOD with the size and checksum of TILE, then TILE: a file that is
    // consistent, whatever the tile holds.
    static std::string with_header_of(const std::string& good, const std::string& tile) {
        // The magic, versions and input hash are taken over unchanged, so a file made here passes
        // the checks on them and gets as far as the tile.
        std::string file = good.substr(0, header_size) + tile;
        const std::uint64_t size = tile.size();
        std::uint64_t sum = 14695981039346656037ULL;
        for (const char c : tile) {
            // FNV-1a mixes in the byte first and multiplies after; the other order gives a
            // different sum. The cast matters where char is signed: a byte of 0xE0 would otherwise
            // be widened with ones and change all the upper bits.
            sum ^= static_cast<unsigned char>(c);
            sum *= 1099511628211ULL;
        }
        std::memcpy(file.data() + size_at, &size, sizeof size);
        std::memcpy(file.data() + checksum_at, &sum, sizeof sum);
        return file;
    }
    // get(), failing rather than waiting for ever when the read blocks on WAITING_ON (a FIFO).
    std::shared_ptr<NavMesh> get_unless_it_hangs(const NavInput& in, std::vector<std::string>& problems,
                                                 const std::filesystem::path& waiting_on) {
        std::promise<std::shared_ptr<NavMesh>> done;
        auto result = done.get_future();
        // The thread uses this function's arguments and locals by reference, so it must be joined
        // before the function returns, on the failing path too.
        std::thread reader([&] { done.set_value(get(in, problems)); });
        // Ten seconds is far more than reading or building this small mesh needs. When they run
        // out, opening the FIFO for writing lets the reader's open return, and closing it gives
        // the reader end of file, so the join below can finish. O_NONBLOCK keeps this side from
        // blocking when no reader is there.
        if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "reading the cache file blocked";
            // A writer that opens and closes it again lets the blocked reader go.
            const int fd = ::open(waiting_on.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        reader.join();
        return result.get();
    }
    // A folder this process cannot write in: read-only, or (as root, whom permissions do not stop)
    // immutable. False when neither takes.
    bool make_read_only(const std::filesystem::path& folder) {
        // Root writes into a folder whatever its mode says, so for root only the immutable flag
        // helps. It needs a file system that supports it and the right to set it, and either may
        // be missing in a container.
        if (::geteuid() != 0) {
            if (::chmod(folder.c_str(), 0555) != 0) return false;
        } else {
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            // The present flags are read first and the new one is added to them, since setting
            // writes the whole set. Each part runs only if the one before it succeeded, and the
            // comma expression adds the bit before the call that stores it.
            const bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                             (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
            if (fd >= 0) ::close(fd);
            if (!set) return false;
            read_only = folder;
        }
        // Remembered before the probe, so TearDown undoes the change even when the probe shows
        // that it had no effect.
        read_only = folder;
        // Trying is the only sure test: a successful call does not prove that this user is now
        // kept out. If the file can be made, it is removed again and the answer is false.
        const std::filesystem::path probe = folder / "probe";
        const int created = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (created < 0) return true;
        ::close(created);
        ::unlink(probe.c_str());
        return false;
    }
    // Also runs after a failed ASSERT or a skip, so a locked folder does not outlive its test. The
    // immutable flag has to go first, because neither the mode nor the contents of an immutable
    // folder can be changed. Then the write permission comes back, without which its files could
    // not be deleted.
    void TearDown() override {
        if (!read_only.empty()) {
            const int fd = ::open(read_only.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
                // Clears only this bit and writes the others back as they were read.
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
            ::chmod(read_only.c_str(), 0755);
        }
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    // Empty while there is nothing to undo, as in the tests that never lock a folder.
    std::filesystem::path read_only;
};

TEST_F(NavCacheFile, AMeshWrittenByOneRunIsReadByTheNextAsItWasBuilt) {
    std::vector<std::string> problems;
    auto built = get(walled_ground(), problems);
    ASSERT_TRUE(built);
    EXPECT_TRUE(problems.empty());
    // Used only to ask which file belongs to an input. It never loads a mesh.
    NavMeshCache probe;
    probe.set_directory(dir);
    const auto file = probe.file_for(walled_ground());
    ASSERT_TRUE(std::filesystem::exists(file));
    const ino_t written = inode(file);

    auto read = get(walled_ground(), problems);
    ASSERT_TRUE(read);
    // The text after << is evaluated only when the check fails, that is when the list is not
    // empty, so front() is never called on an empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(inode(file), written) << "built and written again instead of read";
    // Same bytes, same polygon count and same path: the mesh that was read must behave as the one
    // that was built, not just load.
    EXPECT_EQ(tile_of(*read), tile_of(*built));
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
    // A file that is whole and right for its own input. Under the other name only the input hash
    // in its header can give it away.
    const std::string other_file = bytes(probe.file_for(other));
    ASSERT_GT(good.size(), 100u);
    std::string flipped = good;
    // Flips a single bit in the middle of the file, so the length and the header stay right and it
    // takes the checksum to notice.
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
    // Each round overwrites the file with its own damage, so a case does not depend on the one
    // before. It must end with the right mesh, exactly one line naming the file, and the good file
    // back on disk.
    for (const auto& [what, damaged] : cases) {
        SCOPED_TRACE(what);
        write(file, damaged);
        auto mesh = get(walled_ground(), problems);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(tile_of(*mesh), tile_of(*built));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(file.string()), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("built again"), std::string::npos) << problems[0];
        EXPECT_EQ(bytes(file), good) << "the file is written again whole";
    }
}

// The tile of a good cache file, changed as a file that is consistent but wrong would be: the
// header's checksum is made right again for the changed tile, so only the tile's own checks can
// tell. Each case is refused with one line, and the mesh is built and written again.
TEST_F(NavCacheFile, ATileWithARightChecksumAndWrongContentIsRefusedWithOneLine) {
    std::vector<std::string> problems;
    auto built = get(walled_ground(), problems);
    ASSERT_TRUE(built);
    NavMeshCache probe;
    probe.set_directory(dir);
    const auto file = probe.file_for(walled_ground());
    const std::string good = bytes(file);
    // Has to hold before the header is copied out of the tile below, or the copy would read past
    // the end.
    ASSERT_GT(good.size(), header_size + sizeof(dtMeshHeader));
    const std::string good_tile = good.substr(header_size);
    dtMeshHeader h{};
    std::memcpy(&h, good_tile.data(), sizeof h);
    // The cases change polygons 0 and 1 and need another polygon to name as a wrong neighbour, so
    // a mesh with too few polygons would make some of them meaningless.
    ASSERT_GT(h.polyCount, 2);
    ASSERT_GT(h.detailTriCount, 0);
    // The BV-tree cases build on this count. In a node, i names a polygon when it is zero or more,
    // so polyCount is the first bad value. A negative i skips that many nodes ahead: -(2 *
    // polyCount + 1) from the first node lands past the last of the 2 * polyCount nodes.
    ASSERT_EQ(h.bvNodeCount, 2 * h.polyCount);
    // Where each section of this tile starts (the layout dtNavMesh::addTile reads).
    const auto align4 = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
    // Offsets count from the start of the tile, not of the file. Each section is padded to a
    // multiple of 4 bytes, so 13 becomes 16. A vertex is three floats, so verts_at + 4 in the
    // cases is the height of the first vertex.
    const std::size_t verts_at = align4(sizeof(dtMeshHeader));
    const std::size_t polys_at = verts_at + align4(12 * std::size_t(h.vertCount));
    // The links lie between the polygons and the detail meshes. They take up room in the tile, so
    // leaving them out would put all later offsets wrong.
    const std::size_t details_at = polys_at + align4(sizeof(dtPoly) * std::size_t(h.polyCount)) +
                                   align4(sizeof(dtLink) * std::size_t(h.maxLinkCount));
    const std::size_t detail_tris_at = details_at + align4(sizeof(dtPolyDetail) * std::size_t(h.polyCount)) +
                                       align4(12 * std::size_t(h.detailVertCount));
    // A detail triangle is four bytes: three corner numbers and one byte of edge flags.
    const std::size_t nodes_at = detail_tris_at + align4(4 * std::size_t(h.detailTriCount));

    using Change = std::function<void(std::string & tile)>;
    // A field of the tile, at OFFSET, set to VALUE.
    const auto set = [](std::size_t offset, auto value) -> Change {
        // Captures by copy, because the change is run long after set has returned. The number of
        // bytes written is the size of the value's type, so callers must pass the field's exact
        // type: an int given for a 16-bit field would overwrite the next field as well.
        return [=](std::string& tile) { std::memcpy(tile.data() + offset, &value, sizeof value); };
    };
    // The header is at the start of the tile, so an offset within dtMeshHeader is already an
    // offset within the tile.
    const auto header = [&](std::size_t field, auto value) { return set(field, value); };
    const auto poly = [&](int i) { return polys_at + sizeof(dtPoly) * std::size_t(i); };
    const float nan = std::nanf("");
    // The first polygon's first neighbour edge made to name the polygon itself, or (with ITSELF false)
    // another polygon that does not name it.
    const auto own_neighbour = [&](std::string& tile, bool itself) {
        dtPoly p{};
        std::memcpy(&p, tile.data() + poly(0), sizeof p);
        for (int j = 0; j < p.vertCount; ++j) {
            // Detour stores a neighbour as its index plus one. Zero is an edge with nothing behind
            // it, and DT_EXT_LINK marks an edge to another tile; neither names a polygon of this
            // tile, so both are passed over.
            if (p.neis[j] == 0 || (p.neis[j] & DT_EXT_LINK)) continue;
            p.neis[j] = itself ? 1 : static_cast<unsigned short>(p.neis[j] % h.polyCount + 1);
            // The step above moves on to the next polygon and wraps at the end: with 10 polygons,
            // 10 becomes 1. But 1 is this polygon itself, which is the other case, so it moves on
            // once more, to 2.
            if (!itself && p.neis[j] == 1)
                p.neis[j] = static_cast<unsigned short>(p.neis[j] % h.polyCount + 1);
            break;
        }
        std::memcpy(tile.data() + poly(0), &p, sizeof p);
    };
    // Most rows break one rule and leave the rest right. The shifted sections show why a check of
    // the total size is not enough: one vertex fewer takes away 12 bytes and three more detail
    // triangles add 3 * 4 = 12, so the sum still fits while the sections between them are read
    // from the wrong place.
    const std::pair<const char*, Change> cases[] = {
        {"polyCount of a million", header(offsetof(dtMeshHeader, polyCount), 1000000)},
        {"vertCount of a million", header(offsetof(dtMeshHeader, vertCount), 1000000)},
        {"no polygons", header(offsetof(dtMeshHeader, polyCount), 0)},
        {"no links", header(offsetof(dtMeshHeader, maxLinkCount), 0)},
        {"a negative count", header(offsetof(dtMeshHeader, detailVertCount), -3)},
        {"no detail meshes", header(offsetof(dtMeshHeader, detailMeshCount), 0)},
        {"an off-mesh connection", header(offsetof(dtMeshHeader, offMeshConCount), 1)},
        {"sections that still add up to its size, shifted",
         [&](std::string& tile) {
             set(offsetof(dtMeshHeader, vertCount), h.vertCount - 1)(tile);
             set(offsetof(dtMeshHeader, detailTriCount), h.detailTriCount + 3)(tile);
         }},
        {"not a Detour tile", header(offsetof(dtMeshHeader, magic), 0x12345678)},
        {"another Detour tile version", header(offsetof(dtMeshHeader, version), DT_NAVMESH_VERSION + 1)},
        {"another tile position", header(offsetof(dtMeshHeader, x), 3)},
        {"a polygon using a vertex beyond the vertices",
         set(poly(1) + offsetof(dtPoly, verts), static_cast<unsigned short>(h.vertCount))},
        {"a polygon naming a neighbour beyond the polygons",
         set(poly(1) + offsetof(dtPoly, neis), static_cast<unsigned short>(h.polyCount + 1))},
        {"a polygon with seven corners", set(poly(0) + offsetof(dtPoly, vertCount), std::uint8_t{7})},
        {"a polygon naming itself as its neighbour", [&](std::string& tile) { own_neighbour(tile, true); }},
        {"a neighbour that does not name the polygon back", [&](std::string& tile) { own_neighbour(tile, false); }},
        {"a polygon that is not convex",
         [&](std::string& tile) {
             dtPoly p{};
             std::memcpy(&p, tile.data() + poly(0), sizeof p);
             // The corner numbers are all still valid, so checks of their range pass. Only the
             // order in which they go round the polygon is wrong.
             std::swap(p.verts[1], p.verts[2]);
             std::memcpy(tile.data() + poly(0), &p, sizeof p);
         }},
        {"a polygon wound the other way",
         [&](std::string& tile) {
             dtPoly p{};
             std::memcpy(&p, tile.data() + poly(0), sizeof p);
             // Reverses only the corners in use. The array has room for more, and moving its
             // unused entries to the front would test something else.
             std::reverse(p.verts, p.verts + p.vertCount);
             std::memcpy(tile.data() + poly(0), &p, sizeof p);
         }},
        {"an off-mesh polygon", set(poly(0) + offsetof(dtPoly, areaAndtype), std::uint8_t{63 | (1 << 6)})},
        {"a walkable polygon that is not flagged so", set(poly(0) + offsetof(dtPoly, flags), std::uint16_t{0})},
        {"nothing walkable",
         [&](std::string& tile) {
             // Clears the flags and the area of all polygons together, so that no polygon
             // contradicts itself and only the lack of any walkable one is wrong. areaAndtype
             // holds the area in its low six bits and the type in the top two; the off-mesh row
             // above uses the same packing, with area 63 and type 1.
             for (int i = 0; i < h.polyCount; ++i) {
                 set(poly(i) + offsetof(dtPoly, flags), std::uint16_t{0})(tile);
                 set(poly(i) + offsetof(dtPoly, areaAndtype), std::uint8_t{0})(tile);
             }
         }},
        {"a detail mesh beyond the detail triangles",
         set(details_at + offsetof(dtPolyDetail, triBase), static_cast<unsigned>(h.detailTriCount))},
        {"a detail triangle using a corner beyond its polygon's", set(detail_tris_at, std::uint8_t{200})},
        {"a polygon without detail triangles", set(details_at + offsetof(dtPolyDetail, triCount), std::uint8_t{0})},
        {"a detail mesh without an edge on its polygon's boundary",
         [&](std::string& tile) {
             dtPolyDetail d{};
             std::memcpy(&d, tile.data() + details_at, sizeof d);
             // triBase counts triangles, so it is multiplied by the 4 bytes of each. Byte 3 holds
             // the edge flags, and zero there says that none of the triangle's edges lies on the
             // polygon's boundary.
             for (unsigned t = d.triBase; t < d.triBase + d.triCount; ++t)
                 tile[detail_tris_at + t * 4 + 3] = 0;
         }},
        {"a BV-tree leaf naming a polygon beyond the polygons",
         set(nodes_at + offsetof(dtBVNode, i), h.polyCount)},
        {"a BV-tree node skipping past the tree", set(nodes_at + offsetof(dtBVNode, i), -(2 * h.polyCount + 1))},
        {"the bounds of another scene", header(offsetof(dtMeshHeader, bmin), h.bmin[0] + 5.0f)},
        {"bounds that are not numbers", header(offsetof(dtMeshHeader, bmax) + 4, nan)},
        {"another agent", header(offsetof(dtMeshHeader, walkableRadius), 1.5f)},
        {"another cell size", header(offsetof(dtMeshHeader, bvQuantFactor), 1.0f)},
        {"a vertex that is not a number", set(verts_at, nan)},
        {"a vertex far outside the bounds", set(verts_at + 4, h.bmax[1] + 100.0f)},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        // A fresh copy for each case, so that changes do not pile up.
        std::string tile = good_tile;
        change(tile);
        // The checksum is worked out after the change, otherwise the file would be refused for its
        // checksum and the tile's own checks would never be reached.
        write(file, with_header_of(good, tile));
        auto mesh = get(walled_ground(), problems);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(tile_of(*mesh), tile_of(*built));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(file.string()), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("built again"), std::string::npos) << problems[0];
        // One problem is one line of output, so its text must not contain a line break.
        EXPECT_EQ(problems[0].find('\n'), std::string::npos) << problems[0];
        EXPECT_EQ(bytes(file), good) << "the file is written again whole";
    }
}

// A 40-byte file whose header claims a tile of a gigabyte: the claim is compared with the file's
// size before anything is allocated for it.
TEST_F(NavCacheFile, AClaimedSizeIsComparedWithTheFilesBeforeAnythingIsAllocated) {
    std::vector<std::string> problems;
    ASSERT_TRUE(get(walled_ground(), problems));
    NavMeshCache probe;
    probe.set_directory(dir);
    const auto file = probe.file_for(walled_ground());
    // Keeps the header alone, with its right magic, versions and hash, so that the claimed size is
    // the first thing wrong with the file.
    std::string header = bytes(file).substr(0, header_size);
    const std::uint64_t gigabyte = 1ULL << 30;
    std::memcpy(header.data() + size_at, &gigabyte, sizeof gigabyte);
    write(file, header);
    // Reset only now, so the allocations of the setup do not count. What is measured includes
    // building the mesh again.
    test::largest_allocation = 0;
    ASSERT_TRUE(get(walled_ground(), problems));
    // 16 MiB leaves room for the new build and is 64 times less than the claimed 1 GiB, so a
    // buffer of the claimed size cannot slip through.
    EXPECT_LT(test::largest_allocation, std::size_t{16} << 20);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("is not as long as its header says"), std::string::npos) << problems[0];
}

// Something other than a regular file at the cache file's name is never opened (a FIFO would block
// the level's load for ever, a link is not followed): one line says so and moves it aside, the mesh
// is built and written there, and the next run reads it without a word.
TEST_F(NavCacheFile, SomethingOtherThanAFileInItsPlaceIsMovedAsideOnceAndNothingBlocks) {
    std::vector<std::string> problems;
    auto built = get(walled_ground(), problems);
    ASSERT_TRUE(built);
    NavMeshCache probe;
    probe.set_directory(dir);
    const auto file = probe.file_for(walled_ground());
    const std::string good = bytes(file);
    // Beside the folder, so emptying the folder between cases leaves it alone. For the same reason
    // TearDown does not remove it and the test has to.
    const std::filesystem::path elsewhere = dir.string() + "-elsewhere.bin"; // outside the folder
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
        {"a folder", [&] { std::filesystem::create_directory(file); }},
        {"a link to a good file",
         [&] {
             write(elsewhere, good);
             std::filesystem::create_symlink(elsewhere, file);
         }},
        {"a link to a device", [&] { std::filesystem::create_symlink("/dev/zero", file); }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        // Starts each case from an empty folder. A thing moved aside by the case before would
        // still hold the name ending in .damaged-1, which the check below expects to be free.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        make();
        auto mesh = get_unless_it_hangs(walled_ground(), problems, file);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(tile_of(*mesh), tile_of(*built));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(file.string()), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("moved it aside as " + file.string() + ".damaged-1"), std::string::npos)
            << problems[0];
        // symlink_status looks at the link itself. Following it would report on the target, and
        // could not tell a link that was moved aside from a file.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(file.string() + ".damaged-1")));
        // Again without following links: a link to a good file still in this place would otherwise
        // pass as a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
        EXPECT_EQ(bytes(file), good);
        const ino_t written = inode(file);
        // The second run must find nothing more to say and must leave the inode as it is, so the
        // thing was dealt with once and not at each load.
        ASSERT_TRUE(get(walled_ground(), problems));
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_EQ(inode(file), written) << "read, not built and written again";
    }
    // The file behind the link was neither written through nor moved; only the link was.
    EXPECT_EQ(bytes(elsewhere), good);
    std::filesystem::remove(elsewhere);
}

// The mesh goes to its file through a temporary file of a new name: a link left at a fixed name
// beside it is not written through, and the file it points to is untouched.
TEST_F(NavCacheFile, NoLinkBesideTheFileIsWrittenThrough) {
    NavMeshCache probe;
    probe.set_directory(dir);
    const auto file = probe.file_for(walled_ground());
    // The cache has not run yet in this test, so the folder must be made here before the links can
    // be put in it.
    std::filesystem::create_directories(dir);
    const std::filesystem::path victim = dir / "victim.txt";
    write(victim, "precious");
    // Two names that a writer with a fixed temporary name might use. Writing to either would go
    // through the link and replace the text in the victim.
    for (const char* fixed : {".part", ".tmp"})
        std::filesystem::create_symlink(victim, file.string() + fixed);
    std::vector<std::string> problems;
    ASSERT_TRUE(get(walled_ground(), problems));
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(bytes(victim), "precious");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    ASSERT_TRUE(get(walled_ground(), problems));
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// A file at the cache folder's name is moved aside once and the folder made; the next run reads the
// mesh it wrote. A dead run's temporary file in the folder is cleared away.
TEST_F(NavCacheFile, AFileAtTheFoldersNameIsMovedAsideOnce) {
    // Works because SetUp leaves the path free: this makes a plain file exactly where the cache
    // expects its folder.
    write(dir, "not a folder");
    std::vector<std::string> problems;
    ASSERT_TRUE(get(walled_ground(), problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("navigation cache folder " + dir.string() +
                               " was not a folder; moved it aside as " + dir.string() + ".damaged-1"),
              std::string::npos)
        << problems[0];
    EXPECT_EQ(bytes(dir.string() + ".damaged-1"), "not a folder");
    NavMeshCache probe;
    probe.set_directory(dir);
    const auto file = probe.file_for(walled_ground());
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    // Taken before the leftover is put in place, to show that clearing it away does not make the
    // cache write the mesh again.
    const ino_t written = inode(file);
    const std::filesystem::path dead = file.string() + ".tmp-Dead00";
    write(dead, "half a mesh");
    struct timespec old[2]{};
    ::clock_gettime(CLOCK_REALTIME, &old[0]);
    // Sets the leftover's access and modification times an hour back, so that it looks like the
    // file of a run that ended long ago and not like one being written now.
    old[0].tv_sec -= 3600;
    old[1] = old[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, dead.c_str(), old, 0), 0);

    ASSERT_TRUE(get(walled_ground(), problems));
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(inode(file), written) << "read, not built and written again";
    EXPECT_FALSE(std::filesystem::exists(dead));
    // It lies beside the folder, where TearDown does not reach.
    std::filesystem::remove(dir.string() + ".damaged-1");
}

// A cache folder that cannot be written: one line for the run, however many meshes are built, and
// the meshes it holds are still read.
TEST_F(NavCacheFile, AFolderThatCannotBeWrittenIsSaidOncePerRunAndStillRead) {
    NavInput other = walled_ground();
    other.obstacles[0].center.x = 3.0f;
    NavInput third = walled_ground();
    third.obstacles[0].center.x = -3.0f;
    std::vector<std::string> problems;
    // Stored while the folder can still be written, so this is the one mesh of the three that the
    // runs below can read. The other two have to be built each time.
    ASSERT_TRUE(get(third, problems));
    if (!make_read_only(dir)) GTEST_SKIP() << "no way to make a folder that this user cannot write";
    // Two runs, each with a new cache: the line is held back only within a run, and the next run
    // says it again.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        NavMeshCache cache;
        cache.set_directory(dir);
        std::string error;
        ASSERT_TRUE(cache.get(walled_ground(), error)) << error;
        ASSERT_TRUE(cache.get(other, error)) << error;
        ASSERT_TRUE(cache.get(third, error)) << error;
        // Two meshes could not be stored, yet there is one line. The third get adds none, because
        // its file is read.
        problems = cache.take_problems();
        ASSERT_EQ(problems.size(), 1u) << problems.back();
        EXPECT_NE(problems[0].find("could not be written"), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("for the rest of this run"), std::string::npos) << problems[0];
    }
    // A run that needs only the stored mesh has nothing to write, so the locked folder gives it no
    // reason to complain.
    NavMeshCache reader;
    reader.set_directory(dir);
    std::string error;
    ASSERT_TRUE(reader.get(third, error)) << error;
    EXPECT_TRUE(reader.take_problems().empty()) << "its file is read: nothing to write";
}

TEST(Navigation, PointsThatAreNotNumbersFindNothing) {
    auto mesh = build(walled_ground());
    ASSERT_TRUE(mesh);
    // One bad coordinate is enough. NaN compares false with everything, so a plain range check can
    // let it through.
    const glm::vec3 nan(std::nanf(""), 0, 0);
    std::vector<glm::vec3> corners;
    EXPECT_EQ(mesh->find_path(nan, {6, 0, 0}, corners), NavPathResult::none);
    EXPECT_FALSE(mesh->on_mesh(nan));
    NavCrowd crowd(mesh);
    EXPECT_FALSE(crowd.add_agent(nan, {}));
    const NavAgentId a = crowd.add_agent({-6, 0, 0}, {});
    EXPECT_FALSE(crowd.set_destination(a, nan));
    // A step of no valid length must leave the agent exactly where it was added. If the NaN got
    // into the position, the comparison below would fail, as NaN equals nothing.
    crowd.step(std::nanf(""));
    EXPECT_EQ(crowd.position(a).x, -6.0f);
}

TEST(Navigation, BadInputIsAnError) {
    NavInput flat = walled_ground();
    // An area with no width.
    flat.area_max.x = flat.area_min.x;
    NavInput coarse = walled_ground();
    coarse.settings.cell_size = 0.0f;
    NavInput huge = walled_ground();
    // area_min stays at -20, so this is a ground of about a million metres each way.
    huge.area_max = {1e6f, 10, 1e6f};
    for (const NavInput& in : {flat, coarse, huge}) {
        // A new string for each input, so an error left by the one before cannot satisfy the
        // check.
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
        // Applied to the walled ground with cells of 0.5 m, so a row states only what it changes.
        std::function<void(NavInput&)> change;
        // Compared word for word, numbers and their format included, so a change to a message must
        // be made here too.
        const char* error; // empty: it builds
    };
    constexpr float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"a million metres of ground",
         [](NavInput& in) {
             // A million metres at 0.5 m is 2,000,000 cells a side, and their product is the 4e+12
             // in the message.
             in.area_min = {-5e5f, 0, -5e5f};
             in.area_max = {5e5f, 10, 5e5f};
         },
         "the ground is 1e+06 x 1e+06 m, 4e+12 cells of 0.5 m: more than the 16777216 one mesh holds"},
        {"1e30 metres of ground",
         [](NavInput& in) {
             // 4e30 cells a side multiply to 1.6e+61, which is more than a float can hold, so the
             // message shows that the count is worked out in something wider.
             in.area_min = {-1e30f, 0, -1e30f};
             in.area_max = {1e30f, 10, 1e30f};
         },
         "the ground is 2e+30 x 2e+30 m, 1.6e+61 cells of 0.5 m: more than the 16777216 one mesh holds"},
        {"a small ground far out, where its width is lost",
         [](NavInput& in) {
             in.area_min = {1e30f, 0, 0};
             // Floats near 1e30 are about 7.6e22 apart, so adding 1000 changes nothing and both x
             // values are the same. The message must name the place, not a ground without width.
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
             // 2048 m at 0.5 m is 4096 cells, and 4096 * 4096 = 16777216, exactly the limit, which
             // is still accepted.
             in.area_min = {-1024, 0, -1024};
             in.area_max = {1024, 10, 1024};
             in.settings.cell_size = 0.5f;
         },
         ""},
        {"one cell more",
         [](NavInput& in) {
             in.area_min = {-1024, 0, -1024};
             // Half a metre more makes 4097 * 4096 = 16781312 cells, the first width past the
             // limit at this depth.
             in.area_max = {1024.5f, 10, 1024};
             in.settings.cell_size = 0.5f;
         },
         "the ground is 2048.5 x 2048 m, 1.67813e+07 cells of 0.5 m: more than the 16777216 one mesh holds"},
        {"a ground out at 99 km",
         [](NavInput& in) {
             // Just inside the 100000 m limit, and 2000 by 2000 cells, so neither the place nor
             // the size is refused. The wall is moved along with the ground.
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
        // The reason must come from nav_input_problem alone, without a build. Rows that have a
        // text then go on to NavMesh::build, which must refuse the input in the same words, so the
        // scene loader and the build cannot disagree.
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
