/*
 * Turns strings into images inside one atlas texture and breaks text into lines. get() looks a
 * text up by hash; on a miss it renders the text with SDL_ttf, finds it a spot on a shelf, uploads
 * its alpha channel and records the entry. layout() keeps a small ring of wrapped texts, measured
 * with the same font handles. init() has to succeed first: it sets the font paths, starts SDL_ttf
 * and stores the batch whose atlas get() writes to.
 */
#include "ui_text.hpp"

#include "ui_batch.hpp"

#include <SDL_ttf.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>

namespace vantor {

namespace {

constexpr const char* font_dir = "/usr/share/fonts/truetype/dejavu/";
constexpr int padding = 2; // texels between images, so that filtering never bleeds
constexpr std::size_t max_layouts = 8;

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The key only picks candidates: get() then compares the text and every setting, so a collision
// costs one more comparison and cannot return the wrong image.
std::uint64_t key(std::string_view text, int size, bool bold, int outline, int wrap) {
    std::uint64_t h = std::hash<std::string_view>{}(text);
    h ^= (static_cast<std::uint64_t>(size) << 1) ^ (static_cast<std::uint64_t>(outline) << 17) ^
         (static_cast<std::uint64_t>(wrap) << 29) ^ (bold ? 0x9e3779b97f4a7c15ull : 0);
    return h;
}

} // namespace

// Fonts are closed before TTF_Quit, which shuts down the library they belong to.
UiText::~UiText() {
    for (auto& f : fonts_)
        TTF_CloseFont(f.font);
    if (ttf_started_) TTF_Quit();
}

bool UiText::init(UiBatch& batch, std::string& error) {
    batch_ = &batch;
    regular_path_ = std::string(font_dir) + "DejaVuSans.ttf";
    bold_path_ = std::string(font_dir) + "DejaVuSans-Bold.ttf";
    for (const auto* p : {&regular_path_, &bold_path_})
        if (!exists(*p)) {
            error = "font " + *p + " is missing (Debian package fonts-dejavu-core)";
            return false;
        }
    if (TTF_Init() != 0) {
        error = std::string("SDL_ttf: ") + TTF_GetError();
        return false;
    }
    ttf_started_ = true;
    fonts_.reserve(32);
    entries_.reserve(256);
    // layout() hands out references into this vector. It holds at most max_layouts elements, so
    // after this reserve it does not reallocate under them.
    layouts_.reserve(max_layouts);
    return true;
}

// The outline is a setting of the handle itself, so each mix of size, weight and outline gets its
// own, kept open until destruction. A failed open is not remembered and is tried again on the next
// call.
TTF_Font* UiText::font(int size, bool bold, int outline) {
    for (const auto& f : fonts_)
        if (f.size == size && f.bold == bold && f.outline == outline) return f.font;
    TTF_Font* f = TTF_OpenFont((bold ? bold_path_ : regular_path_).c_str(), size);
    if (!f) return nullptr;
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
    if (outline > 0) TTF_SetFontOutline(f, outline);
    fonts_.push_back({size, bold, outline, f});
    return f;
}

// Fills shelves left to right. A 100x20 image at (0, 0) puts the next one at x 102; if that is
// 50x30, the shelf becomes 32 high and the following shelf starts at y 32.
bool UiText::place(int w, int h, glm::ivec2& at) {
    const int size = UiBatch::atlas_size;
    if (w + padding > size || h + padding > size) return false;
    if (shelf_.x + w + padding > size) { // next shelf
        shelf_ = {0, shelf_.y + shelf_height_};
        shelf_height_ = 0;
    }
    // The shelf may already have advanced when this fails; get() resets it through clear_atlas()
    // before it tries again.
    if (shelf_.y + h + padding > size) return false;
    at = shelf_;
    shelf_.x += w + padding;
    shelf_height_ = std::max(shelf_height_, h + padding);
    return true;
}

// Only the bookkeeping is dropped; old texels stay until overwritten. index_ holds positions in
// entries_, so the two must be emptied together.
void UiText::clear_atlas() {
    entries_.clear();
    index_.clear();
    shelf_ = {0, 0};
    shelf_height_ = 0;
}

UiText::Image UiText::get(std::string_view text, int pixel_size, bool bold, int outline, int wrap) {
    if (text.empty() || pixel_size <= 0) return empty_;
    const std::uint64_t k = key(text, pixel_size, bold, outline, wrap);
    for (auto [it, end] = index_.equal_range(k); it != end; ++it) {
        const Entry& e = entries_[it->second];
        if (e.size == pixel_size && e.bold == bold && e.outline == outline && e.wrap == wrap &&
            e.text == text)
            return e.image;
    }
    TTF_Font* f = font(pixel_size, bold, outline);
    if (!f) return empty_;
    const std::string owned(text);
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* rendered =
        wrap > 0 ? TTF_RenderUTF8_Blended_Wrapped(f, owned.c_str(), white, static_cast<Uint32>(wrap))
                 : TTF_RenderUTF8_Blended_Wrapped(f, owned.c_str(), white, 0);
    if (!rendered) return empty_;
    // A fixed 32-bit format puts alpha in the top byte of each pixel, which the copy below relies
    // on.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (!s) return empty_;
    glm::ivec2 at;
    if (!place(s->w, s->h, at)) {
        // Full: whatever was queued is drawn from the old atlas first, then it starts afresh.
        batch_->flush();
        clear_atlas();
        // A second failure means the image does not fit even an empty atlas.
        if (!place(s->w, s->h, at)) {
            SDL_FreeSurface(s);
            return empty_;
        }
    }
    scratch_.resize(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h));
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * s->pitch);
        for (int x = 0; x < s->w; ++x)
            scratch_[static_cast<std::size_t>(y * s->w + x)] = static_cast<std::uint8_t>(row[x] >> 24);
    }
    SDL_UnlockSurface(s);
    glBindTexture(GL_TEXTURE_2D, batch_->atlas());
    // Rows in scratch_ are packed without gaps. With the default alignment of 4, GL would step 8
    // bytes for a row 5 wide and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, at.x, at.y, s->w, s->h, GL_RED, GL_UNSIGNED_BYTE, scratch_.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    ++renders_;

    Entry e{owned, pixel_size, outline, wrap, bold, {}};
    e.image.uv = {at.x, at.y, s->w, s->h};
    e.image.size = {s->w, s->h};
    SDL_FreeSurface(s);
    entries_.push_back(std::move(e));
    index_.emplace(k, entries_.size() - 1);
    return entries_.back().image;
}

