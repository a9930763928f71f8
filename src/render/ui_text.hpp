#pragma once
// Text images for the interface: DejaVu Sans (regular and bold) at any pixel size, rendered once by
// SDL_ttf into a shared single-channel atlas and looked up again by text, size, weight, outline and
// wrap width. A steady frame finds every text in the cache: nothing is rendered or allocated. A full
// atlas is emptied and filled again with what is drawn next.

#include "render/text_wrap.hpp"

#include <glm/glm.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace vantor {

class UiBatch;

class UiText {
public:
    struct Image {
        glm::vec4 uv{0.0f};   // texels in the atlas
        glm::vec2 size{0.0f}; // pixels
    };

    UiText() = default;
    ~UiText();
    UiText(const UiText&) = delete;
    UiText& operator=(const UiText&) = delete;

    bool init(UiBatch& batch, std::string& error);
    // The image of `text` at `pixel_size`; `outline` pixels of outline make it the outline's image;
    // `wrap` > 0 breaks lines to that width (centred). An empty image for empty text or a failure.
    Image get(std::string_view text, int pixel_size, bool bold, int outline, int wrap);
    std::size_t renders() const { return renders_; } // images made so far (a test's measure)

    // The lines of `text` broken to `wrap` pixels at `pixel_size` (text_wrap.hpp), kept for the texts
    // laid out lately, so that a steady frame lays nothing out again. Empty for a font that fails.
    const std::vector<TextLine>& layout(std::string_view text, int pixel_size, bool bold, int wrap);
    // The distance from one line's top to the next's, in pixels (0 for a font that fails).
    int line_skip(int pixel_size, bool bold);

private:
    struct Font {
        int size;
        bool bold;
        int outline;
        TTF_Font* font;
    };
    struct Entry {
        std::string text;
        int size, outline, wrap;
        bool bold;
        Image image;
    };
    struct Layout {
        std::string text;
        int size = 0, wrap = 0;
        bool bold = false;
        std::vector<TextLine> lines;
    };
    TTF_Font* font(int size, bool bold, int outline);
    bool place(int w, int h, glm::ivec2& at);
    void clear_atlas();

    UiBatch* batch_ = nullptr;
    std::string regular_path_, bold_path_;
    bool ttf_started_ = false;
    std::vector<Font> fonts_;
    std::vector<Entry> entries_;
    std::unordered_multimap<std::uint64_t, std::size_t> index_;
    std::vector<std::uint8_t> scratch_;
    glm::ivec2 shelf_{0}; // next free spot on the current shelf
    int shelf_height_ = 0;
    std::size_t renders_ = 0;
    Image empty_;
    std::vector<Layout> layouts_;
    std::size_t next_layout_ = 0; // the one replaced when all are in use
    std::vector<TextLine> no_lines_;
};

} // namespace vantor
