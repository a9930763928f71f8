/*
 * Picks the rung of the quality ladder to draw with; a higher index is a lighter picture. choose()
 * sets the starting rung and clears the history, then under Auto frame_cost() gathers costs until
 * a window is full and decide() moves the rung. With a fixed choice, costs are ignored and the
 * rung stays put.
 */
#include "adaptive_quality.hpp"

#include <algorithm>

namespace vantor {

namespace {

// Only the text is lowered to ASCII lower case, so the word must already be in lower case to
// match.
bool contains(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < word.size() && same; ++k) {
            char c = text[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == word[k];
        }
        if (same) return true;
    }
    return false;
}

} // namespace

AdaptiveQuality::AdaptiveQuality(std::string_view renderer, int fps)
    : software_(software_driver(renderer)), budget_(1.0 / std::max(fps, 1)) {}

bool AdaptiveQuality::software_driver(std::string_view renderer) {
    for (std::string_view word : {"llvmpipe", "softpipe", "swrast", "swiftshader", "software rasterizer"})
        if (contains(renderer, word)) return true;
    return false;
}

void AdaptiveQuality::choose(GraphicsQuality quality) {
    // Choosing the same quality again must not restart Auto's climb or forget its barred steps.
    if (quality == choice_) return;
    choice_ = quality;
    count_ = 0;
    spare_windows_ = 0;
    too_slow_until_.fill(0);
    switch (quality) {
    case GraphicsQuality::low:
        step_ = low_step;
        break;
    case GraphicsQuality::medium:
        step_ = medium_step;
        break;
    case GraphicsQuality::high:
        step_ = high_step;
        break;
    case GraphicsQuality::auto_:
        step_ = software_ ? software_start : high_step;
        break;
    }
}

void AdaptiveQuality::frame_cost(double seconds) {
    ++frame_;
    if (choice_ != GraphicsQuality::auto_) return;
    costs_[static_cast<std::size_t>(count_++)] = static_cast<float>(seconds);
    if (count_ < window_frames) return;
    count_ = 0;
    decide();
}

void AdaptiveQuality::decide() {
    // Reordering the costs is harmless, as the next window overwrites them all.
    std::nth_element(costs_.begin(), costs_.begin() + window_frames / 2, costs_.end());
    const double median = costs_[window_frames / 2];
    // At 60 fps the budget is 16.7 ms: above 14.2 drops one step, above 33.3 two.
    if (median > budget_ * busy_share) {
        spare_windows_ = 0;
        // Far too slow: two steps at once, so that a slow machine reaches its step in a few windows.
        const std::size_t down = median > budget_ * far_share ? 2 : 1;
        for (std::size_t i = 0; i < down && step_ + 1 < quality_steps.size(); ++i) {
            too_slow_until_[step_] = frame_ + retry_frames;
            ++step_;
        }
        return;
    }
    if (median >= budget_ * spare_share || step_ == 0) {
        spare_windows_ = 0;
        return;
    }
    // The count keeps growing while the step above is barred, so the climb comes with the first
    // spare window after the bar ends.
    if (++spare_windows_ < 2 || too_slow_until_[step_ - 1] > frame_) return;
    spare_windows_ = 0;
    --step_;
}

} // namespace vantor
