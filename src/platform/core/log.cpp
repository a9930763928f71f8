/*
 * Passes each line to the sinks in the order they were added; ids count up, and removing an
 * unknown id does nothing.
 */
#include "platform/core/log.hpp"

#include <algorithm>

namespace vantor {

int Log::add_sink(Sink sink) {
    sinks_.push_back({next_id_, std::move(sink)});
    return next_id_++;
}

void Log::remove_sink(int id) {
    std::erase_if(sinks_, [id](const Entry& e) { return e.id == id; });
}

void Log::write(LogLevel level, std::string_view line) {
    for (const auto& e : sinks_)
        e.sink(level, line);
}

} // namespace vantor
