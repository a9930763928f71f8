#pragma once
// Delayed actions: C++20 coroutines owned by a behaviour and resumed by the engine once per frame,
// after the updates. A body waits with
//     co_await seconds(2.0f);       // scaled game time: stands still at time scale 0
//     co_await real_seconds(2.0f);  // unscaled time
//     co_await next_frame();
// A wait of d seconds started in frame f ends in the first later frame in which the time counted
// since then is at least d, so a wait always lasts at least until the next frame. An action ends
// early when its owner's object is switched off or destroyed.

#include <coroutine>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantor {

class Behaviour;
struct ActionRecord;

class DelayedAction {
public:
    struct promise_type {
        ActionRecord* record = nullptr;
        DelayedAction get_return_object() {
            return DelayedAction(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    DelayedAction() = default;
    explicit DelayedAction(Handle h) : handle_(h) {}
    DelayedAction(DelayedAction&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    DelayedAction& operator=(DelayedAction&& o) noexcept;
    DelayedAction(const DelayedAction&) = delete;
    DelayedAction& operator=(const DelayedAction&) = delete;
    ~DelayedAction();

    // Hands the coroutine over (to the scheduler).
    Handle release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

private:
    Handle handle_{};
};

enum class ActionState { running, done, ended_early };
enum class WaitKind { none, scaled, real, next_frame };

// What the scheduler knows of one running action; shared so that a caller can watch its state.
struct ActionRecord {
    DelayedAction::Handle handle{};
    Behaviour* owner = nullptr;
    ActionState state = ActionState::running;
    WaitKind wait = WaitKind::none;
    double wait_seconds = 0.0;
    double waited = 0.0;
    std::uint64_t wait_frame = 0; // frame in which the wait started
    bool resuming = false;
    bool end_requested = false;
};

using ActionStatus = std::shared_ptr<const ActionRecord>;

class Scheduler;

// Awaiters. They have constructors (not aggregates): g++ 12 mishandles co_await on aggregate temporaries.
class WaitFor {
public:
    WaitFor(WaitKind kind, double seconds) : kind_(kind), seconds_(seconds) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(DelayedAction::Handle h) const noexcept;
    void await_resume() const noexcept {}

private:
    WaitKind kind_;
    double seconds_;
};

inline WaitFor seconds(double s) {
    return WaitFor(WaitKind::scaled, s);
}
inline WaitFor real_seconds(double s) {
    return WaitFor(WaitKind::real, s);
}
inline WaitFor next_frame() {
    return WaitFor(WaitKind::next_frame, 0.0);
}

class Scheduler {
public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    ~Scheduler() { end_all(); }

    // Runs the action at once up to its first wait (as a behaviour expects when it starts one).
    ActionStatus start(Behaviour& owner, DelayedAction action, std::uint64_t frame);
    // Resumes every action whose wait is over, in the order they were started.
    void resume(std::uint64_t frame, double scaled_delta, double unscaled_delta);
    // Ends every action of `owner`. One that is running right now ends at its next wait.
    void end_owned_by(const Behaviour& owner);
    void end_all();
    std::size_t running_count() const;

    std::uint64_t current_frame() const { return frame_; }

private:
    void step(const std::shared_ptr<ActionRecord>& rec);
    void finish(ActionRecord& rec, ActionState state);

    std::vector<std::shared_ptr<ActionRecord>> actions_;
    std::uint64_t frame_ = 0;
};

} // namespace vantor
