#pragma once
// The stop of the getaway vehicle: on the volume that drives with it. When the hero touches it, the
// on-screen controls and the hero's camera go off, the vehicle's path follower is paused for good
// (nothing resumes it), the driver shows beside it and the vehicle's camera comes on; the level is
// recorded in "Unlock" at once. Five seconds of game time later the completion panel shows, the
// reward is paid and an interstitial is requested. Time and sound keep running. Only the run's first
// end finishes (LevelRun, mission_progress.hpp): a touch after it does nothing.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

#include <cstdint>

namespace vantor {

class GameObject;

class Level1Complete : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr float completion_delay = 5.0f;
    static constexpr std::int32_t reward = 300;

    // Configured fields, in declaration order.
    ObjRef ZigCar;          // the vehicle, carrying the path follower that drives it
    ObjRef ZigCarCharacter; // the driver, shown when the vehicle is stopped
    ObjRef CarCamera;       // the vehicle's camera
    ObjRef Complete_Penal;  // the completion panel
    ObjRef PlayerCam;       // the hero's camera
    ObjRef MobileControl;   // the on-screen controls

    // A contact with the volume begins: hands the other object to contact().
    void on_trigger_enter(Collider& other) override;
    // What a contact that begins with the object `other` does (the stop, for the hero only).
    void contact(const GameObject& other);

    // The completion, five seconds of game time after the stop.
    DelayedAction wait();

private:
    void stop_vehicle();

    std::int32_t a = 0;             // the stored level as last read
    bool reported_no_path_ = false; // the vehicle without a path follower has been reported
};

} // namespace vantor