const std::vector<TextLine>& UiText::layout(std::string_view text, int pixel_size, bool bold, int wrap) {
    for (const Layout& l : layouts_)
        if (l.size == pixel_size && l.bold == bold && l.wrap == wrap && l.text == text) return l.lines;
    TTF_Font* f = font(pixel_size, bold, 0);
    if (!f) return no_lines_;
    Layout* slot = nullptr;
    if (layouts_.size() < max_layouts) {
        slot = &layouts_.emplace_back();
    } else {
        // The slot filled longest ago is reused, however recently it was read, so a returned
        // reference keeps its contents only until its slot comes round again.
        slot = &layouts_[next_layout_];
        next_layout_ = (next_layout_ + 1) % max_layouts;
    }
    slot->text.assign(text);
    slot->size = pixel_size;
    slot->bold = bold;
    slot->wrap = wrap;
    std::string run;
    wrap_lines(
        slot->text, wrap,
        [&](std::string_view part) {
            run.assign(part);
            int w = 0, h = 0;
            return TTF_SizeUTF8(f, run.c_str(), &w, &h) == 0 ? w : 0;
        },
        slot->lines);
    return slot->lines;
}

int UiText::line_skip(int pixel_size, bool bold) {
    TTF_Font* f = font(pixel_size, bold, 0);
    return f ? TTF_FontLineSkip(f) : 0;
}

} // namespace vantor
