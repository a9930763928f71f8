#pragma once
// Delayed actions: C++20 coroutines owned by a behaviour and resumed by the engine once per frame,
// after the updates. A body waits with
//     co_await seconds(2.0f);       // scaled game time: stands still at time scale 0
//     co_await real_seconds(2.0f);  // unscaled time
//     co_await next_frame();
// A wait of d seconds started in frame f ends in the first later frame in which the time counted
// since then is at least d, so a wait always lasts at least until the next frame. An action ends
// early when its owner's object is switched off or destroyed.
//
// How to write an action. A coroutine's frame keeps its parameters (by value) and, for a member
// function, the object it runs on; it does not keep a lambda's closure, which is a temporary that
// dies at the end of the statement that started the action. So:
//   - a member coroutine of the behaviour:   start_action(Fade(1.5f));
//   - a free coroutine taking values:        start_action(blink(light, 3));
//   - a lambda without captures, taking what it needs as parameters:
//         start_action([](std::string name, int times) -> DelayedAction { ... }, name, 3);
// A lambda with captures is refused at compile time (see promise_type), called in place or not.
// Parameters are taken by value (no references or string_views into the caller's frame).

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace vantor {

class Behaviour;
struct ActionRecord;

class DelayedAction {
public:
    struct promise_type {
        ActionRecord* record = nullptr;
        promise_type() = default;
        // The coroutine's parameters, and for a member coroutine its object first. The closure of a
        // lambda with captures cannot be assigned to (its type deletes the assignment); called in
        // place, that closure is a temporary that dies at the end of the statement that started the
        // action, and the action would read freed memory at its first wait. Such a first parameter
        // is refused. Behaviours (the owners of member coroutines) and the wrapper below, whose
        // frame holds the callable, mark themselves as safe.
        template <class First, class... Rest> explicit promise_type(First&, Rest&...) {
            using T = std::remove_cvref_t<First>;
            if constexpr (std::is_class_v<T> && !requires { typename T::delayed_action_owner; })
                static_assert(std::is_empty_v<T> || std::is_copy_assignable_v<T>,
                              "a delayed action may not be a lambda with captures: pass what it needs "
                              "as parameters, start_action([](T value) -> DelayedAction {...}, value) "
                              "(see delayed_action.hpp)");
        }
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

    Handle handle() const { return handle_; }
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

namespace detail {
// Gives a running action the record the scheduler keeps of it, without suspending.
class CurrentRecord {
public:
    CurrentRecord() = default;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(DelayedAction::Handle h) noexcept {
        record_ = h.promise().record;
        return false;
    }
    ActionRecord* await_resume() const noexcept { return record_; }

private:
    ActionRecord* record_ = nullptr;
};

// Suspends and leaves the wait as the inner action set it.
class KeepWait {
public:
    KeepWait() = default;
    bool await_ready() const noexcept { return false; }
    void await_suspend(DelayedAction::Handle) const noexcept {}
    void await_resume() const noexcept {}
};
} // namespace detail

// An action that owns `fn` and `args` in its own frame and runs the action fn(args...) inside it,
// wait by wait. The inner action's closure and arguments live as long as it does.
namespace detail {
struct OwnedAction {
    using delayed_action_owner = void;
};
} // namespace detail

template <class F, class... Args>
requires std::is_invocable_r_v<DelayedAction, F&, Args&...> DelayedAction owned_action(detail::OwnedAction,
                                                                                       F fn, Args... args) {
    DelayedAction inner = std::invoke(fn, args...);
    const DelayedAction::Handle h = inner.handle();
    if (!h) co_return;
    h.promise().record = co_await detail::CurrentRecord();
    for (;;) {
        h.resume();
        if (h.done()) co_return;
        co_await detail::KeepWait();
    }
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
    // Each action still running, in the order they were started (read-only, for inspectors).
    template <class F> void for_each_running(F&& fn) const {
        for (const auto& rec : actions_)
            if (rec->state == ActionState::running) fn(static_cast<const ActionRecord&>(*rec));
    }

    std::uint64_t current_frame() const { return frame_; }

private:
    void step(const std::shared_ptr<ActionRecord>& rec);
    void finish(ActionRecord& rec, ActionState state);

    std::vector<std::shared_ptr<ActionRecord>> actions_;
    std::uint64_t frame_ = 0;
};

} // namespace vantor
