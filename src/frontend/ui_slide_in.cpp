/*
 * Slides a UI element in from a screen edge and out again. Despite its name, startingPosition is
 * the current position, and anchoredPosition is the target it eases towards. OpenWindow() throws
 * the current position off by a screen, CloseWindow() moves the target, and update() closes the
 * gap along one axis and writes the result to the rect. awake() must have read the rect first.
 */
#include "ui_slide_in.hpp"

#include "platform/core/engine.hpp"

#include <algorithm>

namespace vantor {

const ClassInfo& UI_SlideIn::info() {
    static const ClassInfo table = ClassBuilder<UI_SlideIn>("UI_SlideIn")
                                       .field("slideType", &UI_SlideIn::slideType,
                                              enum_kind<SlideType>({{"FromBottom", SlideType::FromBottom},
                                                                    {"FromTop", SlideType::FromTop},
                                                                    {"FromLeft", SlideType::FromLeft},
                                                                    {"FromRight", SlideType::FromRight}}))
                                       .state("anchoredPosition", &UI_SlideIn::anchoredPosition)
                                       .state("startingPosition", &UI_SlideIn::startingPosition)
                                       .field("smooth", &UI_SlideIn::smooth)
                                       .handler("OpenWindow", &UI_SlideIn::OpenWindow)
                                       .handler("CloseWindow", &UI_SlideIn::CloseWindow)
                                       .build();
    return table;
}

// Here T is the same on each update, so it sets the share of the remaining distance covered per
// call, not progress over time: 0.5 covers half of it, 0.2 only 0.104. T at or below 0 stays at
// FROM, at or above 1 reaches TO.
float smoothstep(float from, float to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    const float s = t * t * (3.0f - 2.0f * t);
    return from + (to - from) * s;
}

void UI_SlideIn::awake() {
    rectObject = game_object().get_component<RectTransform>();
    if (!rectObject) {
        engine().log().error("UI_SlideIn: " + game_object().path() + " has no Rect to slide");
        return;
    }
    // Current position and target begin equal, at the place the scene gives the element.
    startingPosition = rectObject->anchored_position;
    anchoredPosition = rectObject->anchored_position;
}

void UI_SlideIn::on_enable() {
    OpenWindow();
}

void UI_SlideIn::OpenWindow() {
    // One screen away from the current position, so that reopening mid-slide starts from where the
    // element is now.
    const glm::vec2 screen = ui_reference_extent(engine().screen_size()); // in anchored units
    // Only the current position moves; the target stays. With a screen 1080 units high, an element
    // at y 0 sliding from the bottom starts at -1080.
    switch (slideType) {
    case SlideType::FromBottom:
        startingPosition.y -= screen.y;
        break;
    case SlideType::FromTop:
        startingPosition.y += screen.y;
        break;
    case SlideType::FromLeft:
        startingPosition.x -= screen.x;
        break;
    case SlideType::FromRight:
        startingPosition.x += screen.x;
        break;
    }
    // Placed at once, without waiting for update(), so the element is not left showing at its old
    // place.
    place();
}

// Sets the target only; update() does the moving. The target is an absolute anchored position, not
// an offset: 1.25 times a height of 1080 gives y 1350.
void UI_SlideIn::CloseWindow() {
    const glm::vec2 screen = ui_reference_extent(engine().screen_size()); // in anchored units
    // Vertical slides leave upwards; horizontal ones go back out past the edge they came from, as a
    // vertical target alone would never move them.
    switch (slideType) {
    case SlideType::FromBottom:
    case SlideType::FromTop:
        anchoredPosition.y = 1.25f * screen.y;
        break;
    case SlideType::FromLeft:
        anchoredPosition.x = -1.25f * screen.x;
        break;
    case SlideType::FromRight:
        anchoredPosition.x = 1.25f * screen.x;
        break;
    }
}

// Eases only the slide's own axis and leaves the other coordinate alone. With smooth at 0.5, a
// start of -1080 and a target of 0, the element goes to -540, then -270.
void UI_SlideIn::update() {
    if (horizontal())
        startingPosition.x = smoothstep(startingPosition.x, anchoredPosition.x, smooth);
    else
        startingPosition.y = smoothstep(startingPosition.y, anchoredPosition.y, smooth);
    place();
}

void UI_SlideIn::place() {
    // Without a rect, which awake() has logged, the positions still change but nothing is drawn
    // from them.
    if (rectObject) rectObject->anchored_position = startingPosition;
}

} // namespace vantor
