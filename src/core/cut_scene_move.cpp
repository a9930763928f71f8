/*
 * Moves an object between two points on a smoothstep ease and can turn it towards a second moving
 * point. start() puts it at the beginning of its path; after that update() asks rolling() whether
 * the shot is live, adds the frame's time to elapsed and calls place(), which gets its share of
 * the path from progress(). Position, aim and caption fade all follow from elapsed, so it has to
 * be advanced before place() runs.
 */
#include "cut_scene_move.hpp"

#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"

#include <algorithm>

namespace vantor {

const ClassInfo& CutSceneMove::info() {
    static const ClassInfo table = ClassBuilder<CutSceneMove>("CutSceneMove")
                                       .field("from", &CutSceneMove::from)
                                       .field("to", &CutSceneMove::to)
                                       .field("aim", &CutSceneMove::aim)
                                       .field("look_from", &CutSceneMove::look_from)
                                       .field("look_to", &CutSceneMove::look_to)
                                       .field("duration", &CutSceneMove::duration)
                                       .field("caption", &CutSceneMove::caption)
                                       .field("walk", &CutSceneMove::walk)
                                       .state("elapsed", &CutSceneMove::elapsed)
                                       .state("walking", &CutSceneMove::walking)
                                       .check([](const CutSceneMove& m) -> LoadError {
                                           // Written as a negated comparison so that a NaN
                                           // duration is refused too. progress() divides by this
                                           // value.
                                           if (!(m.duration > 0.0f) || m.duration > 3600.0f)
                                               return "duration must be above 0 and at most 3600 seconds";
                                           return std::nullopt;
                                       })
                                       .build();
    return table;
}

float CutSceneMove::progress() const {
    const float t = std::clamp(elapsed / duration, 0.0f, 1.0f);
    // A quarter of the time gives 0.25 * 0.25 * 2.5 = 0.15625 of the path, half the time gives
    // 0.5.
    return t * t * (3.0f - 2.0f * t);
}

bool CutSceneMove::rolling() const {
    const Camera* camera = game_object().get_component<Camera>();
    return !camera || camera->enabled();
}

void CutSceneMove::place() {
    const float s = progress();
    Transform& t = transform();
    t.set_local_position(glm::mix(from, to, s));
    if (!aim) return;
    glm::vec3 target = glm::mix(look_from, look_to, s);
    // The aim points are in the parent's space, like the path; w = 1 makes the parent's
    // translation count as well as its rotation and scale.
    if (const GameObject* parent = game_object().parent())
        target = glm::vec3(parent->transform().world_matrix() * glm::vec4(target, 1.0f));
    t.look_at(target);
}

void CutSceneMove::start() {
    elapsed = 0.0f;
    place();
    if (Text* c = caption.get()) c->set_enabled(rolling());
}

void CutSceneMove::update() {
    const bool on = rolling();
    if (Text* c = caption.get()) {
        if (c->enabled() != on) c->set_enabled(on);
        if (on) c->color.w = std::clamp(elapsed / caption_fade, 0.0f, 1.0f);
    }
    // The step is 0 while the camera is off, after the move has ended and while scaled time stands
    // still, so each of these also turns the walk bool off below.
    const float step = on && elapsed < duration ? engine().time().delta_time() : 0.0f;
    if (walk && (step > 0.0f) != walking) {
        walking = step > 0.0f;
        if (Animator* a = game_object().get_component<Animator>()) a->set_bool("walk", walking);
    }
    if (step <= 0.0f) return;
    // The cap makes the last step land exactly on `to` and lets the next update see the move as
    // over.
    elapsed = std::min(duration, elapsed + step);
    place();
}

} // namespace vantor
