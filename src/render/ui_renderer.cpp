/*
 * Draws a scene's interface as batched quads. draw walks the object tree into a list of items,
 * sorts it by canvas and tree order, and lets draw_object turn each item into rectangles, rings
 * and text images, which one batch holds until the flush. Text images come from UiText and lie in
 * the batch's atlas, so both must be set up by init before anything is drawn. fill_rect and text
 * skip the scene and run a begin and flush of their own.
 */
#include "ui_renderer.hpp"

#include "ui_batch.hpp"
#include "ui_text.hpp"

#include "platform/core/game_object.hpp"
#include "platform/core/input.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/ui.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace vantor {

namespace {

// What a button looks like under the mouse, held down, and when it cannot be used.
constexpr float hover_lift = 0.18f;   // towards white
constexpr float press_darken = 0.78f; // colour factor
constexpr float press_shrink = 0.95f; // size factor about the centre
constexpr glm::vec4 outline_colour{0.04f, 0.05f, 0.08f, 0.9f};
constexpr glm::vec4 shadow_colour{0.0f, 0.0f, 0.0f, 0.35f};
constexpr glm::vec4 hint_fill{0.07f, 0.08f, 0.12f, 0.9f};

// A key hint as drawn: "Handler(ARG)" split into the handler and its argument, and a circled letter
// (U+24B6..U+24CF, which DejaVu Sans lacks) as the plain letter, since the chip is round already.
struct Hint {
    std::string class_name, handler, arg, label;
    bool has_arg = false;
};

// "Buy(3)" becomes handler "Buy" with argument "3"; "Buy()" has an empty argument but still sets
// has_arg, which draw_hints tells apart from no argument at all.
Hint parse_hint(const KeyHint& k) {
    Hint h{k.class_name, k.handler, {}, {}, false};
    // An empty handler fails the search first, so back() is never called on an empty string.
    if (const auto open = h.handler.find('('); open != std::string::npos && h.handler.back() == ')') {
        // Taken before the resize below cuts it off. For "Buy(3)" the length is 6 - 3 - 2 = 1.
        h.arg = h.handler.substr(open + 1, h.handler.size() - open - 2);
        h.handler.resize(open);
        h.has_arg = true;
    }
    const std::string& l = k.label;
    for (std::size_t i = 0; i < l.size(); ++i) {
        // U+24B6..U+24CF in UTF-8: E2 92 B6..BF, E2 93 80..8F.
        if (i + 2 < l.size() && static_cast<unsigned char>(l[i]) == 0xE2) {
            const unsigned b1 = static_cast<unsigned char>(l[i + 1]),
                           b2 = static_cast<unsigned char>(l[i + 2]);
            // Joins the low six bits of each following byte: E2 92 B6 gives 0x2000 + 0x480 + 0x36
            // = 0x24B6, which becomes 'A'.
            const unsigned cp = 0x2000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
            if (cp >= 0x24B6 && cp <= 0x24CF) {
                h.label += static_cast<char>('A' + (cp - 0x24B6));
                // With the loop's own step this passes all three bytes of the character.
                i += 2;
                continue;
            }
        }
        // Anything else is copied byte by byte, so other UTF-8 characters come through whole.
        h.label += l[i];
    }
    return h;
}

// The object is borrowed from the scene; the list is rebuilt by each draw, so the pointer is not
// used after the draw that stored it.
struct Item {
    int sort;
    int order; // scene order: children after their parent, later siblings later
    const GameObject* object;
};

template <class T> const T* enabled(const GameObject& o) {
    const T* c = o.get_component<T>();
    return c && c->enabled() ? c : nullptr;
}

// Keeps the centre: 100 by 40 at 0.95 becomes 95 by 38, moved in by 2.5 and 1.
glm::vec4 shrink(glm::vec4 r, float f) {
    const glm::vec2 c{r.x + r.z * 0.5f, r.y + r.w * 0.5f};
    const glm::vec2 h = glm::vec2{r.z, r.w} * (0.5f * f);
    return {c.x - h.x, c.y - h.y, h.x * 2.0f, h.y * 2.0f};
}

// Adds `by` on every side, then moves the result; y runs upwards, so a negative offset drops a
// shadow below its shape.
glm::vec4 grow(glm::vec4 r, float by, glm::vec2 offset = {}) {
    return {r.x - by + offset.x, r.y - by + offset.y, r.z + 2.0f * by, r.w + 2.0f * by};
}

} // namespace

