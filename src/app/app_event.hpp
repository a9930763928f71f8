#pragma once
// What the system tells a running game about its life, on any platform: the desktop window sends
// these on focus loss, minimising and closing; a phone's activity would send them on its own calls.
// The session handles them (Session::on_lifecycle).

namespace vantor {

enum class AppEvent {
    paused,        // sent to the background, or minimised: the game stops, progress is written
    resumed,       // back in front with the focus: the game runs on
    focus_lost,    // still shown but no longer the player's (another window, a system dialog): as paused
    about_to_quit, // the last event before the program ends: progress is written
};

inline const char* app_event_name(AppEvent e) {
    switch (e) {
    case AppEvent::paused: return "paused";
    case AppEvent::resumed: return "resumed";
    case AppEvent::focus_lost: return "focus lost";
    case AppEvent::about_to_quit: return "about to quit";
    }
    return "?";
}

} // namespace vantor
