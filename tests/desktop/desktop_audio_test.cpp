// The desktop sound: the mixer backend on SDL's dummy driver (no sound card needed), the silent one
// when no device opens, and the sounds that follow the game's state in the real scenes.

#include "desktop/audio_follow.hpp"
#include "desktop/audio_mixer.hpp"
#include "frontend/instruction.hpp"
#include "platform/kit/fly_mode.hpp"
#include "support/gameplay_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vantor {
namespace {

std::unique_ptr<DesktopAudio> open_with(const char* driver, std::string& note) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    return DesktopAudio::open(note);
}

TEST(DesktopAudio, OverlappingOneShotsLoopsAndTheMasterVolume) {
    std::string note = "unset";
    auto audio = open_with("dummy", note);
    EXPECT_EQ(note, "");
    auto* mixer = dynamic_cast<MixerAudio*>(audio.get());
    ASSERT_NE(mixer, nullptr);

    // The same clip twice plays twice, on two channels.
    mixer->play(1, "explosion", 1.0f, false);
    mixer->play(2, "explosion", 0.5f, false);
    EXPECT_EQ(mixer->channels_playing(), 2);
    EXPECT_TRUE(mixer->playing(1));
    EXPECT_TRUE(mixer->playing(2));

    mixer->play(3, "wind", 1.0f, true);
    EXPECT_TRUE(mixer->playing(3));
    mixer->stop(3);
    EXPECT_FALSE(mixer->playing(3));
    EXPECT_EQ(mixer->channels_playing(), 2);
    mixer->stop(3); // stopping again, or a handle never played, is harmless
    mixer->stop(99);

    // The master volume scales every channel, and a play made after it too.
    EXPECT_FLOAT_EQ(mixer->volume_of(1), 1.0f);
    EXPECT_FLOAT_EQ(mixer->volume_of(2), 0.5f);
    mixer->set_master_volume(0.5f);
    EXPECT_FLOAT_EQ(mixer->volume_of(1), 0.5f);
    EXPECT_FLOAT_EQ(mixer->volume_of(2), 0.25f);
    mixer->play(4, "music", 1.0f, true);
    EXPECT_FLOAT_EQ(mixer->volume_of(4), 0.5f);
    mixer->set_master_volume(0.0f);
    EXPECT_FLOAT_EQ(mixer->volume_of(4), 0.0f);
    // The interface's sounds (a click, the jingles) play whatever the master volume is.
    mixer->play(5, "click", 0.8f, false);
    EXPECT_FLOAT_EQ(mixer->volume_of(5), 0.8f);
}

// Held while an ad overlay shows: every channel paused where it is, and playing on afterwards.
TEST(DesktopAudio, HoldPausesEverySoundAndLetsItGoOn) {
    std::string note;
    auto audio = open_with("dummy", note);
    auto* mixer = dynamic_cast<MixerAudio*>(audio.get());
    ASSERT_NE(mixer, nullptr);
    mixer->play(1, "music", 1.0f, true);
    mixer->play(2, "wind", 1.0f, true);
    mixer->hold(true);
    EXPECT_TRUE(mixer->held());
    EXPECT_TRUE(mixer->playing(1)); // paused, not stopped
    mixer->hold(false);
    EXPECT_FALSE(mixer->held());
    EXPECT_TRUE(mixer->playing(2));
}

TEST(DesktopAudio, NoDeviceGivesTheSilentBackendAndAReason) {
    std::string note;
    auto audio = open_with("nonexistent", note);
    ASSERT_NE(audio, nullptr);
    EXPECT_NE(dynamic_cast<SilentAudio*>(audio.get()), nullptr);
    EXPECT_TRUE(note.starts_with("sound off: ")) << note;
    audio->play(1, "click", 1.0f, false);
    audio->stop(1);
    audio->set_master_volume(0.3f);
}

