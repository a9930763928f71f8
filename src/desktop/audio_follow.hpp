#pragma once
// The sounds that follow the game's state rather than a play call: footsteps while the hero walks or
// runs on the ground, wind while he flies, the laser's hum while its beam is on, a jingle when the
// mission complete or failed panel turns on, a knock-out when an enemy goes down, and the music: the menu's loop in the main menu, and in
// a level a calm theme while the hero explores and a faster one while enemies are after him or the
// countdown is under 20 s. Read once a frame; no heap allocation in a steady frame.

#include "platform/core/object_ref.hpp"

#include <cstdint>
#include <vector>

namespace vantor {

class Engine;
class Fighter;
class Scene;

enum class MusicTheme { none, menu, calm, fight };

struct FollowWants {
    bool footsteps = false; // loops: on while true
    bool wind = false;
    bool laser = false;
    MusicTheme music = MusicTheme::none;
    std::uint64_t scene = 0; // the running scene's serial: a new one is a new load
    bool complete = false;   // one-shots: true in the frame their panel turned on
    bool fail = false;
    bool knockout = false; // true in a frame in which more enemies are down than in the one before
};

class SoundFollower {
public:
    // The fight theme plays on this long after the last enemy gave up the chase, so that an enemy
    // at the edge of his sight does not flip the music back and forth.
    static constexpr double fight_linger = 4.0;
    // The countdown under this many seconds plays the fight theme.
    static constexpr float hurry_seconds = 20.0f;

    SoundFollower();
    FollowWants update(const Engine& engine);

private:
    GameObject* hero(const Scene& scene, std::uint64_t frame);
    GameObject* found(const Scene& scene, ObjRef& ref, const char* path, bool search);
    bool turned_on(const Scene& scene, ObjRef& panel, const char* path, bool& was_on, bool search);
    MusicTheme level_theme(const Scene& scene, bool& knockout);

    ObjRef hero_;
    ObjRef complete_panel_;
    ObjRef fail_panel_;
    ObjRef laser_;
    bool complete_on_ = false;
    bool fail_on_ = false;
    std::uint64_t scene_ = 0;
    double fight_until_ = -1.0; // game time (unscaled) to which the fight theme lasts
    int enemies_down_ = 0;      // in the last frame of this scene
    std::vector<Fighter*> fighters_; // kept between frames: its room is reused
    std::uint64_t next_search_ = 0;  // objects looked for again from this frame on
};

} // namespace vantor
