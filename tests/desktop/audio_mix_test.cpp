// What the player hears, rendered headless: the mixer's own samples, and the game's real frames
// driving it as the window does (the engine's frame, follow(), then the frame's share of samples).
// Loops fade in and out, a stop never clicks, the master volume ramps, the interface's sounds play at
// any master volume, the music crossfades when a level loads and between a level's themes.

#include "core/level_manager.hpp"
#include "desktop/audio_mixer.hpp"
#include "desktop/audio_synth.hpp"
#include "frontend/instruction.hpp"
#include "platform/kit/fighter.hpp"
#include "support/gameplay_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vantor {
namespace {

constexpr int rate = synth::sample_rate;

// What a stretch of the mix sounds like (its left channel; both carry the same).
struct Heard {
    float peak = 0.0f;
    float max_step = 0.0f; // the biggest change from one sample to the next: a click shows here
    double rms = 0.0;
};

Heard hear(const std::vector<float>& stereo, std::size_t from = 0, std::size_t to = ~std::size_t{0}) {
    Heard h;
    to = std::min(to, stereo.size() / 2);
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const float x = stereo[2 * i];
        h.peak = std::max(h.peak, std::fabs(x));
        sum += static_cast<double>(x) * x;
        if (i > from) h.max_step = std::max(h.max_step, std::fabs(x - stereo[2 * (i - 1)]));
    }
    if (to > from) h.rms = std::sqrt(sum / static_cast<double>(to - from));
    return h;
}

// The biggest step inside the clip itself, at `volume`: the mix may step no more than that.
float own_step(const std::vector<float>& clip, float volume) {
    float step = 0.0f;
    for (std::size_t i = 1; i < clip.size(); ++i)
        step = std::max(step, std::fabs(clip[i] - clip[i - 1]));
    return step * volume;
}

void render(SoundMix& mix, std::vector<float>& out, float seconds) {
    const std::size_t at = out.size();
    out.resize(at + 2 * static_cast<std::size_t>(seconds * rate));
    mix.render(std::span<float>(out).subspan(at));
}

// Every loop, and a one-shot stopped half way: it fades in from silence and out to silence, with no
// step bigger than its own wave takes, and its voice is free once it has faded.
TEST(AudioMix, SoundsStartAndStopWithoutAClick) {
    struct Case {
        const char* clip;
        bool loop;
        float fade_in;
    };
    for (const Case& c : {Case{"wind", true, MixerAudio::loop_fade_in}, Case{"laser", true, MixerAudio::loop_fade_in},
                          Case{"footsteps", true, MixerAudio::loop_fade_in},
                          Case{"music_fight", true, MixerAudio::loop_fade_in}, Case{"explosion", false, 0.0f}}) {
        SCOPED_TRACE(c.clip);
        const std::vector<float> clip = synth::make(c.clip);
        SoundMix mix(rate);
        ASSERT_TRUE(mix.start(7, clip, 0.8f, c.loop, SoundMix::Bus::game, c.fade_in));
        std::vector<float> out;
        render(mix, out, 0.3f);
        render(mix, out, 0.1f); // stopped at 0.4 s, where each of them sounds
        const std::size_t stopped_at = out.size() / 2;
        mix.stop(7, MixerAudio::loop_fade_out);
        EXPECT_FALSE(mix.playing(7));
        render(mix, out, 0.3f);
        const Heard all = hear(out);
        EXPECT_LE(std::fabs(out[0]), 1e-6f) << "from silence";
        EXPECT_GT(all.peak, 0.05f) << "heard at all";
        EXPECT_LE(all.max_step, own_step(clip, 0.8f) + 1e-4f) << "a step: a click";
        const auto faded = stopped_at + static_cast<std::size_t>(MixerAudio::loop_fade_out * rate) + 1;
        EXPECT_EQ(hear(out, faded).peak, 0.0f) << "silent once faded";
        EXPECT_GT(hear(out, stopped_at, stopped_at + 200).peak, 0.0f) << "a fade, not a cut";
        EXPECT_EQ(mix.voices_in_use(), 0);
    }
}

