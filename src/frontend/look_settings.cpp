/*
 * Steps the camera's look speed and flips the inverted look for a settings panel. Both handlers
 * work out a new pair of values and hand it to change(), which stores it, applies it to the
 * cameras of the running scene and redraws the labels. The labels take their text from the stored
 * settings, so nothing is cached here and on_enable() only has to redraw.
 */
#include "look_settings.hpp"

#include "core/game_settings.hpp"
#include "hero/camera_settings.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"

#include <fmt/format.h>

namespace vantor {

const ClassInfo& LookSettings::info() {
    static const ClassInfo table = ClassBuilder<LookSettings>("LookSettings")
                                       .field("sensitivity_label", &LookSettings::sensitivity_label)
                                       .field("invert_label", &LookSettings::invert_label)
                                       .handler("Sensitivity", &LookSettings::Sensitivity)
                                       .handler("ToggleInvert", &LookSettings::ToggleInvert)
                                       .build();
    return table;
}

void LookSettings::on_enable() {
    show();
}

// Takes the nearest step strictly beyond the stored speed, so a value between steps still lands on
// one: from 1.1, up gives 1.25 and down gives 1.0. At the last step, or with DIRECTION 0, no step
// is taken and the same speed is stored again.
void LookSettings::Sensitivity(int direction) {
    const Settings& s = settings_of(engine()).settings();
    float next = s.camera_sensitivity;
    if (direction > 0) {
        for (const float step : sensitivity_steps)
            if (step > s.camera_sensitivity) {
                next = step;
                break;
            }
    } else if (direction < 0) {
        for (auto it = sensitivity_steps.rbegin(); it != sensitivity_steps.rend(); ++it)
            if (*it < s.camera_sensitivity) {
                next = *it;
                break;
            }
    }
    change(next, s.invert_look);
}

void LookSettings::ToggleInvert() {
    const Settings& s = settings_of(engine()).settings();
    change(s.camera_sensitivity, !s.invert_look);
}

void LookSettings::change(float sensitivity, bool invert) {
    settings_of(engine()).set_camera(sensitivity, invert);
    // The ground camera of a level takes it now; the others at their next start.
    if (Scene* scene = engine().scene())
        scene->for_each([](GameObject& o) {
            // Cameras that are inactive in the hierarchy are passed over; the setting is already
            // stored by then.
            if (auto* camera = o.get_component<CameraSettings>(); camera && o.active_in_hierarchy()) camera->apply();
            return true;
        });
    show();
}

void LookSettings::show() {
    const Settings& s = settings_of(engine()).settings();
    if (Text* t = need(sensitivity_label)) t->text = fmt::format("Camera speed: {:g}", s.camera_sensitivity);
    if (Text* t = need(invert_label)) t->text = std::string("Inverted look: ") + (s.invert_look ? "On" : "Off");
}

} // namespace vantor
