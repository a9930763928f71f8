#pragma once
// A game behaviour: a component with lifecycle hooks that the engine calls in a fixed frame order
// (see Engine::frame). Behaviours own their delayed actions.

#include "platform/core/component.hpp"
#include "platform/core/delayed_action.hpp"
#include "platform/core/object_ref.hpp"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

class Collider;
struct Collision;

class Behaviour : public Component {
public:
    // Member coroutines of behaviours are safe delayed actions: the object outlives its actions.
    using delayed_action_owner = void;

    virtual void awake() {}
    virtual void on_enable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void on_disable() {}
    virtual void on_trigger_enter(Collider&) {}
    virtual void on_trigger_stay(Collider&) {}
    virtual void on_trigger_exit(Collider&) {}
    virtual void on_collision_enter(Collision&) {}

    // Starts a delayed action owned by this behaviour; it runs at once up to its first wait. On an
    // object that is not active nothing starts (an error line says so), as the action could never run.
    ActionStatus start_action(DelayedAction action);
    // Starts the action callable(args...) with the callable and the arguments moved into the action,
    // so a lambda's captures live as long as the action (see delayed_action.hpp).
    template <class F, class... Args>
    requires std::is_invocable_r_v<DelayedAction, F&, Args&...> ActionStatus start_action(F callable,
                                                                                          Args... args) {
        return start_action(owned_action(detail::OwnedAction{}, std::move(callable), std::move(args)...));
    }
    // Calls the public handler `name` (no argument) after `delay` seconds of scaled time.
    void invoke(std::string_view name, float delay);
    void end_actions();
    int running_actions() const { return live_actions_; }

    // A weak reference to this behaviour, for static `instance` fields.
    template <class T> Ref<T> self_ref() { return Ref<T>(std::static_pointer_cast<T>(shared_from_this())); }

    bool awoken() const { return awoken_; }
    bool started() const { return started_; }

    // What the reference field `ref` (a field of this behaviour's table) holds; when it holds
    // nothing, logs "Class: field F is not set" once per field and gives nullptr. The field's name
    // comes from the table, found by the field's address.
    template <class R> auto* need(const R& ref) {
        auto* held = ref.get();
        if (!held) report_missing_at(&ref);
        return held;
    }
    // Switches the object that the reference field `ref` holds on (true) or off; when it holds
    // nothing, only need()'s report ("Class: field F is not set", once per field).
    void switch_object(const ObjRef& ref, bool on);
    // Logs "Class: field F is not set" once for the field `field` of this behaviour.
    template <class F> void report_missing(const F& field) { report_missing_at(&field); }

    // Internal: used by the scheduler and the engine.
    std::uint64_t scheduler_frame() const;
    void note_action_started() { ++live_actions_; }
    void note_action_ended() { --live_actions_; }

protected:
    void on_enabled_changed(bool on) override;

private:
    friend class GameObject;
    friend class Engine;
    friend class Scene;
    // Hooks in pairs: on_enable only when the last one sent was not on_enable, on_disable only
    // after an on_enable. A hook that switches a sibling while its object is being switched would
    // otherwise send that sibling a second on_enable, or an on_disable before it ever woke.
    void wake();
    void send_enable();
    void send_disable();
    void report_missing_at(const void* field);
    bool awoken_ = false;
    bool enable_sent_ = false;
    bool started_ = false;
    int live_actions_ = 0;
    std::set<std::string, std::less<>> reported_missing_;
    std::vector<const void*> reported_at_; // addresses of the fields reported, checked first
};

} // namespace vantor
