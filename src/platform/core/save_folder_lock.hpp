#pragma once

// The lock that gives one game a save folder to itself.
//
// The first game to open a save folder holds it: an exclusive advisory lock (flock) on DIR/vantor.lock,
// tried once, never waited for. The kernel drops the lock when its holder releases it or dies, so a killed
// game (kill -9, a crash) never leaves a stale lock: the file stays, and a lock file that can be locked
// means that no game holds the folder. A game that finds the folder held gets no lock and is told so
// (with the holder's process id when the file names one); it must not write in the folder.
//
// The lock file is made under a temporary name (vantor.lock.tmp-XXXXXX), locked, and only then linked to
// its name, so it never appears unlocked while its maker starts: whoever finds it free may take the folder
// for a dead game's. (On a file system without hard links it is created in place.) It holds the holder's
// process id, for messages only. It is opened without following a link and without blocking, and only a
// regular file is used: a link, folder, FIFO or device in its place is refused with the reason, never
// waited on.
//
// The lock belongs to the open file, not to the process: two locks of one process on one folder exclude
// each other too. The file is closed on exec; a child made by fork() alone shares its parent's lock.
//
// One thread uses an object at a time.

#include <filesystem>
#include <string>
#include <string_view>

namespace vantor {

class SaveFolderLock {
public:
    enum class Result {
        held,     // this object holds the folder now
        in_use,   // another holder has it
        missing,  // no lock file (Create::no only): nothing was changed
        unusable, // the lock file cannot be made, opened or locked
    };
    enum class Create { yes, no };

    static constexpr std::string_view file_name = "vantor.lock";

    SaveFolderLock() = default;
    ~SaveFolderLock(); // release()
    SaveFolderLock(SaveFolderLock&& other) noexcept;
    SaveFolderLock& operator=(SaveFolderLock&& other) noexcept;
    SaveFolderLock(const SaveFolderLock&) = delete;
    SaveFolderLock& operator=(const SaveFolderLock&) = delete;

    // Releases what is held, then tries once to take DIR's lock, making the lock file when it is missing
    // (with Create::no a missing file is `missing`). problem() says what stood in the way.
    Result acquire(const std::filesystem::path& dir, Create create = Create::yes);
    // Gives the folder up (the lock file stays). Does nothing when nothing is held.
    void release();

    bool held() const { return fd_ >= 0; }
    // The folder of the held lock, or of the last acquire().
    const std::filesystem::path& dir() const { return dir_; }
    // True when this object holds the lock file that is now in DIR (the same file, still in place).
    bool holds(const std::filesystem::path& dir) const;
    // After in_use or unusable, for an error line: "DIR is in use by another game (process 123)",
    // "DIR/vantor.lock is a symbolic link, not a regular file", "cannot create DIR/vantor.lock: ...".
    const std::string& problem() const { return problem_; }
    // After unusable: the errno of the failing call, or 0 when no call failed (a link in the file's place).
    int error() const { return error_; }

private:
    std::filesystem::path dir_;
    std::string problem_;
    int error_ = 0;
    int fd_ = -1;
};

} // namespace vantor
