#include "log_tally.hpp"

namespace vantor {

void LogTally::add(std::string_view line) {
    // Found by the view itself: a line seen before makes no string.
    if (auto it = counts_.find(line); it != counts_.end()) {
        ++it->second;
        return;
    }
    if (counts_.size() >= max_lines || line.size() > max_bytes - bytes_) {
        ++left_out_;
        return;
    }
    counts_.emplace(std::string(line), 1);
    bytes_ += line.size();
}

void LogTally::clear() {
    counts_.clear();
    bytes_ = 0;
    left_out_ = 0;
}

std::optional<std::int64_t> LogTally::count(std::string_view line) const {
    if (auto it = counts_.find(line); it != counts_.end()) return it->second;
    if (left_out_ > 0) return std::nullopt;
    return 0;
}

} // namespace vantor
