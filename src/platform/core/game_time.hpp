#pragma once
// Frame time: the unscaled delta of the frame, the global time scale and the scaled delta.
// Kept in double so that long waits do not drift; behaviours read floats as game code expects.
// A hold (a fight's hit-stop) gives the frames that begin within its span of unscaled time no
// scaled time at all, whatever the scale: the game stands still for them, as it does at scale 0, and
// the scale is left as it was (a pause during a hold stays a pause after it).

#include <algorithm>
#include <cstdint>

namespace vantor {

class GameTime {
public:
    void begin_frame(double unscaled_delta) {
        const bool held_frame = held();
        unscaled_delta_ = unscaled_delta;
        delta_ = held_frame ? 0.0 : unscaled_delta * time_scale_;
        time_ += delta_;
        unscaled_time_ += unscaled_delta;
        ++frame_;
    }

    float delta_time() const { return static_cast<float>(delta_); }
    float unscaled_delta_time() const { return static_cast<float>(unscaled_delta_); }
    double delta() const { return delta_; }
    double unscaled_delta() const { return unscaled_delta_; }
    float time_scale() const { return time_scale_; }
    // A new scale takes effect from the next frame's scaled delta on, as a game engine does.
    void set_time_scale(float scale) { time_scale_ = scale < 0.0f ? 0.0f : scale; }
    // The frames that begin in the next `seconds` of unscaled time have no scaled delta (a longer
    // hold already running is kept). The frame that asks runs on as it is.
    void hold(double seconds) {
        if (seconds > 0.0) hold_until_ = std::max(hold_until_, unscaled_time_ + seconds);
    }
    // The next frame to begin is held.
    bool held() const { return unscaled_time_ + 1e-9 < hold_until_; }
    double time() const { return time_; }
    double unscaled_time() const { return unscaled_time_; }
    std::uint64_t frame() const { return frame_; }

    void reset() { *this = GameTime{}; }

private:
    double unscaled_delta_ = 0.0;
    double delta_ = 0.0;
    float time_scale_ = 1.0f;
    double time_ = 0.0;
    double unscaled_time_ = 0.0;
    std::uint64_t frame_ = 0;
    double hold_until_ = 0.0; // unscaled time
};

} // namespace vantor
