// Speed of the things that run often: one Gameplay frame, one Gameplay scene load, store writes, and
// the engine's frame beside large switched-off scenes, spawns and reference reads.

#include "app/game_classes.hpp"
#include "core/level_manager.hpp"
#include "core/store_keys.hpp"
#include "core/tags.hpp"
#include "frontend/instruction.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/fly_mode.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene_loader.hpp"
#include "platform/kit/kit_register.hpp"
#include "platform/physics/physics_system.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path scenes = VANTOR_SOURCE_DIR "/scenes";

// Level 3 of Gameplay set up and its briefing confirmed, one frame run after; false (the benchmark
// skipped with the reason) when the scene does not load.
bool start_level3(vantor::Engine& engine, benchmark::State& state) {
    engine.program_start();
    engine.store().set_int(vantor::keys::Levels, 3);
    if (engine.load_scene_now("Gameplay")) {
        state.SkipWithError("Gameplay did not load");
        return false;
    }
    engine.frame(1.0 / 60);
    vantor::Instruction::instance->InstructionOk();
    return true;
}

// A running level 3 with the briefing confirmed and the countdown going.
void BM_GameplayFrame(benchmark::State& state) {
    vantor::Engine engine(vantor::game_classes(), scenes);
    if (!start_level3(engine, state)) return;
    for (auto _ : state) {
        engine.frame(1.0 / 60);
        // Keep the countdown from expiring, which would stop time.
        if (engine.time().frame() % 6000 == 0) vantor::Level_Manager::instance->time = 250.0f;
    }
}
BENCHMARK(BM_GameplayFrame);

// The physics step of that frame alone: the City's static colliders and the hero's kinematic body;
// with Arg 1 the hero moves before every step, as running does.
void BM_GameplayPhysicsStep(benchmark::State& state) {
    vantor::Engine engine(vantor::game_classes(), scenes);
    if (!start_level3(engine, state)) return;
    engine.frame(1.0 / 60);
    vantor::GameObject* hero = engine.scene()->find_with_tag(vantor::tags::Player);
    if (!hero) {
        state.SkipWithError("no hero");
        return;
    }
    const bool moving = state.range(0) != 0;
    float x = 0.0f;
    for (auto _ : state) {
        if (moving) {
            x = x > 20.0f ? 0.0f : x + 0.1f;
            hero->transform().set_position({x, 0.0f, -160.0f});
        }
        physics_of(engine).step(vantor::Engine::fixed_delta);
    }
}
BENCHMARK(BM_GameplayPhysicsStep)->Name("GameplayPhysicsStep")->Arg(0)->Arg(1);

// Building the City's navigation mesh from its colliders, without the cache: at the scene's cell
// size, and with Arg 3 at 0.3 m.
void BM_GameplayNavMeshBuild(benchmark::State& state) {
    vantor::Engine engine(vantor::game_classes(), scenes);
    engine.program_start();
    if (engine.load_scene_now("Gameplay")) {
        state.SkipWithError("Gameplay did not load");
        return;
    }
    engine.frame(1.0 / 60);
    vantor::NavInput input = physics_of(engine).nav_input();
    if (state.range(0)) input.settings.cell_size = static_cast<float>(state.range(0)) / 10.0f;
    std::string error;
    int polygons = 0;
    for (auto _ : state) {
        auto mesh = vantor::NavMesh::build(input, error);
        if (!mesh) {
            state.SkipWithError(error.c_str());
            return;
        }
        polygons = mesh->polygon_count();
    }
    state.counters["polygons"] = polygons;
    state.counters["obstacles"] = static_cast<double>(input.obstacles.size());
}
BENCHMARK(BM_GameplayNavMeshBuild)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_GameplaySceneLoad(benchmark::State& state) {
    vantor::Engine engine(vantor::game_classes(), scenes);
    engine.program_start();
    engine.store().set_int(vantor::keys::Levels, 5);
    for (auto _ : state) {
        if (engine.load_scene_now("Gameplay")) {
            state.SkipWithError("Gameplay did not load");
            return;
        }
        engine.frame(1.0 / 60);
    }
}
BENCHMARK(BM_GameplaySceneLoad)->Unit(benchmark::kMillisecond);

// The same load and frame built from the documents each time (no plan of an earlier build), as a
// changed file or the first load of a run is.
void BM_GameplaySceneLoadFromDocuments(benchmark::State& state) {
    vantor::Engine engine(vantor::game_classes(), scenes);
    engine.program_start();
    engine.store().set_int(vantor::keys::Levels, 5);
    for (auto _ : state) {
        vantor::forget_scene_builds();
        if (engine.load_scene_now("Gameplay")) {
            state.SkipWithError("Gameplay did not load");
            return;
        }
        engine.frame(1.0 / 60);
    }
}
BENCHMARK(BM_GameplaySceneLoadFromDocuments)->Unit(benchmark::kMillisecond);

