#pragma once
// The sound panel's volume control: a slider that sets the master volume while it moves, and shows
// the current master volume when it appears.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui.hpp"

namespace vantor {

class MasterVolume : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    Ref<Slider> slider;

    void on_enable() override;
    void update() override;

private:
    float shown_ = -1.0f; // the slider value last applied
};

} // namespace vantor
