#include "platform/core/progress_file.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <limits>
#include <new>
#include <set>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace vantor::progress_file {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string errno_text(int err) {
    return std::generic_category().message(err);
}

// Short printable form of a JSON value for error lines.
std::string describe(const json& value) {
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    constexpr std::size_t max_length = 40;
    if (text.size() > max_length) {
        text.resize(max_length);
        text += "...";
    }
    return text;
}

// Whether TEXT is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF): what
// the JSON writer accepts in a string.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            if (c == 0xe0) low = 0xa0;
            if (c == 0xed) high = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            if (c == 0xf0) low = 0x90;
            if (c == 0xf4) high = 0x8f;
        } else {
            return false;
        }
        if (text.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf)) return false;
        }
        i += extra + 1;
    }
    return true;
}

// The first pass over a text: its syntax, its depth and repeated keys, without building anything. The
// parser keeps only the last of repeated keys, so repeats are noticed here and none vanishes unseen;
// the file is two levels deep, and far deeper nesting is refused before anything walks the document.
class SyntaxCheck final : public json::json_sax_t {
public:
    static constexpr std::size_t max_depth = 64;

    std::string problem;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override {
        if (!open()) return false;
        keys_.emplace_back();
        return true;
    }
    bool key(string_t& key) override {
        if (!scalar()) return false;
        if (!repeated_ && !keys_.empty() && !keys_.back().insert(key).second) repeated_ = key;
        return true;
    }
    bool end_object() override {
        if (!keys_.empty()) keys_.pop_back();
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        // A syntax error, or a number beyond any double. Drop the library's "[json.exception.KIND.N] "
        // tag; keep the position and reason.
        std::string what = error.what();
        if (const auto tag_end = what.find("] "); tag_end != std::string::npos) what.erase(0, tag_end + 2);
        problem = "not valid JSON: " + what;
        return false;
    }

    // After a clean pass: a repeated key is the problem, if any.
    void finish() {
        if (repeated_) problem = "the key " + describe_key(*repeated_) + " appears twice";
    }

private:
    bool too_deep() {
        problem = "nested deeper than " + std::to_string(max_depth) + " levels";
        return false;
    }
    bool scalar() { return depth_ > max_depth ? too_deep() : true; }
    bool open() {
        if (depth_ > max_depth) return too_deep();
        ++depth_;
        return true;
    }

    std::size_t depth_ = 0; // containers open
    std::vector<std::set<std::string>> keys_;
    std::optional<std::string> repeated_;
};

// Checks the shape {"format": 1, "values": {"key": int32, ...}}; returns what is wrong, or "" when good.
std::string decode(const json& doc, Values& out) {
    if (!doc.is_object()) return "the top level is not a JSON object";
    for (const auto& item : doc.items()) {
        // Anything else would be dropped by the next save, so treat it as damage rather than lose it.
        if (item.key() != "format" && item.key() != "values")
            return "unknown field " + describe_key(item.key());
    }
    const auto format = doc.find("format");
    if (format == doc.end()) return "no \"format\" field";
    if (!format->is_number_integer() || *format != format_version)
        return "unsupported format " + describe(*format);
    const auto values = doc.find("values");
    if (values == doc.end() || !values->is_object()) return "no \"values\" object";

    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    for (const auto& item : values->items()) {
        const json& value = item.value();
        const std::string where = "value of " + describe_key(item.key()) + " ";
        bool in_range = false;
        if (value.is_number_unsigned()) {
            in_range = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(highest);
        } else if (value.is_number_integer()) {
            const auto number = value.get<std::int64_t>();
            in_range = number >= lowest && number <= highest;
        } else {
            // Integers too large for 64 bits arrive as floats; name them for what they are.
            const bool huge_integer = value.is_number_float() && std::isfinite(value.get<double>()) &&
                                      std::trunc(value.get<double>()) == value.get<double>() &&
                                      std::fabs(value.get<double>()) > highest;
            if (!huge_integer) return where + "is not an integer: " + describe(value);
        }
        if (!in_range) return where + "is out of int32 range: " + describe(value);
        out.emplace(item.key(), value.get<std::int32_t>());
    }
    return {};
}

