#pragma once
// The plane rescue that travels with the hero: three people carried one by one (first, second,
// third) from where they wait to a drop place. Each volume the hero touches carries a tag
// ("Player11" … "Player16") that picks one stage; the stage switches scene objects at once and after
// a short wait of game time, and the volume it switches on starts the next stage. No stage counter:
// the scene's on/off states are the progress. The third drop records the level in "Unlock", stops
// time and sound two seconds later, and two seconds of real time after that shows the completion
// panel and pays the reward. No advert. The third drop finishes as the run's first end only
// (LevelRun, mission_progress.hpp): a drop after it records nothing.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

#include <cstdint>

namespace vantor {

class GameObject;

class Plane_Levels : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr float stage_delay = 2.0f; // game time, every stage
    static constexpr float panel_delay = 2.0f; // real time, after the third drop
    static constexpr std::int32_t reward = 300;

    // Configured fields, in declaration order.
    ObjRef FPickGril;
    ObjRef FPickCube;
    ObjRef FDropGrilCube;
    ObjRef FDropGril;
    ObjRef SPickGril;
    ObjRef SPickCube;
    ObjRef SDropCube;
    ObjRef SDropGirl;
    ObjRef TPickGril;
    ObjRef TPickCube;
    ObjRef TDropCube;
    ObjRef TDropGirl;
    // The three people as shown in the hero's arms.
    ObjRef Player1Rescue;
    ObjRef Player2Rescue;
    ObjRef Player3Rescue;
    ObjRef Complete_Penal; // the completion panel

    // A contact of the hero's body with a volume begins: hands the volume's object to contact().
    void on_trigger_enter(Collider& other) override;
    // What a contact that begins with the object `other` does: the stage of its tag, if any.
    void contact(const GameObject& other);

    // One delayed action per stage.
    DelayedAction wait1();
    DelayedAction wait2();
    DelayedAction wait3();
    DelayedAction wait4();
    DelayedAction wait5();
    DelayedAction wait6();

private:
    std::int32_t a = 0;
};

} // namespace vantor