// The master volume moves in a ramp of a few milliseconds, never a step; the interface bus plays
// at its own volume whatever the master is.
TEST(AudioMix, TheMasterVolumeRampsAndLeavesTheInterfaceAlone) {
    const std::vector<float> music = synth::make("music");
    const std::vector<float> click = synth::make("click");
    SoundMix mix(rate);
    mix.start(1, music, 1.0f, true, SoundMix::Bus::game, 0.0f);
    std::vector<float> out;
    render(mix, out, 0.25f);
    const std::size_t muted_at = out.size() / 2;
    mix.set_master(0.0f);
    render(mix, out, 0.1f);
    EXPECT_LE(hear(out).max_step, own_step(music, 1.0f) + 1e-4f);
    const auto silent_from = muted_at + static_cast<std::size_t>(SoundMix::short_fade * rate) + 1;
    EXPECT_EQ(hear(out, silent_from).peak, 0.0f) << "the game's sounds muted";
    EXPECT_TRUE(mix.playing(1)) << "muted, still playing";

    const std::size_t click_at = out.size() / 2;
    mix.start(2, click, 1.0f, false, SoundMix::Bus::interface, 0.0f);
    render(mix, out, 0.1f);
    EXPECT_NEAR(hear(out, click_at).peak, 0.4f, 0.01f) << "the click at its full level at master 0";
    EXPECT_FLOAT_EQ(mix.volume(1), 0.0f);
}

