#pragma once
// The autoplay bot in the main menu: from the privacy notice to the level's loading bar. It accepts
// the privacy notice, presses Play, turns level selection's pages to the wanted level's (by the
// level numbers the page shows), presses the level's button, Select and the character's Play, each
// only when the pointer reaches it; a level whose button stays covered by its lock, or a loading bar
// that never finishes, ends that level.

#include "controls.hpp"
#include "run.hpp"

#include <cstdint>
#include <optional>

namespace vantor::autoplay {

class MenuDriver {
public:
    MenuDriver(Controls& controls, const std::int64_t& frames, int fps);

    // From the main panel again (a new menu scene, or the next wanted level).
    void reset() { picked_ = played_ = false; }
    // This frame's input in the menu.
    void frame(Run& run);

private:
    // Level selection shows: a level button or a page arrow is reached.
    bool selection_shows();
    // The arrow towards the page that holds the level's button; nullopt when this page holds it.
    std::optional<Btn> page_towards(int level) const;

    Controls& controls_;
    const std::int64_t& frames_;
    int fps_;
    bool picked_ = false; // the wanted level's button was pressed
    bool played_ = false; // the character's Play was pressed: the loading bar fills
    std::int64_t played_frame_ = 0;
    int locked_frames_ = 0;
};

} // namespace vantor::autoplay
