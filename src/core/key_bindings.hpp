#pragma once
// The game's actions a player may bind to keys, one table: each action's name in the settings file,
// its row on the key bindings panel and its default key. A key is named as the desktop names it (the
// keyboard's scancode names: "J", "Left Shift", "Keypad 8"); key_names() lists the ones a binding may
// use, and the desktop checks that it knows each of them.
//
// Escape is not among them: it always pauses (and closes an ad), and on the key bindings panel it
// cancels a binding. Nor are F1 and F11, the window's inspector and fullscreen keys. So pause can never
// be left without a key.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantor {

enum class KeyAction {
    walk_forward,
    walk_back,
    walk_left,
    walk_right,
    run,
    kick,
    bolts,
    laser,
    fly,
    lift,
    steer_up,
    steer_down,
    steer_left,
    steer_right,
    pause,
    count
};

inline constexpr std::size_t key_action_count = static_cast<std::size_t>(KeyAction::count);

struct KeyActionInfo {
    std::string_view name;        // in the settings file: "walk_forward"
    std::string_view label;       // on the panel: "Walk forward"
    std::string_view default_key; // "W"
};

const std::array<KeyActionInfo, key_action_count>& key_actions();
const KeyActionInfo& key_action_info(KeyAction action);
std::optional<KeyAction> key_action_named(std::string_view name);

// Each action's key, by action.
using KeyBindings = std::array<std::string, key_action_count>;
const KeyBindings& default_key_bindings();

// The names a binding may use, each as it is spelled here.
std::span<const std::string_view> key_names();
// The key NAME means (any case: "left shift" is "Left Shift"), as key_names() spells it, or nullopt.
std::optional<std::string_view> key_named(std::string_view name);
// The key that always pauses and cancels a binding on the panel.
inline constexpr std::string_view pause_key = "Escape";
// Keys the window keeps for itself; they cannot be bound.
bool key_reserved(std::string_view name);
// A key as the HUD shows it beside a button: "Left Shift" is "Shift", "Keypad 8" is "Num 8".
std::string key_hint_label(std::string_view name);

// The other action bound to the key of ACTION, or nullopt.
std::optional<KeyAction> key_conflict(const KeyBindings& keys, KeyAction action);

} // namespace vantor
