#pragma once
// The camera rows of a settings panel: the ground camera's look speed with a minus and a plus button
// (Sensitivity, called with -1 or 1: the next step of sensitivity_steps down or up) and a label
// ("Camera speed: 1.5"), and the inverted look's toggle (ToggleInvert; its label says "Inverted look:
// Off"). A change is kept in the settings file and reaches the ground camera of the scene at once
// (its CameraSettings), not only at the next mission start.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui.hpp"

#include <array>

namespace vantor {

class LookSettings : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    // From the file's least to its most (settings_file.hpp).
    static constexpr std::array<float, 14> sensitivity_steps = {0.1f, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f,
                                                                2.0f, 2.5f, 3.0f, 4.0f, 5.0f, 7.5f, 10.0f};

    Ref<Text> sensitivity_label;
    Ref<Text> invert_label;

    void on_enable() override;
    // DIRECTION below 0: the next step down; above 0: the next step up.
    void Sensitivity(int direction);
    void ToggleInvert();

private:
    void change(float sensitivity, bool invert);
    void show();
};

} // namespace vantor
