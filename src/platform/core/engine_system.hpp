#pragma once
// A system the engine steps in its frame order (engine.hpp): the physics library's fixed step, with
// the navigation agents and the contact callbacks it runs, plugs in here. A library hands the
// registry a factory when it registers its classes (ClassRegistry::add_system); each engine built
// on that registry makes its own system with it, so the core knows no library above it.

#include <memory>

namespace vantor {

class Engine;
class Scene;

class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    // A fresh state: right after the engine is made, at program start and each time a scene is
    // swapped in (the components of the scene that left have all been destroyed by then).
    virtual void fresh() = 0;
    // Step 2 of a frame: one fixed step of the running scene, its callbacks delivered.
    virtual void fixed_step(Scene& scene, double fixed_delta) = 0;
};

using EngineSystemFactory = std::unique_ptr<EngineSystem> (*)(Engine& engine);

} // namespace vantor
