#pragma once
// Play scripts: one command a line, '#' at the start of a word begins a comment, blank lines are
// skipped. Words are split at spaces; double quotes keep spaces, with \" and \\ as escapes.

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

} // namespace vantor
