#pragma once
// A cut scene's moving shot: a dolly or crane of its camera, or a prop that moves in the shot (the
// falling plane, the getaway van, the girl running from the goons).

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui.hpp"

#include <glm/glm.hpp>

namespace vantor {

// Moves its object from `from` to `to` (points in its parent's space) over `duration` seconds of
// scaled time, eased in and out, then holds it there. With `aim` the object also turns to face a
// point going from `look_from` to `look_to` on the same ease, else it keeps its rotation. On an
// object with a camera it runs only while the camera is enabled, so a cut scene's second shot starts
// when its sequence cuts to it; its `caption` (optional) shows while the camera does, fading in.
// With `walk`, its Animator's "walk" bool is on while it moves, so a person walks or runs its path.
//
//   { "type": "CutSceneMove", "fields": { "from": [-30, 2, -35], "to": [-18, 9, -24], "aim": true,
//     "look_from": [0, 50, 10], "look_to": [0, 38, 10], "duration": 15, "caption": "/.../Caption1" } }
class CutSceneMove : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    bool aim = false;
    glm::vec3 look_from{0.0f};
    glm::vec3 look_to{0.0f};
    float duration = 1.0f;
    Ref<Text> caption;
    bool walk = false;

    void start() override;
    void update() override;

    // How far along the path the move is, 0 … 1, eased (smoothstep of the elapsed share).
    float progress() const;

    static constexpr float caption_fade = 0.6f; // seconds from the shot's start to a full caption

private:
    bool rolling() const; // a camera's move runs only while the camera is enabled
    void place();

    float elapsed = 0.0f;
    bool walking = false; // what the Animator was last told
};

} // namespace vantor
