#pragma once
// Sound on the desktop: an audio backend mixing sounds synthesised at start-up on an SDL audio
// device, and the sounds that follow the game's state rather than a play call (footsteps while the
// hero runs, wind while he flies, the laser's hum, the jingles, the menu's and the levels' music).

#include "platform/core/services.hpp"

#include <memory>
#include <string>

namespace vantor {

class Engine;

class DesktopAudio : public AudioBackend {
public:
    // Opens the sound device. No device: a backend that plays nothing, with the reason in `note`.
    static std::unique_ptr<DesktopAudio> open(std::string& note);
    // Once a frame, after the engine's frame: the state-following sounds.
    virtual void follow(const Engine& engine) = 0;
    // While the window holds the game (an ad overlay shows): every sound paused where it is.
    virtual void hold(bool /*held*/) {}
};

} // namespace vantor
