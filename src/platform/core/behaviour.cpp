/*
 * Pairs a behaviour's lifecycle hooks, starts its delayed actions and reports unset reference
 * fields. Switching on goes through wake() and then send_enable(), which also lists the behaviour
 * as running in the scene; send_disable() undoes that. Actions are handed to the engine's
 * scheduler with this behaviour as owner, so that end_actions() can end them together.
 */
#include "platform/core/behaviour.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/scene.hpp"

#include <algorithm>

namespace vantor {

void Behaviour::wake() {
    if (awoken_) return;
    // Set before the hook runs, so that awake() leading back here does not run a second time.
    awoken_ = true;
    awake();
}

void Behaviour::send_enable() {
    if (enable_sent_) return;
    enable_sent_ = true;
    scene().add_running(*this);
    on_enable();
}

void Behaviour::send_disable() {
    if (!enable_sent_) return;
    enable_sent_ = false;
    scene().remove_running(*this);
    on_disable();
}

void Behaviour::switch_object(const ObjRef& ref, bool on) {
    if (GameObject* o = need(ref)) o->set_active(on);
}

void Behaviour::on_enabled_changed(bool on) {
    if (on) {
        wake();
        // awake may have switched it off again
        if (is_active_and_enabled()) send_enable();
    } else {
        send_disable();
    }
}

ActionStatus Behaviour::start_action(DelayedAction action) {
    if (!game_object().active_in_hierarchy() || !game_object().scene().live()) {
        engine().log().error(std::string(class_info().name) + ": a delayed action cannot start on " +
                             game_object().path() + ", which is not active");
        // The caller gets a record that has already ended rather than null, so it can read the
        // state without a test.
        return std::make_shared<ActionRecord>(ActionRecord{{}, nullptr, ActionState::ended_early});
    }
    return engine().scheduler().start(*this, std::move(action), engine().time().frame());
}

namespace {
DelayedAction invoke_after(Behaviour* self, const HandlerInfo* handler, float delay) {
    co_await seconds(delay);
    handler->call(*self, HandlerArg{});
}
} // namespace

void Behaviour::invoke(std::string_view name, float delay) {
    // Looked up at the call, so a wrong name is logged now and not after the delay. The action
    // keeps the pointer until it fires.
    const HandlerInfo* h = class_info().handler(name);
    if (!h || h->arg != ArgKind::none) {
        engine().log().error(std::string(class_info().name) + ": no handler " + std::string(name) +
                             " without argument to invoke");
        return;
    }
    start_action(invoke_after(this, h, delay));
}

void Behaviour::end_actions() {
    if (live_actions_ > 0) engine().scheduler().end_owned_by(*this);
}

void Behaviour::report_missing_at(const void* field) {
    // A reference met missing every frame is looked up by its address only: no name is built again.
    if (std::find(reported_at_.begin(), reported_at_.end(), field) != reported_at_.end()) return;
    reported_at_.push_back(field);
    // Fields outside the table share the empty name here, so only the first of them is logged,
    // whatever its address.
    const std::string name = class_info().field_name_at(*this, field);
    if (!reported_missing_.insert(name).second) return;
    if (name.empty())
        engine().log().error(class_info().name + ": a reference that is not one of its fields is not set");
    else
        engine().log().error(class_info().name + ": field " + name + " is not set");
}

std::uint64_t Behaviour::scheduler_frame() const {
    return engine().time().frame();
}

} // namespace vantor
