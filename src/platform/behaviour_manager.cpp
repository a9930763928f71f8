// The locomotion's behaviour stack: default, registered, override and the temporary lock.

#include "behaviour_manager.hpp"

#include <algorithm>

namespace vantor {

void BehaviourManager::set_default(LocomotionBehaviour* b) {
    default_ = b;
}

bool BehaviourManager::register_behaviour(LocomotionBehaviour& b) {
    if (!change_allowed()) return false;
    // Taken out first, so registering again moves a behaviour to the top instead of listing it
    // twice: with A, B in the stack, registering A gives B, A and makes A current unless an
    // override is set.
    std::erase(active_, &b);
    active_.push_back(&b);
    return true;
}

void BehaviourManager::unregister_behaviour(LocomotionBehaviour& b) {
    std::erase(active_, &b);
    // Runs after the erase, since forget() keeps last_current_ while current() still yields b, for
    // instance as the override.
    forget(b);
}

// A behaviour that goes out hears nothing more from the manager (it may be on its way out itself).
void BehaviourManager::forget(const LocomotionBehaviour& b) {
    if (last_current_ == &b && current() != &b) last_current_ = nullptr;
}

bool BehaviourManager::registered(const LocomotionBehaviour& b) const {
    return std::find(active_.begin(), active_.end(), &b) != active_.end();
}

bool BehaviourManager::override_with(LocomotionBehaviour& b) {
    if (override_ && override_ != &b) return false;
    override_ = &b;
    return true;
}

void BehaviourManager::revoke_override(LocomotionBehaviour& b) {
    if (override_ == &b) override_ = nullptr;
    forget(b);
}

void BehaviourManager::lock_temporarily(float seconds) {
    // The longer lock wins: with 2 s left, a call with 1 changes nothing and a call with 3 makes
    // it 3.
    if (seconds > lock_left_) lock_left_ = seconds;
}

LocomotionBehaviour* BehaviourManager::current() const {
    if (override_) return override_;
    if (!active_.empty()) return active_.back();
    return default_;
}

LocomotionBehaviour* BehaviourManager::step(Locomotion& body, float dt) {
    lock_left_ = std::max(0.0f, lock_left_ - dt);
    LocomotionBehaviour* now = current();
    if (now != last_current_) {
        if (last_current_) last_current_->behaviour_left(body);
        // Stored before the entered hook, so that a behaviour which unregisters itself there is
        // still found and dropped by forget().
        last_current_ = now;
        if (now) now->behaviour_entered(body);
    }
    return now;
}

void BehaviourManager::clear() {
    // The default stays set, and no behaviour_left is sent for the one that was current.
    override_ = nullptr;
    active_.clear();
    last_current_ = nullptr;
    lock_left_ = 0.0f;
}

} // namespace vantor
