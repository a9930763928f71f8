/*
 * Rebinds keys one row at a time. Choose puts an action in waiting_, update watches the input
 * service until a key goes down, and bind stores that key or leaves a refusal in note_. After a
 * change, show redraws the rows, the Swap button and the line from the stored bindings together
 * with waiting_, last_bound_ and note_, so those fields must be settled before it is called.
 */
#include "key_bindings_panel.hpp"

#include "core/game_settings.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"

namespace vantor {

namespace {

std::string label_of(KeyAction action) {
    return std::string(key_action_info(action).label);
}

} // namespace

const ClassInfo& KeyBindingsPanel::info() {
    static const ClassInfo table = ClassBuilder<KeyBindingsPanel>("KeyBindingsPanel")
                                       .field("rows", &KeyBindingsPanel::rows)
                                       .field("line", &KeyBindingsPanel::line)
                                       .field("swap", &KeyBindingsPanel::swap)
                                       .handler("Choose", &KeyBindingsPanel::Choose)
                                       .handler("Reset", &KeyBindingsPanel::Reset)
                                       .handler("Swap", &KeyBindingsPanel::Swap)
                                       .build();
    return table;
}

void KeyBindingsPanel::on_enable() {
    waiting_.reset();
    last_bound_.reset();
    note_.clear();
    // A wrong count is only logged: show goes as far as the shorter of the two lists.
    if (rows.size() != key_action_count)
        engine().log().error("KeyBindingsPanel: " + game_object().path() + " has " + std::to_string(rows.size()) +
                             " rows for " + std::to_string(key_action_count) + " actions");
    show();
}

void KeyBindingsPanel::on_disable() {
    cancel();
}

void KeyBindingsPanel::cancel() {
    waiting_.reset();
}

void KeyBindingsPanel::update() {
    if (!waiting_) return;
    const auto& down = engine().input().keys_went_down();
    if (down.empty()) return;
    // Of several keys in one frame, the first by name: the same every run.
    bind(*down.begin());
}

void KeyBindingsPanel::Choose(const std::string& action) {
    const std::optional<KeyAction> a = key_action_named(action);
    if (!a) {
        engine().log().error("KeyBindingsPanel: no action \"" + action + "\"");
        return;
    }
    waiting_ = a;
    note_.clear();
    show();
}

// waiting_ must hold an action, as it is read without a test; update checks it before calling.
void KeyBindingsPanel::bind(std::string_view key) {
    const KeyAction action = *waiting_;
    // Tested before the key is looked up, so this key ends the wait and leaves the binding as it
    // was.
    if (key == pause_key) {
        cancel();
        note_.clear();
        show();
        return;
    }
    const std::optional<std::string_view> name = key_named(key);
    // A refusal leaves waiting_ set, so the next key pressed is tried for the same row.
    if (!name || key_reserved(key)) {
        note_ = std::string(key) + (key_reserved(key) ? " is the window's own key" : " cannot be bound") +
                ": press another key for " + label_of(action) + " (Escape cancels)";
        show();
        return;
    }
    SettingsFile& file = settings_of(engine());
    // Copied before set_key overwrites it, since Swap may need to hand it on.
    const std::string before = file.settings().keys[static_cast<std::size_t>(action)];
    file.set_key(action, *name);
    cancel();
    note_.clear();
    last_bound_.reset();
    // Say Kick has J and another action has K. Pressing K for Kick puts both on K and keeps J in
    // previous_key_; Swap then gives J to the other action.
    if (key_conflict(file.settings().keys, action)) {
        last_bound_ = action;
        previous_key_ = before;
    }
    show();
}

void KeyBindingsPanel::Reset() {
    cancel();
    note_.clear();
    last_bound_.reset();
    settings_of(engine()).reset_keys();
    show();
}

void KeyBindingsPanel::Swap() {
    if (!last_bound_) return;
    SettingsFile& file = settings_of(engine());
    // The conflict is looked up afresh, and only the other action changes: the row just bound
    // keeps its new key.
    if (const auto other = key_conflict(file.settings().keys, *last_bound_)) file.set_key(*other, previous_key_);
    cancel();
    last_bound_.reset();
    note_.clear();
    show();
}

void KeyBindingsPanel::show() {
    const KeyBindings& keys = settings_of(engine()).settings().keys;
    std::optional<KeyAction> first_conflict;
    // The index i stands for the row, the action and its entry in keys alike, so rows must follow
    // the order of KeyAction. Rows beyond the last action are left alone.
    for (std::size_t i = 0; i < rows.size() && i < key_action_count; ++i) {
        GameObject* row = rows[i].get();
        if (!row) continue;
        const auto action = static_cast<KeyAction>(i);
        const auto conflict = key_conflict(keys, action);
        // The lowest row in conflict, used by the line when no conflict was just made.
        if (conflict && !first_conflict) first_conflict = action;
        if (Text* t = row->get_component<Text>()) {
            // Marked in its words as well as its colour.
            t->text = (conflict && waiting_ != action ? "! " : "") + label_of(action) + ": " +
                      (waiting_ == action ? std::string("press a key") : keys[i]);
            if (action == KeyAction::pause && waiting_ != action) t->text += " (and Escape)";
        }
        // Waiting wins over conflict here, as it does in the row's words.
        if (Image* image = row->get_component<Image>())
            image->color = waiting_ == action ? waiting_colour : conflict ? conflict_colour : row_colour;
    }
    // A conflict the player just made is the one the line names (and Swap undoes); else the first.
    if (last_bound_ && !key_conflict(keys, *last_bound_)) last_bound_.reset();
    const std::optional<KeyAction> shown_conflict = last_bound_ ? last_bound_ : first_conflict;
    // Hidden while a row waits for a key, even if the last binding is still in conflict.
    if (GameObject* s = swap.get()) s->set_active(last_bound_.has_value() && !waiting_);
    Text* t = need(line);
    if (!t) return;
    // A refusal comes before the prompt, the prompt before a conflict, and the plain hint is last.
    if (!note_.empty()) {
        t->text = note_;
    } else if (waiting_) {
        t->text = "Press a key for " + label_of(*waiting_) + " (Escape cancels)";
    } else if (shown_conflict) {
        // This always holds a value: last_bound_ was dropped above unless still in conflict, and
        // first_conflict was set from a row found in conflict with these same keys.
        const KeyAction other = *key_conflict(keys, *shown_conflict);
        t->text = keys[static_cast<std::size_t>(*shown_conflict)] + " is bound to " + label_of(*shown_conflict) +
                  " and " + label_of(other) + ": bind one again" + (last_bound_ ? " or Swap" : "");
    } else {
        t->text = "Press a row, then the key for it";
    }
}

} // namespace vantor
