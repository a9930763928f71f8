// Speed of the physics step and of navigation on a city block: 400 static buildings on a 200 m
// square, a capsule hero running the streets, four dynamic capsules, twenty trigger volumes.

#include "platform/navigation/navigation.hpp"
#include "platform/physics/physics_world.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace vantor;

// 20 by 20 buildings, 6 m square, on a 10 m grid: streets 4 m wide between them.
std::vector<NavBox> city_block() {
    std::vector<NavBox> boxes;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j) {
            // Heights follow from the grid indices, so every run gets the same skyline of 5 to 20
            // m: i = 1, j = 1 gives 20 % 16 = 4, so 9 m.
            const float h = 5.0f + static_cast<float>((i * 7 + j * 13) % 16);
            // Centred at half its height, each box stands on y = 0; the outermost walls end at x
            // and z = ±98.
            boxes.push_back(
                {{-95.0f + 10.0f * static_cast<float>(i), h * 0.5f, -95.0f + 10.0f * static_cast<float>(j)},
                 {3.0f, h * 0.5f, 3.0f},
                 {1, 0, 0, 0}});
        }
    }
    return boxes;
}

// The street between building rows j and j + 1 runs along x at this z.
float street(int j) {
    // Row 0 ends at z = -92 and row 1 begins at -88, so street(0) = -90 is the middle of the gap.
    // Rows on both sides exist for j from 0 to 18.
    return -90.0f + 10.0f * static_cast<float>(j);
}

BodyDesc capsule(glm::vec3 pos, std::uint32_t group) {
    BodyDesc d;
    d.kind = BodyKind::dynamic;
    d.shape.kind = ShapeKind::capsule;
    d.shape.radius = 0.4f;
    d.shape.height = 1.8f;
    d.position = pos;
    d.lock_rotation = true;
    d.group = group;
    d.mass = 70.0f;
    return d;
}

// The constructor places everything; drive() only sets velocities, so a caller must step the world
// after it for the bodies to move.
struct City {
    PhysicsWorld world;
    BodyId hero;
    std::vector<BodyId> walkers;

    explicit City(std::size_t buildings) {
        BodyDesc ground;
        // A slab 1 m thick centred at -0.5 has its top at y = 0, level with the building bases.
        ground.shape.size = {220, 1, 220};
        ground.position = {0, -0.5f, 0};
        world.add_body(ground);
        const std::vector<NavBox> boxes = city_block();
        for (std::size_t i = 0; i < buildings && i < boxes.size(); ++i) {
            const NavBox& b = boxes[i];
            BodyDesc d;
            // NavBox holds half extents while the shape takes full sizes, hence the doubling.
            d.shape.size = b.half_extents * 2.0f;
            d.position = b.center;
            world.add_body(d);
        }
        // k % 4 deals the volumes over streets 0 to 3, five on each: the hero's street 0 gets k =
        // 0, 4, 8, 12 and 16, at x = -80, -48, -16, 16 and 48.
        for (int k = 0; k < 20; ++k) {
            BodyDesc v;
            v.trigger = true;
            v.shape.size = {3, 3, 3};
            v.position = {-80.0f + 8.0f * static_cast<float>(k), 1.5f, street(k % 4)};
            world.add_body(v);
        }
        hero = world.add_body(capsule({-90, 0.9f, street(0)}, collision_group::hero));
        for (int k = 0; k < 4; ++k)
            walkers.push_back(world.add_body(
                capsule({-60.0f + 20.0f * static_cast<float>(k), 0.9f, street(k)}, collision_group::moving)));
    }

