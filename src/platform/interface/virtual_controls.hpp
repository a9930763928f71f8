#pragma once
// On-screen controls of the virtual input package. Each sits on an object with a RectTransform under
// a Canvas, takes a pointer that goes down on its rectangle (Input routes it) and writes the axes it
// registers while it is switched on (component hooks), so the game reads them by name through
// Input::axis like any other axis.
//
//   { "type": "Joystick", "range": 100, "axes": "both", "horizontal_axis": "Horizontal",
//     "vertical_axis": "Vertical" }
//   { "type": "TouchPad", "range": 100, "axes": "both", "horizontal_axis": "Mouse X",
//     "vertical_axis": "Mouse Y" }

#include "platform/core/input.hpp"
#include "platform/core/virtual_axes.hpp"

#include <glm/glm.hpp>

#include <memory>
#include <string>

namespace vantor {

class ClassInfo;
class ClassRegistry;

// The interface library's classes: the on-screen sticks and buttons that drive virtual axes.
void register_interface(ClassRegistry& registry);

// What both controls share: the axes they register and how a pointer's offset becomes their values.
class AxisControl : public PointerControl {
public:
    enum class Axes { both, horizontal, vertical };
    float range = 100.0f; // pixels of offset for a full value of 1
    Axes axes = Axes::both;
    std::string horizontal_axis = "Horizontal";
    std::string vertical_axis = "Vertical";

    glm::vec2 value() const { return value_; }

    void on_activated() override;
    void on_deactivated() override;
    void pointer_dragged(glm::vec2 point, const UiScreen& screen) override;
    void pointer_released() override { write({0.0f, 0.0f}); }

protected:
    // Sticks take the name over from whatever axis holds it; touch pads register as they are.
    virtual bool removes_existing() const = 0;
    void write(glm::vec2 value);
    glm::vec2 origin_{0.0f};

private:
    std::shared_ptr<VirtualAxis> horizontal_, vertical_;
    glm::vec2 value_{0.0f};
};

// A stick: its value is the pointer's offset from the centre of its rectangle over `range`, each way
// from -1 to 1.
class Joystick : public AxisControl {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    void pointer_pressed(glm::vec2 point, const UiScreen& screen) override;

protected:
    bool removes_existing() const override { return true; }
};

// A pad: its value is the pointer's offset from where it went down over `range`, each way from -1 to 1.
class TouchPad : public AxisControl {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    void pointer_pressed(glm::vec2 point, const UiScreen& screen) override;

protected:
    bool removes_existing() const override { return false; }
};

} // namespace vantor
