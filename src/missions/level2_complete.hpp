#pragma once
// The pickup of the drowning girl: on the volume around her in the water. When the hero touches it,
// the girl waiting there goes, the ring and the finish block appear and the girl shows in the hero's
// arms. It keeps no state: every touch repeats the same switches.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

namespace vantor {

class GameObject;

class level2Complete : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    // Configured fields, in declaration order.
    ObjRef PlayerRescueGirls; // the girl shown in the hero's arms
    ObjRef RescueeGirl;       // the girl waiting to be rescued, off at pickup
    ObjRef MagicRing;         // the ring, on at pickup
    ObjRef CompleteBlock;     // the finish block, on at pickup

    // A contact with the volume begins: hands the other object to contact().
    void on_trigger_enter(Collider& other) override;
    // What a contact that begins with the object `other` does (the pickup, for the hero only).
    void contact(const GameObject& other);
};

} // namespace vantor
