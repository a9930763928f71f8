#pragma once
// The autoplay bot in the main menu: from the privacy notice to the level's loading bar. It accepts
// the privacy notice, presses Play, the wanted level's button, Select and the character's Play, each
// only when the pointer reaches it; a level whose button stays covered by its lock, or a loading bar
// that never finishes, ends that level.

#include "controls.hpp"
#include "run.hpp"

#include <cstdint>

namespace vantor::autoplay {

class MenuDriver {
public:
    MenuDriver(Controls& controls, const std::int64_t& frames, int fps);

    // From the main panel again (a new menu scene, or the next wanted level).
    void reset() { picked_ = played_ = false; }
    // This frame's input in the menu.
    void frame(Run& run);

private:
    Controls& controls_;
    const std::int64_t& frames_;
    int fps_;
    bool picked_ = false; // the wanted level's button was pressed
    bool played_ = false; // the character's Play was pressed: the loading bar fills
    std::int64_t played_frame_ = 0;
    int locked_frames_ = 0;
};

} // namespace vantor::autoplay
