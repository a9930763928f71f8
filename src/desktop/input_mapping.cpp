/*
 * Turns SDL keyboard, mouse, touch and game pad events into pointer presses and stick axes for the
 * engine's input service. A press goes out as soon as handle() sees its event, while stick
 * movement is only noted there and posted when sync_axes() runs. Abilities don't call game code:
 * action() looks up the HUD button bound to a handler and puts a pointer down at its centre. The
 * static tables give a row's index its meaning, and the key lists, held states and pointer ids are
 * all laid out by that same index. Key bindings are read again whenever the settings' revision
 * number changes.
 */
#include "input_mapping.hpp"

#include "core/game_settings.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace vantor {

namespace {

// Fills the second place of a row with a single button; its null class name makes
// reachable_button() and key_hints() skip it.
constexpr ButtonTarget none{};

// Walks the scene for a button that is usable, bound to the target's class and handler, and the
// one a pointer would hit at its own centre. Returns null without a scene, for an empty target, or
// when nothing qualifies.
Button* reachable_button(Engine& engine, const ButtonTarget& target) {
    Scene* scene = engine.scene();
    if (!scene || !target.class_name) return nullptr;
    const UiScreen screen = engine.ui_screen();
    // The null test has to be made on target.arg and not on this copy: null matches any argument,
    // while an empty string would be an argument to compare with.
    const std::string arg = target.arg ? target.arg : "";
    Button* found = nullptr;
    scene->for_each([&](GameObject& o) {
        Button* b = o.get_component<Button>();
        if (!b || !b->can_use() ||
            !b->bound_to(target.class_name, target.handler, target.arg ? &arg : nullptr))
            return true;
        const auto centre = Input::centre_of(o, screen);
        // Hit-testing the button's own centre is what rules out a covered one: the panel on top is
        // returned instead, the comparison fails and the walk goes on.
        if (centre && Input::button_at(*scene, screen, *centre) == b) found = b;
        return !found;
    });
    return found;
}

// Maps a raw stick reading to -1..1. The clamp is for -32768, which divides to slightly below -1.
// Values inside the dead zone become 0 and the rest are not rescaled: with a zone of 0.2, raw 6553
// gives 0 and raw 6554 gives about 0.2.
float stick_value(Sint16 raw, float dead_zone) {
    const float v = std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
    return std::abs(v) < dead_zone ? 0.0f : v;
}

} // namespace

const char* stick_axis_name(StickAxis axis) {
    // In the order of StickAxis, whose value is the index; StickAxis::count is not a valid
    // argument.
    static const char* const names[] = {"Horizontal", "Vertical", "Horizontal_1", "Vertical_1"};
    return names[static_cast<int>(axis)];
}

// Ground: the walk actions (W A S D) and the arrows. Flight: the steer actions (keypad 8 4 5 6) and
// keypad 2 as down.
const std::vector<AxisKey>& axis_keys() {
    // axis_keys_ is filled by row number from this table and sync_axes() reads the two side by
    // side, so the rows must stay fixed while the program runs.
    static const std::vector<AxisKey> keys = {
        {KeyAction::walk_forward, SDL_SCANCODE_UP, StickAxis::ground_y, 1.0f},
        {KeyAction::walk_back, SDL_SCANCODE_DOWN, StickAxis::ground_y, -1.0f},
        {KeyAction::walk_left, SDL_SCANCODE_LEFT, StickAxis::ground_x, -1.0f},
        {KeyAction::walk_right, SDL_SCANCODE_RIGHT, StickAxis::ground_x, 1.0f},
        {KeyAction::steer_up, SDL_SCANCODE_UNKNOWN, StickAxis::flight_y, 1.0f},
        {KeyAction::steer_down, SDL_SCANCODE_KP_2, StickAxis::flight_y, -1.0f},
        {KeyAction::steer_left, SDL_SCANCODE_UNKNOWN, StickAxis::flight_x, -1.0f},
        {KeyAction::steer_right, SDL_SCANCODE_UNKNOWN, StickAxis::flight_x, 1.0f},
    };
    return keys;
}

