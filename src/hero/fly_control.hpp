#pragma once
// The flight stick's reader: every frame while the stick is on it hands the stick's two axes
// ("Horizontal_1" sideways, "Vertical_1" forward) to the fly mode as its steering, and drives the
// hero's flight animation and the wind effect.

#include "platform/behaviour.hpp"
#include "platform/object_ref.hpp"
#include "platform/reflection.hpp"

namespace vantor {

class FlyControl : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    ObjRef WindEffect; // shown while the hero flies forward

    // The hero has been flying forward since the last return to hover.
    static inline bool Not = false; // "not" in the class table (a C++ keyword)

    // The fly mode's steering inputs, sideways and forward, each -1 to 1; written only here.
    static inline float steer_h = 0.0f;
    static inline float steer_v = 0.0f;

    void update() override;
};

// The fly-mode toggle on the hero's object: each frame in which a fly request (Game_Play::Fly) is
// pending, it turns fly mode on or off and clears the request. It sits before FlyingControl on the
// object, so it honours a request before the hover controller sees it.
class FlyModeToggle : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    bool flying() const { return flying_; }
    void update() override;

private:
    bool flying_ = false;
};

} // namespace vantor
