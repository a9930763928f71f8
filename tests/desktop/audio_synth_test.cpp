// The synthesised clips: every one is audible, never clipped, starts and ends at silence (one-shots)
// or wraps without a seam (loops), and comes out the same every time.

#include "desktop/audio_synth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace vantor {
namespace {

struct Stats {
    float peak = 0.0f;
    float mean_step = 0.0f; // mean |s[i+1] - s[i]|
    float seam = 0.0f;      // |s[0] - s[last]|: the step a loop takes when it wraps
};

Stats stats(const std::vector<float>& s) {
    Stats st;
    double steps = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        st.peak = std::max(st.peak, std::fabs(s[i]));
        if (i + 1 < s.size()) steps += std::fabs(s[i + 1] - s[i]);
    }
    st.mean_step = static_cast<float>(steps / static_cast<double>(s.size() - 1));
    st.seam = std::fabs(s.front() - s.back());
    return st;
}

TEST(AudioSynth, EveryClipIsCleanAndDeterministic) {
    const auto clips = synth::clip_table();
    ASSERT_EQ(clips.size(), 10u);
    for (const synth::ClipInfo& clip : clips) {
        SCOPED_TRACE(std::string(clip.name));
        const std::vector<float> s = synth::make(clip.name);
        ASSERT_GT(s.size(), 1000u);
        const Stats st = stats(s);
        EXPECT_LE(st.peak, synth::max_peak);
        EXPECT_GT(st.peak, 0.2f) << "too quiet to hear";
        if (clip.loop) {
            // A loop's wrap is no bigger a step than its own (filtered noise never rests at 0).
            EXPECT_LE(st.seam, std::max(4.0f * st.mean_step, 0.01f));
        } else {
            EXPECT_EQ(s.front(), 0.0f);
            EXPECT_EQ(s.back(), 0.0f);
            // It fades out: no step at the end bigger than a soft one.
            EXPECT_LE(std::fabs(s[s.size() - 2]), 0.05f);
        }
        if (clip.name != "wind") {
            EXPECT_LE(std::fabs(s.front()), 1e-6f) << "starts from silence";
        }
        EXPECT_EQ(synth::make(clip.name), s) << "the same samples every time";
    }
}

TEST(AudioSynth, ClipLengthsFitTheirUse) {
    struct Case {
        const char* name;
        float min_s, max_s;
    };
    for (const Case& c :
         {Case{"click", 0.01f, 0.1f}, Case{"footsteps", 0.3f, 1.2f}, Case{"complete", 0.5f, 2.0f},
          Case{"fail", 0.5f, 2.0f}, Case{"music", 3.0f, 10.0f}, Case{"wind", 2.0f, 8.0f}}) {
        const float seconds = static_cast<float>(synth::make(c.name).size()) / synth::sample_rate;
        EXPECT_GE(seconds, c.min_s) << c.name;
        EXPECT_LE(seconds, c.max_s) << c.name;
    }
    EXPECT_TRUE(synth::make("no such clip").empty());
}

TEST(AudioSynth, TheMusicLoopIsQuiet) {
    EXPECT_LE(stats(synth::make("music")).peak, 0.35f);
}

} // namespace
} // namespace vantor
