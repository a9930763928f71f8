/*
 * Turns the pointer's offset from an origin into axis values between -1 and 1. Activation creates
 * the axes in use, a press sets origin_, and every drag or release ends in write(), which stores
 * the value and passes it on to the axes. The two controls differ only in where a press puts the
 * origin and in whether they clear a name before registering it.
 */
#include "platform/interface/virtual_controls.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/reflection.hpp"

#include <algorithm>

namespace vantor {

namespace {

// The fields live in the shared base: their member pointers are taken as the control's own.
template <class C, class T> T C::*member(T AxisControl::*m) {
    // A pointer to a base member has the base's type, so the class C has to be put in by this
    // cast.
    return static_cast<T C::*>(m);
}

template <class C> ClassInfo control_table(const char* name) {
    return ClassBuilder<C>(name)
        .field("range", member<C>(&AxisControl::range))
        .field("axes", member<C>(&AxisControl::axes),
               enum_kind<AxisControl::Axes>({{"both", AxisControl::Axes::both},
                                             {"horizontal", AxisControl::Axes::horizontal},
                                             {"vertical", AxisControl::Axes::vertical}}))
        .field("horizontal_axis", member<C>(&AxisControl::horizontal_axis))
        .field("vertical_axis", member<C>(&AxisControl::vertical_axis))
        .check([](const C& c) -> LoadError {
            // Written as a negation so that NaN fails too; pointer_dragged divides by range.
            if (!(c.range > 0.0f)) return "range must be more than 0";
            // Only an axis in use needs a name: with axes "vertical" an empty horizontal_axis
            // loads.
            if (c.axes != AxisControl::Axes::vertical && c.horizontal_axis.empty())
                return "horizontal_axis needs a name";
            if (c.axes != AxisControl::Axes::horizontal && c.vertical_axis.empty())
                return "vertical_axis needs a name";
            return std::nullopt;
        })
        .build();
}

} // namespace

void register_interface(ClassRegistry& registry) {
    registry.add<Joystick>();
    registry.add<TouchPad>();
}

const ClassInfo& Joystick::info() {
    static const ClassInfo table = control_table<Joystick>("Joystick");
    return table;
}

const ClassInfo& TouchPad::info() {
    static const ClassInfo table = control_table<TouchPad>("TouchPad");
    return table;
}

void AxisControl::on_activated() {
    VirtualAxes& registry = engine().input().axes();
    auto add = [&](const std::string& name) {
        // Must come before register_axis, so that the name is free for the new axis.
        if (removes_existing()) registry.unregister_axis(name);
        auto axis = std::make_shared<VirtualAxis>(name);
        registry.register_axis(axis);
        return axis;
    };
    value_ = {0.0f, 0.0f};
    // An axis not in use stays null, which write() and on_deactivated() test for.
    if (axes != Axes::vertical) horizontal_ = add(horizontal_axis);
    if (axes != Axes::horizontal) vertical_ = add(vertical_axis);
}

void AxisControl::on_deactivated() {
    VirtualAxes& registry = engine().input().axes();
    // Only our own: a later registration under the same name may have taken it over.
    for (auto* axis : {&horizontal_, &vertical_}) {
        // The name comes from the axis itself, since the public field may have changed since
        // activation.
        if (*axis && registry.find((*axis)->name()) == axis->get()) registry.unregister_axis((*axis)->name());
        axis->reset();
    }
    value_ = {0.0f, 0.0f};
}

void AxisControl::pointer_dragged(glm::vec2 point, const UiScreen&) {
    // With range 100, an offset of (50, -150) gives (0.5, -1.5), clamped to (0.5, -1). Each
    // component is clamped alone, so a diagonal can reach (1, 1).
    write(glm::clamp((point - origin_) / range, glm::vec2(-1.0f), glm::vec2(1.0f)));
}

void AxisControl::write(glm::vec2 value) {
    value_ = value;
    if (horizontal_) horizontal_->update(value.x);
    if (vertical_) vertical_->update(value.y);
}

void Joystick::pointer_pressed(glm::vec2 point, const UiScreen& screen) {
    // A press off the centre counts at once: 30 pixels to the right at range 100 writes 0.3.
    // Without a centre the press point is the origin and the value starts at 0.
    origin_ = Input::centre_of(game_object(), screen).value_or(point);
    pointer_dragged(point, screen);
}

void TouchPad::pointer_pressed(glm::vec2 point, const UiScreen&) {
    origin_ = point;
    write({0.0f, 0.0f});
}

} // namespace vantor
