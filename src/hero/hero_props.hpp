#pragma once
// Scene helpers of the hero: the blows that the kick, the electric bolts and the laser deal through
// the fighting package, effects that follow the hero, and the skin worn by every player object.
//
//   { "type": "Strike", "fields": { "reach": 0.9, "damage": 50, "interval": 0.5, "while_bool": "kick",
//                                   "knock_back": 0.8, "heavy": true } }
//   { "type": "FollowHero" }
//   { "type": "HeroSkin", "fields": { "source": "/Players/Player_Car0/Hero/Body" } }
//   { "type": "ScreenTint", "fields": { "peak": 0.1, "fade": 0.35 } }

#include "platform/core/behaviour.hpp"
#include "platform/core/components.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

#include <glm/glm.hpp>

#include <string>

namespace vantor {

// While it runs (and, with `while_bool`, while the hero's animator holds that boolean), the hero
// deals a blow every `interval` seconds of game time, the first at once: each standing enemy whose
// collider is within a sphere of `reach` just ahead of the hero takes `damage` (Fighter::hit_in_reach),
// is knocked `knock_back` metres away from him and, with `heavy`, the game holds for a hit-stop and
// the view shakes (Blow). A blow that hits anyone plays the audio source on the same object (the
// ability's hit sound). Nothing happens while time stands still.
class Strike : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    float reach = 1.0f;
    float damage = 50.0f;
    float interval = 0.5f;
    std::string while_bool; // empty: strikes whenever its object is on
    float knock_back = 0.0f;
    bool heavy = false;

    void update() override;
    void on_disable() override { wait_ = 0.0f; }

private:
    float wait_ = 0.0f; // until the next blow
};

// Keeps its object at the hero's position and rotation (the first active hero fighter tagged
// "Player"), so that effects shown with the powers appear on whichever player object is in use.
// `offset` is added to the position in world axes (the guidance arrow floats above his head); with
// `follow_rotation` off the object keeps its own rotation.
class FollowHero : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    glm::vec3 offset{0.0f};
    bool follow_rotation = true;
    void update() override;
};

// When its object starts, its skinned mesh takes the material of `source`, the mesh the level
// manager dresses in the chosen character: the other player objects wear the same skin.
class HeroSkin : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    Ref<SkinnedMesh> source;

    void start() override;
};

// A brief tint of the screen: each time its object is switched on, the alpha of its Image starts at
// `peak` and eases down to `rest` over `fade` seconds of unscaled time (a paused game still sees it
// go), keeping the image's colour.
class ScreenTint : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    float peak = 0.1f;
    float rest = 0.0f;
    float fade = 0.35f;

    void on_enable() override;
    void update() override;

private:
    void show(float alpha);
    float shown_ = 0.0f; // seconds since switched on
};

} // namespace vantor