    // The hero runs along its street and back, through the volumes on it; the others walk theirs.
    void drive() {
        const float x = world.pose(hero).position.x;
        const glm::vec3 v = world.velocity(hero);
        // The body's own velocity remembers the direction: past ±85 it is forced inward, in
        // between the sign of v.x is kept, and standing still counts as +x. At x = 86 it turns to
        // -1, and at 84 it stays -1 because v.x is negative.
        const float dir = x > 85.0f ? -1.0f : (x < -85.0f ? 1.0f : (v.x < 0.0f ? -1.0f : 1.0f));
        // Keeping v.y leaves falling to the simulation; zero z holds the hero to its street.
        world.set_velocity(hero, {8.0f * dir, v.y, 0});
        for (BodyId w : walkers) {
            const float wx = world.pose(w).position.x;
            const glm::vec3 wv = world.velocity(w);
            const float wd = wx > 85.0f ? -1.0f : (wx < -85.0f ? 1.0f : (wv.x < 0.0f ? -1.0f : 1.0f));
            world.set_velocity(w, {2.0f * wd, wv.y, 0});
        }
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    City city(static_cast<std::size_t>(state.range(0)));
    // Two simulated seconds before timing, so the start-up steps stay out of the measurement.
    for (int i = 0; i < 100; ++i) {
        city.drive();
        city.world.step(1.0f / 50.0f);
    }
    std::size_t events = 0;
    for (auto _ : state) {
        city.drive();
        city.world.step(1.0f / 50.0f);
        events += city.world.events().size();
    }
    state.counters["events_per_step"] =
        benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
}
// With no buildings and with the block's 400: what the static geometry adds to a step.
BENCHMARK(BM_PhysicsStep)->Arg(0)->Arg(400)->Unit(benchmark::kMicrosecond);

NavInput city_input() {
    NavInput in;
    // The area leaves 2 m around the outer walls and 5 m above the tallest building.
    in.area_min = {-100, 0, -100};
    in.area_max = {100, 25, 100};
    in.obstacles = city_block();
    return in;
}

void BM_NavMeshBuild(benchmark::State& state) {
    const NavInput in = city_input();
    int polygons = 0;
    for (auto _ : state) {
        std::string error;
        auto mesh = NavMesh::build(in, error);
        if (!mesh) {
            state.SkipWithError(error.c_str());
            // After SkipWithError the loop must be left by hand, as the library does not end it.
            return;
        }
        polygons = mesh->polygon_count();
    }
    state.counters["polygons"] = polygons;
}
BENCHMARK(BM_NavMeshBuild)->Unit(benchmark::kMillisecond);

void BM_NavPathAcrossTheBlock(benchmark::State& state) {
    std::string error;
    auto mesh = NavMesh::build(city_input(), error);
    if (!mesh) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Declared outside the loop so that its storage can be reused from one query to the next.
    std::vector<glm::vec3> corners;
    for (auto _ : state) {
        mesh->find_path({-98, 0, -98}, {98, 0, 97}, corners);
        benchmark::DoNotOptimize(corners.data());
    }
    state.counters["corners"] = static_cast<double>(corners.size());
}
BENCHMARK(BM_NavPathAcrossTheBlock)->Unit(benchmark::kMicrosecond);

void BM_CrowdStep(benchmark::State& state) {
    std::string error;
    auto mesh = NavMesh::build(city_input(), error);
    if (!mesh) {
        state.SkipWithError(error.c_str());
        return;
    }
    NavCrowd crowd(mesh);
    std::vector<NavAgentId> agents;
    for (int k = 0; k < 8; ++k) {
        agents.push_back(crowd.add_agent({-90.0f + 5.0f * static_cast<float>(k), 0, street(k)}, {}));
        // Start and goal streets are mirrored, so the routes cross: agent 0 goes from street 0 to
        // street 7, agent 7 from street 7 to street 0.
        crowd.set_destination(agents.back(), {90.0f - 5.0f * static_cast<float>(k), 0, street(7 - k)});
    }
    // Counts steps for the retargeting below: at 50 all agents are sent to x = 90, at 100 to -90,
    // and so on. Those requests fall inside the timed loop, so their cost is spread over the
    // reported step time.
    int i = 0;
    for (auto _ : state) {
        crowd.step(1.0f / 50.0f);
        // New destinations now and then, as enemies chasing the hero would get.
        if (++i % 50 == 0)
            for (std::size_t k = 0; k < agents.size(); ++k)
                crowd.set_destination(agents[k],
                                      {(i / 50 % 2 ? 90.0f : -90.0f), 0, street(static_cast<int>(k))});
    }
}
BENCHMARK(BM_CrowdStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
