#pragma once
// The flight stick's reader: every frame while the stick is on it hands the stick's two axes
// ("Horizontal_1" sideways, "Vertical_1" forward) to the hero's fly mode as its steering
// (FlyMode::set_steering on the active object tagged "Player"), and drives the hero's flight
// animation and the wind effect.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

namespace vantor {

class FlyControl : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    ObjRef WindEffect; // shown while the hero flies forward

    // The hero has been flying forward since the last return to hover.
    static inline bool Not = false; // "not" in the class table (a C++ keyword)

    void update() override;
};

// The fly-mode toggle on the hero's object, beside its FlyMode: each frame in which a fly request
// (Game_Play::Fly) is pending and the locomotion allows a change, the fly mode flips
// (FlyMode::request_toggle) and the request is cleared; otherwise the request stays pending. It sits
// before FlyingControl on the object, so it honours a request before the hover controller sees it.
class FlyModeToggle : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    void update() override;

private:
    bool reported_ = false; // a missing fly mode is reported once
};

} // namespace vantor