// A write and the hand-over to the writer thread, as at the end of a frame with writes.
void BM_StoreWriteAndPersist(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "vantor-bench-store";
    std::filesystem::remove_all(dir);
    {
        vantor::ProgressStore store;
        store.open(dir, [](const std::string&) {});
        std::int32_t v = 0;
        for (auto _ : state) {
            store.set_int(vantor::keys::Secore, ++v);
            store.persist();
        }
        store.wait_idle();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StoreWriteAndPersist);

// A behaviour with a little work in its update.
class Spin : public vantor::Behaviour {
public:
    static const vantor::ClassInfo& info() {
        static const vantor::ClassInfo i = vantor::ClassBuilder<Spin>("Spin").build();
        return i;
    }
    const vantor::ClassInfo& class_info() const override { return info(); }
    void update() override { transform().rotate({0.0f, 1.0f, 0.0f}); }
};

// An engine on a scene written to a temporary directory: `running` objects with a Spin, `off`
// switched-off ones with a Spin each, `plain` active ones without behaviours, and a template "Fx"
// with a Spin.
class BenchScene {
public:
    BenchScene(int running, int off, int plain)
        : dir_(std::filesystem::temp_directory_path() / ("vantor-bench-" + std::to_string(::getpid()))),
          engine_(registry(), dir_) {
        std::filesystem::create_directories(dir_);
        std::string objects;
        int n = 0;
        auto add = [&](const std::string& kind, const std::string& rest) {
            objects += (objects.empty() ? "" : ",") +
                       ("{\"name\": \"" + kind + std::to_string(n++) + "\"" + rest + "}");
        };
        for (int i = 0; i < running; ++i)
            add("R", R"(, "components": [{"type": "Spin"}])");
        for (int i = 0; i < off; ++i)
            add("Off", R"(, "active": false, "components": [{"type": "Spin"}])");
        for (int i = 0; i < plain; ++i)
            add("P", "");
        std::ofstream(dir_ / "Bench.json")
            << R"({"scene": "Bench", "templates": {"Fx": {"name": "Fx", "components": [{"type": "Spin"}]}}, )"
            << R"("objects": [)" << objects << "]}";
        const auto err = engine_.load_scene_now("Bench");
        if (err) std::fprintf(stderr, "%s\n", err->c_str());
        ok_ = !err;
        engine_.frame(1.0 / 60);
    }
    ~BenchScene() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    bool ok() const { return ok_; }
    vantor::Engine& engine() { return engine_; }

private:
    static const vantor::ClassRegistry& registry() {
        static const vantor::ClassRegistry r = [] {
            vantor::ClassRegistry c;
            vantor::register_engine_libraries(c);
            c.add<Spin>();
            return c;
        }();
        return r;
    }
    std::filesystem::path dir_;
    vantor::Engine engine_;
    bool ok_ = false;
};

// 60 running behaviours beside N switched-off objects with behaviours.
void BM_FrameBesideSwitchedOff(benchmark::State& state) {
    BenchScene bench(60, static_cast<int>(state.range(0)), 0);
    if (!bench.ok()) {
        state.SkipWithError("bench scene did not load");
        return;
    }
    for (auto _ : state)
        bench.engine().frame(1.0 / 60);
}
BENCHMARK(BM_FrameBesideSwitchedOff)->Name("FrameBesideSwitchedOff")->Arg(0)->Arg(6000)->Arg(60000);

// A frame in which one copy of a template is made and one destroyed, in a scene of N objects.
void BM_SpawnAndDestroyFrame(benchmark::State& state) {
    BenchScene bench(0, 0, static_cast<int>(state.range(0)));
    if (!bench.ok()) {
        state.SkipWithError("bench scene did not load");
        return;
    }
    vantor::Scene& scene = *bench.engine().scene();
    const vantor::TemplateRef fx = scene.find_template("Fx");
    for (auto _ : state) {
        scene.destroy(*scene.instantiate(*fx));
        bench.engine().frame(1.0 / 60);
    }
}
BENCHMARK(BM_SpawnAndDestroyFrame)->Name("SpawnAndDestroyFrame")->Arg(600)->Arg(60000);

// Reading a reference, as behaviours do many times a frame.
void BM_RefRead(benchmark::State& state) {
    BenchScene bench(1, 0, 0);
    const vantor::Ref<vantor::GameObject> ref(bench.engine().scene()->roots().front());
    for (auto _ : state)
        benchmark::DoNotOptimize(ref.get());
}
BENCHMARK(BM_RefRead);

} // namespace

// A Gameplay frame of level 3 with the hero on the move: Arg 0 walks it back and forth on the ground
// stick (into buildings now and then), Arg 1 flies it in a wide circle; the orbit camera follows.
void BM_GameplayHeroFrame(benchmark::State& state) {
    vantor::Engine engine(vantor::game_classes(), scenes);
    if (!start_level3(engine, state)) return;
    engine.frame(1.0 / 60);
    vantor::GameObject* hero = engine.scene()->find_with_tag(vantor::tags::Player);
    vantor::FlyMode* fly = hero ? hero->get_component<vantor::FlyMode>() : nullptr;
    if (!fly) {
        state.SkipWithError("no hero with a fly mode");
        return;
    }
    const bool flying = state.range(0) != 0;
    if (flying) {
        fly->request_toggle();
        fly->set_steering(0.3f, 1.0f);
    }
    for (auto _ : state) {
        if (!flying)
            engine.input().set_axis("Vertical", (engine.time().frame() / 240) % 2 == 0 ? 1.0f : -1.0f);
        engine.frame(1.0 / 60);
        if (engine.time().frame() % 6000 == 0) vantor::Level_Manager::instance->time = 250.0f;
    }
}
BENCHMARK(BM_GameplayHeroFrame)->Name("GameplayHeroFrame")->Arg(0)->Arg(1);

BENCHMARK_MAIN();
