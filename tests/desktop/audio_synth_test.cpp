// The synthesised clips: every one is audible, never clipped, starts and ends at silence (one-shots)
// or wraps without a seam (loops), is centred on 0 with next to nothing below hearing, and comes out
// the same every time.

#include "desktop/audio_synth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vantor {
namespace {

struct Stats {
    float peak = 0.0f;
    float mean_step = 0.0f; // mean |s[i+1] - s[i]|
    float seam = 0.0f;      // |s[0] - s[last]|: the step a loop takes when it wraps
};

// The share of the clip's energy below `hz` (its mean included), from its discrete Fourier transform:
// the bins below `hz` against the whole (Parseval), counting each bin with its mirror.
double share_below(const std::vector<float>& s, float hz) {
    const double n = static_cast<double>(s.size());
    double total = 0.0;
    for (float x : s)
        total += static_cast<double>(x) * x;
    if (total <= 0.0) return 0.0;
    const auto bins = static_cast<std::size_t>(hz * n / synth::sample_rate);
    double low = 0.0;
    for (std::size_t k = 0; k <= bins; ++k) {
        const double w = 2.0 * 3.14159265358979 * static_cast<double>(k) / n;
        double re = 0.0;
        double im = 0.0;
        // The rotation by w kept as a recurrence (cos, sin of w*i): no call per sample.
        double c = 1.0;
        double sn = 0.0;
        const double cw = std::cos(w);
        const double sw = std::sin(w);
        for (float x : s) {
            re += x * c;
            im -= x * sn;
            const double nc = c * cw - sn * sw;
            sn = sn * cw + c * sw;
            c = nc;
        }
        low += (k == 0 ? 1.0 : 2.0) * (re * re + im * im);
    }
    return low / (n * total);
}

double mean(const std::vector<float>& s) {
    double sum = 0.0;
    for (float x : s)
        sum += x;
    return sum / static_cast<double>(s.size());
}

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
    ASSERT_EQ(clips.size(), 17u);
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
        // Loops too start and end next to 0 (a loop is cut where its wave crosses 0), so that the
        // first sample heard is no step from silence even before the mixer's fade.
        EXPECT_LE(std::fabs(s.front()), 1e-6f) << "starts from silence";
        EXPECT_LE(std::fabs(s.back()), 0.03f) << "ends next to silence (one step of its wave)";
        EXPECT_EQ(synth::make(clip.name), s) << "the same samples every time";
    }
}

// Noise centred on 0: no clip carries an offset (heard as a thump where it starts and stops) or its
// energy below 20 Hz, where a speaker only moves and nothing is heard.
TEST(AudioSynth, EveryClipIsCentredWithNothingBelowHearing) {
    for (const synth::ClipInfo& clip : synth::clip_table()) {
        SCOPED_TRACE(std::string(clip.name));
        const std::vector<float> s = synth::make(clip.name);
        EXPECT_LE(std::fabs(mean(s)), 0.005) << "an offset";
        EXPECT_LE(share_below(s, 20.0f), 0.03) << "energy below 20 Hz";
    }
}

TEST(AudioSynth, ClipLengthsFitTheirUse) {
    struct Case {
        const char* name;
        float min_s, max_s;
    };
    for (const Case& c :
         {Case{"click", 0.01f, 0.1f}, Case{"footsteps", 0.3f, 1.2f}, Case{"complete", 0.5f, 2.0f},
          Case{"fail", 0.5f, 2.0f}, Case{"music", 3.0f, 10.0f}, Case{"wind", 2.0f, 8.0f},
          Case{"music_calm", 4.0f, 16.0f}, Case{"music_fight", 3.0f, 10.0f}, Case{"punch", 0.1f, 0.5f},
          Case{"shock", 0.1f, 0.5f}, Case{"sizzle", 0.1f, 0.6f}, Case{"knockout", 0.4f, 1.2f},
          Case{"help", 0.5f, 1.5f}}) {
        const float seconds = static_cast<float>(synth::make(c.name).size()) / synth::sample_rate;
        EXPECT_GE(seconds, c.min_s) << c.name;
        EXPECT_LE(seconds, c.max_s) << c.name;
    }
    EXPECT_TRUE(synth::make("no such clip").empty());
}

TEST(AudioSynth, TheMusicLoopsAreQuiet) {
    for (const char* name : {"music", "music_calm", "music_fight"})
        EXPECT_LE(stats(synth::make(name)).peak, 0.35f) << name;
}

// Only the interface's own sounds play on the interface channel.
TEST(AudioSynth, TheInterfaceSoundsAreTheClickAndTheJingles) {
    std::vector<std::string> interface;
    for (const synth::ClipInfo& clip : synth::clip_table())
        if (clip.interface) interface.emplace_back(clip.name);
    EXPECT_EQ(interface, (std::vector<std::string>{"click", "complete", "fail"}));
}

} // namespace
} // namespace vantor
