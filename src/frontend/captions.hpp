#pragma once
// Captions for the sounds that carry meaning. With captions on (the settings file's "captions"), each
// play of a captioned clip shows its caption ("[horn]") on the caption lines at the bottom of the
// screen for shown_seconds of game time, the newest on the top line in use; a clip heard again while
// its caption shows moves it to the top and shows it anew. The plays come from the engine's audio
// service (the record of every AudioSource play), so captions show headless as in the window.
//
// Captions show only while the game's view is on screen: the `hud` object is active and none of the
// `covers` (the pause, failure and completion panels) is. Hidden, the lines are empty; what is still
// in its time shows again when the view comes back (game time stands still under the pause panel).
// A new scene starts with no caption: what played before it is not shown.

#include "platform/core/behaviour.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/services.hpp"
#include "platform/core/ui.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

namespace captions {

// A captioned clip and its caption.
struct Entry {
    std::string_view clip;
    std::string_view caption;
};

// The one table of the sounds that carry meaning. The hero's own blows, the buttons' clicks, the
// footsteps and the music are left out: what they tell shows on the screen already.
inline constexpr Entry table[] = {
    {"horn", "[horn]"},           // a traffic car halted in front of the hero
    {"explosion", "[explosion]"}, // the electric bolt bursting where it hits
    {"help", "[help!]"},          // a person waiting for rescue calling as the hero comes near
};

// CLIP's caption, or empty for a clip without one.
std::string_view caption_of(std::string_view clip);

inline constexpr double shown_seconds = 3.0;
inline constexpr std::size_t max_lines = 3;

} // namespace captions

class Captions : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    // The caption lines, the bottom one first (1 to captions::max_lines).
    std::vector<Ref<Text>> lines;
    // The game's view: no caption shows while it is off.
    ObjRef hud;
    // Panels that cover the game: no caption shows while one of them is on.
    std::vector<ObjRef> covers;

    void start() override;
    void update() override;

private:
    struct Shown {
        std::string_view caption;
        double until = 0.0;
    };
    void take_new_plays(bool on, double now);
    void show(std::string_view caption, double now);
    bool view_clear();
    void draw(bool visible);

    std::array<Shown, captions::max_lines> shown_{}; // oldest first
    std::size_t count_ = 0;
    SoundHandle last_sound_ = 0; // the newest play taken
    bool have_last_ = false;
};

// The captions row of a settings panel (the menu's settings panel, the pause panel): two buttons, On
// and Off, each calling Choose with its word, and a label that says what is chosen ("Captions: Off").
// A choice is kept in the settings file at once and holds from the next frame.
class CaptionsSettings : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    Ref<Text> label;

    void on_enable() override;
    // "On" or "Off"; another word is an error line and changes nothing.
    void Choose(const std::string& choice);

private:
    void show();
};

} // namespace vantor
