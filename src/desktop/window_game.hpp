#pragma once
// The game as the window plays it, between SDL's events and the session's frames.
//
// While an ad overlay shows (DesktopAds) it has the player to itself: every event is its own (a
// click, or the key or pad button that pauses, closes it as the overlay allows), none reaches the
// game, and no frame of the game runs under it, so the game's time, countdowns, delayed actions and
// physics stand still and its sound is paused. What the player held when it opened (keys, the mouse,
// a drag) is let go. Otherwise events go to the input mapping and each step runs one frame.
//
// The window's lifecycle events (focus lost, minimised, restored, closed; SDL's app events on a
// phone) reach the session as AppEvents: the store is written at once, and while paused the game
// stands still as under an overlay, its sound paused and what was held let go.

#include "app/app_event.hpp"

#include <SDL.h>

#include <optional>

namespace vantor {

class DesktopAds;
class DesktopAudio;
class InputMapping;
class Session;

// The lifecycle event an SDL event stands for, if any: focus lost, minimised and entering the
// background pause; focus gained, restored and entering the foreground resume; the close box and
// the system's terminating are the last.
std::optional<AppEvent> app_event_of(const SDL_Event& event);

class WindowGame {
public:
    // `audio` may be null (no sound to pause).
    WindowGame(Session& session, DesktopAds& ads, InputMapping& input, DesktopAudio* audio = nullptr);

    // A window event for the game, after the window's own keys and the inspector have had theirs.
    void handle(const SDL_Event& event);
    // One step of `seconds`: a frame of the game, or, while an overlay holds it, the overlay's own
    // time only (one whose time is up closes; the callbacks come with the next frame of the game).
    // True when the game's frame ran. Advance the ads' clock by `seconds` either way.
    bool step(double seconds);
    // An overlay shows: the game is held.
    bool held() const;
    // A lifecycle event for the session (Session::on_lifecycle); pausing lets go of what the player
    // held and holds the sound, resuming lets the sound go on unless an overlay still holds it. While
    // paused, step() runs no frame.
    void lifecycle(AppEvent event);

private:
    void hold(bool on);

    Session& session_;
    DesktopAds& ads_;
    InputMapping& input_;
    DesktopAudio* audio_;
    bool holding_ = false;
    bool first_ = true; // the first frame is program start's own: no input before it
};

} // namespace vantor
