#include "platform/core/save_folder_lock.hpp"

#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor {

namespace fs = std::filesystem;

namespace {

// A lock file longer than this is not one the game wrote: its content is never replaced.
constexpr off_t max_lock_file_size = 32;

std::string errno_text(int err) {
    return std::generic_category().message(err);
}

const char* kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "something else";
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The holder's process id as its lock file gives it, or 0.
long holder_pid(int fd) {
    char text[max_lock_file_size];
    const ssize_t got = ::pread(fd, text, sizeof text, 0);
    if (got <= 0) return 0;
    long pid = 0;
    const auto [end, ec] = std::from_chars(text, text + got, pid);
    if (ec != std::errc() || pid <= 0 || (end != text + got && *end != '\n')) return 0;
    return pid;
}

// Writes this process's id into the lock file it has just locked. Only a file that is the game's own
// (one link, a few bytes) is rewritten; a failure only costs the message its process id.
void write_pid(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_nlink != 1 || info.st_size > max_lock_file_size) return;
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0) return;
    (void)!::pwrite(fd, text.data(), text.size(), 0);
}

} // namespace

SaveFolderLock::~SaveFolderLock() {
    release();
}

SaveFolderLock::SaveFolderLock(SaveFolderLock&& other) noexcept
    : dir_(std::move(other.dir_)), problem_(std::move(other.problem_)), error_(other.error_),
      fd_(std::exchange(other.fd_, -1)) {}

SaveFolderLock& SaveFolderLock::operator=(SaveFolderLock&& other) noexcept {
    if (this != &other) {
        release();
        dir_ = std::move(other.dir_);
        problem_ = std::move(other.problem_);
        error_ = other.error_;
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void SaveFolderLock::release() {
    if (fd_ < 0) return;
    ::close(fd_); // the lock goes with the last descriptor of the open file
    fd_ = -1;
}

bool SaveFolderLock::holds(const fs::path& dir) const {
    if (fd_ < 0) return false;
    struct stat mine {};
    struct stat there {};
    const fs::path file = dir / file_name;
    return ::fstat(fd_, &mine) == 0 && ::lstat(file.c_str(), &there) == 0 && same_file(mine, there);
}

SaveFolderLock::Result SaveFolderLock::acquire(const fs::path& dir, Create create) {
    release();
    dir_ = dir;
    problem_.clear();
    error_ = 0;
    const fs::path file = dir / file_name;
    const auto unusable = [&](const std::string& what, int err) {
        problem_ = what;
        error_ = err;
        return Result::unusable;
    };
    const auto failed = [&](const char* step, int err) {
        return unusable("cannot " + std::string(step) + " " + file.string() + ": " + errno_text(err), err);
    };
    const auto not_a_file = [&](mode_t mode) {
        return unusable(file.string() + " is " + kind_of(mode) + ", not a regular file", 0);
    };

    // A few rounds: the file can be made, or removed (a dead game's folder being cleared), between the
    // steps of one round.
    for (int round = 0; round < 8; ++round) {
        struct stat info {};
        if (::lstat(file.c_str(), &info) == 0) {
            if (!S_ISREG(info.st_mode)) return not_a_file(info.st_mode);
            // No blocking and no link: whatever replaced the file since the look above is refused, not
            // waited on.
            const int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                const int err = errno;
                if (err == ENOENT) continue;
                if (err == ELOOP) return not_a_file(S_IFLNK);
                return failed("open", err);
            }
            struct stat opened {};
            if (::fstat(fd, &opened) != 0) {
                const int err = errno;
                ::close(fd);
                return failed("examine", err);
            }
            if (!S_ISREG(opened.st_mode)) {
                ::close(fd);
                return not_a_file(opened.st_mode);
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int err = errno;
                if (err == EWOULDBLOCK) {
                    const long pid = holder_pid(fd);
                    ::close(fd);
                    problem_ = dir.string() + " is in use by another game" +
                               (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string());
                    return Result::in_use;
                }
                ::close(fd);
                return failed("lock", err);
            }
            // Locked; but if the name was removed or given to a new file meanwhile, this lock guards
            // nothing: look again.
            struct stat now {};
            if (::lstat(file.c_str(), &now) != 0 || !same_file(now, opened)) {
                ::close(fd);
                continue;
            }
            write_pid(fd);
            fd_ = fd;
            return Result::held;
        }
        if (errno != ENOENT) return failed("examine", errno);
        if (create == Create::no) return Result::missing;

        std::string temp = file.string() + ".tmp-XXXXXX";
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return failed("create", errno);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) { // a new file no one else knows: only a file system
            const int err = errno;                 // without locks refuses
            ::unlink(temp.c_str());
            ::close(fd);
            return failed("lock", err);
        }
        write_pid(fd);
        const int linked = ::link(temp.c_str(), file.c_str());
        const int link_err = errno;
        ::unlink(temp.c_str());
        if (linked == 0) {
            fd_ = fd;
            return Result::held;
        }
        ::close(fd);
        // Another game was quicker, or the temporary file was cleared away: look again.
        if (link_err == EEXIST || link_err == ENOENT) continue;
        if (link_err != EPERM && link_err != EOPNOTSUPP && link_err != ENOSYS)
            return failed("create", link_err);

        // No hard links on this file system: made in place, a moment unlocked.
        const int direct = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (direct < 0) {
            if (errno == EEXIST) continue;
            return failed("create", errno);
        }
        if (::flock(direct, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(direct);
            if (err == EWOULDBLOCK) continue; // taken by another game in that moment
            return failed("lock", err);
        }
        write_pid(direct);
        fd_ = direct;
        return Result::held;
    }
    return unusable(file.string() + " keeps changing", 0);
}

} // namespace vantor
