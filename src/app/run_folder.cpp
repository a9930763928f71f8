/*
 * Gives a run a locked folder of its own and clears away those whose runs have died.
 * RunFolder::make sweeps the parent first, then creates a folder and takes its lock; holding that
 * lock is what tells other runs' sweeps to leave the folder alone. A new folder has no lock for a
 * moment, so a sweep may delete it, and make then tries again. The parent comes from
 * run_folders_parent, where an empty path means failure.
 */
#include "run_folder.hpp"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace vantor {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view run_prefix = "run-";

std::string errno_text(int err) {
    return std::generic_category().message(err);
}

} // namespace

RunFolder RunFolder::make(const fs::path& parent, std::string& error) {
    remove_dead_run_folders(parent);
    RunFolder folder;
    // Another run clearing the parent may remove the new folder while it is still empty: then again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // mkdtemp replaces the X's in place, so after the call name holds the real path.
        std::string name = (parent / (std::string(run_prefix) + "XXXXXX")).string();
        if (::mkdtemp(name.data()) == nullptr) {
            error = "cannot make a folder in " + parent.string() + ": " + errno_text(errno);
            return folder;
        }
        const SaveFolderLock::Result locked = folder.lock_.acquire(name);
        if (locked == SaveFolderLock::Result::held) {
            folder.path_ = name;
            return folder;
        }
        ::rmdir(name.c_str());
        // Only ENOENT, the folder gone before it could be locked, leads to another attempt; any
        // other result ends with the lock's own message.
        if (locked != SaveFolderLock::Result::unusable || folder.lock_.error() != ENOENT) {
            error = folder.lock_.problem();
            return folder;
        }
    }
    error = "the folders made in " + parent.string() + " keep vanishing";
    return folder;
}

// The exchange leaves the source's path empty, so its destructor removes nothing.
RunFolder::RunFolder(RunFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), lock_(std::move(other.lock_)) {}

// Members are destroyed after this body, so a lock still in lock_ is held during the removal. The
// error code keeps a failed removal from throwing out of the destructor.
RunFolder::~RunFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

fs::path run_folders_parent(std::string& error) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    const uid_t user = ::geteuid();
    const fs::path parent = base / ("vantor-autoplay-runs-" + std::to_string(user));
    // EEXIST is the usual case after the first run; the checks below decide whether that folder
    // may be used.
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + parent.string() + ": " + errno_text(errno);
        return {};
    }
    // In a temporary folder that every user can write in, the name may have been taken by someone else.
    struct stat info {};
    // lstat does not follow a link, so a link at this name fails the folder test below.
    if (::lstat(parent.c_str(), &info) != 0) {
        error = "cannot examine " + parent.string() + ": " + errno_text(errno);
        return {};
    }
    // Mode 0755 passes, 0775 does not: the group could write in it.
    if (!S_ISDIR(info.st_mode) || info.st_uid != user || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = parent.string() + " is not a folder of this user's own";
        return {};
    }
    return parent;
}

int remove_dead_run_folders(const fs::path& parent) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& dir = it->path();
        std::error_code type_ec;
        if (!dir.filename().string().starts_with(run_prefix) ||
            it->symlink_status(type_ec).type() != fs::file_type::directory)
            continue;
        SaveFolderLock lock;
        switch (lock.acquire(dir, SaveFolderLock::Create::no)) {
        case SaveFolderLock::Result::held: { // its run is dead: the folder goes while the lock is held
            std::error_code remove_ec;
            if (fs::remove_all(dir, remove_ec) > 0 && !remove_ec) ++removed;
            break;
        }
        case SaveFolderLock::Result::missing:
            // rmdir fails on a folder that has gained a file since the lock was looked for, so a
            // run just starting keeps it.
            if (::rmdir(dir.c_str()) == 0) ++removed; // only an empty folder goes
            break;
        case SaveFolderLock::Result::in_use:   // alive
        case SaveFolderLock::Result::unusable: // not a folder this game made
            break;
        }
    }
    return removed;
}

} // namespace vantor
