/*
 * Sends each event either to the game's input or to the open overlay, and decides on each step
 * whether a frame may run. Whether an overlay shows is asked of the ads every time, while holding_
 * remembers what was last applied, so that input release and sound change only on a transition.
 * The sound has two independent reasons to be silent, an overlay and a paused session, and both
 * hold() and lifecycle() weigh the two together.
 */
#include "window_game.hpp"

#include "app/session.hpp"
#include "desktop_ads.hpp"
#include "desktop_audio.hpp"
#include "input_mapping.hpp"
#include "core/game_settings.hpp"

#include <algorithm>
#include <utility>

namespace vantor {

std::optional<AppEvent> app_event_of(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
        return AppEvent::about_to_quit;
    case SDL_APP_WILLENTERBACKGROUND:
        return AppEvent::paused;
    case SDL_APP_DIDENTERFOREGROUND:
        return AppEvent::resumed;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            return AppEvent::focus_lost;
        case SDL_WINDOWEVENT_MINIMIZED:
            return AppEvent::paused;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
            return AppEvent::resumed;
        default:
            return std::nullopt;
        }
    default:
        return std::nullopt;
    }
}

WindowGame::WindowGame(Session& session, DesktopAds& ads, InputMapping& input, DesktopAudio* audio)
    : session_(session), ads_(ads), input_(input), audio_(audio) {}

// Can differ from holding_ between steps: a click may close the overlay at once, but the sound
// waits for the next step().
bool WindowGame::held() const {
    return ads_.overlay() != DesktopAds::Overlay::none;
}

void WindowGame::handle(const SDL_Event& e) {
    if (!held()) {
        input_.handle(e);
        return;
    }
    const ActionBinding& pause = pause_binding();
    switch (e.type) {
    case SDL_FINGERDOWN: // a tap closes it as a click does
        // SDL can make mouse events out of touches and touches out of the mouse; this test and the
        // one for the button below skip the made ones, so one press counts once.
        if (e.tfinger.touchId != SDL_MOUSE_TOUCHID)
            ads_.pointer_down(input_.finger_point(e.tfinger.x, e.tfinger.y), session_.engine().screen_size());
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
            ads_.pointer_down(input_.screen_point(e.button.x, e.button.y), session_.engine().screen_size());
        break;
    case SDL_KEYDOWN:
        // The player's own pause key is looked up at each press, so a new binding works at once.
        // Repeats are skipped so that a key kept down calls back() no more than once.
        if (!e.key.repeat && (e.key.keysym.scancode == pause.extra ||
                              e.key.keysym.scancode == scancode_of(settings_of(session_.engine())
                                                                       .settings()
                                                                       .keys[static_cast<std::size_t>(pause.action)])))
            ads_.back();
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (e.cbutton.button == pause.pad) ads_.back();
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        input_.handle(e); // a pad plugged in or out is the window's to know, overlay or not
        break;
    default:
        break; // taken: nothing of it reaches the game
    }
}

void WindowGame::hold(bool on) {
    if (on == holding_) return;
    holding_ = on;
    // Let go of what was held as the overlay came: its key-ups and button-ups will be the overlay's.
    if (on) input_.release_all();
    // An overlay that closes while the session is paused leaves the sound held; lifecycle() lets
    // it go on resuming.
    if (audio_) audio_->hold(on || session_.paused());
}

void WindowGame::lifecycle(AppEvent event) {
    const bool was_paused = session_.paused();
    session_.on_lifecycle(event);
    const bool paused = session_.paused();
    // The session hears every event, but one that leaves its paused state as it was, such as
    // minimising after the focus already paused it, changes neither input nor sound.
    if (paused == was_paused) return;
    if (paused) input_.release_all();
    if (audio_) audio_->hold(paused || holding_);
}

bool WindowGame::step(double seconds) {
    // Tested before the overlay, so an overlay is not expired while the session is paused.
    if (session_.paused()) return false;
    if (held()) {
        hold(true);
        ads_.expire();
        // Even if expire() has just closed the overlay, the game's frame waits for the next step.
        return false;
    }
    hold(false);
    // first_ is cleared only here, so steps spent paused or under an overlay do not use up the
    // first frame's exemption.
    if (!std::exchange(first_, false)) input_.sync_axes();
    session_.frame(seconds);
    // An overlay the frame opened holds the game from the next event on.
    if (held()) hold(true);
    return true;
}

} // namespace vantor
