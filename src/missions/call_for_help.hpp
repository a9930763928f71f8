#pragma once
// A person waiting for rescue calls for help when the hero comes near: on the person's object, beside
// a trigger volume that reaches as far as the call is heard and an AudioSource that plays it. The
// hero entering the volume hears the call at once (unless he heard it less than `interval` ago), and
// again every `interval` seconds of game time while he stays inside. A rescued person is switched
// off: the call in the air stops and none follows. The figures shown in the hero's arms and at the
// drop point are placed without it.
//
// It runs on the volume's contacts only (enter and stay, which the physics delivers for the hero
// inside anyway): no update, nothing while the hero is away, no heap allocation of its own.

#include "platform/core/behaviour.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/services.hpp"

#include <string>

namespace vantor {

class CallForHelp : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    std::string clip = "help"; // the call, played on the object's AudioSource
    float interval = 6.0f;     // seconds of game time between two calls while the hero is near

    void on_trigger_enter(Collider& other) override;
    void on_trigger_stay(Collider& other) override;
    void on_disable() override;

private:
    void call_when_due(const Collider& other);

    double next_call_ = 0.0; // game time from which the hero hears the next call
    bool called_ = false;    // a call was made (next_call_ holds)
    SoundHandle sound_ = 0;  // the last call, stopped if the person is rescued while it sounds
};

} // namespace vantor