// The chip is never narrower than it is tall, so a single letter gets a circle: a 10 by 18 label
// at scale 1 gives 22 by 22. It sits on the top left corner of `r`, with 35% of its size outside
// on each axis.
glm::vec4 key_hint_chip(glm::vec4 r, glm::vec2 label, float scale) {
    const float w = std::max(label.x + 12.0f * scale, label.y + 4.0f * scale);
    const float h = label.y + 4.0f * scale;
    return {r.x - w * 0.35f, r.y + r.w - h * 0.65f, w, h};
}

int key_hint_pixels(float scale) {
    return std::max(1, static_cast<int>(std::lround(18.0f * scale)));
}

// Members are destroyed in reverse order, so the text goes before the batch it was set up with.
struct UiRenderer::Impl {
    UiBatch batch;
    UiText text;
    std::vector<Hint> hints;
    std::optional<glm::vec2> hover;
    std::vector<Item> items;
    bool ready = false;

    // `sort` stays empty until a canvas is met, so nothing outside a canvas is listed; a nested
    // canvas replaces the order for its own branch. An inactive object or a disabled canvas ends
    // the whole branch, while an object with nothing to draw still has its children visited.
    void collect(const GameObject& o, std::optional<int> sort, int& order) {
        // The same walk as the input service's hit test: what it finds on top is drawn on top.
        if (!o.active_self()) return;
        if (const auto* canvas = o.get_component<Canvas>()) {
            if (!canvas->enabled()) return;
            sort = canvas->sort_order;
        }
        if (sort && o.get_component<RectTransform>() &&
            (enabled<Image>(o) || enabled<Text>(o) || enabled<Button>(o) || enabled<Slider>(o)))
            items.push_back({*sort, order++, &o});
        for (const auto& child : o.children())
            collect(*child, sort, order);
    }

    void draw_text(const Text& t, glm::vec4 r, float scale, glm::vec4 tint) {
        const int px = std::max(1, static_cast<int>(std::lround(static_cast<float>(t.font_size) * scale)));
        // Text without a space is not wrapped to the rectangle; place_text scales it down if it is
        // too wide.
        const int wrap = t.text.find(' ') != std::string::npos ? std::max(0, static_cast<int>(r.z)) : 0;
        const glm::vec4 col = t.color * tint;
        if (col.w <= 0.0f) return;
        // About 7% of the text size, but at least 2 pixels: size 40 gives 3, size 20 gives 2.
        const int outline = t.outline ? std::max(2, static_cast<int>(std::lround(px * 0.07f))) : 0;
        if (typing(t)) {
            draw_typed(t, r, px, outline, col);
            return;
        }
        // The outline is queued first so that the fill covers its middle. Each image is queued
        // before the next is fetched, as fetching may refill the atlas.
        if (outline > 0)
            place_text(text.get(t.text, px, t.bold, outline, wrap), r,
                       {outline_colour.x, outline_colour.y, outline_colour.z, outline_colour.w * col.w});
        place_text(text.get(t.text, px, t.bold, 0, wrap), r, col);
    }

    // A typewriter's text: `text` is the start of `wrap_as`, the whole it is typing.
    static bool typing(const Text& t) {
        // Still true once the whole text is typed, so the lines do not move at the last letter. A
        // whole without spaces takes the ordinary path.
        return !t.wrap_as.empty() && t.wrap_as.find(' ') != std::string::npos &&
               std::string_view(t.wrap_as).starts_with(t.text);
    }

