/*
 * Turns script text into numbered lists of words whose commands and word counts fit the grammar.
 * The text comes from read_script_file; parse_script takes it line by line through split_words and
 * check_words and stops at the first bad line. What the words mean is not judged in that pass:
 * parse_duration is there for a word that should be a time. Messages show script words through
 * quote_word, so control characters in them come out as visible escapes.
 */
#include "script_parser.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor {

// A blank or comment-only line gives an empty list, not nullopt, which is kept for malformed
// quoting.
std::optional<std::vector<std::string>> split_words(const std::string& line, std::string& error) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        // A # starts a comment only where a word could start: a#b is one word, a #b is just a.
        if (i >= n || line[i] == '#') break;
        std::string word;
        // Quotes count only at the start of a word: a"b keeps its quote as a plain character. An
        // empty pair of quotes gives an empty word.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const char c = line[i];
                if (c == '\\') {
                    // The bound check makes a backslash at the very end of the line an error
                    // instead of a read past it.
                    if (i + 1 < n && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                        word += line[i + 1];
                        i += 2;
                        continue;
                    }
                    error = "a backslash in quotes must be followed by \" or \\";
                    return std::nullopt;
                }
                if (c == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                word += c;
                ++i;
            }
            if (!closed) {
                error = "a quoted word is not closed";
                return std::nullopt;
            }
            // Refuses "a"b, which would otherwise split into two words without a space between
            // them.
            if (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                error = "a closing quote must end the word";
                return std::nullopt;
            }
        } else {
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

namespace {

std::string words_text(int n) {
    return std::to_string(n) + (n == 1 ? " word" : " words");
}

// Both bounds are inclusive: with 1 to 3 allowed, 4 words give "takes 1 to 3 words, found 4".
std::optional<std::string> check_usage(const std::string& name, const Usage& u, int got) {
    if (got >= u.least && got <= u.most) return std::nullopt;
    return name + " takes " +
           (u.least == u.most ? words_text(u.least) : std::to_string(u.least) + " to " + words_text(u.most)) +
           ", found " + std::to_string(got);
}

// Needs at least one word, as w[0] is read unchecked; parse_script skips empty lines before
// calling it.
std::optional<std::string> check_words(const std::vector<std::string>& w, const Grammar& grammar) {
    const std::string& cmd = w[0];
    if (cmd == "expect") {
        if (w.size() < 2) return "expect needs a form (store, scene, on, off, text, log, ...)";
        const Usage* u = grammar.expect_form(w[1]);
        if (!u) return "unknown expect form " + quote_word(w[1]);
        // Neither expect nor its form counts as an argument: three words in all are checked as 1.
        return check_usage("expect " + w[1], *u, static_cast<int>(w.size()) - 2);
    }
    const Usage* u = grammar.command(cmd);
    if (!u) return "unknown command " + quote_word(cmd);
    return check_usage(cmd, *u, static_cast<int>(w.size()) - 1);
}

} // namespace

// On an error, lines still holds those accepted before it, so error has to be looked at first.
// Line numbers start at 1 and count blank and comment lines too.
ParsedScript parse_script(const std::string& text, const Grammar& grammar) {
    ParsedScript out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string error;
        auto words = split_words(line, error);
        if (!words) {
            out.error = error;
            out.error_line = number;
            return out;
        }
        if (words->empty()) continue;
        if (auto bad = check_words(*words, grammar)) {
            out.error = *bad;
            out.error_line = number;
            return out;
        }
        out.lines.push_back({number, std::move(*words)});
    }
    return out;
}

std::optional<std::string> read_script_file(const std::filesystem::path& file, std::string& error) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot be read: " + std::generic_category().message(errno);
        return std::nullopt;
    }
    struct stat info {};
    // Opening a folder read-only succeeds on Linux, so it is caught here with a clearer message
    // than a failed read would give.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        error = "is a folder, not a script";
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            // A signal interrupted the read before any byte came; nothing is lost by reading
            // again.
            if (errno == EINTR) continue;
            // The message is built before close, which may change errno.
            error = "cannot be read: " + std::generic_category().message(errno);
            ::close(fd);
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        // Checked after each chunk instead of trusting a size reported beforehand, so text passes
        // the limit by at most one buffer.
        if (text.size() > max_script_bytes) {
            ::close(fd);
            error = "is larger than " + std::to_string(max_script_bytes / (1024 * 1024)) + " MB";
            return std::nullopt;
        }
    }
    ::close(fd);
    return text;
}

// The whole word must be the number: 1.5 is accepted, 1.5s is not, nor +1, as from_chars takes no
// leading plus.
std::optional<double> parse_duration(const std::string& word) {
    double value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    // from_chars also reads inf and nan, which are refused here; 0 and max_script_seconds
    // themselves pass.
    if (!std::isfinite(value) || value < 0 || value > max_script_seconds) return std::nullopt;
    return value;
}

std::string quote_word(std::string_view word) {
    // Sixteen digits and the literal's closing null make 17.
    static constexpr std::array<char, 17> digits{"0123456789abcdef"};
    std::string out = "\"";
    // The limit counts bytes of the word, not of the output, which escapes can make longer.
    const std::size_t shown = std::min(word.size(), max_quoted_bytes);
    for (std::size_t i = 0; i < shown; ++i) {
        // As unsigned, bytes from 0x80 up are not negative, so they miss the control character
        // test and pass unchanged.
        const auto c = static_cast<unsigned char>(word[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                // High half first: byte 0x1b gives digits 1 and 11, written \x1b.
                out += "\\x";
                out += digits[c >> 4];
                out += digits[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += "\"";
    if (word.size() > shown) out += "... (" + std::to_string(word.size()) + " bytes)";
    return out;
}

} // namespace vantor
