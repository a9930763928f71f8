/*
 * Fills a registry supplied by the caller: the kit adds its own classes and leaves the fighting
 * ones to register_fighting, while the wider entry point runs physics, interface and kit in that
 * order.
 */
#include "platform/kit/kit_register.hpp"

#include "platform/kit/fighter.hpp"
#include "platform/kit/fly_mode.hpp"
#include "platform/kit/locomotion.hpp"
#include "platform/kit/orbit_camera.hpp"
#include "platform/kit/path_follower.hpp"
#include "platform/physics/physics_system.hpp"
#include "platform/core/reflection.hpp"
#include "platform/interface/virtual_controls.hpp"

namespace vantor {

void register_kit(ClassRegistry& registry) {
    registry.add<Locomotion>();
    registry.add<FlyMode>();
    registry.add<PathFollower>();
    registry.add<OrbitCamera>();
    register_fighting(registry);
}

void register_engine_libraries(ClassRegistry& registry) {
    register_physics(registry);
    register_interface(registry);
    register_kit(registry);
}

} // namespace vantor
