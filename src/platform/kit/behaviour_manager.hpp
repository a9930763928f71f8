#pragma once
// The behaviours of a character's locomotion and which one moves it now.
//
// A behaviour is a way of moving (walking on the ground, flying). The manager keeps the default
// behaviour (the ground movement), the behaviours registered in its place (the last registered one
// moves the character) and at most one override (a behaviour that takes over for a while, such as a
// scripted move). A temporary lock holds the default behaviour for some seconds of fixed-step time,
// so that nothing takes its place until the lock runs out or is released.
//
// current(): the override if there is one, else the last registered behaviour, else the default.
// change_allowed(): no override and no lock, so the game may register or unregister now.
//
// The manager keeps its behaviours by reference (Ref): one destroyed while it is kept (a component
// whose object went, a behaviour of the game's that ended) reads empty and is dropped, as if
// unregistered, and hears nothing more; the one before it, or the default, moves the character.

#include "platform/core/object_ref.hpp"

#include <vector>

namespace vantor {

class Locomotion;

class LocomotionBehaviour {
public:
    virtual ~LocomotionBehaviour() = default;
    // One fixed step of moving `body` while this behaviour is the current one.
    virtual void locomotion_step(Locomotion& body, float dt) = 0;
    // It became, or stopped being, the current behaviour.
    virtual void behaviour_entered(Locomotion&) {}
    virtual void behaviour_left(Locomotion&) {}

    // A reference that reads empty once this behaviour is destroyed.
    Ref<LocomotionBehaviour> behaviour_ref() { return Ref<LocomotionBehaviour>(this, life_); }

private:
    // The behaviour's own liveness, whether or not it is a component.
    struct Life : LiveAnchor {};
    Life life_;
};

class BehaviourManager {
public:
    void set_default(LocomotionBehaviour* b);
    LocomotionBehaviour* default_behaviour() const { return default_.get(); }

    // Makes `b` the active behaviour in place of the default (again the last one when it was
    // registered before). Refused (false) while a change is not allowed.
    bool register_behaviour(LocomotionBehaviour& b);
    // Takes `b` out; the one registered before it, or the default, moves the character again. `b`
    // hears no behaviour_left for it.
    void unregister_behaviour(LocomotionBehaviour& b);
    bool registered(const LocomotionBehaviour& b) const;

    // `b` takes over from whatever is active until revoke_override(b). False when another override
    // holds.
    bool override_with(LocomotionBehaviour& b);
    void revoke_override(LocomotionBehaviour& b); // `b` hears no behaviour_left

    bool overriding() const { return override_.set(); }

    // Holds the default behaviour for `seconds` of fixed-step time (the longer of two locks wins).
    void lock_temporarily(float seconds);
    void release_lock() { lock_left_ = 0.0f; }
    bool locked() const { return lock_left_ > 0.0f; }

    bool change_allowed() const { return !overriding() && !locked(); }
    LocomotionBehaviour* current() const { return current_ref().get(); }
    bool is_current(const LocomotionBehaviour& b) const { return current() == &b; }

    // Each fixed step: counts the lock down and tells behaviours that entered or left.
    LocomotionBehaviour* step(Locomotion& body, float dt);
    // Forgets every behaviour but the default (the character's object goes).
    void clear();

private:
    const Ref<LocomotionBehaviour>& current_ref() const;
    void forget(const LocomotionBehaviour& b);
    // Lets go of the behaviours destroyed while kept.
    void drop_gone();
    Ref<LocomotionBehaviour> default_;
    Ref<LocomotionBehaviour> override_;
    std::vector<Ref<LocomotionBehaviour>> active_; // registered in place of the default, last on top
    Ref<LocomotionBehaviour> last_current_;
    float lock_left_ = 0.0f;
};

} // namespace vantor
