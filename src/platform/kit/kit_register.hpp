#pragma once
// The gameplay kit's classes, and every engine library's in one call for whoever builds a registry
// (the game's, tests, benches and fuzz targets).

namespace vantor {

class ClassRegistry;

// Locomotion, FlyMode, PathFollower, OrbitCamera and the fighting package.
void register_kit(ClassRegistry& registry);

// The libraries above the core, each registering its own: physics (with its engine system),
// interface, kit. The core's components are in every registry from the start.
void register_engine_libraries(ClassRegistry& registry);

} // namespace vantor
