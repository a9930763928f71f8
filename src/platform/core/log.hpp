#pragma once
// Debug and error log lines, written to any number of sinks (stdout, a file, a test capture).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

enum class LogLevel { debug, error };

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    // Returns an id for remove_sink.
    int add_sink(Sink sink);
    void remove_sink(int id);

    void debug(std::string_view line) { write(LogLevel::debug, line); }
    void error(std::string_view line) { write(LogLevel::error, line); }
    void write(LogLevel level, std::string_view line);

private:
    struct Entry {
        int id;
        Sink sink;
    };
    std::vector<Entry> sinks_;
    int next_id_ = 1;
};

} // namespace vantor
