/*
 * Fills a ClassRegistry: register_kit adds four component classes itself and leaves the fighting
 * ones to register_fighting, while register_engine_libraries runs it last, after the physics and
 * interface registration.
 */
#include "kit_register.hpp"

#include "fighter.hpp"
#include "fly_mode.hpp"
#include "locomotion.hpp"
#include "orbit_camera.hpp"
#include "path_follower.hpp"
#include "physics_system.hpp"
#include "reflection.hpp"
#include "virtual_controls.hpp"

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
