#pragma once
// Small behaviours of the Gameplay scene: the electric bolt that flies while the electric power is
// held (fly), a gate that opens while something stands in its volume (Gate), a spinning wheel
// (tyrerotate) and an explosion where an object collides (hitfx).

#include "platform/core/assets.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/components.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

namespace vantor {

// Pushes the bolt along the world's z axis every frame while the electric power is held; parks it
// at the world origin otherwise.
class fly : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr float push = 100.0f; // impulse along world z, every frame

    ObjRef Partical; // the bolt, with a rigid body

    void update() override;

private:
    bool reported_no_body_ = false; // the missing rigid body is named once, not every frame
};

// "IsOpen" on the gate's animator follows the colliders entering and leaving its volume: any enter
// opens it, any leave closes it (no count of who is still inside).
class Gate : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    Ref<Animator> anm;

    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
};

// Turns its object 5 degrees about its own x axis every frame, whatever the frame time or time scale.
class tyrerotate : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr float step_degrees = 5.0f;

    void update() override;
};

// Every solid collision of its object that begins leaves a copy of `explosion` where the object is,
// removed 5 seconds (game time) later, and plays the audio source on the same object, if it has one.
class hitfx : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr double lifetime = 5.0;

    TemplateRef explosion;

    void on_collision_enter(Collision& collision) override;
};

} // namespace vantor
