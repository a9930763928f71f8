// The engine's frame on a made-up workload that a peer engine runs too (bench/peer/physics): a city
// block of static boxes, trigger volumes along its streets (a few of them sliding), a kinematic
// capsule running through them, and objects spinning in their updates. Also what a behaviour costs
// the frame when it does nothing, beside a plain virtual call.
//
// The scene is a file written to a temporary folder and loaded as the game loads its scenes, so
// every object has its transform, colliders and behaviours as in a level. Counters per frame:
// `allocs` (heap allocations on this thread after the warm-up) and `steps` (physics steps).

#include "platform/core/behaviour.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/kit/kit_register.hpp"
#include "platform/physics/physics_system.hpp"
#include "support/counting_new.hpp"

#include <LinearMath/btAlignedAllocator.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void* counted_malloc(std::size_t n) {
    vantor::test::count_allocation();
    return std::malloc(n);
}
const bool bullet_counted = [] {
    btAlignedAllocSetCustom(counted_malloc, std::free);
    return true;
}();

using vantor::Behaviour;
using vantor::ClassBuilder;
using vantor::ClassInfo;

// Turns its object a degree a frame.
class Spin : public Behaviour {
public:
    static const ClassInfo& info() {
        static const ClassInfo i = ClassBuilder<Spin>("Spin").build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
    void update() override { transform().rotate({0.0f, 1.0f, 0.0f}); }
};

// Does nothing: what the engine itself spends on a running behaviour.
class Idle : public Behaviour {
public:
    static const ClassInfo& info() {
        static const ClassInfo i = ClassBuilder<Idle>("Idle").build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
    void update() override {}
};

// Slides its object 2 m either side of where it started, along x (a sliding volume).
class Slide : public Behaviour {
public:
    static const ClassInfo& info() {
        static const ClassInfo i = ClassBuilder<Slide>("Slide").build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
    void start() override { home_ = transform().position(); }
    void update() override {
        t_ += 1.0f / 60.0f;
        transform().set_position(home_ + glm::vec3(2.0f * std::sin(t_), 0.0f, 0.0f));
    }

private:
    glm::vec3 home_{0.0f};
    float t_ = 0.0f;
};

// Runs along its street at 8 m/s and back (x from -85 to 85).
class Run : public Behaviour {
public:
    static const ClassInfo& info() {
        static const ClassInfo i = ClassBuilder<Run>("Run").build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
    void update() override {
        glm::vec3 p = transform().position();
        if (p.x > 85.0f) dir_ = -1.0f;
        if (p.x < -85.0f) dir_ = 1.0f;
        p.x += dir_ * 8.0f / 60.0f;
        transform().set_position(p);
    }

private:
    float dir_ = 1.0f;
};

const vantor::ClassRegistry& registry() {
    static const vantor::ClassRegistry r = [] {
        vantor::ClassRegistry c;
        vantor::register_engine_libraries(c);
        c.add<Spin>();
        c.add<Idle>();
        c.add<Slide>();
        c.add<Run>();
        return c;
    }();
    return r;
}

std::string num(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return buf;
}

std::string vec(float x, float y, float z) {
    return "[" + num(x) + ", " + num(y) + ", " + num(z) + "]";
}

// What the scene holds. The peer's script (bench/peer/physics/workload.gd) builds the same.
struct Workload {
    bool physics = true;
    int volumes = 100;
    int sliding = 4;
    int spinners = 60;
    int idle = 0;
};

// The street between building rows j and j + 1 runs along x at this z.
float street(int j) {
    return -90.0f + 10.0f * static_cast<float>(j);
}

std::string scene_text(const Workload& w) {
    std::string objects;
    auto add = [&](const std::string& o) { objects += (objects.empty() ? "" : ",\n") + o; };
    if (w.physics) {
        add(R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "Collider", "size": [220, 1, 220]}]})");
        // 20 by 20 buildings, 6 m square, on a 10 m grid: streets 4 m wide between them.
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j) {
                const float h = 5.0f + static_cast<float>((i * 7 + j * 13) % 16);
                add(R"({"name": "B)" + std::to_string(i * 20 + j) + R"(", "position": )" +
                    vec(-95.0f + 10.0f * static_cast<float>(i), h * 0.5f, -95.0f + 10.0f * static_cast<float>(j)) +
                    R"(, "components": [{"type": "Collider", "size": )" + vec(6.0f, h, 6.0f) + "}]}");
            }
        // Volumes of 3 m along the streets, 50 to a street; the first `sliding` slide.
        for (int k = 0; k < w.volumes; ++k) {
            const float x = -98.0f + 4.0f * static_cast<float>(k % 50);
            const float z = street(k / 50 % 19);
            const std::string slide = k < w.sliding ? R"(, {"type": "Slide"})" : "";
            add(R"({"name": "V)" + std::to_string(k) + R"(", "position": )" + vec(x, 1.5f, z) +
                R"(, "components": [{"type": "Collider", "size": [3, 3, 3], "trigger": true})" + slide + "]}");
        }
        add(R"({"name": "Hero", "position": )" + vec(-85.0f, 0.9f, street(0)) +
            R"(, "components": [{"type": "Collider", "shape": "capsule", "radius": 0.4, "height": 1.8},
                {"type": "RigidBody", "kinematic": true}, {"type": "Run"}]})");
    }
    for (int k = 0; k < w.spinners; ++k)
        add(R"({"name": "S)" + std::to_string(k) + R"(", "position": )" + vec(static_cast<float>(k), 3.0f, 0.0f) +
            R"(, "components": [{"type": "Spin"}]})");
    for (int k = 0; k < w.idle; ++k)
        add(R"({"name": "I)" + std::to_string(k) + R"(", "components": [{"type": "Idle"}]})");
    return R"({"scene": "Workload", "objects": [)" + objects + "]}";
}

