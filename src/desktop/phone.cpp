/*
 * Makes the desktop window stand in for a phone's screen and touch input. A name is parsed into a
 * model and a way of holding it, and from these come the window's size, the insets and the cutout,
 * converted from phone points to the pixels of the real drawable. Those results are then handed to
 * the engine, the window and the ads. Separately, mouse events are rewritten as one finger's
 * events, with a single flag remembering whether that finger is down, and a loss of focus can be
 * played as a tap on the pause button.
 */
#include "phone.hpp"

#include "desktop_ads.hpp"
#include "desktop_window.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/ui.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vantor {

// Logical sizes as the makers give them; cutouts and insets as the systems report them for an app
// drawn edge to edge, to the nearest point. In landscape the gesture bar stays at the bottom.
const std::vector<PhoneModel>& phone_models() {
    using Shape = PhoneCutout::Shape;
    // Each PhoneScreen points into this list, so it must live as long as the program and never
    // change. Insets are written left, right, bottom, top: the iPhone 14 has 34 below and 47 above
    // in portrait.
    static const std::vector<PhoneModel> models = {
        {"iphone-14", "iPhone 14", {390, 844}, {Shape::notch, 162, 34, 0}, {0, 0, 34, 47}, {47, 47, 21, 0}},
        {"iphone-15-pro",
         "iPhone 15 Pro",
         {393, 852},
         {Shape::island, 126, 37, 11},
         {0, 0, 34, 59},
         {59, 59, 21, 0}},
        {"pixel-7", "Pixel 7", {412, 915}, {Shape::hole, 24, 24, 12}, {0, 0, 24, 45}, {45, 0, 24, 0}},
        {"galaxy-s23", "Galaxy S23", {360, 780}, {Shape::hole, 22, 22, 10}, {0, 0, 24, 40}, {40, 0, 24, 0}},
    };
    return models;
}

glm::vec2 PhoneScreen::points() const {
    const glm::vec2 p = model->points;
    return orientation == PhoneOrientation::portrait ? p : glm::vec2(p.y, p.x);
}

glm::ivec2 PhoneScreen::window_size() const {
    return glm::ivec2(glm::round(points() * scale));
}

SafeInsets PhoneScreen::insets(glm::vec2 drawable) const {
    const SafeInsets& i =
        orientation == PhoneOrientation::portrait ? model->portrait_insets : model->landscape_insets;
    // Taken from the measured drawable and not from `scale`, so rounding and high-density displays
    // are covered. An iPhone 14 in landscape on 1688 x 780 pixels gives 2, and its left inset of
    // 47 becomes 94.
    const glm::vec2 k = drawable / points(); // drawable pixels per point, each way
    return {i.left * k.x, i.right * k.x, i.bottom * k.y, i.top * k.y};
}

std::vector<std::pair<glm::vec4, float>> PhoneScreen::cutout(glm::vec2 drawable) const {
    const PhoneCutout& c = model->cutout;
    // One factor serves both directions, so a hole stays a circle even if rounding makes the two
    // ratios differ a little.
    const float k = drawable.x / points().x;
    const float w = c.width * k, h = c.height * k, gap = c.from_top * k;
    // The rounded radius: a notch's inner corners, an island's ends, a hole's circle.
    const float radius = c.shape == PhoneCutout::Shape::notch ? h * 0.6f : h * 0.5f;
    // A notch runs on past the edge by its radius, so that the corners at the edge are square.
    const float past = c.shape == PhoneCutout::Shape::notch ? radius : 0.0f;
    // For an iPhone 14 at one pixel per point, the notch's radius is 34 * 0.6 = 20.4. Its
    // rectangle starts at (114, 810) and is 162 x 54.4, ending 20.4 above the 844 edge. In
    // landscape it starts at (-20.4, 114) and is 54.4 x 162.
    if (orientation == PhoneOrientation::portrait)
        return {{{(drawable.x - w) * 0.5f, drawable.y - gap - h, w, h + past}, radius}};
    // Turned a quarter anticlockwise: the top edge is now the left one.
    return {{{gap - past, (drawable.y - w) * 0.5f, h + past, w}, radius}};
}

std::string PhoneScreen::label() const {
    return fmt::format("{}, {}", model->label,
                       orientation == PhoneOrientation::portrait ? "portrait" : "landscape");
}

std::optional<PhoneScreen> parse_phone(std::string_view text, std::string& error) {
    PhoneScreen screen;
    std::string_view name = text;
    // The size test keeps a suffix standing alone from being cut down to an empty name.
    for (const auto& [suffix, way] : {std::pair{std::string_view("-portrait"), PhoneOrientation::portrait},
                                      std::pair{std::string_view("-landscape"), PhoneOrientation::landscape}})
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            name.remove_suffix(suffix.size());
            screen.orientation = way;
        }
    for (const PhoneModel& m : phone_models())
        if (name == m.name) {
            screen.model = &m;
            return screen;
        }
    std::string known;
    for (const PhoneModel& m : phone_models())
        known += (known.empty() ? "" : ", ") + std::string(m.name);
    error = fmt::format("no phone \"{}\": expected one of {} (with -portrait or -landscape after it, or "
                        "neither for landscape)",
                        text, known);
    return std::nullopt;
}