// The music and the effects each play at their own volume under the master: the game's sounds at
// master x effects, the music at master x music, the interface's at the effects volume alone. A
// change ramps like the master.
TEST(AudioMix, MusicAndEffectsVolumesApartUnderTheMaster) {
    const std::vector<float> music = synth::make("music");
    const std::vector<float> click = synth::make("click");
    const struct {
        float master, music, effects;
    } cases[] = {
        {1.0f, 1.0f, 1.0f}, {1.0f, 0.3f, 1.0f}, {1.0f, 1.0f, 0.3f}, {0.5f, 0.4f, 0.6f}, {0.0f, 1.0f, 0.5f}, {1.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SoundMix mix(rate);
        mix.start(1, music, 0.5f, true, SoundMix::Bus::music, 0.0f);
        mix.start(2, music, 0.5f, true, SoundMix::Bus::game, 0.0f);
        mix.start(3, click, 0.5f, true, SoundMix::Bus::interface, 0.0f);
        mix.set_master(c.master);
        mix.set_shares(c.music, c.effects);
        EXPECT_FLOAT_EQ(mix.volume(1), 0.5f * c.master * c.music);
        EXPECT_FLOAT_EQ(mix.volume(2), 0.5f * c.master * c.effects);
        EXPECT_FLOAT_EQ(mix.volume(3), 0.5f * c.effects);
        EXPECT_FLOAT_EQ(mix.master(), c.master);
    }
    // Heard: music off, the game's sound plays on; the change is a ramp, never a step.
    SoundMix mix(rate);
    mix.start(1, music, 1.0f, true, SoundMix::Bus::music, 0.0f);
    std::vector<float> out;
    render(mix, out, 0.25f);
    const std::size_t muted_at = out.size() / 2;
    mix.set_shares(0.0f, 1.0f);
    render(mix, out, 0.1f);
    EXPECT_LE(hear(out).max_step, own_step(music, 1.0f) + 1e-4f);
    const auto silent_from = muted_at + static_cast<std::size_t>(SoundMix::short_fade * rate) + 1;
    EXPECT_EQ(hear(out, silent_from).peak, 0.0f) << "the music muted";
    const std::size_t game_at = out.size() / 2;
    mix.start(2, music, 1.0f, true, SoundMix::Bus::game, 0.0f);
    render(mix, out, 0.1f);
    EXPECT_GT(hear(out, game_at).peak, 0.05f) << "the game's sound at music 0";
}

// Held (an ad overlay): the mix ramps to silence and stands still; let go, it goes on from there.
TEST(AudioMix, HoldRampsToSilenceAndKeepsTheSoundsWhereTheyAre) {
    const std::vector<float> horn = synth::make("horn");
    SoundMix mix(rate);
    mix.start(1, horn, 1.0f, false, SoundMix::Bus::game, 0.0f);
    std::vector<float> out;
    render(mix, out, 0.1f);
    mix.hold(true);
    render(mix, out, 1.0f); // longer than the horn: it would have ended
    EXPECT_TRUE(mix.playing(1));
    EXPECT_EQ(hear(out, static_cast<std::size_t>(0.1f * rate) + 600).peak, 0.0f);
    mix.hold(false);
    render(mix, out, 0.05f);
    EXPECT_GT(hear(out, out.size() / 2 - 1000).peak, 0.1f) << "the horn goes on";
    EXPECT_LE(hear(out).max_step, own_step(horn, 1.0f) + 1e-4f);
}

// Every voice busy: a further sound is dropped, none cut off.
TEST(AudioMix, AFullMixDropsTheNextSound) {
    const std::vector<float> wind = synth::make("wind");
    SoundMix mix(rate);
    for (int i = 1; i <= SoundMix::voice_count; ++i)
        ASSERT_TRUE(mix.start(static_cast<SoundMix::Handle>(i), wind, 0.1f, true, SoundMix::Bus::game, 0.0f));
    EXPECT_FALSE(mix.start(99, wind, 0.1f, true, SoundMix::Bus::game, 0.0f));
    EXPECT_EQ(mix.voices_playing(), SoundMix::voice_count);
    std::vector<float> out;
    render(mix, out, 0.05f);
    EXPECT_LE(hear(out).peak, 1.0f) << "many sounds at once bend below 1";
}

// The real game, heard: the window's frames (engine frame, follow, the frame's samples) over an
// offline mixer installed as the engine's audio backend.
class Played : public ::testing::Test {
protected:
    static constexpr int fps = 50;
    void SetUp() override {
        auto audio = std::make_unique<MixerAudio>(rate);
        mixer = audio.get();
        Services services;
        services.audio = std::move(audio);
        engine.install(std::move(services));
        engine.program_start();
        out.reserve(2 * rate * 30);
    }
    void level(int number) {
        engine.store().set_int(keys::Levels, number);
        ASSERT_FALSE(engine.load_scene_now("Gameplay"));
        frames(1);
        // Past the cut scene and the briefing, as their buttons do.
        ASSERT_NE(Level_Manager::instance.get(), nullptr);
        Level_Manager::instance.get()->SkipScene();
        frames(1);
        ASSERT_NE(Instruction::instance.get(), nullptr);
        Instruction::instance.get()->InstructionOk();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine.frame(1.0 / fps);
            mixer->follow(engine);
            const std::size_t at = out.size();
            out.resize(at + 2 * rate / fps);
            mixer->render(std::span<float>(out).subspan(at));
        }
    }
    std::size_t now() const { return out.size() / 2; }
    void knock_out_enemies() {
        std::vector<Fighter*> fighters;
        Fighter::active_in(*engine.scene(), fighters);
        for (Fighter* f : fighters)
            if (f->team() == Fighter::Team::enemy) f->take_damage(f->health(), nullptr);
    }

    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
    MixerAudio* mixer = nullptr;
    std::vector<float> out;
};