// The device opened after the first picture: what was asked of it before is there when it opens
// (the loops still playing, the master volume, the hold), a one-shot from before is not, and from
// then on every call reaches it.
TEST(DesktopAudio, ADeferredDeviceStartsWithTheLoopsAndSettingsAskedBefore) {
    DeferredAudio audio;
    audio.play(1, "music", 0.8f, true);
    audio.play(2, "explosion", 1.0f, false);
    audio.play(3, "wind", 1.0f, true);
    audio.stop(3);
    audio.play(1, "music_calm", 0.6f, true); // the same sound again: its newest clip
    audio.set_master_volume(0.25f);
    audio.hold(true);
    EXPECT_FALSE(audio.opened());
    EXPECT_EQ(audio.waiting_loops(), 1);

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string note = "unset";
    audio.open(note);
    EXPECT_EQ(note, "");
    auto* mixer = dynamic_cast<MixerAudio*>(audio.device());
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(audio.waiting_loops(), 0);
    EXPECT_TRUE(mixer->playing(1));
    EXPECT_FALSE(mixer->playing(2)) << "a one-shot from before the device would sound late";
    EXPECT_FALSE(mixer->playing(3));
    EXPECT_EQ(mixer->channels_playing(), 1);
    EXPECT_FLOAT_EQ(mixer->master_volume(), 0.25f);
    EXPECT_FLOAT_EQ(mixer->volume_of(1), 0.6f * 0.25f);
    EXPECT_TRUE(mixer->held());

    audio.hold(false);
    EXPECT_FALSE(mixer->held());
    audio.play(4, "explosion", 1.0f, false);
    EXPECT_TRUE(mixer->playing(4));
    audio.stop(1);
    EXPECT_FALSE(mixer->playing(1));
    audio.open(note); // once only
    EXPECT_EQ(audio.device(), mixer);
}

TEST(DesktopAudio, ADeferredDeviceThatIsMissingIsSilentWithAReason) {
    DeferredAudio audio;
    audio.play(1, "music", 1.0f, true);
    setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    std::string note;
    audio.open(note);
    EXPECT_NE(dynamic_cast<SilentAudio*>(audio.device()), nullptr);
    EXPECT_TRUE(note.starts_with("sound off: ")) << note;
    audio.play(2, "click", 1.0f, false);
    audio.stop(1);
}

// The engine's master volume (the menu's sound slider writes it) reaches the mixer, from the moment
// the backend is installed.
TEST(DesktopAudio, TheEnginesMasterVolumeReachesTheMixer) {
    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
    engine.audio().set_master_volume(0.25f);
    std::string note;
    auto audio = open_with("dummy", note);
    auto* mixer = dynamic_cast<MixerAudio*>(audio.get());
    ASSERT_NE(mixer, nullptr);
    Services services;
    services.audio = std::move(audio);
    engine.install(std::move(services));
    EXPECT_FLOAT_EQ(mixer->master_volume(), 0.25f);
    engine.audio().set_master_volume(0.75f);
    EXPECT_FLOAT_EQ(mixer->master_volume(), 0.75f);
}

// So do the music and effects volumes, and the backend keeps what was set before it came.
TEST(DesktopAudio, TheEnginesMusicAndEffectsVolumesReachTheMixer) {
    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
    engine.audio().set_mix_volumes(0.3f, 0.6f);
    std::string note;
    auto audio = open_with("dummy", note);
    auto* mixer = dynamic_cast<MixerAudio*>(audio.get());
    ASSERT_NE(mixer, nullptr);
    Services services;
    services.audio = std::move(audio);
    engine.install(std::move(services));
    EXPECT_FLOAT_EQ(mixer->music_share(), 0.3f);
    EXPECT_FLOAT_EQ(mixer->effects_share(), 0.6f);
    engine.audio().set_mix_volumes(1.5f, -1.0f); // kept within 0 to 1
    EXPECT_FLOAT_EQ(engine.audio().music_volume(), 1.0f);
    EXPECT_FLOAT_EQ(engine.audio().effects_volume(), 0.0f);
    EXPECT_FLOAT_EQ(mixer->music_share(), 1.0f);
    EXPECT_FLOAT_EQ(mixer->effects_share(), 0.0f);
}