// Reads at most MAX + 1 bytes of FILE into TEXT. Returns 0 or the errno of the failing step.
int read_whole_file(const fs::path& file, std::size_t max, std::string& text) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char buffer[8192];
    while (text.size() <= max) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return err;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return 0;
}

Read damaged(std::string problem) {
    return {State::damaged, {}, std::move(problem), {}};
}

Read unreadable(std::string problem) {
    return {State::unreadable, {}, std::move(problem), {}};
}

} // namespace

fs::path prev_path_of(const fs::path& file) {
    return file.parent_path() / prev_name;
}

std::string describe_key(std::string_view key, bool all_bytes) {
    constexpr std::size_t max_length = 60;
    std::string text = "\"";
    for (std::size_t i = 0; i < key.size() && i < max_length; ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\' || (all_bytes && c > 0x7f)) {
            constexpr std::array<char, 17> digits{"0123456789abcdef"};
            text += "\\x";
            text += digits[c >> 4];
            text += digits[c & 15];
        } else {
            text += static_cast<char>(c);
        }
    }
    if (key.size() > max_length) text += "...";
    return text + "\"";
}

std::string too_large(std::size_t size, std::size_t max_size) {
    return "too large (" + std::to_string(size) + " bytes, at most " + std::to_string(max_size) + ")";
}

Text to_text(const Values& values) {
    Text result;
    json entries = json::object(); // std::map underneath: keys come out sorted
    for (const auto& [key, value] : values) {
        if (valid_utf8(key))
            entries[key] = value;
        else
            result.left_out.push_back(key);
    }
    const json doc = {{"format", format_version}, {"values", std::move(entries)}};
    // Every key is valid UTF-8 now; the lenient handler only keeps the writer from ever throwing.
    result.text = doc.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    return result;
}

Parsed parse(std::string_view text) {
    SyntaxCheck check;
    if (!json::sax_parse(text, &check)) return {std::nullopt, std::move(check.problem)};
    check.finish();
    if (!check.problem.empty()) return {std::nullopt, std::move(check.problem)};
    // The text is known good JSON of a bounded depth: this second pass builds it and cannot fail.
    const json doc = json::parse(text, nullptr, false);
    Values values;
    std::string problem = decode(doc, values);
    if (!problem.empty()) return {std::nullopt, std::move(problem)};
    return {std::move(values), {}};
}

Read read(const fs::path& file, std::size_t max_size) {
    try {
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0) {
            if (errno == ENOENT) return {};
            return unreadable("cannot be examined: " + errno_text(errno));
        }
        if (::stat(file.c_str(), &info) != 0) {
            if (errno == ENOENT) return {}; // a link to nothing yet: the first save creates its target
            return unreadable("cannot be examined: " + errno_text(errno));
        }
        if (!S_ISREG(info.st_mode)) {
            Read result =
                unreadable(S_ISDIR(info.st_mode) ? "is a folder, not a file" : "is not a regular file");
            result.not_a_file = true;
            return result;
        }
        if (static_cast<std::uintmax_t>(info.st_size) > max_size)
            return damaged(too_large(static_cast<std::size_t>(info.st_size), max_size));

        std::string text;
        if (const int err = read_whole_file(file, max_size, text))
            return unreadable("cannot be read: " + errno_text(err));
        if (text.size() > max_size) return damaged(too_large(text.size(), max_size));

        Parsed parsed = parse(text);
        if (!parsed) return damaged(std::move(parsed.problem));
        Read result;
        result.state = State::good;
        result.values = std::move(*parsed.values);
        result.text = std::move(text);
        return result;
    } catch (const std::bad_alloc& e) {
        // A file within the size limit that memory cannot hold is one this run cannot read.
        return unreadable(std::string("cannot be read: ") + e.what());
    }
}

} // namespace vantor::progress_file
