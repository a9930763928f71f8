#pragma once
// The pickup of the dying man: on the volume at the place where he lies. When the hero touches it,
// the man lying there goes, the drop volume and its marker appear and the man shows in the hero's
// arms. It keeps no state: every touch repeats the same switches.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"

namespace vantor {

class GameObject;

class Level9Ist : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    // Configured fields, in declaration order.
    ObjRef DaiyingMan;    // the dying man lying at the pickup place
    ObjRef DropPoint;     // the drop volume and marker, on at pickup
    ObjRef PlayerPickMan; // the man shown in the hero's arms

    // A contact with the volume begins: hands the other object to contact().
    void on_trigger_enter(Collider& other) override;
    // What a contact that begins with the object `other` does (the pickup, for the hero only).
    void contact(const GameObject& other);
};

} // namespace vantor