// The HUD's abilities (press and release handlers of Game_Play), flight and pause. Esc tries the
// pause panel's Resume first, then the HUD's pause button (out of reach behind any panel).
const std::vector<ActionBinding>& action_bindings() {
    // A row's index is also its slot in action_keys_, key_held_ and pad_held_, and its offset from
    // the pointer bases: the kick row, index 1, presses as pointer 101 from a key and 201 from a
    // pad. Fly has two targets because one key both takes off and lands: whichever of the two
    // buttons can be reached gets the press.
    static const std::vector<ActionBinding> bindings = {
        {"run",
         "Shift",
         KeyAction::run,
         SDL_SCANCODE_RSHIFT,
         SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
         {{{"Game_Play", "Run", nullptr}, none}}},
        {"kick",
         "J",
         KeyAction::kick,
         SDL_SCANCODE_UNKNOWN,
         SDL_CONTROLLER_BUTTON_X,
         {{{"Game_Play", "kick", nullptr}, none}}},
        {"electric bolts",
         "K",
         KeyAction::bolts,
         SDL_SCANCODE_UNKNOWN,
         SDL_CONTROLLER_BUTTON_Y,
         {{{"Game_Play", "Elactric", nullptr}, none}}},
        {"laser",
         "L",
         KeyAction::laser,
         SDL_SCANCODE_UNKNOWN,
         SDL_CONTROLLER_BUTTON_B,
         {{{"Game_Play", "LazerOn", nullptr}, none}}},
        {"fly / land",
         "Space",
         KeyAction::fly,
         SDL_SCANCODE_UNKNOWN,
         SDL_CONTROLLER_BUTTON_A,
         {{{"Game_Play", "fly", nullptr}, {"Game_Play", "flyNot", nullptr}}}},
        {"lift (flying)",
         "E",
         KeyAction::lift,
         SDL_SCANCODE_UNKNOWN,
         SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
         {{{"FlyingControl", "FlyBtn", nullptr}, none}}},
        {"pause / resume",
         "Esc",
         KeyAction::pause,
         SDL_SCANCODE_ESCAPE,
         SDL_CONTROLLER_BUTTON_START,
         {{{"Game_Play", "OnClickFunction", "Resume"}, {"Game_Play", "OnClickFunction", "Pause"}}}},
    };
    return bindings;
}

// The row with a target that pauses (the pause button's "OnClickFunction(Pause)"); the table holds one.
const ActionBinding& pause_binding() {
    // Searched once, on the first call, and kept. The text is compared through string_view, since
    // comparing the char pointers would only compare addresses.
    static const std::size_t row = [] {
        const auto& all = action_bindings();
        for (std::size_t i = 0; i < all.size(); ++i)
            for (const auto& t : all[i].targets)
                if (t.arg && std::string_view(t.arg) == "Pause") return i;
        return all.size() - 1;
    }();
    return action_bindings()[row];
}

// Makes one hint per filled target, so the fly row gives two with the same label. An action still
// on its default key shows the table's label, such as "Shift" for run; a rebound one shows a label
// made from the new key's name. Pause keeps its table label whatever it is bound to.
std::vector<KeyHint> key_hints(const KeyBindings& keys) {
    std::vector<KeyHint> hints;
    for (const auto& b : action_bindings()) {
        const std::string& key = keys[static_cast<std::size_t>(b.action)];
        const std::string label = b.action == KeyAction::pause || key == default_key_bindings()[static_cast<std::size_t>(b.action)]
                                      ? std::string(b.label)
                                      : key_hint_label(key);
        for (const auto& t : b.targets)
            if (t.class_name) // with an argument, "Handler(ARG)": only the button bound to that one
                hints.push_back({t.class_name, t.arg ? std::string(t.handler) + "(" + t.arg + ")" : t.handler, label});
    }
    return hints;
}

// Checks the game's own list of key names first, so a name that SDL knows but the list lacks still
// gives SDL_SCANCODE_UNKNOWN. The copy is there because SDL wants a terminated string, which a
// string_view does not promise.
SDL_Scancode scancode_of(std::string_view key) {
    if (!key_named(key)) return SDL_SCANCODE_UNKNOWN;
    return SDL_GetScancodeFromName(std::string(key).c_str());
}

