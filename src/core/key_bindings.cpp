/*
 * Holds the table of bindable actions and the list of usable key names, with the lookups over
 * both. Actions are found by their enum value as an index, keys by a search that ignores case and
 * returns the listed spelling. Bindings are compared as exact strings, so a key should pass
 * through key_named() before it is stored.
 */
#include "key_bindings.hpp"

#include <algorithm>

namespace vantor {

namespace {

// Rows must stand in the order of KeyAction, since the enum's value is the index here and in
// KeyBindings. A row out of place would give an action another one's name and default key.
constexpr std::array<KeyActionInfo, key_action_count> actions = {{
    {"walk_forward", "Walk forward", "W"},
    {"walk_back", "Walk back", "S"},
    {"walk_left", "Walk left", "A"},
    {"walk_right", "Walk right", "D"},
    {"run", "Run", "Left Shift"},
    {"kick", "Kick", "J"},
    {"bolts", "Electric bolts", "K"},
    {"laser", "Laser", "L"},
    {"fly", "Fly / land", "Space"},
    {"lift", "Climb (flight)", "E"},
    {"steer_up", "Flight up", "Keypad 8"},
    {"steer_down", "Flight down", "Keypad 5"},
    {"steer_left", "Flight left", "Keypad 4"},
    {"steer_right", "Flight right", "Keypad 6"},
    {"pause", "Pause", "P"},
}};

// Escape, F1 and F11 are left out, so key_named() never returns a reserved key.
constexpr std::string_view names[] = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "Return", "Backspace", "Tab", "Space", "-", "=",
    "[", "]", "\\", ";", "'", "`", ",", ".", "/", "CapsLock", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
    "F12", "Insert", "Home", "PageUp", "Delete", "End", "PageDown", "Right", "Left", "Down", "Up", "Keypad /",
    "Keypad *", "Keypad -", "Keypad +", "Keypad Enter", "Keypad 1", "Keypad 2", "Keypad 3", "Keypad 4", "Keypad 5",
    "Keypad 6", "Keypad 7", "Keypad 8", "Keypad 9", "Keypad 0", "Keypad .", "Left Ctrl", "Left Shift", "Left Alt",
    "Right Ctrl", "Right Shift", "Right Alt",
};

// Changes ASCII letters only, whatever the locale; digits and punctuation pass through as they
// are.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_word(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

const std::array<KeyActionInfo, key_action_count>& key_actions() {
    return actions;
}

// The action must be a real one: KeyAction::count would index one past the end.
const KeyActionInfo& key_action_info(KeyAction action) {
    return actions[static_cast<std::size_t>(action)];
}

// Unlike key_named(), this match is case-sensitive.
std::optional<KeyAction> key_action_named(std::string_view name) {
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i].name == name) return static_cast<KeyAction>(i);
    return std::nullopt;
}

const KeyBindings& default_key_bindings() {
    static const KeyBindings keys = [] {
        KeyBindings k;
        for (std::size_t i = 0; i < actions.size(); ++i)
            k[i] = std::string(actions[i].default_key);
        return k;
    }();
    return keys;
}

std::span<const std::string_view> key_names() {
    return names;
}

// The returned view points into the static list, not into the argument, so it stays valid after
// the caller's string is gone.
std::optional<std::string_view> key_named(std::string_view name) {
    for (const std::string_view n : names)
        if (same_word(n, name)) return n;
    return std::nullopt;
}

bool key_reserved(std::string_view name) {
    return same_word(name, pause_key) || same_word(name, "F1") || same_word(name, "F11");
}

// The space in the prefixes keeps the arrow keys whole: "Left" does not start with "Left " and is
// returned unchanged.
std::string key_hint_label(std::string_view name) {
    for (const std::string_view side : {"Left ", "Right "})
        if (name.starts_with(side) && name.size() > side.size()) return std::string(name.substr(side.size()));
    if (name.starts_with("Keypad ")) return "Num " + std::string(name.substr(7));
    return std::string(name);
}

// With several matches the action that comes first in KeyAction is returned.
std::optional<KeyAction> key_conflict(const KeyBindings& keys, KeyAction action) {
    const std::string& key = keys[static_cast<std::size_t>(action)];
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (i != static_cast<std::size_t>(action) && keys[i] == key) return static_cast<KeyAction>(i);
    return std::nullopt;
}

} // namespace vantor
