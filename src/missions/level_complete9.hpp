#pragma once
// The drop of the dying man, which finishes the level: on the drop volume. When the hero touches it
// the level is recorded in "Unlock" at once; two seconds of game time later the man shows delivered,
// the completion panel shows, the reward is paid and an interstitial is requested. Time and sound
// keep running, and so do the controls. Only the run's first end finishes (LevelRun,
// mission_progress.hpp): stepping off the drop and back does nothing.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

#include <cstdint>

namespace vantor {

class GameObject;

class Level_Complete9 : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr float completion_delay = 2.0f;
    static constexpr std::int32_t reward = 300;

    // Configured fields, in declaration order.
    ObjRef PlayerDaiyingMan; // the man shown in the hero's arms
    ObjRef DropDaiyingMan;   // the man shown delivered at the drop place
    ObjRef Complete_Penal;   // the completion panel

    // A contact with the volume begins: hands the other object to contact().
    void on_trigger_enter(Collider& other) override;
    // What a contact that begins with the object `other` does (the drop, for the hero only).
    void contact(const GameObject& other);

    // The completion, two seconds of game time after the drop.
    DelayedAction wait();

private:
    std::int32_t a = 0; // the stored level as last read
};

} // namespace vantor
