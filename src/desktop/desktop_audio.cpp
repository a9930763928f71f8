#include "desktop_audio.hpp"

namespace vantor {

namespace {

class SilentAudio final : public DesktopAudio {
public:
    void play(SoundHandle, const std::string&, float, bool) override {}
    void stop(SoundHandle) override {}
    void set_master_volume(float) override {}
    void follow(const Engine&) override {}
};

} // namespace

std::unique_ptr<DesktopAudio> DesktopAudio::open(std::string& note) {
    note = "sound: not built yet";
    return std::make_unique<SilentAudio>();
}

} // namespace vantor
