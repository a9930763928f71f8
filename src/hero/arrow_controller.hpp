#pragma once
// The guidance arrow: turns its object every frame so that its forward axis points at the mission's
// active checkpoint (the active object tagged "Arrow"), measures the hero's distance to it, writes
// that distance to the debug log on the first frame, and keeps the screen awake.
//
//   { "type": "ArrowController", "fields": { "ring_radius": 0.6, "height": 2.7, "tilt": -30,
//     "cameras": ["/PlayerCam", "/FlyCamera"], "distance_text": "/HUD/ArrowDistance" } }
//
// With a ring_radius the arrow floats that far from the hero on the side of the checkpoint, `height`
// above his feet (over his head, where the chase camera sees it past him, never under his legs),
// pointing the checkpoint's way on the level. Its flat face is turned towards the view: with an
// active object among `cameras` (the last one, listed in scene order as the view picks the last
// active camera), the arrow turns about its pointing axis so that its
// face looks at that camera, and tips its nose up (the checkpoint lies ahead of the camera) or down
// (it lies towards the camera) by up to `tilt` degrees, as far as it takes to show its whole length,
// so that it reads as an arrow whether the checkpoint is ahead, to a side or behind. With no such
// camera it keeps its face up and stays tipped `tilt` degrees nose down (negative: nose up, which
// from behind reads as "ahead"). With 0 it stays where its object is put and points straight at the
// checkpoint. The distance text, when set, reads the whole metres to the checkpoint ("42 m"), empty
// with no checkpoint.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/ui.hpp"
#include "platform/core/reflection.hpp"

#include <glm/glm.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace vantor {

class Transform;

class ArrowController : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    std::int32_t distancetraveled = 0; // the first frame's distance, the fraction cut off
    std::int32_t totaldistance = 0;    // running sum of the distances taken
    bool distancecheck = false;        // the distance has been taken
    float ring_radius = 0.0f;
    float height = 0.0f;
    float tilt = 0.0f; // degrees nose down, with a ring_radius (with a camera: the most it tips)
    std::vector<ObjRef> cameras;
    Ref<Text> distance_text;

    void start() override;
    void update() override;

    // The transform of an active object tagged "Arrow", or null.
    Transform* GetActiveCheckPoint() const;
    // The transform of an active object tagged "Player", or null.
    Transform* GetActivePlayer() const;

private:
    void show_distance(bool shown);
    // The arrow at `at` pointing the level direction `dir`, its face towards the view.
    void orient(glm::vec3 at, glm::vec3 dir);
    float _distance = 0.0f;
    std::int32_t shown_metres_ = -1; // what the distance text reads, -1 for nothing
};

// The first active object tagged `tag` in scene order, or null. Switched-off subtrees are skipped
// whole, so the search costs what is switched on, not the whole scene.
GameObject* find_active_tagged(const Scene& scene, std::string_view tag);

} // namespace vantor
