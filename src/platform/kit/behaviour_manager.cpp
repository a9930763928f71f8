// The locomotion's behaviour stack: default, registered, override and the temporary lock.

#include "platform/kit/behaviour_manager.hpp"

#include <algorithm>

namespace vantor {

namespace {
// Matches by address. The result holds a reference to `b`, so it is for use within the call only;
// a reference that reads empty matches no behaviour.
auto is(const LocomotionBehaviour& b) {
    return [&b](const Ref<LocomotionBehaviour>& r) { return r.get() == &b; };
}
} // namespace

void BehaviourManager::set_default(LocomotionBehaviour* b) {
    default_ = b ? b->behaviour_ref() : Ref<LocomotionBehaviour>();
}

bool BehaviourManager::register_behaviour(LocomotionBehaviour& b) {
    if (!change_allowed()) return false;
    // Erasing first keeps one entry for each behaviour and moves it to the top: with A, B
    // registered, registering A again gives B, A.
    std::erase_if(active_, is(b));
    active_.push_back(b.behaviour_ref());
    return true;
}

void BehaviourManager::unregister_behaviour(LocomotionBehaviour& b) {
    std::erase_if(active_, is(b));
    forget(b);
}

// A behaviour that goes out hears nothing more from the manager (it may be on its way out itself).
void BehaviourManager::forget(const LocomotionBehaviour& b) {
    // Runs after the removal, so current() already shows the successor. If `b` is still current in
    // another role, it stays remembered and is not entered a second time.
    if (last_current_.get() == &b && current() != &b) last_current_.reset();
}

bool BehaviourManager::registered(const LocomotionBehaviour& b) const {
    return std::any_of(active_.begin(), active_.end(), is(b));
}

bool BehaviourManager::override_with(LocomotionBehaviour& b) {
    if (override_ && override_.get() != &b) return false;
    override_ = b.behaviour_ref();
    return true;
}

void BehaviourManager::revoke_override(LocomotionBehaviour& b) {
    if (override_.get() == &b) override_.reset();
    forget(b);
}

void BehaviourManager::lock_temporarily(float seconds) {
    // With 2 seconds left, a call with 1 changes nothing and a call with 3 sets 3.
    if (seconds > lock_left_) lock_left_ = seconds;
}

const Ref<LocomotionBehaviour>& BehaviourManager::current_ref() const {
    if (override_) return override_;
    // Skips entries that read empty, so the answer is right even before drop_gone() has run.
    for (auto it = active_.rbegin(); it != active_.rend(); ++it)
        if (*it) return *it;
    return default_;
}

void BehaviourManager::drop_gone() {
    if (!override_) override_.reset();
    std::erase_if(active_, [](const Ref<LocomotionBehaviour>& r) { return !r; });
    if (!last_current_) last_current_.reset();
}

LocomotionBehaviour* BehaviourManager::step(Locomotion& body, float dt) {
    lock_left_ = std::max(0.0f, lock_left_ - dt);
    drop_gone();
    LocomotionBehaviour* now = current();
    // A current behaviour destroyed since the last step reads empty here: it hears no behaviour_left.
    if (now != last_current_.get()) {
        // A copy, because current_ref() refers to a member that behaviour_left may change by
        // registering or unregistering.
        Ref<LocomotionBehaviour> entering = current_ref();
        if (LocomotionBehaviour* left = last_current_.get()) left->behaviour_left(body);
        last_current_ = entering;
        // Read again after behaviour_left: if that call destroyed the entering behaviour, this is
        // null and nothing is entered.
        now = entering.get();
        if (now) now->behaviour_entered(body);
    }
    return now;
}

// Calls no behaviour_left. As last_current_ is empty afterwards, the next step() enters the
// default afresh.
void BehaviourManager::clear() {
    override_.reset();
    active_.clear();
    last_current_.reset();
    lock_left_ = 0.0f;
}

} // namespace vantor
