#pragma once
// The guidance arrow: turns its object every frame so that its forward axis points at the mission's
// active checkpoint (the active object tagged "Arrow"), measures the hero's distance to it, writes
// that distance to the debug log on the first frame, and keeps the screen awake.

#include "platform/core/behaviour.hpp"
#include "platform/core/reflection.hpp"

#include <cstdint>
#include <string_view>

namespace vantor {

class Transform;

class ArrowController : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    std::int32_t distancetraveled = 0; // the first frame's distance, the fraction cut off
    std::int32_t totaldistance = 0;    // running sum of the distances taken
    bool distancecheck = false;        // the distance has been taken

    void start() override;
    void update() override;

    // The transform of an active object tagged "Arrow", or null.
    Transform* GetActiveCheckPoint() const;
    // The transform of an active object tagged "Player", or null.
    Transform* GetActivePlayer() const;

private:
    float _distance = 0.0f;
};

// The first active object tagged `tag` in scene order, or null. Switched-off subtrees are skipped
// whole, so the search costs what is switched on, not the whole scene.
GameObject* find_active_tagged(const Scene& scene, std::string_view tag);

} // namespace vantor
