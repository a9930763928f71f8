#pragma once
// Play scripts: one command a line, '#' at the start of a word begins a comment, blank lines are
// skipped. Words are split at spaces; double quotes keep spaces, with \" and \\ as escapes.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

struct ScriptLine {
    int number = 0;                 // 1-based line in the file
    std::vector<std::string> words; // the command first
};

struct ParsedScript {
    std::vector<ScriptLine> lines;
    std::optional<std::string> error; // what is wrong with the first unreadable line
    int error_line = 0;
};

// What a command or expect form takes: from `least` to `most` words after its name.
struct Usage {
    std::string_view name;
    int least = 0;
    int most = 0;
};

// The commands and expect forms a script may use (the runner's tables); nullptr for an unknown name.
struct Grammar {
    std::function<const Usage*(std::string_view command)> command;
    std::function<const Usage*(std::string_view form)> expect_form;
};

// Splits one line into words; nullopt (with `error` set) when a quote is not closed or an escape is bad.
std::optional<std::vector<std::string>> split_words(const std::string& line, std::string& error);
// Reads the lines and checks each command's name and number of words against `grammar`, up to the
// first line that cannot be read; `lines` holds the good lines before it.
ParsedScript parse_script(const std::string& text, const Grammar& grammar);

// The longest script file read: far above any real script, it keeps /dev/zero from eating memory.
constexpr std::size_t max_script_bytes = 16u * 1024u * 1024u;
// Reads a script file; nullopt with `error` set when it is not a readable file or is too large.
std::optional<std::string> read_script_file(const std::filesystem::path& file, std::string& error);

// The longest duration of `seconds`, one day of game time.
constexpr double max_script_seconds = 86400.0;
// A duration in seconds: a finite decimal number from 0 to max_script_seconds, else nullopt.
std::optional<double> parse_duration(const std::string& word);
// The most frames one `frames` line runs: the same day of game time at `fps` frames a second (the
// rate in force when the line runs; a later `fps` line changes the bound of later lines only).
constexpr long max_script_frames(int fps) {
    return static_cast<long>(max_script_seconds) * fps;
}

// A word as messages quote it: in double quotes, at most max_quoted_bytes of it, and control bytes,
// quotes and backslashes escaped (\n, \t, \", \\, \xNN), so a bad word cannot flood or garble a terminal.
constexpr std::size_t max_quoted_bytes = 200;
std::string quote_word(std::string_view word);

} // namespace vantor
