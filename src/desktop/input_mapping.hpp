#pragma once
// Keyboard, mouse and game pad into the game's input: one table says which action (key_bindings.hpp)
// or pad button holds which HUD ability and which actions move which stick; the player's key bindings
// (the settings file) say which key each action has. Some actions have a fixed second key as well:
// the arrow keys walk, Right Shift runs, keypad 2 steers down and Escape always pauses; a second key
// that the player binds to another action does that action only. A held ability is a pointer down at
// the centre of the active HUD button bound to its handler (one pointer per key), released with the
// key, so a key reaches a button exactly when a finger there would: a covered button is not pressed by
// a key (the key bindings panel is modal, so a key pressed there to bind presses nothing behind it).
//
// Axes are the ground stick's ("Horizontal", "Vertical") and the flight stick's ("Horizontal_1",
// "Vertical_1"); each is the sum of its keys, the pad's stick and a mouse drag, posted when it
// changes. The mouse's left button is pointer 0; a right-button drag, or a left drag that starts on
// nothing the pointer can reach, steers the flight stick (on the ground it turns the camera).
//
// Fingers on a touch screen are pointers of their own (touch_pointer_base and up, one per finger
// down, in the order they came), so a thumb on the ground stick and another on an ability button
// hold both at once; a finger that goes down on nothing a pointer can reach drags as the mouse's
// empty-spot drag does (one such finger at a time). The mouse events SDL makes up from touches are
// left alone: the fingers themselves are the input.

// Its parameter `colour` meets the reflection table's `colour` tag when both are seen.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "render/ui_renderer.hpp"
#pragma GCC diagnostic pop

#include "core/key_bindings.hpp"

#include <SDL.h>
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vantor {

class Engine;

// A stick axis of the game's input.
enum class StickAxis { ground_x, ground_y, flight_x, flight_y, count };
const char* stick_axis_name(StickAxis axis); // "Horizontal", "Vertical", "Horizontal_1", "Vertical_1"

struct AxisKey {
    KeyAction action;
    SDL_Scancode extra; // a fixed second key, or SDL_SCANCODE_UNKNOWN
    StickAxis axis;
    float direction; // +1 or -1
};

// A HUD button a binding may press: the first active one reached at its centre is pressed.
struct ButtonTarget {
    const char* class_name = nullptr;
    const char* handler = nullptr;
    const char* arg = nullptr; // nullptr: any argument
};

struct ActionBinding {
    const char* name;  // what it does, for the controls table
    const char* label; // key hint beside the button with the default keys
    KeyAction action;
    SDL_Scancode extra; // a fixed second key, or SDL_SCANCODE_UNKNOWN
    SDL_GameControllerButton pad;
    std::array<ButtonTarget, 2> targets; // tried in order
};

const std::vector<AxisKey>& axis_keys();
const std::vector<ActionBinding>& action_bindings();
// The binding that pauses and resumes the game (Esc, a pad's Start); it also closes an ad overlay.
const ActionBinding& pause_binding();
// The hints the HUD shows beside each ability button, from the same table and the bindings (pause
// shows "Esc", its fixed key).
std::vector<KeyHint> key_hints(const KeyBindings& keys = default_key_bindings());
// The scancode of a key name of key_names(), or SDL_SCANCODE_UNKNOWN.
SDL_Scancode scancode_of(std::string_view key);

class InputMapping {
public:
    explicit InputMapping(Engine& engine);
    ~InputMapping();
    InputMapping(const InputMapping&) = delete;
    InputMapping& operator=(const InputMapping&) = delete;

    // Window points times `scale` are drawable pixels (high-density screens).
    void set_pixel_scale(glm::vec2 scale) { pixel_scale_ = scale; }
    // A window event: true when it was input this mapping used.
    bool handle(const SDL_Event& event);
    // Before each frame: the axes that changed are posted.
    void sync_axes();
    // Focus lost, or an ad overlay opened: every held key, button and drag let go.
    void release_all();
    // A window point (SDL's, y from the top) in the input service's screen pixels (y from the bottom).
    glm::vec2 screen_point(int x, int y) const;
    // A touch point (SDL's, 0 to 1 across the window from its top-left) in the same pixels.
    glm::vec2 finger_point(float x, float y) const;
    // The fingers down that this mapping follows.
    int fingers_down() const;

    // Pointer ids of the keys' and pad's presses (the mouse is 0).
    static constexpr int key_pointer_base = 100;
    static constexpr int pad_pointer_base = 200;
    static constexpr int touch_pointer_base = 300;
    static constexpr int max_fingers = 10; // more at once are not followed
    // A mouse drag of this many pixels is a full stick.
    static constexpr float drag_range = 120.0f;
    static constexpr float pad_dead_zone = 0.2f;

private:
    struct Held {
        bool down = false;
        glm::vec2 point{0.0f};
    };
    // What a finger down does until it lifts: a pointer of the input service, the drag, or nothing.
    enum class FingerUse { none, pointer, drag, ignored };
    struct Finger {
        SDL_FingerID id = 0;
        FingerUse use = FingerUse::none;
        glm::vec2 point{0.0f};
    };
    void action(std::size_t index, int pointer, Held& held, bool down);
    // Reads the bindings again when they changed: every key-held ability is let go first.
    void follow_bindings();
    bool key_of(const std::array<SDL_Scancode, 2>& keys, SDL_Scancode code) const;
    bool touch(const SDL_TouchFingerEvent& event, Uint32 type);
    void drag_to(glm::vec2 point);
    void open_pad(int device_index);
    void close_pad(SDL_JoystickID id);

    Engine& engine_;
    glm::vec2 pixel_scale_{1.0f};
    std::vector<bool> keys_down_;           // by scancode
    std::uint64_t bindings_revision_ = 0;   // of the bindings read
    bool bindings_read_ = false;
    std::vector<std::array<SDL_Scancode, 2>> action_keys_; // by action binding: its key and its extra
    std::vector<std::array<SDL_Scancode, 2>> axis_keys_;   // by axis key
    std::vector<Held> key_held_, pad_held_; // by action binding
    std::array<float, 4> pad_axes_{};       // by StickAxis
    std::array<float, 4> posted_{};         // the last value posted per axis
    bool mouse_down_ = false;               // pointer 0 is down on something
    glm::vec2 mouse_point_{0.0f};
    bool dragging_ = false; // a drag steers the flight stick
    glm::vec2 drag_start_{0.0f}, drag_offset_{0.0f};
    std::array<Finger, max_fingers> fingers_{}; // slot i is pointer touch_pointer_base + i
    glm::vec2 finger_drag_start_{0.0f}, finger_drag_offset_{0.0f};
    std::vector<SDL_GameController*> pads_;
};

} // namespace vantor