// Called before key lookups and before the axes are summed, so it must be cheap when nothing
// changed: that case ends at the revision test. bindings_read_ forces the first read, because a
// revision of 0 would otherwise look already read.
void InputMapping::follow_bindings() {
    const SettingsFile& settings = settings_of(engine_);
    if (bindings_read_ && settings.keys_revision() == bindings_revision_) return;
    // Let go while the old keys are still in force: after a rebind, the key that started a press
    // may belong to another row, and its release would no longer end that press.
    for (std::size_t i = 0; i < key_held_.size(); ++i)
        action(i, key_pointer_base + static_cast<int>(i), key_held_[i], false);
    bindings_read_ = true;
    bindings_revision_ = settings.keys_revision();
    const KeyBindings& keys = settings.settings().keys;
    std::array<SDL_Scancode, key_action_count> bound{};
    for (std::size_t i = 0; i < key_action_count; ++i)
        bound[i] = scancode_of(keys[i]);
    // A fixed second key does its action unless the player bound it to another one.
    const auto extra = [&](KeyAction action, SDL_Scancode key) {
        // Example: with Up bound to kick, walk_forward loses Up as its second key and Up only
        // kicks. Escape is exempt, so it stays on the pause row even when another action is bound
        // to it.
        for (std::size_t i = 0; i < key_action_count; ++i)
            if (bound[i] == key && static_cast<KeyAction>(i) != action && key != SDL_SCANCODE_ESCAPE)
                return SDL_SCANCODE_UNKNOWN;
        return key;
    };
    const auto& bindings = action_bindings();
    action_keys_.resize(bindings.size());
    // Slot 0 is the player's key and slot 1 the fixed extra; either may be SDL_SCANCODE_UNKNOWN,
    // which readers of these pairs must skip.
    for (std::size_t i = 0; i < bindings.size(); ++i)
        action_keys_[i] = {bound[static_cast<std::size_t>(bindings[i].action)], extra(bindings[i].action, bindings[i].extra)};
    axis_keys_.resize(axis_keys().size());
    for (std::size_t i = 0; i < axis_keys().size(); ++i) {
        const AxisKey& k = axis_keys()[i];
        axis_keys_[i] = {bound[static_cast<std::size_t>(k.action)], extra(k.action, k.extra)};
    }
}

// An empty slot holds SDL_SCANCODE_UNKNOWN, so that code is refused first; otherwise an unknown
// key would match every row with a free slot.
bool InputMapping::key_of(const std::array<SDL_Scancode, 2>& keys, SDL_Scancode code) const {
    return code != SDL_SCANCODE_UNKNOWN && (keys[0] == code || keys[1] == code);
}

// keys_down_ has a place for every scancode so that it can be indexed directly. action_keys_ and
// axis_keys_ stay empty until follow_bindings() first runs.
InputMapping::InputMapping(Engine& engine)
    : engine_(engine), keys_down_(SDL_NUM_SCANCODES, false), key_held_(action_bindings().size()),
      pad_held_(action_bindings().size()) {}

// The pads in the list were opened by open_pad() and are owned here; close_pad() erases the ones
// it closes, so none is closed twice.
InputMapping::~InputMapping() {
    for (SDL_GameController* pad : pads_)
        SDL_GameControllerClose(pad);
}

// Scales first and flips after, because the screen height is in pixels. With a scale of 2 and a
// height of 1440, window point (100, 50) becomes (200, 1340).
glm::vec2 InputMapping::screen_point(int x, int y) const {
    const glm::vec2 p = glm::vec2(static_cast<float>(x), static_cast<float>(y)) * pixel_scale_;
    return {p.x, engine_.screen_size().y - p.y}; // the input service counts y from the bottom
}

// Touch points are fractions of the window, so the pixel scale plays no part: (0.5, 0.25) on a
// 1920 by 1080 screen is (960, 810).
glm::vec2 InputMapping::finger_point(float x, float y) const {
    const glm::vec2 size = engine_.screen_size();
    return {x * size.x, (1.0f - y) * size.y};
}

// Counts ignored fingers too, since they hold a slot until they lift.
int InputMapping::fingers_down() const {
    return static_cast<int>(
        std::count_if(fingers_.begin(), fingers_.end(), [](const Finger& f) { return f.use != FingerUse::none; }));
}

