#pragma once

// Files replaced whole and durably, for the progress store, the navigation-mesh cache and the input
// recorder. A file is written under a new temporary name beside it, flushed to the disk, renamed over
// it, and the rename is flushed too (the folder is synced). A reader sees the old file or the new one,
// never a part of either; a process killed at any point leaves the old file as it was.
//
// Temporary names are FILE.tmp-XXXXXX (six random letters and digits, drawn anew for every file) and
// are created exclusively (O_CREAT | O_EXCL | O_NOFOLLOW): nothing already in the folder is opened,
// truncated or followed, so a symbolic link, a FIFO or a file at such a name only costs another name.
// The descriptor of a temporary file holds an advisory lock (flock) on it until it is closed, which
// tells remove_stale_temps that a live process is still writing it.
//
// Errors are values: every call returns what failed (the step and its errno) and never throws for a
// file-system error. After a failure no temporary file is left behind and FILE is as it was. The calls
// share no state and may run on any thread.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vantor::durable {

// The mark between a file's name and its temporary file's six letters.
inline constexpr std::string_view temp_mark = ".tmp-";

// What failed: the step ("writing /save/progress.json.tmp-a1B2c3") and its errno. code 0: no error.
struct FileError {
    int code = 0;
    std::string step;
    explicit operator bool() const { return code != 0; }
    // "STEP failed: REASON"
    std::string message() const;
};

// A new, empty temporary file beside FILE, open for writing (close-on-exec) and locked; the caller
// writes it and closes fd. fd is -1 and error says why when none could be made.
struct TempFile {
    int fd = -1;
    std::filesystem::path path;
    FileError error;
};
TempFile create_temp_file(const std::filesystem::path& file);

// Writes BYTES to a new temporary file beside FILE, flushes it to the disk and closes it; its name is
// left in `tmp` for the caller to rename (or remove). On failure the temporary file is removed again
// and `tmp` is empty.
FileError write_temp_synced(const std::filesystem::path& file, std::string_view bytes,
                            std::filesystem::path& tmp);

// Makes the renames in DIR durable (fsync of the folder). A file system that cannot sync a folder
// (EINVAL) counts as success.
FileError sync_directory(const std::filesystem::path& dir);

// The whole replacement: BYTES written to a temporary file beside FILE and flushed, renamed over FILE,
// the folder synced. FILE itself is replaced: a symbolic link at FILE is replaced by the file, the
// file it pointed to is untouched.
FileError replace_file(const std::filesystem::path& file, std::string_view bytes);

// A file written as a program goes, and put in place only at the end: appended bytes go to a new
// temporary file beside FILE (buffered, 64 KiB at a time, so appending makes no system call and, for
// pieces that fit the buffer, no allocation); commit() flushes it and renames it over FILE as
// replace_file does. Destroyed or discarded without a commit, the temporary file is removed and FILE
// is untouched. The first error sticks: later appends do nothing and commit() returns it.
class Writer {
public:
    Writer() = default; // no file: commit() fails
    explicit Writer(std::filesystem::path file);
    Writer(Writer&& other) noexcept;
    Writer& operator=(Writer&& other) noexcept;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer(); // discard()

    void append(std::string_view bytes);
    FileError commit();
    void discard();

    // The first error met, or code 0.
    const FileError& error() const { return error_; }
    bool open() const { return fd_ >= 0; }
    const std::filesystem::path& file() const { return file_; }
    const std::filesystem::path& temp_path() const { return tmp_; }

private:
    void flush_buffer();

    std::filesystem::path file_;
    std::filesystem::path tmp_;
    int fd_ = -1;
    std::string buffer_;
    FileError error_;
};

// Renames FILE (whatever it is: a file, a folder, a FIFO, a link) to FILE.damaged-N with the first N
// that names nothing yet, so that no earlier copy is replaced. path is empty and error says why when
// it could not be moved.
struct MovedAside {
    std::filesystem::path path;
    std::string error;
};
MovedAside move_aside(const std::filesystem::path& file);

// Removes what writers that were killed mid-write left in DIR: regular files named NAME.tmp-XXXXXX,
// for a NAME that `ours` accepts, that no open descriptor locks and that nothing has changed for a
// minute (so that a file just created, not yet locked, is never taken). Returns how many it removed.
std::size_t remove_stale_temps(const std::filesystem::path& dir,
                               const std::function<bool(std::string_view name)>& ours);

} // namespace vantor::durable
