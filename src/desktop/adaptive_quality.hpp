#pragma once
// The window's picture quality as the player chose it (settings_file.hpp): Low, Medium and High are
// fixed steps of the quality ladder (render/render_quality.hpp); Auto holds the frame rate it aims
// at by climbing down the ladder while frames take too long and back up while they have time to
// spare, starting low on a software GL driver (a machine without a GPU driver: a virtual machine, an
// old laptop) and at the top otherwise.
//
// A frame's cost is its work (events, the game's frame, drawing and the swap), not the wait that
// paces it. Decisions are made on the median of a window of frames, so that one slow frame (a scene
// load, the swap after a resize) moves nothing; a median over twice the frame's time goes two steps
// down at once. A step that was too slow is not tried again for a
// while, so that the picture does not flicker between two steps.

#include "core/settings_file.hpp"
#include "render/render_quality.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace vantor {

class AdaptiveQuality {
public:
    static constexpr int window_frames = 30;      // frames a decision looks at
    static constexpr int retry_frames = 60 * 20;  // a step found too slow is tried again after this
    static constexpr double busy_share = 0.85;    // of the frame's time: more is too slow
    static constexpr double spare_share = 0.5;    // less, for two windows running: room for a step up
    static constexpr double far_share = 2.0;      // more: two steps down at once
    static constexpr std::size_t software_start = 4;

    // `renderer`: the driver's name (GL_RENDERER). `fps`: the rate to hold.
    AdaptiveQuality(std::string_view renderer, int fps);

    // Mesa's llvmpipe and softpipe, its classic swrast, SwiftShader and the like: the name says so.
    static bool software_driver(std::string_view renderer);

    // The player's choice; a fixed one takes its step at once, Auto starts where the driver suggests.
    void choose(GraphicsQuality quality);
    GraphicsQuality choice() const { return choice_; }
    // One frame's cost in seconds.
    void frame_cost(double seconds);

    std::size_t step() const { return step_; }
    const RenderQuality& quality() const { return quality_steps[step_]; }
    bool software() const { return software_; }

private:
    void decide();

    bool software_;
    double budget_; // seconds a frame may take
    GraphicsQuality choice_ = GraphicsQuality::high;
    std::size_t step_ = high_step;
    std::array<float, window_frames> costs_{};
    int count_ = 0;
    int spare_windows_ = 0;
    long frame_ = 0;
    // The frame until which each step stays out of Auto's reach after it was too slow (0: none).
    std::array<long, quality_steps.size()> too_slow_until_{};
};

} // namespace vantor
