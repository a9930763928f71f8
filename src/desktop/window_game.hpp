#pragma once
// The game as the window plays it, between SDL's events and the session's frames.
//
// While an ad overlay shows (DesktopAds) it has the player to itself: every event is its own (a
// click, or the key or pad button that pauses, closes it as the overlay allows), none reaches the
// game, and no frame of the game runs under it, so the game's time, countdowns, delayed actions and
// physics stand still and its sound is paused. What the player held when it opened (keys, the mouse,
// a drag) is let go. Otherwise events go to the input mapping and each step runs one frame.

#include <SDL.h>

namespace vantor {

class DesktopAds;
class DesktopAudio;
class InputMapping;
class Session;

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
