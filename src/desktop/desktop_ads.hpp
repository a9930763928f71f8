#pragma once
// Ads on the desktop: local placeholders. A banner at the top, which keeps its strip of the screen
// for itself while it is up (top_kept: the interface lays out below it); an interstitial overlay
// that closes by a click or the pause key, or after 3 s; a rewarded overlay with a 5 s countdown
// that ends completed, or not completed when its close box (or the pause key) ends it before.
//
// One overlay at a time. An interstitial asked for while an overlay shows is dropped: it never
// stacks on the one showing, nor waits to show after it. A rewarded video, which the player asked
// for, waits its turn. While an overlay shows it takes all of the player's input and the window
// holds the game's frames (window_game.hpp). Callbacks run on the game thread in poll(). Time
// comes from the clock passed in (seconds).

#include "platform/core/services.hpp"

#include <glm/glm.hpp>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vantor {

class UiRenderer;

class DesktopAds : public AdService {
public:
    using Clock = std::function<double()>;
    enum class Overlay { none, interstitial, rewarded };

    explicit DesktopAds(Clock clock) : clock_(std::move(clock)) {}

    void show_banner_top_smart() override { banner_ = true; }
    void hide_banner() override { banner_ = false; }
    void show_interstitial() override;
    void show_rewarded(RewardedDone done) override;
    // Ends the overlay whose time is up and opens the next; then delivers finished rewarded videos.
    void poll() override;
    // The banner's strip, kept while an overlay covers it too, so that the layout stays put.
    float top_kept(float screen_height) const override;
    // poll() without delivering: what the window runs while it holds the game's frames (the
    // callbacks then come with the next frame of the game).
    void expire();

    bool banner() const { return banner_; }
    Overlay overlay() const { return shown_ ? shown_->kind : Overlay::none; }
    // Seconds until the shown overlay closes by itself (0 with none).
    double seconds_left() const;

    // A pointer down at `point` (pixels from the bottom-left) on a screen of `screen`: true when an
    // overlay is open, which takes the pointer. A click closes an interstitial; the rewarded one
    // closes (not completed) only by its close box.
    bool pointer_down(glm::vec2 point, glm::vec2 screen);
    // The pause key (Esc, a pad's Start) while an overlay is open: it closes as its close box would
    // (the interstitial at once, the rewarded video not completed). True when an overlay was open.
    bool back();
    // The banner and the close box keep below the top `safe_top` pixels of the screen (a phone's
    // notch and status bar; Engine::safe_insets).
    static glm::vec4 close_box(glm::vec2 screen, float safe_top = 0.0f); // x, y (bottom-left), width, height
    static glm::vec4 banner_rect(glm::vec2 screen, float safe_top = 0.0f);
    void set_safe_top(float pixels) { safe_top_ = pixels; }

    void draw(UiRenderer& ui, glm::vec2 screen) const;
    // The banner's placeholder on its strip (also drawn for a script run's ads, which show nothing).
    static void draw_banner(UiRenderer& ui, glm::vec2 screen, float safe_top = 0.0f);

    static constexpr double interstitial_seconds = 3.0;
    static constexpr double rewarded_seconds = 5.0;
    static constexpr const char* advertiser = "local";

private:
    struct Shown {
        Overlay kind;
        RewardedDone done;
        double opened_at = 0.0;
    };
    void open_next();
    void close(bool completed);

    Clock clock_;
    bool banner_ = false;
    float safe_top_ = 0.0f;
    std::deque<Shown> waiting_;
    std::optional<Shown> shown_;
    std::vector<std::pair<RewardedDone, bool>> finished_; // delivered in poll()
};

} // namespace vantor
