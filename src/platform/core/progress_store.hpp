#pragma once

// The game's persistent key-value store: string keys, int32 values, kept in DIR/progress.json.
//
// Reads and writes touch memory only. persist() hands a copy of the values to a background writer thread,
// which replaces progress.json atomically (a temporary file of its own name, fsync, rename, fsync of the
// directory) and keeps the copy it replaces as progress.prev.json. When progress.json is a symbolic link,
// the file it points to is replaced and the link stays.
//
// A file whose content is damaged is moved aside, never overwritten, and the previous good copy is used
// instead. A file that cannot be read at all (permissions, I/O error, a folder in its place) is not
// damage: it is left as it is, the store runs with what it could read, and saving is off for the run, as
// it is in a folder that cannot be written. So a crash, a damaged file or a broken disk never costs more
// than the latest save, and the game always starts.
//
// One game at a time writes in a folder: open() takes the folder's lock (save_folder_lock.hpp) and close()
// gives it up. A store that finds the folder held by another game (or its lock file unusable) loads from
// it but changes nothing there: saving is off, lock_problem() says why, and damaged files and leftover
// temporary files are left to the holder.
//
// Only the game thread calls the public API; error lines reach the sink on that thread.

#include "platform/core/progress_writer.hpp"
#include "platform/core/save_folder_lock.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantor {

class ProgressStore {
public:
    using ErrorSink = std::function<void(const std::string&)>;
    using Values = std::map<std::string, std::int32_t, std::less<>>;

    // The largest progress file the store writes or reads: far above any real save, it guards memory.
    static constexpr std::size_t default_max_file_size = 16u * 1024u * 1024u;

    explicit ProgressStore(std::size_t max_file_size = default_max_file_size);
    ~ProgressStore(); // close()
    ProgressStore(const ProgressStore&) = delete;
    ProgressStore& operator=(const ProgressStore&) = delete;

    // Uses DIR/progress.json, creating DIR and its parents when needed, and loads it. Values written before
    // the first open() are kept on top of what is loaded (they are newer) and stay dirty. Returns false,
    // after reporting an error line, only when DIR cannot be created or used; the store then works in
    // memory only. A folder that cannot be written is loaded from, and saving is off (an error line says so);
    // so is a folder held by another game. LOCK, when it holds DIR's lock already (a folder made and locked
    // for this run), is kept instead of the store's taking the lock itself.
    bool open(const std::filesystem::path& dir, ErrorSink errors, SaveFolderLock lock = {});

    // Saves what is still dirty, waits for the writer, reports what it met and stops it; the store then
    // works in memory only and the folder is free for another game. Returns false when the final save failed
    // or progress written since the last good save could not be saved (saving off), as last_save_failed()
    // tells afterwards. Does nothing more when called again.
    bool close();

    std::int32_t get_int(std::string_view key) const; // 0 when missing
    void set_int(std::string_view key, std::int32_t value);
    bool has_key(std::string_view key) const;
    const Values& values() const { return values_; }

    // True while some write is not yet handed to the writer (or its write failed and awaits a retry).
    bool dirty() const { return dirty_; }
    // True when the newest save handed to the writer failed (or, after close(), anything was left unsaved).
    bool last_save_failed() const { return last_save_failed_; }
    // True while the store has a file that it does not write: the file or its previous copy could not be
    // read, the folder cannot be written, or the store does not hold the folder.
    bool saving_off() const {
        return !file_.empty() && (read_only_ || unreadable_ || !lock_problem_.empty());
    }
    // Why the store does not hold its folder: another game holds it ("DIR is in use by another game
    // (process N)"), or its lock file cannot be used. Empty while the store holds the folder, works in
    // memory only, or is in a folder that cannot be written at all.
    const std::string& lock_problem() const { return lock_problem_; }

    // When dirty, hands a snapshot to the writer (replacing one it has not started yet) and clears dirty;
    // never waits for the disk. First reports what the writer met since the last call; a failed write
    // makes the store dirty again, so this call retries it. Does nothing while memory only or saving off.
    void persist();

    // The engine's per-frame call: reports what the writer met and, when dirty and no save is in progress,
    // persists; after a failed write it waits `retry_delay` before trying again, so that a broken disk is
    // not hammered every frame. Reads the clock only when there is something to save.
    void persist_due();
    void persist_due(std::chrono::steady_clock::time_point now);
    static constexpr std::chrono::seconds retry_delay{1};

    // Blocks until every snapshot handed over is on disk or has failed, then reports the writer's errors.
    void wait_idle();

    // wait_idle(), then drops memory (unpersisted writes included) and loads the file again, as a restart
    // of the program would.
    void reload();

    const std::filesystem::path& file() const { return file_; } // DIR/progress.json; empty while memory only
    std::size_t max_file_size() const { return max_file_size_; }

    // The file's text: compact JSON {"format":1,"values":{...}} with sorted keys. Throws
    // nlohmann::json::exception for a key that is not valid UTF-8.
    static std::string file_text(const Values& values);
    // Checks a file's text and gives its values, or nullopt with `problem` saying what is wrong.
    static std::optional<Values> parse_file_text(std::string_view text, std::string& problem);

    // $XDG_DATA_HOME/vantor-rescue when XDG_DATA_HOME is set and absolute, else
    // $HOME/.local/share/vantor-rescue, else ./vantor-rescue-data.
    static std::filesystem::path default_dir();

private:
    void report(const std::string& line) const;
    void deliver_writer_reports();
    void hand_over();
    void load_files();

    std::size_t max_file_size_;
    std::filesystem::path file_;
    ErrorSink errors_;
    Values values_;
    bool dirty_ = false;
    bool save_wanted_ = false; // open() found a folder: unsaved progress at close() is a failure
    bool read_only_ = false;   // the folder cannot be written
    bool unreadable_ = false;  // progress.json or the previous copy it needed could not be read
    SaveFolderLock lock_;      // held while the folder is this store's
    std::string lock_problem_; // the folder is not this store's: why
    bool last_save_failed_ = false;
    ProgressWriter writer_{retry_delay}; // the background thread that writes the file
};

} // namespace vantor
