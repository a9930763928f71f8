// Road traffic at many cars: N cars of the game's own Traffic_Car template (scenes/vehicles.json:
// a path follower, its sensor volume ahead, four turning wheels) driving round square blocks, ten
// cars to a block, so that the city grows with the traffic and the cars stand as far apart at any
// count. The hero (a kinematic capsule tagged Player) walks to and fro across the first block's
// road, so that cars halt, honk and drive on as they do in a level.
//
// The scene is a file written to a temporary folder beside a copy of the vehicle templates and
// loaded as the game loads its scenes (with the objects the templates' own fields name). Counters
// per frame: `ns_per_car` (the frame's time over N; of it `physics_ns_per_car` in the physics steps
// and `rest_ns_per_car` the rest: the cars' behaviours, the engine's walk),
// `allocs` (heap allocations on this thread after the warm-up, with Bullet's) and `steps` (physics
// steps).

#include "app/game_classes.hpp"
#include "core/tags.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/physics/physics_system.hpp"
#include "support/counting_new.hpp"

#include <LinearMath/btAlignedAllocator.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path scenes = VANTOR_SOURCE_DIR "/scenes";

void* counted_malloc(std::size_t n) {
    vantor::test::count_allocation();
    return std::malloc(n);
}
const bool bullet_counted = [] {
    btAlignedAllocSetCustom(counted_malloc, std::free);
    return true;
}();

constexpr int cars_per_block = 10;
constexpr int warm_up_frames = 3000;
constexpr float block_side = 40.0f; // the square a block's cars drive round (160 m a round)
constexpr float block_pitch = 60.0f; // from one block's corner to the next one's

std::string num(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return buf;
}

std::string vec(float x, float y, float z) {
    return "[" + num(x) + ", " + num(y) + ", " + num(z) + "]";
}

// The corner of block k: blocks fill a square grid row by row.
void block_corner(int k, int blocks, float& x, float& z) {
    const int per_row = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(blocks))));
    x = block_pitch * static_cast<float>(k % per_row);
    z = block_pitch * static_cast<float>(k / per_row);
}

