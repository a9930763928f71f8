#pragma once
// The loading panel's bar: fills its slider from empty to full over `fill_seconds` each time the
// panel is shown. The character panel watches the value and loads the level once it passes 0.99.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

namespace vantor {

class LoadingBar : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    ObjRef slider;             // the object carrying the Slider
    float fill_seconds = 2.0f; // scaled time from empty to full

    void on_enable() override;
    void update() override;
};

} // namespace vantor
