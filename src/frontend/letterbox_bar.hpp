#pragma once
// A cut scene's top letterbox bar, `height` reference pixels down from the top of the screen. A
// banner that is up keeps a strip at the top that the interface is laid out below, and a bar laid
// out there would stack under the banner into one thick dark band: the banner's strip counts as
// part of the bar, which keeps only what reaches below it (none when the strip is as tall).
// Followed every frame, so a window resized or a banner shown or hidden during the cut scene keeps it.

#include "platform/core/behaviour.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui.hpp"

namespace vantor {

class LetterboxBar : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    // The bar's whole height from the top of the screen, in reference pixels.
    float height = 72.0f;

    void start() override;
    void update() override;

private:
    void fit();
};

} // namespace vantor