// Follows a finger from down to up in one slot of fingers_. What it does is settled when it lands
// and does not change if it later slides on or off a button. Returns true in every case, so touch
// events count as used.
bool InputMapping::touch(const SDL_TouchFingerEvent& e, Uint32 type) {
    if (e.touchId == SDL_MOUSE_TOUCHID) return true; // made up from the mouse, which is fed itself
    Input& input = engine_.input();
    const glm::vec2 p = finger_point(e.x, e.y);
    // The use must be tested along with the id, because a freed slot keeps the id of its last
    // finger.
    auto slot = std::find_if(fingers_.begin(), fingers_.end(),
                             [&](const Finger& f) { return f.use != FingerUse::none && f.id == e.fingerId; });
    if (type == SDL_FINGERDOWN) {
        if (slot != fingers_.end()) return true; // already down: its up was lost, it goes on as it was
        slot = std::find_if(fingers_.begin(), fingers_.end(), [](const Finger& f) { return f.use == FingerUse::none; });
        if (slot == fingers_.end()) return true;
        // The pointer id comes from the slot and not from SDL's finger id, so it stays the same
        // until the finger lifts and then becomes free for the next one.
        const int pointer = touch_pointer_base + static_cast<int>(slot - fingers_.begin());
        const bool on_target =
            engine_.scene() && Input::target_at(*engine_.scene(), engine_.ui_screen(), p) != nullptr;
        // Only one finger can steer, as there is a single start point and offset. A second one on
        // an empty spot is marked ignored but still takes a slot, so its later events are
        // recognised and do nothing.
        const bool dragging = std::any_of(fingers_.begin(), fingers_.end(),
                                          [](const Finger& f) { return f.use == FingerUse::drag; });
        *slot = {e.fingerId, on_target ? FingerUse::pointer : dragging ? FingerUse::ignored : FingerUse::drag, p};
        if (slot->use == FingerUse::pointer) input.pointer_down(pointer, p);
        if (slot->use == FingerUse::drag) {
            finger_drag_start_ = p;
            finger_drag_offset_ = {};
        }
        return true;
    }
    if (slot == fingers_.end()) return true; // a finger this mapping does not follow
    const int pointer = touch_pointer_base + static_cast<int>(slot - fingers_.begin());
    // Kept for ignored and dragging fingers as well; release_all() uses it to lift a pointer
    // finger where it last was.
    slot->point = p;
    if (type == SDL_FINGERMOTION) {
        if (slot->use == FingerUse::pointer) input.pointer_move(pointer, p);
        if (slot->use == FingerUse::drag)
            finger_drag_offset_ =
                glm::clamp((p - finger_drag_start_) / drag_range, glm::vec2(-1.0f), glm::vec2(1.0f));
        return true;
    }
    // The use decides what has to end, so it is cleared last. Lifting the dragging finger puts its
    // share of the flight stick back to zero.
    if (slot->use == FingerUse::pointer) input.pointer_up(pointer, p);
    if (slot->use == FingerUse::drag) finger_drag_offset_ = {};
    slot->use = FingerUse::none;
    return true;
}

// Moves one held state between up and down and does nothing if it is already there, so callers may
// repeat themselves. A press that finds no reachable button leaves the state up, and the matching
// release then sends nothing.
void InputMapping::action(std::size_t index, int pointer, Held& held, bool down) {
    Input& input = engine_.input();
    if (down && !held.down) {
        for (const auto& target : action_bindings()[index].targets) {
            Button* b = reachable_button(engine_, target);
            if (!b) continue;
            // The centre exists because reachable_button() has just hit-tested it. It is stored so
            // that the release goes to the same point even if the button has moved or gone by
            // then.
            held = {true, *Input::centre_of(b->game_object(), engine_.ui_screen())};
            input.pointer_down(pointer, held.point);
            // Stops at the first button pressed; going on could press fly and flyNot with one key
            // stroke.
            return;
        }
    } else if (!down && held.down) {
        input.pointer_up(pointer, held.point);
        held.down = false;
    }
}

// The offset is measured from where the drag began, not from the last event. A move of (60, -240)
// pixels over a range of 120 is (0.5, -2), clamped to (0.5, -1).
void InputMapping::drag_to(glm::vec2 point) {
    drag_offset_ = glm::clamp((point - drag_start_) / drag_range, glm::vec2(-1.0f), glm::vec2(1.0f));
}

