/*
 * Runs the placeholder ads as a small queue driven by the clock. A request goes into waiting_, and
 * open_next moves the front one into shown_, the single overlay that drawing and input look at.
 * Closing it, by time, pointer or key, empties shown_ and puts a rewarded video's callback with
 * its result into finished_, which poll empties. The owner has to keep calling poll or expire:
 * overlays time out only there, and closing one does not itself open the next.
 */
#include "desktop_ads.hpp"

// Its parameter `colour` meets the reflection table's `colour` tag when both are seen.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "render/ui_renderer.hpp"
#pragma GCC diagnostic pop

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vantor {

void DesktopAds::show_interstitial() {
    if (shown_) return; // never a second one over (or after) the overlay that shows
    waiting_.push_back({Overlay::interstitial, nullptr});
    open_next();
}

// Opened at once when nothing is shown; a callback still waits for a later poll.
void DesktopAds::show_rewarded(RewardedDone done) {
    waiting_.push_back({Overlay::rewarded, std::move(done)});
    open_next();
}

void DesktopAds::open_next() {
    if (shown_ || waiting_.empty()) return;
    shown_ = std::move(waiting_.front());
    waiting_.pop_front();
    // The time counts from the opening, not from the request, so a video that waited in the queue
    // still runs its full length.
    shown_->opened_at = clock_();
}

double DesktopAds::seconds_left() const {
    if (!shown_) return 0.0;
    const double length = shown_->kind == Overlay::rewarded ? rewarded_seconds : interstitial_seconds;
    // A rewarded video opened at 12.0 has 1.5 s left when the clock reads 15.5; from 17.0 on the
    // result stays at 0.
    return std::max(0.0, length - (clock_() - shown_->opened_at));
}

// Needs an open overlay: shown_ is read unchecked, so each caller tests it first. An empty
// callback is dropped here, so poll never calls one.
void DesktopAds::close(bool completed) {
    if (shown_->kind == Overlay::rewarded && shown_->done)
        finished_.emplace_back(std::move(shown_->done), completed);
    shown_.reset();
}

float DesktopAds::top_kept(float screen_height) const {
    return banner_ ? smart_banner_height(screen_height) : 0.0f;
}

void DesktopAds::expire() {
    // The test of shown_ matters: seconds_left is also 0 with nothing open, and close would then
    // read an empty optional.
    if (shown_ && seconds_left() <= 0.0) close(true);
    open_next();
}

void DesktopAds::poll() {
    // Comes first so that a video whose time ends in this poll is also delivered in it.
    expire();
    // A callback may ask for another video: it waits in turn, it is not delivered in this loop.
    auto done = std::move(finished_);
    finished_.clear();
    for (auto& [callback, completed] : done)
        callback(completed, advertiser);
}

glm::vec4 DesktopAds::close_box(glm::vec2 screen, float safe_top) {
    // On a 1280x720 screen with no safe top, 7% of the height gives a side of 50.4, so the box
    // starts at x 1205.6, y 645.6.
    const float side = std::max(48.0f, screen.y * 0.07f);
    return {screen.x - side - 24.0f, screen.y - safe_top - side - 24.0f, side, side};
}

glm::vec4 DesktopAds::banner_rect(glm::vec2 screen, float safe_top) {
    const float h = smart_banner_height(screen.y);
    return {0.0f, screen.y - safe_top - h, screen.x, h};
}

bool DesktopAds::pointer_down(glm::vec2 point, glm::vec2 screen) {
    if (!shown_) return false;
    const glm::vec4 box = close_box(screen, safe_top_);
    const bool on_box =
        point.x >= box.x && point.x <= box.x + box.z && point.y >= box.y && point.y <= box.y + box.w;
    if (shown_->kind == Overlay::interstitial || on_box) close(false);
    return true;
}

bool DesktopAds::back() {
    if (!shown_) return false;
    close(false);
    return true;
}

void DesktopAds::draw_banner(UiRenderer& ui, glm::vec2 screen, float safe_top) {
    const glm::vec4 r = banner_rect(screen, safe_top);
    ui.fill_rect(r, {0.11f, 0.13f, 0.19f, 0.88f});
    ui.text("Ad placeholder: banner", {r.x + r.z * 0.5f, r.y + r.w * 0.5f}, std::max(18.0f, screen.y * 0.03f),
            {0.85f, 0.87f, 0.9f, 1.0f});
}

void DesktopAds::draw(UiRenderer& ui, glm::vec2 screen) const {
    const glm::vec4 white{1.0f}, dim{0.85f, 0.87f, 0.9f, 1.0f};
    const float text = std::max(18.0f, screen.y * 0.03f);
    if (banner_ && !shown_) draw_banner(ui, screen, safe_top_);
    if (!shown_) return;
    ui.fill_rect({0.0f, 0.0f, screen.x, screen.y}, {0.11f, 0.13f, 0.19f, 0.94f});
    const glm::vec2 centre = screen * 0.5f;
    // Rounded up, so 4.2 s left reads as 5 and 0 appears only once the time is up.
    const int left = static_cast<int>(std::ceil(seconds_left()));
    if (shown_->kind == Overlay::interstitial) {
        ui.text("Ad placeholder", centre + glm::vec2(0.0f, text * 1.5f), text * 2.0f, white, true);
        ui.text("Click or press Esc to close", centre - glm::vec2(0.0f, text * 1.5f), text, dim);
    } else {
        ui.text("Rewarded video placeholder", centre + glm::vec2(0.0f, text * 1.5f), text * 2.0f, white,
                true);
        char line[32];
        // format_to_n writes no terminating zero, so the text's length comes from the end pointer
        // it returns.
        const auto end = fmt::format_to_n(line, sizeof line, "Reward in {} s", left).out;
        ui.text(std::string_view(line, static_cast<std::size_t>(end - line)),
                centre - glm::vec2(0.0f, text * 1.5f), text, dim);
    }
    const glm::vec4 box = close_box(screen, safe_top_);
    ui.fill_rect(box, {0.75f, 0.22f, 0.17f, 1.0f}, box.z * 0.5f);
    ui.text("X", {box.x + box.z * 0.5f, box.y + box.w * 0.5f}, box.w * 0.5f, white, true);
}

} // namespace vantor
