// The systems a library plugs into the engine's frame (engine_system.hpp): made once per engine from
// the registry, fresh at start, with each scene and at program start, stepped in step 2 before the
// behaviours start; a test's PhysicsStepper steps in their place. The core runs without any.

#include "platform/core/engine.hpp"
#include "platform/physics/physics_system.hpp"
#include "platform/test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace vantor::test {
namespace {

// Writes to the same trace() list as the Probe behaviours, so a single comparison shows how system
// calls and behaviour hooks interleave.
class TracingSystem : public EngineSystem {
public:
    void fresh() override { trace().push_back("fresh"); }
    void fixed_step(Scene& scene, double) override { trace().push_back("step:" + scene.name()); }
};

std::unique_ptr<EngineSystem> make_tracing(Engine&) {
    return std::make_unique<TracingSystem>();
}

class EngineSystemTest : public ::testing::Test {
protected:
    // The trace is shared by the tests of the process, so it is emptied first. Probe is registered
    // and Room.json written here, before a test builds its engine and loads the scene.
    EngineSystemTest() : dir_(temp_dir("engine-system")) {
        trace().clear();
        registry_.add<Probe>();
        std::ofstream(dir_ / "Room.json") << scene_text("Room", probe_object("Door"));
    }
    // Each test's Engine is a local of the test body, so it is gone before the folder and the
    // registry are.
    ~EngineSystemTest() override { remove_temp_dir(dir_); }

    std::filesystem::path dir_;
    ClassRegistry registry_;
};

TEST_F(EngineSystemTest, ASystemIsFreshWithEachSceneAndStepsBeforeTheBehavioursStart) {
    registry_.add_system(make_tracing);
    registry_.add_system(make_tracing); // the same factory once
    ASSERT_EQ(registry_.systems().size(), 1u);
    Engine engine(registry_, dir_);
    // Building the engine already makes the system and calls fresh once, before there is a scene.
    EXPECT_EQ(trace(), (std::vector<std::string>{"fresh"}));
    trace().clear();

    // The load returns an optional error, so false means it succeeded.
    ASSERT_FALSE(engine.load_scene_now("Room"));
    // A frame of exactly fixed_delta holds one fixed step, hence a single "step:Room" below.
    engine.frame(Engine::fixed_delta);
    EXPECT_EQ(trace(), (std::vector<std::string>{"fresh", "awake:Door", "enable:Door", "step:Room",
                                                 "start:Door", "update:Door"}));
    EXPECT_NE(engine.system<TracingSystem>(), nullptr);
    EXPECT_EQ(engine.system<PhysicsModule>(), nullptr) << "no physics library in this registry";

    trace().clear();
    // The running scene leaves first, so Door is disabled before the system is made fresh.
    engine.program_start();
    EXPECT_EQ(trace(), (std::vector<std::string>{"disable:Door", "fresh"}));
}

TEST_F(EngineSystemTest, ATestsStepperStepsInPlaceOfTheSystems) {
    // Declared before the engine, which gets only a pointer to it, so it outlives the engine.
    class Stepper : public PhysicsStepper {
    public:
        void step(Scene& scene, double) override { trace().push_back("stepper:" + scene.name()); }
    } stepper;
    registry_.add_system(make_tracing);
    Engine engine(registry_, dir_);
    ASSERT_FALSE(engine.load_scene_now("Room"));
    engine.set_physics(&stepper);
    trace().clear();
    engine.frame(Engine::fixed_delta);
    EXPECT_EQ(trace(), (std::vector<std::string>{"stepper:Room", "start:Door", "update:Door"}));
    // With the stepper taken away the registered system steps again. Door started in the frame
    // before, so only its update follows.
    engine.set_physics(nullptr);
    trace().clear();
    engine.frame(Engine::fixed_delta);
    EXPECT_EQ(trace(), (std::vector<std::string>{"step:Room", "update:Door"}));
}

TEST_F(EngineSystemTest, TheCoreRunsFramesWithoutAnySystem) {
    Engine engine(registry_, dir_);
    ASSERT_FALSE(engine.load_scene_now("Room"));
    trace().clear();
    engine.frame(Engine::fixed_delta);
    // No step line appears, yet start and update still run.
    EXPECT_EQ(trace(), (std::vector<std::string>{"start:Door", "update:Door"}));
}

TEST_F(EngineSystemTest, ThePhysicsLibraryRegistersItsClassesAndAFreshSystemPerScene) {
    // Must come before the engine is built, since the engine makes its systems from the registry
    // then.
    register_physics(registry_);
    EXPECT_NE(registry_.find("Collider"), nullptr);
    EXPECT_NE(registry_.find("RigidBody"), nullptr);
    EXPECT_NE(registry_.find("NavAgent"), nullptr);
    Engine engine(registry_, dir_);
    ASSERT_FALSE(engine.load_scene_now("Room"));
    engine.frame(Engine::fixed_delta);
    EXPECT_EQ(physics_of(engine).steps(), 1u);
    NavMeshCache* cache = &nav_cache_of(engine);
    // Loading the same scene again takes the step count from 1 back to 0, while the cache keeps
    // its address.
    ASSERT_FALSE(engine.load_scene_now("Room"));
    EXPECT_EQ(&nav_cache_of(engine), cache) << "the meshes outlive the scene";
    EXPECT_EQ(physics_of(engine).steps(), 0u);
}

} // namespace
} // namespace vantor::test
