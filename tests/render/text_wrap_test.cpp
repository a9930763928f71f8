// The typewriter's line breaks: the whole message is laid out once and every typed prefix is drawn
// on its lines, so the breaks of every prefix are the breaks of the whole. With the DejaVu font the
// interface draws, for every briefing at the 1280x720 and 1920x1080 sizes of its text bar.

#include "render/text_wrap.hpp"
#include "render/ui_batch.hpp"
#include "render/ui_text.hpp"

// After the renderer's headers: the level table's reflection header declares a `colour` that a
// parameter of the batch's would shadow.
#include "core/levels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <string_view>
#include <vector>

namespace vantor {
namespace {

// Ten pixels a byte: easy widths to reason about.
int tens(std::string_view s) {
    return static_cast<int>(s.size()) * 10;
}

std::vector<std::string> lines_of(std::string_view text, int wrap) {
    std::vector<TextLine> lines;
    wrap_lines(text, wrap, tens, lines);
    std::vector<std::string> out;
    for (const TextLine& l : lines) {
        out.emplace_back(text.substr(l.begin, l.end - l.begin));
        EXPECT_EQ(l.width, tens(out.back())) << out.back();
    }
    return out;
}

TEST(TextWrap, BreaksAtSpacesWithinTheWidth) {
    struct Case {
        std::string_view text;
        int wrap;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", 100, {}},
        {"word", 100, {"word"}},
        {"two words", 90, {"two words"}},        // exactly the width fits
        {"two words", 80, {"two", "words"}},     // a pixel less does not
        {"a bb ccc dddd", 60, {"a bb", "ccc", "dddd"}},
        {"unbreakable", 30, {"unbreakable"}},    // a word wider than the line keeps a line of its own
        {"x unbreakable y", 30, {"x", "unbreakable", "y"}},
        {"ends with spaces  ", 100, {"ends with", "spaces"}}, // the spaces at a break are not drawn
        {"  leading", 100, {"  leading"}},
        {"one\ntwo three", 200, {"one", "two three"}},
        {"gap\n\nafter", 200, {"gap", "", "after"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines_of(c.text, c.wrap), c.lines) << '"' << c.text << "\" at " << c.wrap;
}

TEST(TextWrap, ATypedPartReachesOnlyWhatIsTyped) {
    const TextLine line{5, 12, 70};
    EXPECT_EQ(typed_part(line, 0).end, 5u);
    EXPECT_EQ(typed_part(line, 5).end, 5u);
    EXPECT_EQ(typed_part(line, 8).end, 8u);
    EXPECT_EQ(typed_part(line, 12).end, 12u);
    EXPECT_EQ(typed_part(line, 40).end, 12u);
    EXPECT_EQ(typed_part(line, 8).begin, 5u);
}

// Which line each byte of `prefix` is drawn on: through the whole text's lines (how the interface
// draws a typewriter's text), or by wrapping the prefix on its own (how a plain text is drawn).
std::vector<int> line_per_byte(const std::vector<TextLine>& lines, std::size_t size) {
    std::vector<int> at(size, -1);
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t b = lines[i].begin; b < lines[i].end && b < size; ++b)
            at[b] = static_cast<int>(i);
    return at;
}

class BriefingWrap : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(text.init(batch, error)) << error;
    }
    UiBatch batch; // the atlas is never touched: only layouts are asked for
    UiText text;
};

TEST_F(BriefingWrap, EveryPrefixOfEveryBriefingBreaksWhereTheWholeBreaks) {
    // The text bar: 26 px in 820 px at 1280x720, and scaled by 1.5 at 1920x1080.
    const struct {
        int px, wrap;
    } sizes[] = {{26, 820}, {39, 1230}};
    int jumps_when_wrapped_alone = 0;
    const auto read = levels::read(VANTOR_SOURCE_DIR "/scenes");
    ASSERT_TRUE(std::holds_alternative<levels::Table>(read)) << std::get<std::string>(read);
    const levels::Table& table = std::get<levels::Table>(read);
    ASSERT_GE(table.level_count(), 10);
    for (const levels::Level& level : table.rows()) {
        const std::int32_t n = level.number;
        const std::string& whole = level.briefing;
        for (const auto& size : sizes) {
            const std::vector<TextLine> lines = text.layout(whole, size.px, false, size.wrap);
            ASSERT_GE(lines.size(), 2u) << "level " << n;
            const std::vector<int> whole_at = line_per_byte(lines, whole.size());
            for (std::size_t typed = 1; typed <= whole.size(); ++typed) {
                // What the interface draws for the prefix: the typed part of each line of the whole.
                std::vector<TextLine> drawn;
                for (const TextLine& l : text.layout(whole, size.px, false, size.wrap))
                    drawn.push_back(typed_part(l, typed));
                const std::vector<int> at = line_per_byte(drawn, typed);
                for (std::size_t b = 0; b < typed; ++b)
                    ASSERT_EQ(at[b], whole_at[b]) << "level " << n << ", " << typed << " bytes typed, byte " << b;
                // Each drawn line starts where its whole line starts, so it stands where the whole
                // line stands (centred by the whole line's width).
                for (std::size_t i = 0; i < drawn.size(); ++i) {
                    ASSERT_EQ(drawn[i].begin, lines[i].begin);
                    ASSERT_EQ(drawn[i].width, lines[i].width);
                }
                // The prefix wrapped on its own would put some words on other lines.
                std::vector<TextLine> alone;
                wrap_lines(std::string_view(whole).substr(0, typed), size.wrap,
                           [&](std::string_view s) {
                               // the same measure as the layout: the width of the same bytes
                               const std::vector<TextLine>& one = text.layout(s, size.px, false, 1 << 20);
                               return one.empty() ? 0 : one.front().width;
                           },
                           alone);
                if (line_per_byte(alone, typed) != std::vector<int>(whole_at.begin(), whole_at.begin() + typed))
                    ++jumps_when_wrapped_alone;
            }
        }
    }
    // The fault this guards against: wrapped alone, prefixes of the briefings do break elsewhere.
    EXPECT_GT(jumps_when_wrapped_alone, 0);
}

} // namespace
} // namespace vantor