// The finish of level 3 mutes the game (its master volume 0, in the same frame as the panel) and
// the completion jingle is heard all the same, on the interface's channel; the level's music is
// over.
TEST_F(Played, TheCompletionJingleSoundsThoughTheFinishMutesTheGame) {
    level(3);
    frames(5);
    knock_out_enemies();
    GameObject* panel = engine.scene()->find_path("/CompleteCanvas/Level_Complete");
    ASSERT_NE(panel, nullptr);
    int waited = 0;
    while (!panel->active_in_hierarchy() && waited++ < 6 * fps)
        frames(1);
    ASSERT_TRUE(panel->active_in_hierarchy());
    EXPECT_FLOAT_EQ(engine.audio().master_volume(), 0.0f);
    EXPECT_TRUE(mixer->playing(MixerAudio::jingle_sound));
    EXPECT_NEAR(mixer->volume_of(MixerAudio::jingle_sound), 0.9f, 1e-6f) << "muted with the game";
    EXPECT_EQ(mixer->music_theme(), MusicTheme::none);
    const std::size_t shown = now();
    frames(fps / 2);
    EXPECT_GT(hear(out, shown).peak, 0.4f) << "the jingle heard";
}

// The pause button mutes the game in the frame it is clicked; its click is heard all the same (the
// interface's channel), at the real button.
TEST_F(Played, ThePauseButtonsClickIsHeard) {
    level(4);
    frames(fps);
    GameObject* pause = engine.scene()->find_by_name("PauseButton");
    ASSERT_NE(pause, nullptr);
    const auto centre = Input::centre_of(*pause, engine.ui_screen());
    ASSERT_TRUE(centre);
    ASSERT_EQ(Input::button_at(*engine.scene(), engine.ui_screen(), *centre), pause->get_component<Button>());
    engine.input().pointer_down(0, *centre);
    frames(1);
    const std::size_t clicked = now();
    engine.input().pointer_up(0, *centre);
    frames(5);
    EXPECT_FLOAT_EQ(engine.audio().master_volume(), 0.0f) << "paused";
    EXPECT_GT(hear(out, clicked).peak, 0.3f) << "the click heard";
    // Its tail too, after the game's own sounds have ramped to silence.
    const auto tail = clicked + static_cast<std::size_t>(2.0f * SoundMix::short_fade * rate);
    EXPECT_GT(hear(out, tail, tail + rate / 100).peak, 0.005f) << "the click's tail heard";
    EXPECT_EQ(hear(out, now() - rate / 20).peak, 0.0f) << "the game itself silent";
}

// Level 4 times out: the fail jingle over the level's music, which fades away.
TEST_F(Played, TheFailJingleWhenTheTimeRunsOut) {
    level(4);
    frames(5);
    Level_Manager* manager = Level_Manager::instance.get();
    ASSERT_NE(manager, nullptr);
    manager->time = 0.5f;
    frames(fps);
    EXPECT_TRUE(mixer->playing(MixerAudio::jingle_sound));
    EXPECT_EQ(mixer->music_theme(), MusicTheme::none);
}

// Each goon going down is heard once: the knock-out's thump and stars.
TEST_F(Played, EachKnockOutIsHeardOnce) {
    level(3);
    frames(5);
    EXPECT_FALSE(mixer->playing(MixerAudio::knockout_sound));
    std::vector<Fighter*> fighters;
    Fighter::active_in(*engine.scene(), fighters);
    std::erase_if(fighters, [](const Fighter* f) { return f->team() != Fighter::Team::enemy; });
    ASSERT_EQ(fighters.size(), 2u);
    for (Fighter* goon : fighters) {
        goon->take_damage(goon->health(), nullptr);
        frames(1);
        EXPECT_TRUE(mixer->playing(MixerAudio::knockout_sound));
        frames(fps); // longer than the clip: it has ended, and is not played again
        EXPECT_FALSE(mixer->playing(MixerAudio::knockout_sound));
    }
}