    // The typed part of `t` on the lines of the whole text, each line where it stands in the whole
    // (centred by its whole width), the block of lines centred in `r`.
    void draw_typed(const Text& t, glm::vec4 r, int px, int outline, glm::vec4 col) {
        const int wrap = std::max(1, static_cast<int>(r.z));
        const std::vector<TextLine>& lines = text.layout(t.wrap_as, px, t.bold, wrap);
        const float skip = static_cast<float>(text.line_skip(px, t.bold));
        // The top edge of the centred block: a rectangle from 100 to 160 with two lines of 20
        // gives 100 + (60 + 40) / 2 = 150, and lines are placed downwards from there.
        const float top = std::round(r.y + (r.w + skip * static_cast<float>(lines.size())) * 0.5f);
        const std::string_view whole(t.wrap_as);
        const std::size_t typed = t.text.size();
        // `typed` counts bytes and fits positions in the whole text because typing has checked
        // that the text is its prefix. The loop stops at the first line not yet reached.
        for (std::size_t i = 0; i < lines.size() && lines[i].begin < typed; ++i) {
            const TextLine& line = lines[i];
            const TextLine shown = typed_part(line, typed);
            if (shown.end <= shown.begin) continue;
            const std::string_view part = whole.substr(shown.begin, shown.end - shown.begin);
            UiText::Image img = text.get(part, px, t.bold, 0, 0);
            if (img.size.x <= 0.0f) continue;
            // Uses the whole line's width, not that of the typed part, so letters stay put while
            // the rest of the line appears.
            const glm::vec2 at{std::round(r.x + (r.z - static_cast<float>(line.width)) * 0.5f),
                               top - skip * static_cast<float>(i) - img.size.y};
            if (outline > 0) {
                const UiText::Image ring = text.get(part, px, t.bold, outline, 0);
                // The outlined image is larger than the plain one; half the difference puts both
                // on the same centre.
                const glm::vec2 off = (ring.size - img.size) * 0.5f;
                batch.glyphs({at.x - off.x, at.y - off.y, ring.size.x, ring.size.y}, ring.uv,
                             {outline_colour.x, outline_colour.y, outline_colour.z, outline_colour.w * col.w});
                img = text.get(part, px, t.bold, 0, 0); // again: the outline may have refilled the atlas
            }
            batch.glyphs({at.x, at.y, img.size.x, img.size.y}, img.uv, col);
        }
    }

    // Centres an image in `r`, shrunk to fit its width when it is wider; whole pixels keep it sharp.
    void place_text(const UiText::Image& img, glm::vec4 r, glm::vec4 col) {
        if (img.size.x <= 0.0f) return;
        // A rectangle of zero width means no limit, which UiRenderer::text uses to centre on a
        // point. Otherwise both sides shrink alike: an image 200 wide in 150 is drawn at 0.75.
        const float fit = r.z > 0.0f && img.size.x > r.z ? r.z / img.size.x : 1.0f;
        const glm::vec2 size = img.size * fit;
        const float x = std::round(r.x + (r.z - size.x) * 0.5f);
        const float y = std::round(r.y + (r.w - size.y) * 0.5f);
        batch.glyphs({x, y, size.x, size.y}, img.uv, col);
    }

    void draw_slider(const Slider& s, glm::vec4 r, glm::vec4 col, float scale) {
        const float span = s.max_value - s.min_value;
        // An empty or reversed range puts the knob at the start instead of dividing by zero.
        const float t = span > 0.0f ? std::clamp((s.value() - s.min_value) / span, 0.0f, 1.0f) : 0.0f;
        const float radius = r.w * 0.5f;
        batch.rect(r, {0.0f, 0.0f, 0.0f, 0.4f * col.w}, radius);
        // The filled part is never shorter than the bar's height, so its round ends keep their
        // shape near the minimum.
        batch.rect({r.x, r.y, std::max(r.w, r.z * t), r.w}, col, radius, 1.0f, 0.12f);
        const float knob = r.w * 1.35f;
        // Centred on the value's place, so at either end half of the knob reaches past the bar.
        const glm::vec4 k{r.x + r.z * t - knob * 0.5f, r.y + (r.w - knob) * 0.5f, knob, knob};
        // A radius of the full knob size is cut to half by the batch, which makes a circle.
        batch.rect(grow(k, 1.0f * scale, {0.0f, -2.0f * scale}), shadow_colour, knob, 6.0f * scale);
        batch.rect(k, {0.97f, 0.97f, 0.97f, col.w}, knob, 1.0f, 0.08f);
    }

