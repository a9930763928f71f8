/*
 * Moves a slider forward by the frame's share of a set fill time, starting again from its minimum
 * at each enable. It only moves the value; acting on a full bar is left to whoever reads it.
 */
#include "loading_bar.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/ui.hpp"

namespace vantor {

const ClassInfo& LoadingBar::info() {
    static const ClassInfo table = ClassBuilder<LoadingBar>("LoadingBar")
                                       .field("slider", &LoadingBar::slider)
                                       .field("fill_seconds", &LoadingBar::fill_seconds)
                                       .check([](const LoadingBar& b) -> LoadError {
                                           // Written as a negated test so that NaN is refused
                                           // along with zero and negatives; update divides by this
                                           // value.
                                           if (!(b.fill_seconds > 0.0f))
                                               return "fill_seconds must be above 0";
                                           return std::nullopt;
                                       })
                                       .build();
    return table;
}

void LoadingBar::on_enable() {
    if (GameObject* o = need(slider))
        if (auto* s = o->get_component<Slider>()) s->set_value(s->min_value);
}

void LoadingBar::update() {
    GameObject* o = need(slider);
    auto* s = o ? o->get_component<Slider>() : nullptr;
    if (!s) return;
    const float span = s->max_value - s->min_value;
    // Scaling by the span makes the fill time the same for any range. Over 2 seconds, a 0.02
    // second frame adds 0.01 on a 0 to 1 slider and 1 on a 0 to 100 one.
    const float step = static_cast<float>(engine().time().delta()) * span / fill_seconds;
    s->set_value(s->value() + step);
}

} // namespace vantor