TEST(DesktopAudio, AnUnknownClipIsSilentWithOneDebugLine) {
    Engine engine{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
    engine.program_start();
    ASSERT_FALSE(engine.load_scene_now("Main_Menu"));
    std::vector<std::string> lines;
    engine.log().add_sink([&](LogLevel level, std::string_view line) {
        lines.push_back((level == LogLevel::debug ? "debug " : "error ") + std::string(line));
    });
    std::string note;
    auto audio = open_with("dummy", note);
    auto* mixer = dynamic_cast<MixerAudio*>(audio.get());
    ASSERT_NE(mixer, nullptr);
    mixer->play(1, "kazoo", 1.0f, false);
    mixer->play(2, "kazoo", 1.0f, false);
    mixer->follow(engine);
    mixer->play(3, "kazoo", 1.0f, false);
    mixer->follow(engine);
    EXPECT_FALSE(mixer->playing(1));
    EXPECT_EQ(lines, std::vector<std::string>{"debug sound: no clip \"kazoo\": it plays nothing"});
    // The menu's music loop follows the scene.
    EXPECT_TRUE(mixer->playing(MixerAudio::music_sound));
}

class Follow : public test::GameplayTest {
protected:
    int level() const override { return 4; }
    void SetUp() override {
        test::GameplayTest::SetUp();
        step(1);
        Instruction::instance.get()->InstructionOk();
        step(12); // the hero is looked for every few frames
        ASSERT_NE(engine.scene()->find_with_tag("Player"), nullptr);
    }
    // Frames as the window runs them: the engine's frame, then the sounds that follow it.
    FollowWants step(int frames) {
        FollowWants w;
        for (int i = 0; i < frames; ++i) {
            run(1);
            w = follower.update(engine);
            if (mixer) mixer->follow(engine);
        }
        return w;
    }
    SoundFollower follower;
    MixerAudio* mixer = nullptr;
};

TEST_F(Follow, FootstepsWhileTheHeroWalksOnTheGround) {
    std::string note;
    auto audio = open_with("dummy", note);
    mixer = dynamic_cast<MixerAudio*>(audio.get());
    ASSERT_NE(mixer, nullptr);
    EXPECT_FALSE(step(5).footsteps);
    engine.input().set_axis("Vertical", 1.0f);
    const FollowWants walking = step(10);
    EXPECT_TRUE(walking.footsteps);
    EXPECT_FALSE(walking.wind);
    EXPECT_EQ(walking.music, MusicTheme::calm);
    EXPECT_TRUE(mixer->playing(MixerAudio::footsteps_sound));
    engine.input().set_axis("Vertical", 0.0f);
    EXPECT_FALSE(step(10).footsteps);
    EXPECT_FALSE(mixer->playing(MixerAudio::footsteps_sound));
    // Paused (time scale 0): no footsteps even with the stick held.
    engine.input().set_axis("Vertical", 1.0f);
    step(10);
    engine.time().set_time_scale(0.0f);
    EXPECT_FALSE(step(2).footsteps);
}

TEST_F(Follow, WindWhileFlying) {
    GameObject* hero = engine.scene()->find_with_tag("Player");
    auto* fly = hero->get_component<FlyMode>();
    ASSERT_NE(fly, nullptr);
    hero->transform().set_position({0.0f, 30.0f, 118.0f});
    step(1);
    ASSERT_TRUE(fly->request_toggle());
    const FollowWants flying = step(3);
    ASSERT_TRUE(fly->flying());
    EXPECT_TRUE(flying.wind);
    EXPECT_FALSE(flying.footsteps);
    ASSERT_TRUE(fly->request_toggle());
    EXPECT_FALSE(step(3).wind);
}

// The laser's hum while its beam is on (the laser button switches the beam), not while time stands
// still.
TEST_F(Follow, TheLaserHumsWhileItsBeamIsOn) {
    std::string note;
    auto audio = open_with("dummy", note);
    mixer = dynamic_cast<MixerAudio*>(audio.get());
    ASSERT_NE(mixer, nullptr);
    GameObject* beam = engine.scene()->find_path("/HeroFx/LazerEffect");
    ASSERT_NE(beam, nullptr);
    EXPECT_FALSE(step(1).laser);
    beam->set_active(true);
    EXPECT_TRUE(step(1).laser);
    EXPECT_TRUE(mixer->playing(MixerAudio::laser_sound));
    engine.time().set_time_scale(0.0f);
    EXPECT_FALSE(step(1).laser);
    engine.time().set_time_scale(1.0f);
    EXPECT_TRUE(step(1).laser);
    beam->set_active(false);
    EXPECT_FALSE(step(1).laser);
    EXPECT_FALSE(mixer->playing(MixerAudio::laser_sound));
}

TEST_F(Follow, AJingleOnceWhenTheCompleteOrFailPanelTurnsOn) {
    GameObject* complete = engine.scene()->find_path("/CompleteCanvas/Level_Complete");
    GameObject* fail = engine.scene()->find_path("/FailCanvas/Level_Fail");
    ASSERT_NE(complete, nullptr);
    ASSERT_NE(fail, nullptr);
    struct Case {
        GameObject* panel;
        bool FollowWants::*jingle;
    };
    for (const Case& c : {Case{complete, &FollowWants::complete}, Case{fail, &FollowWants::fail}}) {
        c.panel->set_active(true);
        EXPECT_TRUE(follower.update(engine).*c.jingle);
        EXPECT_FALSE(follower.update(engine).*c.jingle) << "once, not while it stays on";
        c.panel->set_active(false);
        EXPECT_FALSE(follower.update(engine).*c.jingle);
    }
}

} // namespace
} // namespace vantor