    // Only the first hint bound to the button is shown, so the order given to set_key_hints
    // decides between several keys.
    void draw_hints(const Button& b, glm::vec4 r, float scale) {
        for (const auto& h : hints) {
            if (!b.bound_to(h.class_name, h.handler, h.has_arg ? &h.arg : nullptr)) continue;
            const UiText::Image img = text.get(h.label, key_hint_pixels(scale), true, 0, 0);
            const glm::vec4 chip = key_hint_chip(r, img.size, scale);
            batch.rect(chip, hint_fill, chip.w * 0.5f);
            batch.ring(chip, {1.0f, 1.0f, 1.0f, 0.55f}, chip.w * 0.5f, std::max(1.0f, 1.5f * scale));
            place_text(img, chip, {1.0f, 1.0f, 1.0f, 1.0f});
            return;
        }
    }

    void draw_object(const GameObject& o, const UiScreen& screen, float scale, const Button* hovered) {
        // The transform needs no null test, since collect lists only objects that have one.
        glm::vec4 r = o.get_component<RectTransform>()->screen_rect(screen);
        const Image* image = enabled<Image>(o);
        const Text* label = enabled<Text>(o);
        const Button* button = enabled<Button>(o);
        const Slider* slider = enabled<Slider>(o);

        glm::vec4 tint{1.0f};
        float lift = 0.0f;
        if (button) {
            // The first state that holds wins: a button that cannot be used looks neither pressed
            // nor hovered.
            if (!button->can_use()) {
                tint = {0.7f, 0.7f, 0.7f, 0.55f};
            } else if (button->pressed()) {
                tint = {press_darken, press_darken, press_darken, 1.0f};
                // Done before anything is queued, so the image, label and key hint all follow the
                // smaller rectangle; the label's font size stays the same.
                r = shrink(r, press_shrink);
            } else if (button == hovered) {
                lift = hover_lift;
            }
        }
        // Nearly filling one side is enough, so a full-width bar counts too and gets no drop
        // shadow and, unless it sets a radius, square corners.
        const bool covers_screen = r.z >= screen.area.z * 0.98f || r.w >= screen.area.w * 0.98f;
        // A modal panel first shades everything drawn so far, the whole screen (the input service's
        // hit test lets nothing under it be reached either).
        if (image && image->modal())
            batch.rect({0.0f, 0.0f, screen.size.x, screen.size.y}, image->shade, 0.0f);
        if (image) {
            glm::vec4 c = image->color * tint;
            // Moves only the colour towards white: a channel of 0.5 becomes 0.59 under the mouse,
            // and the alpha stays.
            c = glm::vec4(glm::mix(glm::vec3(c), glm::vec3(1.0f), lift), c.w);
            // A negative corner_radius asks for the default; a set one, even 0, is kept and
            // scaled.
            float radius = image->corner_radius >= 0.0f ? image->corner_radius * scale
                           : covers_screen              ? 0.0f
                           : button                     ? 12.0f * scale
                                                        : 16.0f * scale;
            // The slider takes its colour from the image, so without an enabled image it is not
            // drawn.
            if (slider) {
                draw_slider(*slider, r, c, scale);
            } else {
                // Buttons and solid panels stand off what is under them with a soft shadow.
                if (!covers_screen && (button || c.w > 0.6f))
                    batch.rect(grow(r, 2.0f * scale, {0.0f, -4.0f * scale}),
                               {0.0f, 0.0f, 0.0f, shadow_colour.w * c.w}, radius + 2.0f * scale,
                               12.0f * scale);
                batch.rect(r, c, radius, 1.0f, button ? 0.1f : 0.0f);
                if (button && lift > 0.0f)
                    batch.ring(r, {1.0f, 1.0f, 1.0f, 0.8f * c.w}, radius, std::max(1.0f, 2.0f * scale));
            }
        }
        // Takes only the alpha of the button's tint: an unusable button fades its label, a pressed
        // one does not darken it.
        if (label && !label->text.empty()) draw_text(*label, r, scale, {1.0f, 1.0f, 1.0f, tint.w});
        if (button && !hints.empty()) draw_hints(*button, r, scale);
    }
};

