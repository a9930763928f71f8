/*
 * Carries a coroutine from its start to its end. Scheduler::start() takes the handle out of the
 * DelayedAction, runs the body to its first wait and keeps a shared ActionRecord; WaitFor writes
 * into that record what the body waits for, and resume() uses the frame's deltas to decide when to
 * step it again. finish() is where the scheduler destroys a coroutine and tells the owner, which
 * keeps the owner's started and ended notes paired.
 */
#include "platform/core/delayed_action.hpp"

#include "platform/core/behaviour.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace vantor {

void DelayedAction::promise_type::unhandled_exception() noexcept {
    std::fputs("a delayed action threw an exception\n", stderr);
    std::terminate();
}

DelayedAction& DelayedAction::operator=(DelayedAction&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = o.handle_;
        o.handle_ = {};
    }
    return *this;
}

DelayedAction::~DelayedAction() {
    if (handle_) handle_.destroy();
}

void WaitFor::await_suspend(DelayedAction::Handle h) const noexcept {
    ActionRecord* rec = h.promise().record;
    if (!rec) return;
    rec->wait = kind_;
    rec->wait_seconds = seconds_;
    rec->waited = 0.0;
    rec->wait_frame = rec->owner ? rec->owner->scheduler_frame() : 0;
}

ActionStatus Scheduler::start(Behaviour& owner, DelayedAction action, std::uint64_t frame) {
    frame_ = std::max(frame_, frame);
    auto rec = std::make_shared<ActionRecord>();
    rec->handle = action.release();
    rec->owner = &owner;
    if (!rec->handle) {
        rec->state = ActionState::done;
        return rec;
    }
    // The record must be linked before the first step, because WaitFor stores the wait through it.
    rec->handle.promise().record = rec.get();
    owner.note_action_started();
    actions_.push_back(rec);
    step(rec);
    return rec;
}

void Scheduler::step(const std::shared_ptr<ActionRecord>& rec) {
    rec->wait = WaitKind::none;
    rec->resuming = true;
    rec->handle.resume();
    // Cleared before finish(), which destroys the coroutine: that is allowed only while the body
    // is suspended, not while it runs.
    rec->resuming = false;
    if (rec->handle.done())
        finish(*rec, ActionState::done);
    else if (rec->end_requested)
        finish(*rec, ActionState::ended_early);
}

void Scheduler::finish(ActionRecord& rec, ActionState state) {
    // Makes a second call harmless, so the handle is destroyed and the owner told just once.
    if (rec.state != ActionState::running) return;
    rec.state = state;
    if (rec.handle) {
        rec.handle.destroy();
        rec.handle = {};
    }
    if (rec.owner) rec.owner->note_action_ended();
}

void Scheduler::resume(std::uint64_t frame, double scaled_delta, double unscaled_delta) {
    frame_ = frame;
    // Actions started during this pass already ran up to their first wait; they are not resumed again.
    const std::size_t count = actions_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Copies the pointer because a step may start another action, and that push_back can
        // reallocate actions_.
        std::shared_ptr<ActionRecord> rec = actions_[i];
        if (rec->state != ActionState::running || rec->resuming) continue;
        // A wait begun in frame 7 is passed over in frame 7 and counts its first delta in frame 8.
        if (rec->wait_frame >= frame) continue;
        bool ready = false;
        switch (rec->wait) {
        case WaitKind::none:
        case WaitKind::next_frame:
            ready = true;
            break;
        case WaitKind::scaled:
        case WaitKind::real: {
            rec->waited += rec->wait == WaitKind::scaled ? scaled_delta : unscaled_delta;
            // A little slack so that a sum of frame deltas meets a wait of the same total.
            const double slack = 1e-7 * std::max(1.0, rec->wait_seconds);
            // Ten deltas of 0.1 sum to just under 1.0 in doubles; the slack of 1e-7 still ends a 1
            // second wait on the tenth.
            ready = rec->waited + slack >= rec->wait_seconds;
            break;
        }
        }
        if (ready) step(rec);
    }
    std::erase_if(actions_, [](const auto& r) { return r->state != ActionState::running; });
}

// Ended records stay in actions_ until a later resume() or end_all() drops them, so this can be
// called while resume() is walking the list.
void Scheduler::end_owned_by(const Behaviour& owner) {
    for (const auto& rec : actions_) {
        if (rec->owner != &owner || rec->state != ActionState::running) continue;
        if (rec->resuming)
            rec->end_requested = true; // the body is on the stack: end it when it next waits
        else
            finish(*rec, ActionState::ended_early);
    }
}

void Scheduler::end_all() {
    for (const auto& rec : actions_) {
        if (rec->state != ActionState::running) continue;
        if (rec->resuming)
            rec->end_requested = true;
        else
            finish(*rec, ActionState::ended_early);
    }
    std::erase_if(actions_, [](const auto& r) { return r->state != ActionState::running; });
}

// Counts by state, since the list may still hold finished records.
std::size_t Scheduler::running_count() const {
    return static_cast<std::size_t>(std::count_if(
        actions_.begin(), actions_.end(), [](const auto& r) { return r->state == ActionState::running; }));
}

} // namespace vantor
