#include "game_settings.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/engine_system.hpp"
#include "platform/core/reflection.hpp"

#include <memory>

namespace vantor {

namespace {

// Holds the settings; it has no work in the frame, and a fresh scene keeps what the player chose. At
// program start (and each scene) the sound takes the player's music and effects volumes.
class SettingsSystem : public EngineSystem {
public:
    explicit SettingsSystem(Engine& engine) : engine_(engine) {}
    void fresh() override {
        const Settings& s = file.settings();
        engine_.audio().set_mix_volumes(s.music_volume, s.effects_volume);
    }
    void fixed_step(Scene&, double) override {}
    SettingsFile file;

private:
    Engine& engine_;
};

} // namespace

SettingsFile& settings_of(Engine& engine) {
    // The registration below puts one in every engine made on the game's registry; an engine on
    // another registry (a test's) gets one of its own here, kept as long as the program runs.
    if (auto* s = engine.system<SettingsSystem>()) return s->file;
    static SettingsFile loose;
    return loose;
}

void register_settings(ClassRegistry& registry) {
    registry.add_system(
        [](Engine& engine) -> std::unique_ptr<EngineSystem> { return std::make_unique<SettingsSystem>(engine); });
}

} // namespace vantor