// An engine running the workload's scene, warmed up past its first frames.
class WorkloadScene {
public:
    explicit WorkloadScene(const Workload& w)
        : dir_(std::filesystem::temp_directory_path() / ("vantor-workload-bench-" + std::to_string(::getpid()))),
          engine_(registry(), dir_) {
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "Workload.json") << scene_text(w);
        if (auto err = engine_.load_scene_now("Workload")) {
            error_ = *err;
            return;
        }
        for (int i = 0; i < 600; ++i)
            engine_.frame(1.0 / 60);
    }
    ~WorkloadScene() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& error() const { return error_; }
    vantor::Engine& engine() { return engine_; }

private:
    std::filesystem::path dir_;
    vantor::Engine engine_;
    std::string error_;
};

void run_frames(benchmark::State& state, const Workload& w) {
    WorkloadScene scene(w);
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    const std::uint64_t allocs0 = vantor::test::heap_allocations;
    const std::uint64_t steps0 = w.physics ? physics_of(scene.engine()).steps() : 0;
    for (auto _ : state)
        scene.engine().frame(1.0 / 60);
    const auto per_frame = benchmark::Counter::kAvgIterations;
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(vantor::test::heap_allocations - allocs0), per_frame);
    if (w.physics)
        state.counters["steps"] =
            benchmark::Counter(static_cast<double>(physics_of(scene.engine()).steps() - steps0), per_frame);
}

// The peer's workload: Arg 0 without its physics objects (the 60 spinning objects only), 1 with them
// (100 volumes, 4 sliding).
void BM_PeerWorkloadFrame(benchmark::State& state) {
    Workload w;
    w.physics = state.range(0) != 0;
    run_frames(state, w);
}
BENCHMARK(BM_PeerWorkloadFrame)->Name("PeerWorkloadFrame")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same with N trigger volumes, 4 of them sliding.
void BM_VolumesFrame(benchmark::State& state) {
    Workload w;
    w.volumes = static_cast<int>(state.range(0));
    run_frames(state, w);
}
BENCHMARK(BM_VolumesFrame)->Name("VolumesFrame")->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

// N behaviours that do nothing, and nothing else: the frame's time over N is a behaviour's cost.
void BM_IdleBehaviours(benchmark::State& state) {
    Workload w;
    w.physics = false;
    w.spinners = 0;
    w.idle = static_cast<int>(state.range(0));
    run_frames(state, w);
    state.counters["ns_per_behaviour"] = benchmark::Counter(
        static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IdleBehaviours)->Name("IdleBehaviours")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A plain virtual call of an empty function, through a list of pointers as the frame's walk does.
void BM_VirtualCall(benchmark::State& state) {
    std::vector<std::unique_ptr<Idle>> owned;
    std::vector<Behaviour*> list;
    for (int i = 0; i < 1000; ++i) {
        owned.push_back(std::make_unique<Idle>());
        list.push_back(owned.back().get());
    }
    for (auto _ : state) {
        for (Behaviour* b : list)
            b->update();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_call"] = benchmark::Counter(
        1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VirtualCall);

} // namespace

BENCHMARK_MAIN();
