#pragma once

// The game's persistent key-value store: string keys, int32 values, kept in DIR/progress.json.
//
// Reads and writes touch memory only. persist() hands a copy of the values to a background writer thread,
// which replaces progress.json atomically (temporary file, fsync, rename, fsync of the directory) and keeps
// the copy it replaces as progress.prev.json. A file that cannot be read is moved aside, never overwritten,
// and the previous good copy is used instead, so a crash or a damaged file never costs more than the
// latest save and the game always starts.
//
// Only the game thread calls the public API; error lines reach the sink on that thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantor {

class ProgressStore {
public:
    using ErrorSink = std::function<void(const std::string&)>;
    using Values = std::map<std::string, std::int32_t, std::less<>>;

    ProgressStore();
    ~ProgressStore();
    ProgressStore(const ProgressStore&) = delete;
    ProgressStore& operator=(const ProgressStore&) = delete;

    // Uses DIR/progress.json, creating DIR and its parents when needed, and loads it. Values written before
    // the first open() are kept on top of what is loaded (they are newer) and stay dirty. Returns false,
    // after reporting an error line, only when DIR cannot be created or used; the store then works in
    // memory only.
    bool open(const std::filesystem::path& dir, ErrorSink errors);

    std::int32_t get_int(std::string_view key) const; // 0 when missing
    void set_int(std::string_view key, std::int32_t value);
    bool has_key(std::string_view key) const;
    const Values& values() const { return values_; }

    // True while some write is not yet handed to the writer (or its write failed and awaits a retry).
    bool dirty() const { return dirty_; }

    // When dirty, hands a snapshot to the writer and clears dirty; never waits for the disk. First reports
    // what the writer met since the last call; a failed write makes the store dirty again, so this call
    // retries it. Does nothing while memory only.
    void persist();

    // The engine's per-frame call: reports what the writer met and, when dirty, persists; after a failed
    // write it waits `retry_delay` before trying again, so that a broken disk is not hammered every frame.
    void persist_due(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    static constexpr std::chrono::seconds retry_delay{1};

    // Blocks until every snapshot handed over is on disk or has failed, then reports the writer's errors.
    void wait_idle();

    // wait_idle(), then drops memory (unpersisted writes included) and loads the file again, as a restart
    // of the program would.
    void reload();

    const std::filesystem::path& file() const { return file_; } // DIR/progress.json; empty while memory only

    // $XDG_DATA_HOME/vantor-rescue when XDG_DATA_HOME is set and absolute, else
    // $HOME/.local/share/vantor-rescue, else ./vantor-rescue-data.
    static std::filesystem::path default_dir();

private:
    // One snapshot for the writer; it carries its own target so the writer shares nothing else.
    struct WriteJob {
        Values values;
        std::filesystem::path file;
        std::uint64_t generation = 0;
    };

    void report(const std::string& line) const;
    void deliver_writer_reports();
    void load_files();
    void stop_writer();
    void writer_main();

    // Game thread only.
    std::filesystem::path file_;
    ErrorSink errors_;
    Values values_;
    bool dirty_ = false;
    std::uint64_t handed_generation_ = 0; // generation of the newest snapshot handed to the writer
    std::chrono::steady_clock::time_point retry_at_{}; // persist_due() waits until then after a failure

    // Shared with the writer, guarded by mutex_.
    std::mutex mutex_;
    std::condition_variable work_ready_;  // writer waits: a snapshot is pending or it must stop
    std::condition_variable writer_idle_; // game thread waits: nothing pending and nothing being written
    std::optional<WriteJob> pending_;     // latest snapshot wins
    bool writing_ = false;
    bool stopping_ = false;
    std::uint64_t failed_generation_ = 0; // last snapshot whose write failed, 0 once acted on
    std::vector<std::string> writer_reports_;

    std::thread writer_;
};

} // namespace vantor
