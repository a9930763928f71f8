// The sounds that follow the game allocate nothing in a steady frame: follow() over a walking hero,
// his footsteps starting and stopping, the laser's hum, the level's music changing theme, and the
// mixing of every frame's samples (the audio callback's work), counted with a replaced operator new.

#include "core/level_manager.hpp"
#include "desktop/audio_mixer.hpp"
#include "frontend/instruction.hpp"
#include "support/counting_new.hpp"
#include "support/gameplay_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace vantor {
namespace {

class FollowAllocations : public test::GameplayTest {
protected:
    int level() const override { return 4; }
};

TEST_F(FollowAllocations, NoneInSteadyFrames) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string note;
    auto audio = DesktopAudio::open(note);
    auto* mixer = dynamic_cast<MixerAudio*>(audio.get());
    ASSERT_NE(mixer, nullptr) << note;
    run(1);
    Instruction::instance.get()->InstructionOk();
    std::uint64_t in_follow = 0;
    std::uint64_t in_mix = 0;
    std::vector<float> samples(2 * 44100 / 50);
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            run(1);
            const std::uint64_t before = test::heap_allocations;
            mixer->follow(engine);
            in_follow += test::heap_allocations - before;
            const std::uint64_t before_mix = test::heap_allocations;
            mixer->render(samples);
            in_mix += test::heap_allocations - before_mix;
        }
    };
    std::vector<std::string> lines;
    engine.log().add_sink([&](LogLevel, std::string_view line) { lines.emplace_back(line); });
    mixer->play(1, "no such clip", 1.0f, false); // its debug line is copied by the sink in follow()
    frames(30);                                  // the hero and the panels found once
    EXPECT_GT(in_follow, 0u) << "the count sees the sink's copy";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "sound: no clip \"no such clip\": it plays nothing"), 1);
    in_follow = 0;
    for (int round = 0; round < 3; ++round) {
        engine.input().set_axis("Vertical", 1.0f);
        frames(20);
        EXPECT_TRUE(mixer->playing(MixerAudio::footsteps_sound));
        engine.input().set_axis("Vertical", 0.0f);
        frames(20);
        EXPECT_FALSE(mixer->playing(MixerAudio::footsteps_sound));
    }
    GameObject* beam = engine.scene()->find_path("/HeroFx/LazerEffect");
    ASSERT_NE(beam, nullptr);
    Level_Manager* manager = Level_Manager::instance.get();
    ASSERT_NE(manager, nullptr);
    for (int round = 0; round < 2; ++round) {
        beam->set_active(true);
        frames(10);
        EXPECT_TRUE(mixer->playing(MixerAudio::laser_sound));
        beam->set_active(false);
        manager->time = 10.0f; // under 20 s: the fight theme
        frames(10);
        EXPECT_EQ(mixer->music_theme(), MusicTheme::fight);
        manager->time = 100.0f;
        frames(10);
        EXPECT_EQ(mixer->music_theme(), MusicTheme::calm);
    }
    EXPECT_EQ(in_follow, 0u);
    EXPECT_EQ(in_mix, 0u);
}

} // namespace
} // namespace vantor