// From the menu into a level: the menu's loop fades out while the level's calm theme fades in; no
// step anywhere, and music all the way through.
TEST_F(Played, TheMusicCrossfadesWhenALevelLoads) {
    ASSERT_FALSE(engine.load_scene_now("Main_Menu"));
    frames(fps);
    EXPECT_EQ(mixer->music_theme(), MusicTheme::menu);
    const Heard menu = hear(out, now() / 2);
    engine.store().set_int(keys::Levels, 4);
    engine.load_scene("Gameplay");
    const std::size_t loaded = now();
    frames(3 * fps);
    EXPECT_EQ(mixer->music_theme(), MusicTheme::calm);
    const float bound = std::max(own_step(synth::make("music"), 0.45f), own_step(synth::make("music_calm"), 0.45f));
    EXPECT_LE(hear(out).max_step, bound + 1e-4f) << "a step at the load";
    // Both halves of the crossfade are heard: the menu's loop at first, the level's theme after it.
    EXPECT_GT(hear(out, loaded, loaded + rate / 10).rms, 0.3 * menu.rms);
    EXPECT_GT(hear(out, loaded + 2 * rate).rms, 0.3 * menu.rms);
}

// The player's music volume reaches the menu's music, and their effects volume the game's sounds and
// the clicks, from the engine's audio system as the settings panels set it.
TEST_F(Played, TheMusicPlaysAtTheMusicVolumeAndTheClicksAtTheEffectsVolume) {
    ASSERT_FALSE(engine.load_scene_now("Main_Menu"));
    engine.audio().set_mix_volumes(0.5f, 0.2f);
    frames(fps);
    EXPECT_EQ(mixer->music_theme(), MusicTheme::menu);
    EXPECT_FLOAT_EQ(mixer->music_share(), 0.5f);
    EXPECT_FLOAT_EQ(mixer->effects_share(), 0.2f);
    EXPECT_FLOAT_EQ(mixer->volume_of(MixerAudio::music_sound), 0.45f * 0.5f);
    const Heard half = hear(out, now() - rate / 2);
    engine.audio().set_mix_volumes(0.0f, 0.2f);
    frames(fps / 2);
    EXPECT_EQ(hear(out, now() - rate / 4).peak, 0.0f) << "music at 0";
    EXPECT_GT(half.peak, 0.0f);
    mixer->play(99, "click", 1.0f, false);
    EXPECT_FLOAT_EQ(mixer->volume_of(99), 0.2f);
    mixer->play(98, "punch", 1.0f, false);
    EXPECT_FLOAT_EQ(mixer->volume_of(98), 0.2f * mixer->master_volume());
}

// Level 3's goons chase the hero from the start: the fight theme. Once he is out of their sight it
// plays on for a while, then crossfades back to the calm theme without a step. Level 4 starts calm
// (no enemies near) and turns to the fight theme with under 20 s on the countdown.
TEST_F(Played, TheFightThemeWhileEnemiesChaseOrTheTimeRunsShort) {
    level(3);
    frames(fps / 2);
    EXPECT_EQ(mixer->music_theme(), MusicTheme::fight);
    GameObject* hero = engine.scene()->find_with_tag("Player");
    ASSERT_NE(hero, nullptr);
    hero->transform().set_position({25.0f, 0.0f, -20.0f}); // far beyond their sight
    frames(1);
    const std::size_t away = now();
    frames(static_cast<int>(SoundFollower::fight_linger * fps) - fps / 2);
    EXPECT_EQ(mixer->music_theme(), MusicTheme::fight) << "it lingers";
    frames(fps);
    EXPECT_EQ(mixer->music_theme(), MusicTheme::calm);
    frames(2 * fps);
    const float bound = own_step(synth::make("music_calm"), 0.45f) + own_step(synth::make("music_fight"), 0.45f);
    EXPECT_LE(hear(out, away).max_step, bound + 1e-4f) << "crossfaded";
    EXPECT_GT(hear(out, now() - rate / 2).rms, 0.01) << "the calm theme heard";

    level(4);
    frames(fps);
    EXPECT_EQ(mixer->music_theme(), MusicTheme::calm);
    Level_Manager* manager = Level_Manager::instance.get();
    ASSERT_NE(manager, nullptr);
    manager->time = SoundFollower::hurry_seconds + 0.5f;
    frames(fps / 4);
    EXPECT_EQ(mixer->music_theme(), MusicTheme::calm);
    frames(fps / 2);
    EXPECT_EQ(mixer->music_theme(), MusicTheme::fight);
}

} // namespace
} // namespace vantor
