#pragma once
// The player's camera settings on the ground camera: each time the camera it sits on is switched on
// (a mission start), the look speed and inverted vertical look of the settings file
// (settings_file.hpp) are written into that object's OrbitCamera. An object without an OrbitCamera
// is an error line, once. A settings panel calls apply() when the player changes them.

#include "platform/core/behaviour.hpp"
#include "platform/core/reflection.hpp"

namespace vantor {

class CameraSettings : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    void on_enable() override;
    // Writes the settings into the OrbitCamera now (a change on the pause panel takes at once).
    void apply();
};

} // namespace vantor
