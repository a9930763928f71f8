#pragma once
// The multi-stage rescue that travels with the hero: people carried one by one from where they wait
// to a drop place. Two courses: four people (first, second, third, last) and, with the
// SecondLevels_ fields, a girl and then a man. Each volume the hero touches carries a tag that picks
// one stage; the stage switches scene objects at once and after a short wait of game time, and the
// volume it switches on starts the next stage. No stage counter: the scene's on/off states are the
// progress. The last drop of a course records the level in "Unlock" and, after the wait, pays the
// reward and shows the completion panel; the "Player9" volume shows the failure panel instead.
// Both as the run's first end only (LevelRun, mission_progress.hpp): a last drop after it records
// nothing, and "Player9" does nothing in a won level.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

#include <cstdint>

namespace vantor {

class GameObject;

class Level5Complete : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    static constexpr float stage_delay = 2.0f;     // every stage but the four-person course's last drop
    static constexpr float last_drop_delay = 3.0f; // the four-person course's last drop
    static constexpr float panel_delay = 2.0f;     // real time, after the two-person course's last drop
    static constexpr std::int32_t reward = 300;

    // Configured fields, in declaration order.
    // Four-person course: waiting people, pickup and drop volumes, delivered people.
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
    ObjRef LPickGril;
    ObjRef LPickCube;
    ObjRef LDropCube;
    ObjRef LDropGirl;
    // The four people as shown in the hero's arms.
    ObjRef Player1Rescue;
    ObjRef Player2Rescue;
    ObjRef Player3Rescue;
    ObjRef Player4Rescue;
    ObjRef Complete_Penal; // the completion panel, shared by both courses
    ObjRef failPenal;      // the failure panel
    // Two-person course.
    ObjRef SecondLevels_FPick;
    ObjRef SecondLevels_SPick;
    ObjRef SecondLevels_FCube;
    ObjRef SecondLevels_SCube;
    ObjRef SecondLevels_PlayerGirls;
    ObjRef SecondLevels_PlayerMan;
    ObjRef SecondLevels_FDropCube;
    ObjRef SecondLevels_SDropCube;
    ObjRef SecondLevels_FDropGirl;
    ObjRef SecondLevels_SDropMan;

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
    DelayedAction wait7();
    DelayedAction wait8();
    DelayedAction wait9();
    DelayedAction wait21();
    DelayedAction wait22();
    DelayedAction wait23();
    DelayedAction wait24();

private:
    std::int32_t a = 0;
};

} // namespace vantor
