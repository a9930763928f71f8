#pragma once
// Slides a UI element in from one edge of the screen each time it is shown, and up and off the top
// when closed. The element rests where the scene places it.

#include "platform/core/behaviour.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui.hpp"

#include <glm/vec2.hpp>

namespace vantor {

class UI_SlideIn : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    enum class SlideType { FromBottom = 0, FromTop = 1, FromLeft = 2, FromRight = 3 };

    SlideType slideType = SlideType::FromBottom;
    float smooth = 0.2f; // the fraction factor applied every frame, 0 to 1

    void awake() override;
    void on_enable() override;
    void update() override;

    void OpenWindow();
    void CloseWindow();

private:
    bool horizontal() const { return slideType == SlideType::FromLeft || slideType == SlideType::FromRight; }
    void place();

    RectTransform* rectObject = nullptr;
    glm::vec2 anchoredPosition{0.0f}; // the target
    glm::vec2 startingPosition{0.0f}; // where the element is now
};

// from + (to - from) * s, s = 3t^2 - 2t^3 with t clamped to 0..1.
float smoothstep(float from, float to, float t);

} // namespace vantor
