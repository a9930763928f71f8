// Speed of a fight level: the Gameplay scene at level 10 with four enemies chasing and hitting the
// hero. The frame with its parts (physics steps, crowd included; the rest is behaviours and delayed
// actions), the crowd's step alone, heap allocations per steady frame, and the scene load with its
// navigation mesh.
//
// The level is the real Gameplay scene (its City, hero and level start), written to a temporary
// scenes folder with four enemies added to level 10's mission objects and a Fighter on the heroes,
// unless the scene already has enemies there.

#include "app/game_classes.hpp"
#include "core/level_manager.hpp"
#include "core/store_keys.hpp"
#include "frontend/instruction.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/fighter.hpp"
#include "platform/kit/fly_mode.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/input.hpp"
#include "platform/navigation/navigation.hpp"
#include "platform/physics/physics_system.hpp"
#include "platform/core/scene.hpp"
#include "support/counting_new.hpp"

#include <LinearMath/btAlignedAllocator.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <recastnavigation/DetourAlloc.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// Heap allocations on this thread (the game thread; the store's writer thread has its own count):
// operator new, and the allocators of Bullet and Detour, which go to malloc on their own (Recast
// runs only when a mesh is built).
namespace {
using vantor::test::heap_allocations;

void* counted_malloc(std::size_t n) {
    vantor::test::count_allocation();
    return std::malloc(n);
}
void* counted_nav_alloc(std::size_t n, dtAllocHint) {
    return counted_malloc(n);
}
// Malloc and free underneath, as the libraries' own defaults: blocks from before this runs are
// freed alike.
const bool libraries_counted = [] {
    btAlignedAllocSetCustom(counted_malloc, std::free);
    dtAllocSetCustom(counted_nav_alloc, std::free);
    return true;
}();
} // namespace

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path source_scenes = VANTOR_SOURCE_DIR "/scenes";

json* find_named(json& objects, const std::string& name) {
    for (json& o : objects) {
        if (o.value("name", "") == name) return &o;
        if (o.contains("children"))
            if (json* r = find_named(o["children"], name)) return r;
    }
    return nullptr;
}

// Whether `o` or anything below it carries a component of `type`, looking into the templates that
// instances use (`templates`: name -> template, as the scene's includes give them).
bool has_type(const json& o, const std::string& type, const json& templates = json::object()) {
    if (o.contains("components"))
        for (const json& c : o["components"])
            if (c.value("type", "") == type) return true;
    if (o.contains("children"))
        for (const json& c : o["children"])
            if (has_type(c, type, templates)) return true;
    if (const auto use = o.find("use"); use != o.end() && use->is_string())
        if (const auto t = templates.find(use->get<std::string>()); t != templates.end())
            return has_type(*t, type, templates);
    return false;
}

// The templates of the files a scene includes (and those files include), by name.
void add_included_templates(const json& scene, json& all, int depth = 0) {
    if (depth > 16) return;
    for (const json& entry : scene.value("include", json::array())) {
        const std::string file = entry.is_string() ? entry.get<std::string>() : entry.value("file", "");
        std::ifstream in(source_scenes / (file + ".json"));
        std::stringstream text;
        text << in.rdbuf();
        const json doc = json::parse(text.str(), nullptr, false, true);
        if (!doc.is_object()) continue;
        if (doc.contains("templates") && doc["templates"].is_object())
            for (const auto& [name, t] : doc["templates"].items())
                all[name] = t;
        add_included_templates(doc, all, depth + 1);
    }
}

json included_templates(const json& scene) {
    json all = json::object();
    add_included_templates(scene, all);
    return all;
}

json enemy(const std::string& name, float x, float z) {
    return json::parse(R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) + ", 0, " +
                       std::to_string(z) + R"(], "components": [
        {"type": "Collider", "shape": "capsule", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]},
        {"type": "RigidBody", "kinematic": true},
        {"type": "NavAgent", "speed": 3.5, "stopping_distance": 1.2, "radius": 0.4},
        {"type": "Fighter", "health": 100},
        {"type": "EnemyAI", "fields": {"cycle": 0.25, "sight": 20, "attack_range": 1.5,
                                       "attack_damage": 10, "attack_interval": 1}}]})");
}

