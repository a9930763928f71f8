#pragma once
// Scene helpers of the hero: the blows that the kick, the electric bolts and the laser deal through
// the fighting package, effects that follow the hero, and the skin worn by every player object.
//
//   { "type": "Strike", "fields": { "reach": 0.9, "damage": 50, "interval": 0.5, "while_bool": "kick" } }
//   { "type": "FollowHero" }
//   { "type": "HeroSkin", "fields": { "source": "/Players/Player_Car0/Hero/Body" } }

#include "platform/core/behaviour.hpp"
#include "platform/core/components.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

#include <glm/glm.hpp>

#include <string>

namespace vantor {

// While it runs (and, with `while_bool`, while the hero's animator holds that boolean), the hero
// deals a blow every `interval` seconds of game time, the first at once: each standing enemy whose
// collider is within a sphere of `reach` just ahead of the hero takes `damage` (Fighter::hit_in_reach).
// A blow that hits anyone plays the audio source on the same object (the ability's hit sound).
// Nothing happens while time stands still.
class Strike : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    float reach = 1.0f;
    float damage = 50.0f;
    float interval = 0.5f;
    std::string while_bool; // empty: strikes whenever its object is on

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

} // namespace vantor
