#pragma once
// Sound on the desktop: an audio backend mixing sounds synthesised at start-up on an SDL audio
// device, and the sounds that follow the game's state rather than a play call (footsteps while the
// hero runs, wind while he flies, the laser's hum, the jingles, the menu's and the levels' music).

#include "platform/core/services.hpp"

#include <array>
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

// A backend whose device opens when asked (open()), so that the first picture need not wait for
// the clips to be made and the device to answer (a missing one takes up to a tenth of a second to
// be refused). Until then it plays nothing: the loops started meanwhile (music, engines) are kept
// and start with the device, with the master volume and the hold as last set; a one-shot is
// dropped, since it would sound late. From then on every call goes to the opened backend.
class DeferredAudio final : public DesktopAudio {
public:
    // Opens the device (DesktopAudio::open, with its `note`); a second call does nothing.
    void open(std::string& note);
    bool opened() const { return opened_ != nullptr; }
    // The backend opened (null before open()).
    DesktopAudio* device() const { return opened_.get(); }

    void play(SoundHandle sound, const std::string& clip, float volume, bool loop) override;
    void stop(SoundHandle sound) override;
    void set_master_volume(float volume) override;
    void follow(const Engine& engine) override;
    void hold(bool held) override;

    // The loops waiting for the device (for tests).
    int waiting_loops() const;

private:
    struct Loop {
        SoundHandle sound = 0; // 0: a free slot
        std::string clip;
        float volume = 1.0f;
    };
    std::unique_ptr<DesktopAudio> opened_;
    std::array<Loop, 16> loops_{};
    float master_ = 1.0f;
    bool master_set_ = false;
    bool held_ = false;
};

} // namespace vantor
