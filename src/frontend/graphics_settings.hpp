#pragma once
// The graphics row of a settings panel (the menu's settings panel, the pause panel): four buttons,
// Low, Medium, High and Auto, each calling Choose with its name, and a label that says what is
// chosen ("Graphics quality: Auto"). A choice is kept in the settings file at once; the window
// draws with it from its next frame.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui.hpp"

#include <string>

namespace vantor {

class GraphicsSettings : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    Ref<Text> label;

    void on_enable() override;
    // "Low", "Medium", "High" or "Auto"; another word is an error line and changes nothing.
    void Choose(const std::string& quality);

private:
    void show();
};

} // namespace vantor
