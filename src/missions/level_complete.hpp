#pragma once
// The mission finish that travels with the hero. It ends a level in one of two ways: by delivery
// (the hero touches the pickup volume at the injured person, then the drop volume at the hospital)
// or by knock-outs (every frame the stored knock-out count is compared with the stored level's
// knock-outs in the level table, core/levels.hpp). Either way the level is recorded in "Unlock" at
// once, and three seconds of game time later the reward is paid, the completion panel shows, time
// and sound stop and an interstitial is requested. Only the run's first end finishes (LevelRun,
// mission_progress.hpp): a delivery or a count reached after it records nothing.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

#include <cstdint>

namespace vantor {

class GameObject;

class Level_Complete : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr float completion_delay = 3.0f;
    static constexpr std::int32_t reward = 300;

    // Configured fields, in declaration order.
    ObjRef complete;         // the completion panel
    ObjRef InjuredGirl;      // the injured person lying at the pickup place
    ObjRef HospitalDropCube; // the drop volume and marker at the hospital, on at pickup
    ObjRef HospitalDropGirl; // the injured person shown delivered at the hospital
    ObjRef playerhandGirl;   // the injured person shown in the hero's arms

    // The knock-out check runs while this is true: armed at program start and at every level's
    // set-up (Level_Manager), disarmed by a knock-out finish, armed again by "start" or by the
    // panel's Next. Shared by every instance.
    static inline bool Adss = true;

    // The public handler "start": arms the knock-out check and lets time run. The engine's start of
    // the behaviour does not call it: the level's set-up has armed the check already. A run that
    // has ended stays so (mission_progress.hpp): a count reached after "start" records nothing.
    void start_handler();

    // The knock-out check, every frame while active (also at time scale 0).
    void update() override;
    // A contact of the hero's body with a volume begins: hands the volume's object to contact().
    void on_trigger_enter(Collider& other) override;
    // What a contact that begins with the object `other` does (pickup, delivery).
    void contact(const GameObject& other);

    DelayedAction Wait();
    DelayedAction wait2();

private:
    std::int32_t a = 0;
};

} // namespace vantor
