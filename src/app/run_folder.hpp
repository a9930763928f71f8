#pragma once
// Save folders of single runs: the headless autoplay without --save-dir plays in a new folder that no
// other game uses, removed when the run ends. They are made under one parent of this user's,
// TMP/vantor-autoplay-runs-UID (TMP: the system's temporary folder), each one PARENT/run-XXXXXX holding
// the save folder's lock (platform/save_folder_lock.hpp) from the moment it is made for as long as its run
// lives. A killed run cannot remove its folder, so each new run first removes the folders whose lock is
// free (their run is dead), and never one whose lock is held (its run is alive).

#include "platform/core/save_folder_lock.hpp"

#include <filesystem>
#include <string>

namespace vantor {

class RunFolder {
public:
    // Clears PARENT of dead runs' folders, then makes a new folder in it with its lock held. A folder
    // with an empty path when that fails, `error` saying why.
    static RunFolder make(const std::filesystem::path& parent, std::string& error);

    RunFolder() = default;
    ~RunFolder(); // removes the folder and what it holds, then lets its lock go
    RunFolder(RunFolder&& other) noexcept;
    RunFolder& operator=(RunFolder&&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder's lock, for the store that plays in it to take over (SessionOptions::save_lock).
    SaveFolderLock& lock() { return lock_; }

private:
    std::filesystem::path path_;
    SaveFolderLock lock_;
};

// TMP/vantor-autoplay-runs-UID, made (for this user alone) when missing. Empty, with `error` saying why,
// when it cannot be made or is not this user's own folder (another user's, a link, open to others).
std::filesystem::path run_folders_parent(std::string& error);

// Removes the run folders under PARENT whose run is dead: those whose lock is free, and empty ones without
// a lock file (a run killed before it took its lock; one that is just starting makes its folder again).
// Leaves everything else. Returns how many it removed.
int remove_dead_run_folders(const std::filesystem::path& parent);

} // namespace vantor