// A folder removed at the end of the run.
struct TempDir {
    fs::path path;
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The scenes folder with level 10's enemies, written once per run.
const fs::path& fight_scenes() {
    static const TempDir dir{[] {
        const fs::path d = fs::temp_directory_path() / ("vantor-fight-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        fs::copy(source_scenes, d, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::ifstream in(source_scenes / "Gameplay.json");
        std::stringstream text;
        text << in.rdbuf();
        json scene = json::parse(text.str(), nullptr, true, true);
        json& objects = scene["objects"];
        json* l10 = find_named(objects, "L10");
        if (l10 && !has_type(*l10, "EnemyAI", included_templates(scene))) {
            // On the coast avenue around level 10's start point (96, 0, -140), 12 m away.
            json& kids = (*l10)["children"];
            kids.push_back(enemy("Bench_Enemy1", 98, -128));
            kids.push_back(enemy("Bench_Enemy2", 102, -128));
            kids.push_back(enemy("Bench_Enemy3", 98, -152));
            kids.push_back(enemy("Bench_Enemy4", 102, -152));
        }
        for (const char* car : {"Player_Car0", "Player_Car1", "Player_Car2"}) {
            json* o = find_named(objects, car);
            if (o && !has_type(*o, "Fighter"))
                (*o)["components"].push_back(json::parse(R"({"type": "Fighter", "team": "hero"})"));
        }
        std::ofstream(d / "Gameplay.json") << scene.dump(1);
        return d;
    }()};
    return dir.path;
}

// One steady (measured) frame, never inlined: valgrind's callgrind counts the instructions of these
// frames alone with --toggle-collect='*steady_frame*' (the warm-up frames run outside it).
template <typename F> [[gnu::noinline]] void steady_frame(F&& frame) {
    frame();
}

// Times the scene's physics steps inside the engine's frames.
class TimedPhysics : public vantor::PhysicsStepper {
public:
    explicit TimedPhysics(vantor::Engine& engine) : engine_(engine) {}
    void step(vantor::Scene&, double fixed_delta) override {
        const auto t0 = std::chrono::steady_clock::now();
        physics_of(engine_).step(fixed_delta);
        nanoseconds +=
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    double nanoseconds = 0.0;

private:
    vantor::Engine& engine_;
};

// Gameplay at level 10, started, the briefing confirmed, the hero standing at its start point.
class FightLevel {
public:
    // With a cache directory, the navigation mesh is read from (or written to) its file there.
    explicit FightLevel(const fs::path& nav_cache_dir = {})
        : engine_(vantor::game_classes(), fight_scenes()), physics_(engine_) {
        nav_cache_of(engine_).set_directory(nav_cache_dir);
        engine_.program_start();
        engine_.store().set_int(vantor::keys::Levels, 10);
        if (auto err = engine_.load_scene_now("Gameplay")) {
            error_ = *err;
            return;
        }
        engine_.frame(1.0 / 60);
        vantor::Instruction::instance->InstructionOk();
        engine_.frame(1.0 / 60);
        engine_.frame(1.0 / 60); // a physics step: the navigation mesh and the crowd
        hero_ = vantor::Fighter::hero_of(*engine_.scene());
        if (!hero_)
            error_ = "no hero fighter in level 10";
        else if (!physics_of(engine_).crowd())
            error_ = "no navigation crowd in level 10";
        engine_.set_physics(&physics_);
    }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    vantor::Engine& engine() { return engine_; }
    TimedPhysics& physics() { return physics_; }

    // One frame of the fight. Every three seconds the hero steps to the other side of the avenue
    // and is healed, so that the enemies chase again and keep hitting.
    void frame() {
        const std::uint64_t f = engine_.time().frame();
        if (f % 180 == 0) {
            hero_->set_health(100.0f);
            side_ = !side_;
            hero_->transform().set_position({side_ ? 98.0f : 102.0f, 0.0f, side_ ? -136.0f : -144.0f});
        }
        if (f % 6000 == 0) vantor::Level_Manager::instance->time = 250.0f; // the countdown never ends
        engine_.frame(1.0 / 60);
    }
    // Past the level's opening (its cut scene opens the briefing panel at 18 s), with the enemies at
    // the hero and every scratch list at its size.
    void warm_up() {
        for (int i = 0; i < 60 * 25; ++i)
            frame();
    }
    int enemies_standing() {
        std::vector<vantor::Fighter*> all;
        vantor::Fighter::active_in(*engine_.scene(), all);
        int n = 0;
        for (vantor::Fighter* f : all)
            n += f->team() == vantor::Fighter::Team::enemy && !f->knocked_out();
        return n;
    }

private:
    vantor::Engine engine_;
    TimedPhysics physics_;
    vantor::Fighter* hero_ = nullptr;
    std::string error_;
    bool side_ = false;
};

// One frame of the fight at 60 fps. Counters per frame: heap allocations on the game thread after
// the warm-up (`allocs`), the time in physics steps (`physics_ns`: static geometry, the agents and
// their crowd step, the bodies), the rest (`behaviours_ns`: updates, delayed actions, the AI), and
// the hero's health lost (`damage`: the enemies do hit).
void BM_FightFrame(benchmark::State& state) {
    FightLevel level;
    if (!level.ok()) {
        state.SkipWithError(level.error().c_str());
        return;
    }
    level.warm_up();
    std::uint64_t allocs = 0;
    double total_ns = 0.0;
    level.physics().nanoseconds = 0.0;
    const vantor::Fighter* hero = vantor::Fighter::hero_of(*level.engine().scene());
    double damage = 0.0;
    for (auto _ : state) {
        const std::uint64_t before = heap_allocations;
        const float health = hero->health();
        const auto t0 = std::chrono::steady_clock::now();
        steady_frame([&] { level.frame(); });
        total_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        allocs += heap_allocations - before;
        if (hero->health() < health) damage += health - hero->health();
    }
    using C = benchmark::Counter;
    state.counters["allocs"] = C(static_cast<double>(allocs), C::kAvgIterations);
    state.counters["physics_ns"] = C(level.physics().nanoseconds, C::kAvgIterations);
    state.counters["behaviours_ns"] = C(total_ns - level.physics().nanoseconds, C::kAvgIterations);
    state.counters["damage"] = C(damage, C::kAvgIterations);
    state.counters["enemies"] = level.enemies_standing();
}
BENCHMARK(BM_FightFrame);

// The crowd's step alone (DetourCrowd: path corridors, steering, avoidance of the four agents),
// timed after each frame of the fight.
void BM_FightCrowdStep(benchmark::State& state) {
    FightLevel level;
    if (!level.ok()) {
        state.SkipWithError(level.error().c_str());
        return;
    }
    level.warm_up();
    vantor::NavCrowd* crowd = physics_of(level.engine()).crowd();
    for (auto _ : state) {
        level.frame();
        const auto t0 = std::chrono::steady_clock::now();
        crowd->step(static_cast<float>(vantor::Engine::fixed_delta));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(BM_FightCrowdStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Loading the fight level up to its first physics step, which makes the navigation mesh: a fresh
// engine each time, so no mesh is kept in memory from the last load. Arg 0 builds the mesh; Arg 1
// reads it from the cache file an earlier run wrote.
void BM_FightSceneLoad(benchmark::State& state) {
    const fs::path cache = state.range(0) ? fight_scenes() / "navmesh-cache" : fs::path();
    if (!cache.empty()) FightLevel first(cache); // writes the file
    for (auto _ : state) {
        FightLevel level(cache);
        if (!level.ok()) {
            state.SkipWithError(level.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(physics_of(level.engine()).nav_mesh());
    }
}
BENCHMARK(BM_FightSceneLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One frame of level 4 (the burning office) with the hero in flight over the city, circling on the
// flight stick, and the level's fire volumes on: the flight's own physics, the fire volumes' contacts
// and the hero behaviours. Counters as for the fight: `allocs` per steady frame, `physics_ns`,
// `behaviours_ns`; `flying` says the hero was in flight at the end.
void BM_FlightFrame(benchmark::State& state) {
    vantor::Engine engine(vantor::game_classes(), fight_scenes());
    TimedPhysics physics(engine);
    engine.program_start();
    engine.store().set_int(vantor::keys::Levels, 4);
    if (auto err = engine.load_scene_now("Gameplay")) {
        state.SkipWithError(err->c_str());
        return;
    }
    engine.frame(1.0 / 60);
    vantor::Instruction::instance->InstructionOk();
    engine.frame(1.0 / 60);
    engine.set_physics(&physics);
    // Take off through the fly button's handler, then hold the flight stick: forward and turning.
    vantor::GameObject* panel = engine.scene()->find_path("/GamePlay");
    vantor::Behaviour* game_play =
        panel ? dynamic_cast<vantor::Behaviour*>(panel->components().back().get()) : nullptr;
    const vantor::HandlerInfo* take_off = game_play ? game_play->class_info().handler("fly") : nullptr;
    if (!take_off) {
        state.SkipWithError("no Game_Play.fly in level 4");
        return;
    }
    take_off->call(*game_play, {});
    engine.input().set_axis("Vertical_1", 0.6f);
    engine.input().set_axis("Horizontal_1", 0.8f);
    for (int i = 0; i < 60 * 25; ++i) {
        if (engine.time().frame() % 6000 == 0) vantor::Level_Manager::instance->time = 250.0f;
        engine.frame(1.0 / 60);
    }
    std::uint64_t allocs = 0;
    double total_ns = 0.0;
    physics.nanoseconds = 0.0;
    for (auto _ : state) {
        if (engine.time().frame() % 6000 == 0) vantor::Level_Manager::instance->time = 250.0f;
        const std::uint64_t before = heap_allocations;
        const auto t0 = std::chrono::steady_clock::now();
        steady_frame([&] { engine.frame(1.0 / 60); });
        total_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        allocs += heap_allocations - before;
    }
    bool flying = false;
    engine.scene()->for_each([&](vantor::GameObject& o) {
        if (auto* f = o.get_component<vantor::FlyMode>(); f && o.active_in_hierarchy()) flying = f->flying();
        return !flying;
    });
    using C = benchmark::Counter;
    state.counters["allocs"] = C(static_cast<double>(allocs), C::kAvgIterations);
    state.counters["physics_ns"] = C(physics.nanoseconds, C::kAvgIterations);
    state.counters["behaviours_ns"] = C(total_ns - physics.nanoseconds, C::kAvgIterations);
    state.counters["flying"] = flying ? 1 : 0;
}
BENCHMARK(BM_FlightFrame);

// A steady frame of each level, N = 1 to 10: the level started from its briefing, 25 s of warm-up
// (past its cut scene), then frames with the hero walking back and forth on the ground stick (four
// seconds each way), its traffic and missions running. Counters as for the fight: `allocs` per
// steady frame (none is the goal in every level), `physics_ns`, `behaviours_ns`; `running` says the
// level was still being played at the end (neither won nor failed by the walk).
void BM_LevelFrame(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    vantor::Engine engine(vantor::game_classes(), source_scenes);
    TimedPhysics physics(engine);
    engine.program_start();
    engine.store().set_int(vantor::keys::Levels, level);
    if (auto err = engine.load_scene_now("Gameplay")) {
        state.SkipWithError(err->c_str());
        return;
    }
    engine.frame(1.0 / 60);
    vantor::Instruction::instance->InstructionOk();
    engine.frame(1.0 / 60);
    engine.set_physics(&physics);
    auto frame = [&] {
        const std::uint64_t f = engine.time().frame();
        if (f % 6000 == 0) vantor::Level_Manager::instance->time = 250.0f;
        engine.input().set_axis("Vertical", (f / 240) % 2 == 0 ? 1.0f : -1.0f);
        engine.frame(1.0 / 60);
    };
    for (int i = 0; i < 60 * 25; ++i)
        frame();
    std::uint64_t allocs = 0;
    double total_ns = 0.0;
    physics.nanoseconds = 0.0;
    for (auto _ : state) {
        const std::uint64_t before = heap_allocations;
        const auto t0 = std::chrono::steady_clock::now();
        steady_frame(frame);
        total_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        allocs += heap_allocations - before;
    }
    using C = benchmark::Counter;
    state.counters["allocs"] = C(static_cast<double>(allocs), C::kAvgIterations);
    state.counters["physics_ns"] = C(physics.nanoseconds, C::kAvgIterations);
    state.counters["behaviours_ns"] = C(total_ns - physics.nanoseconds, C::kAvgIterations);
    state.counters["running"] = vantor::Level_Manager::instance && vantor::Level_Manager::instance->time > 0.0f;
}
BENCHMARK(BM_LevelFrame)->Name("LevelFrame")->DenseRange(1, 10);

} // namespace

BENCHMARK_MAIN();