// Takes a device index, which SDL uses only for opening. Joysticks without a controller mapping
// are passed over, and a pad that fails to open is not added.
void InputMapping::open_pad(int device_index) {
    if (!SDL_IsGameController(device_index)) return;
    if (SDL_GameController* pad = SDL_GameControllerOpen(device_index)) pads_.push_back(pad);
}

void InputMapping::close_pad(SDL_JoystickID id) {
    for (auto it = pads_.begin(); it != pads_.end(); ++it) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) != id) continue;
        SDL_GameControllerClose(*it);
        pads_.erase(it);
        // No more events will come from the removed pad, so its stick and buttons would stay as
        // they were. These states are shared by the open pads, so the others are let go as well.
        pad_axes_ = {};
        for (std::size_t i = 0; i < pad_held_.size(); ++i)
            action(i, pad_pointer_base + static_cast<int>(i), pad_held_[i], false);
        return;
    }
}

// Presses are passed on at once; sticks and drags only change fields that the next sync_axes()
// adds up.
bool InputMapping::handle(const SDL_Event& e) {
    Input& input = engine_.input();
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        const SDL_Scancode code = e.key.keysym.scancode;
        // The code indexes keys_down_ below, so anything outside its range is turned away first.
        if (code <= SDL_SCANCODE_UNKNOWN || code >= SDL_NUM_SCANCODES) return false;
        follow_bindings();
        bool used = false;
        // Axis keys are only claimed here; their effect comes from keys_down_ when sync_axes()
        // reads it.
        for (const auto& k : axis_keys_)
            used = used || key_of(k, code);
        if (e.key.repeat) return used;
        // Must be set before the action loop, which works out from keys_down_ whether either key
        // of a row is still down.
        keys_down_[code] = down;
        // The key itself too, by its name ("J", "Escape"), for game code that reads keys.
        if (down)
            input.key_down(SDL_GetScancodeName(code));
        else
            input.key_up(SDL_GetScancodeName(code));
        for (std::size_t i = 0; i < action_keys_.size(); ++i) {
            if (!key_of(action_keys_[i], code)) continue;
            // A binding with two keys holds while either is down.
            bool any = false;
            for (SDL_Scancode k : action_keys_[i])
                any = any || (k != SDL_SCANCODE_UNKNOWN && keys_down_[k]);
            // With the run key and Right Shift both down, letting go of one still passes true and
            // changes nothing; only the second release lifts the pointer.
            action(i, key_pointer_base + static_cast<int>(i), key_held_[i], any);
            used = true;
        }
        return used;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        return touch(e.tfinger, e.type);
    case SDL_MOUSEBUTTONDOWN: {
        // Made up from a touch that touch() handles itself; using it here would press twice.
        if (e.button.which == SDL_TOUCH_MOUSEID) return true;
        const glm::vec2 p = screen_point(e.button.x, e.button.y);
        const bool on_target =
            engine_.scene() && Input::target_at(*engine_.scene(), engine_.ui_screen(), p) != nullptr;
        // Pointer 0 and the drag exclude each other: neither starts while the other is on. The
        // right button drags even when it goes down on a button.
        if (e.button.button == SDL_BUTTON_LEFT && on_target && !dragging_) {
            mouse_down_ = true;
            mouse_point_ = p;
            input.pointer_down(0, p);
        } else if (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT) {
            if (!mouse_down_ && !dragging_) {
                dragging_ = true;
                drag_start_ = p;
                drag_offset_ = {};
            }
        }
        return true;
    }
    case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
        const glm::vec2 p = screen_point(e.motion.x, e.motion.y);
        if (mouse_down_) {
            mouse_point_ = p;
            input.pointer_move(0, p);
        }
        if (dragging_) drag_to(p);
        // Plain hovering is not claimed.
        return mouse_down_ || dragging_;
    }
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) return true;
        const glm::vec2 p = screen_point(e.button.x, e.button.y);
        if (e.button.button == SDL_BUTTON_LEFT && mouse_down_) {
            mouse_down_ = false;
            input.pointer_up(0, p);
        } else if (dragging_) {
            dragging_ = false;
            drag_offset_ = {};
        }
        return true;
    }
    case SDL_CONTROLLERDEVICEADDED:
        // For an added device SDL puts the device index in which; for a removed one it is the
        // instance id, hence the different parameters of open_pad() and close_pad().
        open_pad(e.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        close_pad(e.cdevice.which);
        return true;
    case SDL_CONTROLLERAXISMOTION: {
        const float v = stick_value(e.caxis.value, pad_dead_zone);
        switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            pad_axes_[0] = v;
            break;
        case SDL_CONTROLLER_AXIS_LEFTY:
            // Negated so that pushing up is positive, the same direction as walk_forward and
            // steer_up.
            pad_axes_[1] = -v;
            break; // the pad's y grows downwards
        case SDL_CONTROLLER_AXIS_RIGHTX:
            pad_axes_[2] = v;
            break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            pad_axes_[3] = -v;
            break;
        default:
            return false;
        }
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const auto& bindings = action_bindings();
        for (std::size_t i = 0; i < bindings.size(); ++i)
            if (bindings[i].pad == e.cbutton.button)
                action(i, pad_pointer_base + static_cast<int>(i), pad_held_[i],
                       e.type == SDL_CONTROLLERBUTTONDOWN);
        return true;
    }
    default:
        return false;
    }
}

