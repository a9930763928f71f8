#pragma once
// The fighting package's game controller: watches the hero's Fighter and, once it is knocked out,
// fades in its death text, showing the game's defeat text (GameHooks::defeat_text), and after
// `respawn_delay` seconds of game time resets the scene. It keeps no respawn template: the reset is the
// game's hook (GameHooks::scene_reset), or, without one, the running scene loaded again.
//
//   { "type": "GameController", "fields": { "respawn_delay": 3, "death_text": "/HUD/Dead",
//     "fade_time": 1, "hero": null } }
//
// `hero` empty: the hero is the active hero Fighter on the object with the hero's tag
// (Fighter::hero_of, GameHooks::hero_tag).

#include "platform/core/behaviour.hpp"
#include "platform/kit/fighter.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/ui.hpp"

namespace vantor {

class GameController : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr float max_respawn_delay = 5.0f;

    float respawn_delay = 3.0f; // from the defeat to the scene reset, 0 to 5 seconds
    Ref<Text> death_text;       // switched on and faded in at the defeat
    float fade_time = 1.0f;     // seconds of the fade
    Ref<Fighter> hero;

    void update() override;
    bool defeated() const { return defeated_; }
    // The scene reset: the game's hook, or the running scene again.
    void reset_scene();

private:
    Fighter* watched_hero();
    DelayedAction defeat();
    Ref<Fighter> found_hero_;
    bool defeated_ = false;
};

} // namespace vantor
