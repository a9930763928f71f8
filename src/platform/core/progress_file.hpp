#pragma once

// The progress file's format and its checks: text <-> values, and one file read from disk and checked.
//
// The text is compact JSON {"format":1,"values":{...}} with sorted keys, each value an int32. A text is
// good only when it has exactly that shape: an unknown field, a repeated key, a value that is not an
// integer or lies outside int32, nesting far deeper than the file's two levels, all are damage, named in
// the problem, so that nothing in a file is dropped unseen by the next save.
//
// Errors are values: nothing here throws. The calls share no state and may run on any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::progress_file {

// The same map as ProgressStore::Values.
using Values = std::map<std::string, std::int32_t, std::less<>>;

inline constexpr std::int64_t format_version = 1;
inline constexpr std::string_view main_name = "progress.json";
inline constexpr std::string_view prev_name = "progress.prev.json";
// Every line the store and its pieces report starts so.
inline constexpr std::string_view line_prefix = "progress store: ";

// DIR/progress.prev.json for FILE = DIR/progress.json.
std::filesystem::path prev_path_of(const std::filesystem::path& file);

// A file's text for VALUES. A key that is not valid UTF-8 cannot be written as JSON: it is left out of
// the text and named in `left_out`, so that one bad key does not block the others.
struct Text {
    std::string text;
    std::vector<std::string> left_out;
};
Text to_text(const Values& values);

// The values of a good text, or what is wrong with it (never empty then).
struct Parsed {
    std::optional<Values> values;
    std::string problem;
    explicit operator bool() const { return values.has_value(); }
};
Parsed parse(std::string_view text);

enum class State {
    missing,
    good,
    damaged,   // the content is wrong
    unreadable // the file cannot be read (permissions, I/O error, something other than a file)
};

// One file read from disk and checked.
struct Read {
    State state = State::missing;
    Values values;
    std::string problem;     // what is wrong, when damaged or unreadable: "is damaged (...)" reads well
    std::string text;        // the bytes read, when good
    bool not_a_file = false; // unreadable because a folder or other non-file is in its place
};
// Reads FILE (following links; a link to nothing is missing) and checks it. A file larger than MAX_SIZE
// is damaged and is not read.
Read read(const std::filesystem::path& file, std::size_t max_size);

// "too large (N bytes, at most MAX)"
std::string too_large(std::size_t size, std::size_t max_size);

// A key as an error line shows it: quoted, shortened, control bytes (and with `all_bytes`, every byte
// outside ASCII) escaped.
std::string describe_key(std::string_view key, bool all_bytes = false);

} // namespace vantor::progress_file
