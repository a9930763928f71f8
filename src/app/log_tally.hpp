#pragma once
// The log lines of a play script run, as its expectations read them: how many times each distinct
// line has come since the last clear (`expect log` is a count above 0, `expect nolog` a count of 0,
// `expect logcount` the count itself). Lines are not kept in order, so a level left running for
// millions of frames costs no more memory than its first frames: a line seen before only adds 1 to
// its count and allocates nothing.
//
// The table is bounded: at most max_lines distinct lines and max_bytes of their text. A new line
// past either bound is not kept; from then on, until the next clear, the count of a line that is
// not in the table is not known (nullopt), since it may have been that line. Lines already in the
// table go on being counted exactly.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantor {

class LogTally {
public:
    // Far above the distinct lines of any real run (a whole level logs a few dozen).
    static constexpr std::size_t max_lines = 10000;
    static constexpr std::size_t max_bytes = 4u * 1024u * 1024u;

    void add(std::string_view line);
    // Forgets every line: the run's launch and restart.
    void clear();

    // How many times the line came since the last clear; nullopt when that is not known because a
    // line was left out of the full table.
    std::optional<std::int64_t> count(std::string_view line) const;
    // Lines left out since the last clear (0 while every line is counted).
    std::int64_t left_out() const { return left_out_; }
    std::size_t distinct() const { return counts_.size(); }

private:
    std::map<std::string, std::int64_t, std::less<>> counts_;
    std::size_t bytes_ = 0;
    std::int64_t left_out_ = 0;
};

} // namespace vantor
