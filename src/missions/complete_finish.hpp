#pragma once
// The finish of the girl's rescue: on the finish block that the pickup switches on. When the hero
// touches it, the girl stands on her own again, the on-screen controls and the hero's camera go off
// and the completion camera comes on; the level is recorded in "Unlock" at once. Five seconds of
// game time later the completion panel shows, the reward is paid and an interstitial is requested.
// Time and sound keep running. Only the run's first end finishes (LevelRun, mission_progress.hpp): a
// touch after it does nothing.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

#include <cstdint>

namespace vantor {

class GameObject;

class CompleteFinish : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr float completion_delay = 5.0f;
    static constexpr std::int32_t reward = 300;

    // Configured fields, in declaration order.
    ObjRef CompleteCam;       // the completion camera
    ObjRef Complete_Penal;    // the completion panel
    ObjRef PlayerRescueGirls; // the girl shown in the hero's arms
    ObjRef MobileControl;     // the on-screen controls
    ObjRef RescueeGirl;       // the rescued girl as a standing figure, on at the finish
    ObjRef PlayerCam;         // the hero's camera

    // A contact with the block begins: hands the other object to contact().
    void on_trigger_enter(Collider& other) override;
    // What a contact that begins with the object `other` does (the finish, for the hero only).
    void contact(const GameObject& other);

    // The completion, five seconds of game time after the finish.
    DelayedAction Wait();

private:
    std::int32_t a = 0; // the stored level as last read
};

} // namespace vantor