std::string scene_text(int cars) {
    const int blocks = (cars + cars_per_block - 1) / cars_per_block;
    std::string paths;
    std::string placed;
    auto add = [](std::string& list, const std::string& o) { list += (list.empty() ? "" : ",\n") + o; };
    for (int k = 0; k < blocks; ++k) {
        float x0 = 0.0f;
        float z0 = 0.0f;
        block_corner(k, blocks, x0, z0);
        const float x1 = x0 + block_side;
        const float z1 = z0 + block_side;
        // The template's own default path is the first block's.
        const std::string name = k == 0 ? "Block_SW" : "P" + std::to_string(k);
        add(paths, R"({"name": ")" + name + R"(", "children": [)" +
                       R"({"name": "W0", "position": )" + vec(x0, 0, z0) + "}, " +
                       R"({"name": "W1", "position": )" + vec(x0, 0, z1) + "}, " +
                       R"({"name": "W2", "position": )" + vec(x1, 0, z1) + "}, " +
                       R"({"name": "W3", "position": )" + vec(x1, 0, z0) + "}]}");
    }
    for (int c = 0; c < cars; ++c) {
        const int k = c / cars_per_block;
        const float start = 4.0f * block_side * static_cast<float>(c % cars_per_block) / cars_per_block;
        add(placed, R"({"use": "Traffic_Car", "name": "Car)" + std::to_string(c) +
                        R"(", "set": {"PathFollower.path": "/Traffic/Paths/)" +
                        (k == 0 ? std::string("Block_SW") : "P" + std::to_string(k)) +
                        R"(", "PathFollower.start_distance": )" + num(start) + "}}");
    }
    const float side = block_pitch * std::ceil(std::sqrt(static_cast<float>(blocks))) + 40.0f;
    return R"({"scene": "Traffic", "include": ["vehicles"], "objects": [
        {"name": "Ground", "position": )" +
           vec(side * 0.5f - 20.0f, -0.5f, side * 0.5f - 20.0f) +
           R"(, "components": [{"type": "Collider", "size": )" + vec(side, 1.0f, side) + R"(}]},
        {"name": "Hero", "tag": ")" +
           std::string(vantor::tags::Player) + R"(", "position": [-4, 0.9, 20],
         "components": [{"type": "Collider", "shape": "capsule", "radius": 0.4, "height": 1.8},
                        {"type": "RigidBody", "kinematic": true}]},
        {"name": "Missions", "children": [{"name": "L6", "children": [{"name": "Bus"}]}]},
        {"name": "Traffic", "children": [
          {"name": "horn", "components": [{"type": "AudioSource", "clip": "horn"},
                                          {"type": "playhorn", "fields": {"impact": "horn", "audio": "/Traffic/horn"}}]},
          {"name": "Paths", "children": [)" +
           paths + R"(]},
          {"name": "Cars", "children": [)" +
           placed + "]}]}]}";
}

// The physics steps, timed apart from the rest of the frame.
class TimedPhysics : public vantor::PhysicsStepper {
public:
    explicit TimedPhysics(vantor::Engine& engine) : engine_(engine) {}
    void step(vantor::Scene&, double fixed_delta) override {
        const auto t0 = std::chrono::steady_clock::now();
        physics_of(engine_).step(fixed_delta);
        nanoseconds += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    double nanoseconds = 0.0;

private:
    vantor::Engine& engine_;
};

// An engine running N cars, past the first round of their roads (every car started, its route read,
// the hero met).
class TrafficScene {
public:
    explicit TrafficScene(int cars)
        : dir_(std::filesystem::temp_directory_path() / ("vantor-traffic-bench-" + std::to_string(::getpid()))),
          engine_(vantor::game_classes(), dir_), physics_(engine_) {
        engine_.set_physics(&physics_);
        std::filesystem::create_directories(dir_);
        std::filesystem::copy_file(scenes / "vehicles.json", dir_ / "vehicles.json",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(dir_ / "Traffic.json") << scene_text(cars);
        engine_.program_start();
        if (auto err = engine_.load_scene_now("Traffic")) {
            error_ = *err;
            return;
        }
        hero_ = engine_.scene()->find_by_name("Hero");
        // 50 s: rounds of a block's road (160 m at 9 m/s, with the halts for the hero), so that every
        // car has met the hero and the world's lists are as long as they get (Bullet's list of pairs
        // doubles its room the first time the hero is near more cars at once than before).
        for (int i = 0; i < warm_up_frames; ++i)
            frame();
    }
    ~TrafficScene() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& error() const { return error_; }
    vantor::Engine& engine() { return engine_; }
    TimedPhysics& physics() { return physics_; }

    // The hero crosses the first block's west road (x = 0) and back every 4 s, standing in the
    // cars' way for a while on each crossing.
    void frame() {
        const double t = static_cast<double>(frames_++) / 60.0;
        const float x = static_cast<float>(-4.0 + 8.0 * std::abs(std::fmod(t, 4.0) / 2.0 - 1.0));
        hero_->transform().set_position({x, 0.9f, 20.0f});
        engine_.frame(1.0 / 60);
    }

private:
    std::filesystem::path dir_;
    vantor::Engine engine_;
    TimedPhysics physics_;
    std::string error_;
    vantor::GameObject* hero_ = nullptr;
    std::uint64_t frames_ = 0;
};

// A frame of N traffic cars.
void BM_TrafficFrame(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    TrafficScene scene(cars);
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    const std::uint64_t allocs0 = vantor::test::heap_allocations;
    const std::uint64_t steps0 = physics_of(scene.engine()).steps();
    scene.physics().nanoseconds = 0.0;
    double total_ns = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        scene.frame();
        total_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    const auto per_frame = benchmark::Counter::kAvgIterations;
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(vantor::test::heap_allocations - allocs0), per_frame);
    state.counters["steps"] =
        benchmark::Counter(static_cast<double>(physics_of(scene.engine()).steps() - steps0), per_frame);
    const double frames = static_cast<double>(state.iterations()) * cars;
    state.counters["physics_ns_per_car"] = scene.physics().nanoseconds / frames;
    state.counters["rest_ns_per_car"] = (total_ns - scene.physics().nanoseconds) / frames;
    state.counters["ns_per_car"] = benchmark::Counter(
        static_cast<double>(cars), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TrafficFrame)->Name("TrafficFrame")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
