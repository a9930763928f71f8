/*
 * Moves the music and effects volumes in steps, stores them, passes them to the audio mix and
 * redraws the labels. Volumes are kept as fractions from 0 to 1; percentages exist only for
 * stepping and display.
 */
#include "sound_settings.hpp"

#include "core/game_settings.hpp"
#include "platform/core/engine.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace vantor {

namespace {

// Rounds instead of truncating, so a product just under a whole number is not shown one percent
// too low.
int percent_of(float volume) {
    return static_cast<int>(std::lround(volume * 100.0f));
}

// VOLUME moved by PERCENT, on a step of the row.
float stepped(float volume, int percent) {
    const int step = SoundSettings::step_percent;
    // Adds first and rounds to a step afterwards, so an uneven volume falls into line: 0.73 with
    // 10 gives 83, then 80. Halves round away from zero: 0.75 with 10 gives 85, then 90.
    const int moved = static_cast<int>(std::lround((volume * 100.0f + static_cast<float>(percent)) / step)) * step;
    return static_cast<float>(std::clamp(moved, 0, 100)) / 100.0f;
}

} // namespace

const ClassInfo& SoundSettings::info() {
    static const ClassInfo table = ClassBuilder<SoundSettings>("SoundSettings")
                                       .field("music_label", &SoundSettings::music_label)
                                       .field("effects_label", &SoundSettings::effects_label)
                                       .handler("Music", &SoundSettings::Music)
                                       .handler("Effects", &SoundSettings::Effects)
                                       .build();
    return table;
}

void SoundSettings::on_enable() {
    show();
}

void SoundSettings::Music(int percent) {
    SettingsFile& file = settings_of(engine());
    const Settings& s = file.settings();
    // The file takes both volumes at once, so the effects' one is passed back unchanged. The mix
    // call below reads s again and relies on it showing the values just stored.
    file.set_volumes(stepped(s.music_volume, percent), s.effects_volume);
    engine().audio().set_mix_volumes(s.music_volume, s.effects_volume);
    show();
}

void SoundSettings::Effects(int percent) {
    SettingsFile& file = settings_of(engine());
    const Settings& s = file.settings();
    file.set_volumes(s.music_volume, stepped(s.effects_volume, percent));
    engine().audio().set_mix_volumes(s.music_volume, s.effects_volume);
    show();
}

void SoundSettings::show() {
    const Settings& s = settings_of(engine()).settings();
    if (Text* t = need(music_label)) t->text = "Music: " + std::to_string(percent_of(s.music_volume)) + "%";
    if (Text* t = need(effects_label)) t->text = "Effects: " + std::to_string(percent_of(s.effects_volume)) + "%";
}

} // namespace vantor
