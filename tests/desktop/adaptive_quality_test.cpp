// The window's picture quality: the fixed choices, and Auto following the frame time.

#include "desktop/adaptive_quality.hpp"

#include <gtest/gtest.h>

namespace vantor {
namespace {

constexpr const char* software = "llvmpipe (LLVM 15.0.6, 256 bits)";
constexpr const char* hardware = "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)";

void frames(AdaptiveQuality& q, int count, double ms) {
    for (int i = 0; i < count; ++i)
        q.frame_cost(ms / 1000.0);
}

TEST(AdaptiveQuality, DriverNamesSayWhetherTheyAreSoftware) {
    for (const char* name : {software, "softpipe", "Software Rasterizer", "Google SwiftShader", "Mesa swrast"})
        EXPECT_TRUE(AdaptiveQuality::software_driver(name)) << name;
    for (const char* name : {hardware, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "NVIDIA GeForce GTX 1060/PCIe/SSE2", ""})
        EXPECT_FALSE(AdaptiveQuality::software_driver(name)) << name;
}

TEST(AdaptiveQuality, FixedChoicesTakeTheirStepWhateverTheFrames) {
    const struct {
        GraphicsQuality choice;
        std::size_t step;
    } cases[] = {{GraphicsQuality::high, high_step}, {GraphicsQuality::medium, medium_step}, {GraphicsQuality::low, low_step}};
    for (const auto& c : cases) {
        AdaptiveQuality q(software, 60);
        q.choose(c.choice);
        EXPECT_EQ(q.step(), c.step);
        frames(q, 600, 80.0); // far too slow, and nothing changes
        EXPECT_EQ(q.step(), c.step);
    }
    EXPECT_EQ(quality_steps[high_step], RenderQuality{}); // High is the picture as it always was
}

TEST(AdaptiveQuality, AutoStartsByTheDriverAndClimbsDownWhileFramesAreSlow) {
    AdaptiveQuality hw(hardware, 60);
    hw.choose(GraphicsQuality::auto_);
    EXPECT_EQ(hw.step(), high_step);
    frames(hw, 600, 5.0); // fast: stays at the top
    EXPECT_EQ(hw.step(), high_step);

    AdaptiveQuality q(software, 60);
    q.choose(GraphicsQuality::auto_);
    EXPECT_EQ(q.step(), AdaptiveQuality::software_start);
    frames(q, AdaptiveQuality::window_frames, 30.0);
    EXPECT_EQ(q.step(), AdaptiveQuality::software_start + 1); // one step a window
    frames(q, 20 * AdaptiveQuality::window_frames, 30.0);
    EXPECT_EQ(q.step(), quality_steps.size() - 1); // and no further than the last
}

TEST(AdaptiveQuality, FarTooSlowGoesTwoStepsAWindow) {
    const struct {
        double ms;
        std::size_t steps; // down after one window
    } cases[] = {{15.0, 1}, {33.0, 1}, {34.0, 2}, {80.0, 2}};
    for (const auto& c : cases) {
        AdaptiveQuality q(software, 60);
        q.choose(GraphicsQuality::auto_);
        frames(q, AdaptiveQuality::window_frames, c.ms);
        EXPECT_EQ(q.step(), AdaptiveQuality::software_start + c.steps) << c.ms << " ms";
    }
    AdaptiveQuality q(software, 60);
    q.choose(GraphicsQuality::auto_);
    frames(q, 20 * AdaptiveQuality::window_frames, 80.0);
    EXPECT_EQ(q.step(), quality_steps.size() - 1); // never past the last
}

TEST(AdaptiveQuality, OneSlowFrameMovesNothing) {
    AdaptiveQuality q(software, 60);
    q.choose(GraphicsQuality::auto_);
    for (int w = 0; w < 10; ++w) {
        q.frame_cost(0.4); // a scene load
        frames(q, AdaptiveQuality::window_frames - 1, 12.0);
    }
    EXPECT_EQ(q.step(), AdaptiveQuality::software_start);
}

TEST(AdaptiveQuality, TimeToSpareClimbsBackButNotAtOnceToAStepThatWasTooSlow) {
    AdaptiveQuality q(software, 60);
    q.choose(GraphicsQuality::auto_);
    frames(q, AdaptiveQuality::window_frames, 20.0); // too slow at the start step
    ASSERT_EQ(q.step(), AdaptiveQuality::software_start + 1);
    frames(q, 10 * AdaptiveQuality::window_frames, 4.0); // room to spare, but the step above failed
    EXPECT_EQ(q.step(), AdaptiveQuality::software_start + 1);
    frames(q, AdaptiveQuality::retry_frames, 4.0); // after a while it is tried again, and holds
    EXPECT_LT(q.step(), AdaptiveQuality::software_start + 1);
    const std::size_t step = q.step();
    frames(q, AdaptiveQuality::window_frames, 12.0); // neither too slow nor spare: it stays
    EXPECT_EQ(q.step(), step);
}

TEST(AdaptiveQuality, ChoosingAgainStartsAfresh) {
    AdaptiveQuality q(software, 60);
    q.choose(GraphicsQuality::auto_);
    frames(q, 5 * AdaptiveQuality::window_frames, 40.0);
    q.choose(GraphicsQuality::high);
    EXPECT_EQ(q.step(), high_step);
    q.choose(GraphicsQuality::auto_);
    EXPECT_EQ(q.step(), AdaptiveQuality::software_start);
}

} // namespace
} // namespace vantor