UiRenderer::UiRenderer() : impl_(std::make_unique<Impl>()) {}
UiRenderer::~UiRenderer() = default;

// The batch comes first because the text is set up with it. `ready` is set only when both succeed;
// until then the drawing methods return without doing anything.
bool UiRenderer::init(std::string& error, render::ProgramCache* cache) {
    if (!impl_->batch.init(error, cache)) return false;
    if (!impl_->text.init(impl_->batch, error)) return false;
    impl_->items.reserve(512);
    impl_->ready = true;
    return true;
}

// Replaces all earlier hints, and parses them here once instead of on every frame.
void UiRenderer::set_key_hints(std::vector<KeyHint> hints) {
    impl_->hints.clear();
    for (const auto& h : hints)
        impl_->hints.push_back(parse_hint(h));
}

void UiRenderer::set_hover_point(std::optional<glm::vec2> point) {
    impl_->hover = point;
}

void UiRenderer::draw(const Scene& scene, const UiScreen& screen, const Input& /*input*/) {
    // Pressed looks come from the buttons themselves (the input service presses them); the hover
    // look from the mouse point, met by the same hit test as a click there.
    Impl& m = *impl_;
    if (!m.ready) return;
    const float scale = ui_scale(screen);
    m.items.clear();
    int order = 0;
    for (const auto& root : scene.roots())
        m.collect(*root, std::nullopt, order);
    // `order` runs on across all roots, so no two items compare equal and the result does not
    // depend on std::sort being stable.
    std::sort(m.items.begin(), m.items.end(), [](const Item& a, const Item& b) {
        return a.sort != b.sort ? a.sort < b.sort : a.order < b.order;
    });
    // Null when there is no mouse point, and then no button matches it.
    const Button* hovered = m.hover ? Input::button_at(scene, screen, *m.hover) : nullptr;
    m.batch.begin(glm::ivec2(screen.size));
    for (const Item& item : m.items)
        m.draw_object(*item.object, screen, scale, hovered);
    m.batch.flush();
}

namespace {
// Starts from 1 by 1 in case the query writes nothing. The viewport's origin is left out.
glm::ivec2 viewport_size() {
    GLint v[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, v);
    return {v[2], v[3]};
}
} // namespace

// `rect` is in pixels from the bottom left of a viewport-sized screen. This is a batch of its own,
// so it must be called after what it should cover has been drawn.
void UiRenderer::fill_rect(glm::vec4 rect, glm::vec4 fill, float corner_radius) {
    if (!impl_->ready) return;
    impl_->batch.begin(viewport_size());
    impl_->batch.rect(rect, fill, corner_radius);
    impl_->batch.flush();
}

void UiRenderer::text(std::string_view utf8, glm::vec2 centre, float pixel_size, glm::vec4 ink, bool bold) {
    if (!impl_->ready) return;
    impl_->batch.begin(viewport_size());
    const int px = std::max(1, static_cast<int>(std::lround(pixel_size)));
    const UiText::Image img = impl_->text.get(utf8, px, bold, 0, 0);
    impl_->place_text(img, {centre.x, centre.y, 0.0f, 0.0f}, ink);
    impl_->batch.flush();
}

// The draw calls are those since the last begin, so a fill_rect or text after draw replaces its
// count.
UiRenderer::Stats UiRenderer::stats() const {
    return {impl_->batch.draw_calls(), impl_->text.renders()};
}

} // namespace vantor
