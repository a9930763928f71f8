/*
 * Copies look sensitivity and vertical inversion from the engine's settings into the OrbitCamera
 * on the same object.
 */
#include "camera_settings.hpp"

#include "core/game_settings.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/kit/orbit_camera.hpp"

namespace vantor {

const ClassInfo& CameraSettings::info() {
    static const ClassInfo table = ClassBuilder<CameraSettings>("CameraSettings").build();
    return table;
}

void CameraSettings::on_enable() {
    apply();
}

void CameraSettings::apply() {
    auto* camera = game_object().get_component<OrbitCamera>();
    if (!camera) {
        engine().log().error("CameraSettings: " + game_object().path() + " has no OrbitCamera");
        return;
    }
    const Settings& s = settings_of(engine()).settings();
    // These are copies, so a setting changed later reaches the camera only at the next apply or
    // enabling.
    camera->sensitivity = s.camera_sensitivity;
    camera->invert_vertical = s.invert_look;
}

} // namespace vantor
