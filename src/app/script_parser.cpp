#include "script_parser.hpp"

#include <sstream>

namespace vantor {

std::optional<std::vector<std::string>> split_words(const std::string& line, std::string& error) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= n || line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const char c = line[i];
                if (c == '\\') {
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

std::optional<std::string> check_usage(const std::string& name, const Usage& u, int got) {
    if (got >= u.least && got <= u.most) return std::nullopt;
    return name + " takes " +
           (u.least == u.most ? words_text(u.least) : std::to_string(u.least) + " to " + words_text(u.most)) +
           ", found " + std::to_string(got);
}

std::optional<std::string> check_words(const std::vector<std::string>& w, const Grammar& grammar) {
    const std::string& cmd = w[0];
    if (cmd == "expect") {
        if (w.size() < 2) return "expect needs a form (store, scene, on, off, text, log, ...)";
        const Usage* u = grammar.expect_form(w[1]);
        if (!u) return "unknown expect form \"" + w[1] + "\"";
        return check_usage("expect " + w[1], *u, static_cast<int>(w.size()) - 2);
    }
    const Usage* u = grammar.command(cmd);
    if (!u) return "unknown command \"" + cmd + "\"";
    return check_usage(cmd, *u, static_cast<int>(w.size()) - 1);
}

} // namespace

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

} // namespace vantor
