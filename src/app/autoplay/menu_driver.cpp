#include "menu_driver.hpp"


#include <fmt/format.h>

namespace vantor::autoplay {

MenuDriver::MenuDriver(Controls& controls, const std::int64_t& frames, int fps)
    : controls_(controls), frames_(frames), fps_(fps) {}

void MenuDriver::frame(Run& run) {
    const int level = run.wanted();
    if (!level) return;
    if (controls_.click(privacy_accept)) return;
    if (played_) { // the loading bar fills; then "Gameplay"
        if (frames_ - played_frame_ > 10 * fps_) {
            // The loading panel stays over the menu: no later level can be reached either.
            run.level_ended(false, "stuck in Main_Menu: the level did not load");
            if (!run.finished()) run.finish();
        }
        return;
    }
    if (controls_.click(character_play)) {
        played_ = true;
        played_frame_ = frames_;
        return;
    }
    if (picked_ && controls_.click(level_select)) return;
    if (controls_.click(level_button(level))) {
        picked_ = true;
        return;
    }
    if (!picked_ && controls_.ready() && !controls_.reachable(level_button(level)) && selection_shows()) {
        // The wanted level's button is on another page: turn to it, an arrow at a time.
        const std::optional<Btn> turn = page_towards(level);
        if (turn && controls_.click(*turn)) {
            locked_frames_ = 0;
            return;
        }
        // It is on this page, covered by its lock (or no arrow turns to its page).
        if (++locked_frames_ > 2 * fps_) {
            // A level of the table that the menu's scene file gives no button cannot be picked.
            const char* why = !controls_.has(level_button(level)) ? "has no button on level selection"
                              : turn ? "is on a page of level selection that no arrow turns to"
                                     : "is locked on level selection";
            run.level_ended(false, fmt::format("level {} {}", level, why));
            locked_frames_ = 0;
            return;
        }
    }
    controls_.click(menu_play);
}

bool MenuDriver::selection_shows() {
    if (controls_.reachable(page_previous) || controls_.reachable(page_next)) return true;
    for (int l = 1; l <= controls_.level_count(); ++l)
        if (controls_.reachable(level_button(l))) return true;
    return false;
}

std::optional<Btn> MenuDriver::page_towards(int level) const {
    if (controls_.shown(level_button(level))) return std::nullopt;
    // The numbers on the page that shows say which way the level is.
    for (int l = 1; l <= controls_.level_count(); ++l)
        if (controls_.shown(level_button(l))) return l < level ? page_next : page_previous;
    return std::nullopt;
}

} // namespace vantor::autoplay
