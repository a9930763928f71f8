#pragma once
// The window played as a phone (--phone NAME, NAME-portrait or NAME-landscape): the screen of a common
// phone at its logical size (points on one, density-independent pixels on the other; the same thing
// here) times a scale that fits the desktop, the safe insets its notch, punch hole, rounded corners
// and gesture bar take from the interface (the 3D view still fills the screen), the cutout drawn
// black over the picture where the phone has no screen, touch only, and the app's life as a phone
// has it: the window losing focus is the app going to the background.
//
// Touch only: the left mouse button is one finger, fed through the window's touch path (SDL finger
// events, so the input mapping makes it a pointer of its own, touch_pointer_base and up); a mouse
// that moves with no button down is no finger and shows no hover; the keyboard, the other mouse
// buttons, the wheel and game pads reach nothing. Real finger events go on as they are.

#include "platform/core/ui_screen.hpp"

#include <SDL.h>
#include <glm/glm.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

class DesktopAds;
class DesktopWindow;
class Engine;

enum class PhoneOrientation { portrait, landscape };

// The part of the top edge (in portrait) that is no screen.
struct PhoneCutout {
    enum class Shape { notch, island, hole };
    Shape shape = Shape::notch;
    float width = 0.0f;    // across the top edge, in points
    float height = 0.0f;   // from its top to its bottom, in points
    float from_top = 0.0f; // the screen above it (an island or a hole), in points
};

struct PhoneModel {
    const char* name;  // as --phone takes it: "pixel-7"
    const char* label; // as a person writes it: "Pixel 7"
    glm::vec2 points;  // the logical size in portrait, width x height
    PhoneCutout cutout;
    // The safe insets the phone's system gives an app drawn edge to edge, in points; in landscape
    // the cutout is on the left (the phone turned a quarter anticlockwise).
    SafeInsets portrait_insets, landscape_insets;
};

// The phones --phone knows, in the order `vantor --help` lists them.
const std::vector<PhoneModel>& phone_models();

// One phone held one way, drawn at `scale` window points per phone point.
struct PhoneScreen {
    const PhoneModel* model = nullptr;
    PhoneOrientation orientation = PhoneOrientation::landscape;
    float scale = 1.0f;

    // The logical size as held, in points.
    glm::vec2 points() const;
    // The window's size in points: the logical size times the scale, rounded.
    glm::ivec2 window_size() const;
    // The insets as held, in the pixels of a drawable `drawable` pixels large (the window's).
    SafeInsets insets(glm::vec2 drawable) const;
    // Where the phone has no screen, as rectangles (x, y from the bottom-left, width, height) in the
    // same pixels, each with its corner radius in .second; a notch's rectangle runs past the edge so
    // that only its inner corners are round.
    std::vector<std::pair<glm::vec4, float>> cutout(glm::vec2 drawable) const;
    // "Pixel 7, landscape".
    std::string label() const;
};

// NAME, NAME-portrait or NAME-landscape (landscape when not said: the game is laid out for it), at
// scale 1; nullopt with the reason, naming the phones known, in `error`.
std::optional<PhoneScreen> parse_phone(std::string_view text, std::string& error);

// The largest of the scales 2, 1.75, ... 0.25 at which a window of `points` fits 90 % of a desktop of
// `desktop` points each way (room for the window's frame); the smallest when none fits.
float phone_scale(glm::vec2 points, glm::ivec2 desktop);

// The phone's screen for the window's size as last measured: the engine's safe insets, the cutout
// drawn over the window's picture, and the ads' banner and close box below the top inset (`ads` may
// be null: a script run's ads draw nothing of their own).
void apply_phone(DesktopWindow& window, Engine& engine, DesktopAds* ads, const PhoneScreen& phone);

// The app going to the background in a level: the HUD's pause button is pressed as a finger there
// would press it (pointer phone_pause_pointer), so the game comes back to its pause panel. Nothing
// when the button is out of reach (the menu, a cut scene, a panel already over the HUD). True when
// pressed.
bool press_pause_for_background(Engine& engine);
constexpr int phone_pause_pointer = 400;

// The desktop's input as the phone's (see the top of this file).
class PhoneTouch {
public:
    // The touch device SDL events of the mouse's finger carry.
    static constexpr SDL_TouchID touch_id = 0x70686F6E65; // never SDL_MOUSE_TOUCHID
    // Rewrites `event` as the phone would have it: false when the phone has no such input.
    bool filter(SDL_Event& event);
    // The window lost the player (focus, an overlay): the finger is lifted there.
    void lift() { down_ = false; }

private:
    bool down_ = false;
};

} // namespace vantor
