#pragma once
// Greedy word wrap of one text to a width: which bytes make each line and how wide it is. The
// interface lays a typewriter's whole message out once with it and draws every typed prefix on the
// lines of the whole, so a word never starts on one line and jumps to the next as it is typed.

#include <cstddef>
#include <string_view>
#include <vector>

namespace vantor {

struct TextLine {
    std::size_t begin = 0; // first byte of the line in the text
    std::size_t end = 0;   // one past its last drawn byte (the spaces at a break belong to no line)
    int width = 0;         // pixels of text[begin, end)
};

// Breaks `text` into lines no wider than `wrap` pixels, at spaces and at '\n'; a word wider than
// `wrap` has a line of its own. `measure(std::string_view)` gives a run's width in pixels. `out` is
// cleared first; an empty text has no lines.
template <class Measure>
void wrap_lines(std::string_view text, int wrap, Measure&& measure, std::vector<TextLine>& out) {
    out.clear();
    const std::size_t n = text.size();
    std::size_t line_begin = 0, line_end = 0; // the current line: its start and its last word's end
    bool has_word = false;
    auto finish = [&](std::size_t next_begin) {
        if (has_word) out.push_back({line_begin, line_end, measure(text.substr(line_begin, line_end - line_begin))});
        line_begin = line_end = next_begin;
        has_word = false;
    };
    std::size_t i = 0;
    while (i < n) {
        if (text[i] == '\n') {
            if (!has_word) line_begin = line_end = i;
            has_word = true; // an empty line still takes its place
            finish(i + 1);
            ++i;
            continue;
        }
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t word_end = i;
        while (word_end < n && text[word_end] != ' ' && text[word_end] != '\n')
            ++word_end;
        if (!has_word) {
            line_end = word_end;
            has_word = true;
        } else if (measure(text.substr(line_begin, word_end - line_begin)) <= wrap) {
            line_end = word_end;
        } else {
            finish(i);
            line_end = word_end;
            has_word = true;
        }
        i = word_end;
    }
    finish(n);
}

// The part of line `line` of a whole text that the first `typed` bytes of it reach: where the line
// starts, up to the typed end (begin == end when none of it is typed yet). A typed prefix is drawn so,
// line by line, each part where its whole line stands.
inline TextLine typed_part(const TextLine& line, std::size_t typed) {
    TextLine part = line;
    part.end = typed < line.begin ? line.begin : (typed < line.end ? typed : line.end);
    return part;
}

} // namespace vantor
