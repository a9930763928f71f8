/*
 * Copies the master volume to the slider on enabling, then writes the slider's value back whenever
 * it differs from shown_.
 */
#include "master_volume.hpp"

#include "platform/core/engine.hpp"

namespace vantor {

const ClassInfo& MasterVolume::info() {
    static const ClassInfo table =
        ClassBuilder<MasterVolume>("MasterVolume").field("slider", &MasterVolume::slider).build();
    return table;
}

void MasterVolume::on_enable() {
    if (Slider* s = need(slider)) {
        s->set_value(engine().audio().master_volume());
        // Read back from the slider, so update() does not take this assignment for a player's
        // move.
        shown_ = s->value();
    }
}

void MasterVolume::update() {
    Slider* s = slider.get();
    if (!s || s->value() == shown_) return;
    shown_ = s->value();
    engine().audio().set_master_volume(shown_);
}

} // namespace vantor
