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
    // Level selection is showing, and the wanted level's button is covered by its lock.
    if (!picked_ && controls_.ready() && !controls_.reachable(level_button(level))) {
        bool selection_shows = false;
        for (int l = 1; l <= controls_.level_count(); ++l)
            selection_shows = selection_shows || controls_.reachable(level_button(l));
        if (selection_shows && ++locked_frames_ > 2 * fps_) {
            // A level of the table that the menu's scene file gives no button cannot be picked.
            run.level_ended(false, controls_.has(level_button(level))
                                       ? fmt::format("level {} is locked on level selection", level)
                                       : fmt::format("level {} has no button on level selection", level));
            locked_frames_ = 0;
            return;
        }
    }
    controls_.click(menu_play);
}

} // namespace vantor::autoplay
