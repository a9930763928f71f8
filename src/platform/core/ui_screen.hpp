#pragma once
// The screen as the interface lays out on it: its size in pixels and the part of it that is free for
// the interface (the safe area: the screen less what its own shape takes, such as a phone's notch or
// punch hole, rounded corners and gesture bar, and less what the front end keeps for itself, such as
// a banner ad's strip at the top of what is left).
//
// The interface is written for a reference screen of 1280x720 pixels. It is laid out in the safe area
// and scaled by the side that is shorter against the reference: scale = min(width / 1280,
// height / 720) of the safe area. So the whole 1280x720 layout always fits: a 4:3 window gets more
// room above and below, a 21:9 one more room at the sides, and no two things written apart meet.
// Anchors follow the safe area's edges, so a wider or taller area gives the edges more room and a
// free 1280x720 screen draws everything exactly as written.

#include <glm/glm.hpp>

namespace vantor {

inline constexpr glm::vec2 ui_reference_screen{1280.0f, 720.0f};

// Pixels at each edge of the screen that the interface keeps clear of (a notch, a punch hole, rounded
// corners, a gesture bar). The 3D view still fills the whole screen under them.
struct SafeInsets {
    float left = 0.0f, right = 0.0f, bottom = 0.0f, top = 0.0f;
    bool operator==(const SafeInsets&) const = default;
};

struct UiScreen {
    glm::vec2 size{ui_reference_screen};
    // x, y (from the bottom-left corner), width, height in pixels.
    glm::vec4 area{0.0f, 0.0f, ui_reference_screen.x, ui_reference_screen.y};

    UiScreen() = default;
    // A screen that is free all over.
    UiScreen(glm::vec2 screen) : size(screen), area(0.0f, 0.0f, screen.x, screen.y) {} // NOLINT: implicit
    // A screen whose top `kept` pixels are not the interface's (kept from 0 to the screen's height).
    static UiScreen below_top(glm::vec2 screen, float kept);
    // A screen less its `insets`, whose top `kept` pixels of what is left are not the interface's.
    // Each inset is kept from 0 to what the screen has left that way, so the area is never negative.
    static UiScreen inside(glm::vec2 screen, SafeInsets insets, float kept);

    bool operator==(const UiScreen&) const = default;
};

// Pixels per reference pixel on that screen (see the top of this file).
float ui_scale(const UiScreen& screen);
// The safe area measured in reference pixels (the units of sizes and anchored positions).
glm::vec2 ui_reference_extent(const UiScreen& screen);

} // namespace vantor