// Adds up the sources for each axis, clamps the sum and posts it if it differs from the last one
// posted. Opposite keys cancel to 0, and a stick at 0.6 with W held is 1.6, clamped to 1.
void InputMapping::sync_axes() {
    follow_bindings();
    // Keys: a direction is held when any of its keys is (W and Up together are one full stick).
    std::array<bool, 4> plus{}, minus{};
    for (std::size_t i = 0; i < axis_keys_.size(); ++i) {
        const AxisKey& k = axis_keys()[i];
        for (const SDL_Scancode key : axis_keys_[i])
            if (key != SDL_SCANCODE_UNKNOWN && keys_down_[key])
                (k.direction > 0.0f ? plus : minus)[static_cast<int>(k.axis)] = true;
    }
    std::array<float, 4> value = pad_axes_;
    for (int i = 0; i < 4; ++i)
        value[i] += (plus[i] ? 1.0f : 0.0f) - (minus[i] ? 1.0f : 0.0f);
    // Drags go to the flight axes only, indexes 2 and 3 in StickAxis order.
    value[2] += drag_offset_.x + finger_drag_offset_.x;
    value[3] += drag_offset_.y + finger_drag_offset_.y;
    for (int i = 0; i < 4; ++i) {
        const float v = std::clamp(value[i], -1.0f, 1.0f);
        // Unchanged sources give exactly the same sum, so a plain comparison is enough. posted_
        // starts at zero, so a stick at rest posts nothing at first.
        if (v == posted_[i]) continue;
        posted_[i] = v;
        engine_.input().post_axis(stick_axis_name(static_cast<StickAxis>(i)), v);
    }
}

// Sends the releases right away and ends in sync_axes(), so the sticks are back at zero on return
// and not one frame later.
void InputMapping::release_all() {
    // Cleared before sync_axes() reads it. A key still physically down counts as up until it is
    // pressed anew, because its repeats are skipped in handle().
    std::fill(keys_down_.begin(), keys_down_.end(), false);
    for (std::size_t i = 0; i < key_held_.size(); ++i) {
        action(i, key_pointer_base + static_cast<int>(i), key_held_[i], false);
        action(i, pad_pointer_base + static_cast<int>(i), pad_held_[i], false);
    }
    if (mouse_down_) {
        mouse_down_ = false;
        engine_.input().pointer_up(0, mouse_point_);
    }
    dragging_ = false;
    drag_offset_ = {};
    for (std::size_t i = 0; i < fingers_.size(); ++i) {
        if (fingers_[i].use == FingerUse::pointer)
            engine_.input().pointer_up(touch_pointer_base + static_cast<int>(i), fingers_[i].point);
        // With the slot freed, later motion or lifting of that finger matches nothing and is
        // dropped.
        fingers_[i].use = FingerUse::none;
    }
    finger_drag_offset_ = {};
    pad_axes_ = {};
    sync_axes();
}

} // namespace vantor