float phone_scale(glm::vec2 points, glm::ivec2 desktop) {
    const glm::vec2 room = glm::vec2(desktop) * 0.9f;
    constexpr float steps[] = {2.0f, 1.75f, 1.5f, 1.25f, 1.0f, 0.75f, 0.5f};
    // The steps run from large to small, so the first that fits is the largest. A desktop of 1920
    // x 1080 leaves 1728 x 972: 844 x 390 fits at 2, while 390 x 844 has to go down to 1.
    for (float s : steps)
        if (points.x * s <= room.x && points.y * s <= room.y) return s;
    return 0.25f;
}

void apply_phone(DesktopWindow& window, Engine& engine, DesktopAds* ads, const PhoneScreen& phone) {
    const glm::vec2 drawable(window.drawable_size());
    engine.set_safe_insets(phone.insets(drawable));
    window.set_cutout(phone.cutout(drawable));
    // Reads the top inset back from the engine, so set_safe_insets has to come first.
    if (ads) ads->set_safe_top(engine.safe_insets().top);
}

bool press_pause_for_background(Engine& engine) {
    Scene* scene = engine.scene();
    if (!scene) return false;
    const UiScreen screen = engine.ui_screen();
    const std::string pause = "Pause";
    std::optional<glm::vec2> at;
    scene->for_each([&](GameObject& o) {
        const Button* b = o.get_component<Button>();
        if (!b || !b->can_use() || !b->bound_to("Game_Play", "OnClickFunction", &pause)) return true;
        const auto centre = Input::centre_of(o, screen);
        // The button counts only if a press at its centre would reach it; when something else
        // takes that point, the search goes on.
        if (centre && Input::button_at(*scene, screen, *centre) == b) at = centre;
        return !at;
    });
    if (!at) return false;
    // Down and up at the same point make a whole tap. It is sent after the search, so nothing it
    // sets off happens while the scene is being walked.
    engine.input().pointer_down(phone_pause_pointer, *at);
    engine.input().pointer_up(phone_pause_pointer, *at);
    return true;
}

namespace {

// A window point as a share of the window's size (SDL's finger coordinates).
glm::vec2 share_of_window(Uint32 window_id, int x, int y) {
    // Sizes of 1 keep the division valid when the window is not found or reports zero.
    int w = 1, h = 1;
    if (SDL_Window* window = SDL_GetWindowFromID(window_id)) SDL_GetWindowSize(window, &w, &h);
    return {static_cast<float>(x) / static_cast<float>(std::max(w, 1)),
            static_cast<float>(y) / static_cast<float>(std::max(h, 1))};
}

SDL_Event finger_event(Uint32 type, Uint32 timestamp, Uint32 window_id, int x, int y) {
    SDL_Event f{};
    f.type = type;
    f.tfinger.timestamp = timestamp;
    f.tfinger.touchId = PhoneTouch::touch_id;
    f.tfinger.fingerId = 1;
    // A drag that leaves the window holds the finger at the edge, within the 0 to 1 range of
    // finger coordinates.
    const glm::vec2 p = glm::clamp(share_of_window(window_id, x, y), glm::vec2(0.0f), glm::vec2(1.0f));
    f.tfinger.x = p.x;
    f.tfinger.y = p.y;
    f.tfinger.pressure = 1.0f;
    f.tfinger.windowID = window_id;
    return f;
}

} // namespace

bool PhoneTouch::filter(SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
        // Mouse events that SDL makes from real touches are dropped, as the finger events
        // themselves pass through and the touch would count twice.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || down_) return false;
        down_ = true;
        e = finger_event(SDL_FINGERDOWN, e.button.timestamp, e.button.windowID, e.button.x, e.button.y);
        return true;
    case SDL_MOUSEMOTION:
        // After lift() the flag is clear, so motion and the late button release are dropped until
        // the next press.
        if (e.motion.which == SDL_TOUCH_MOUSEID || !down_) return false; // no finger: no hover either
        e = finger_event(SDL_FINGERMOTION, e.motion.timestamp, e.motion.windowID, e.motion.x, e.motion.y);
        return true;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !down_) return false;
        down_ = false;
        e = finger_event(SDL_FINGERUP, e.button.timestamp, e.button.windowID, e.button.x, e.button.y);
        return true;
    case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYHATMOTION:
        return false;
    default:
        // Everything else passes unchanged, including real finger events and window events.
        return true;
    }
}

} // namespace vantor
