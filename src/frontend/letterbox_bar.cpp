#include "letterbox_bar.hpp"

#include "platform/core/engine.hpp"

#include <algorithm>

namespace vantor {

const ClassInfo& LetterboxBar::info() {
    static const ClassInfo table =
        ClassBuilder<LetterboxBar>("LetterboxBar").field("height", &LetterboxBar::height).build();
    return table;
}

void LetterboxBar::start() {
    fit();
}

void LetterboxBar::update() {
    fit();
}

void LetterboxBar::fit() {
    auto* rect = game_object().get_component<RectTransform>();
    if (!rect) return;
    const Engine& e = engine();
    const UiScreen screen = e.ui_screen();
    // What the ads keep above the interface's area (the screen's own top inset is not theirs).
    const float kept = screen.size.y - e.safe_insets().top - (screen.area.y + screen.area.w);
    const float scale = ui_scale(screen);
    const float below = scale > 0.0f ? std::max(0.0f, height - std::max(0.0f, kept) / scale) : height;
    // Anchored to the top edge of the area: the bar hangs down from it.
    rect->anchor.y = 1.0f;
    rect->anchored_position.y = -below * 0.5f;
    rect->size.y = below;
    if (auto* image = game_object().get_component<Image>()) image->set_enabled(below > 0.5f);
}

} // namespace vantor
