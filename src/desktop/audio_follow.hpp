#pragma once
// The sounds that follow the game's state rather than a play call: footsteps while the hero walks or
// runs on the ground, wind while he flies, a jingle when the mission complete or failed panel turns
// on, the music loop while the main menu runs. Read once a frame; no heap allocation in a frame.

#include "platform/core/object_ref.hpp"

#include <cstdint>

namespace vantor {

class Engine;
class Scene;

struct FollowWants {
    bool footsteps = false; // loops: on while true
    bool wind = false;
    bool music = false;
    bool complete = false; // one-shots: true in the frame their panel turned on
    bool fail = false;
};

class SoundFollower {
public:
    FollowWants update(const Engine& engine);

private:
    GameObject* hero(const Scene& scene, std::uint64_t frame);
    bool turned_on(const Scene& scene, ObjRef& panel, const char* path, bool& was_on, bool search);

    ObjRef hero_;
    ObjRef complete_panel_;
    ObjRef fail_panel_;
    bool complete_on_ = false;
    bool fail_on_ = false;
    std::uint64_t next_search_ = 0; // objects looked for again from this frame on
};

} // namespace vantor
