/*
 * Replaces files by way of a temporary neighbour, either in one call or piece by piece through a
 * buffered writer. Both routes get their descriptor from create_temp_file, push bytes through
 * write_all, then fsync, close, rename and sync the folder; that order keeps a half-written file
 * from ever taking the final name. Writers and the cleanup scan meet through the flock on the open
 * descriptor, which the scan tests together with the file's age before it deletes a leftover. A
 * separate helper renames a file to a numbered spare name.
 */
#include "platform/core/durable_file.hpp"

#include <cerrno>
#include <ctime>
#include <random>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor::durable {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t suffix_letters = 6;
constexpr std::size_t writer_buffer = 64 * 1024;
// A temporary file nothing has changed for this long, and that nobody locks, is a dead writer's.
constexpr std::time_t stale_after_seconds = 60;

std::string errno_text(int err) {
    return std::generic_category().message(err);
}

// CODE must be nonzero, because FileError tests true by its code alone.
FileError failure(int code, std::string step) {
    return {code, std::move(step)};
}

// The folder a file's rename lands in ("." for a bare name).
fs::path folder_of(const fs::path& file) {
    const fs::path parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Writes all of DATA to FD. Returns 0 or the errno.
int write_all(int fd, const char* data, std::size_t left) {
    // write may take fewer bytes than asked: if 60 of 100 go out, the next pass sends 40 from data
    // + 60. EINTR means nothing was written, so the same piece is tried again.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Whether NAME is BASE.tmp-XXXXXX; BASE is set when it is.
bool temp_name(std::string_view name, std::string_view& base) {
    // The tail is 5 + 6 = 11 characters, so progress.json.tmp-a1B2c3 (24) gives the base
    // progress.json (13). A name of 11 characters or fewer would leave an empty base and is
    // refused.
    const std::size_t tail = temp_mark.size() + suffix_letters;
    if (name.size() <= tail) return false;
    const std::string_view mark = name.substr(name.size() - tail, temp_mark.size());
    if (mark != temp_mark) return false;
    for (char c : name.substr(name.size() - suffix_letters))
        if (letters.find(c) == std::string_view::npos) return false;
    base = name.substr(0, name.size() - tail);
    return true;
}

} // namespace

std::string FileError::message() const {
    return step + " failed: " + errno_text(code);
}

TempFile create_temp_file(const fs::path& file) {
    // One generator per thread, so concurrent calls need no lock.
    thread_local std::minstd_rand random(static_cast<unsigned>(std::random_device{}()) ^
                                         static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    TempFile out;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(temp_mark);
        for (std::size_t i = 0; i < suffix_letters; ++i)
            suffix += letters[pick(random)];
        out.path = file;
        // += joins text without a separator, so the file stays in the same folder and the later
        // rename never crosses file systems.
        out.path += suffix;
        const int fd = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Without lock support the minute's grace of remove_stale_temps still keeps it.
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            out.fd = fd;
            return out;
        }
        // Only a taken name is worth another draw, up to 100 in all; a missing folder or a refused
        // permission would fail the same way each time.
        if (errno != EEXIST) {
            out.error = failure(errno, "creating a temporary file beside " + file.string());
            out.path.clear();
            return out;
        }
    }
    out.error = failure(EEXIST, "creating a temporary file beside " + file.string());
    out.path.clear();
    return out;
}

FileError write_temp_synced(const fs::path& file, std::string_view bytes, fs::path& tmp) {
    tmp.clear();
    TempFile temp = create_temp_file(file);
    if (temp.fd < 0) return temp.error;
    // The error arrives already built, so whatever unlink does to errno cannot change what is
    // reported.
    const auto give_up = [&](FileError error) {
        ::unlink(temp.path.c_str());
        return error;
    };
    if (const int err = write_all(temp.fd, bytes.data(), bytes.size())) {
        ::close(temp.fd);
        return give_up(failure(err, "writing " + temp.path.string()));
    }
    if (::fsync(temp.fd) != 0) {
        // Saved first because close may overwrite errno.
        const int err = errno;
        ::close(temp.fd);
        return give_up(failure(err, "flushing " + temp.path.string()));
    }
    // A close can report a late write error, so it counts as a failed flush. It also drops the
    // lock: until the caller renames the file, its age alone marks it as fresh for
    // remove_stale_temps.
    if (::close(temp.fd) != 0) return give_up(failure(errno, "flushing " + temp.path.string()));
    tmp = std::move(temp.path);
    return {};
}

FileError sync_directory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure(errno, "syncing the folder");
    int err = ::fsync(fd) == 0 ? 0 : errno;
    if (err == EINVAL) err = 0;
    ::close(fd);
    if (err) return failure(err, "syncing the folder");
    return {};
}

FileError replace_file(const fs::path& file, std::string_view bytes) {
    fs::path tmp;
    if (FileError error = write_temp_synced(file, bytes, tmp)) return error;
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
        FileError error = failure(errno, "renaming " + tmp.string() + " to " + file.string());
        ::unlink(tmp.c_str());
        return error;
    }
    // The rename has already taken effect here, so an error from this step means the new contents
    // are in place but may not survive a power loss.
    return sync_directory(folder_of(file));
}

Writer::Writer(fs::path file) : file_(std::move(file)) {
    TempFile temp = create_temp_file(file_);
    if (temp.fd < 0) {
        error_ = std::move(temp.error);
        return;
    }
    fd_ = temp.fd;
    tmp_ = std::move(temp.path);
    buffer_.reserve(writer_buffer);
}

Writer::Writer(Writer&& other) noexcept
    : file_(std::move(other.file_)), tmp_(std::move(other.tmp_)), fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)), error_(std::move(other.error_)) {
    // A moved-from path has no promised value; left set, it would make the other writer's
    // destructor unlink the file this one now owns.
    other.tmp_.clear();
}

Writer& Writer::operator=(Writer&& other) noexcept {
    // Without this test, self-assignment would discard the writer's own temporary file.
    if (this != &other) {
        discard();
        file_ = std::move(other.file_);
        tmp_ = std::move(other.tmp_);
        other.tmp_.clear();
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        error_ = std::move(other.error_);
    }
    return *this;
}

Writer::~Writer() {
    discard();
}

void Writer::append(std::string_view bytes) {
    if (fd_ < 0 || error_) return;
    // With 60000 bytes held, a piece of 10000 would pass 65536, so the 60000 go out first and the
    // piece is buffered. A piece of 65536 or more skips the buffer; anything held before it has
    // been flushed by this line, which keeps the bytes in order.
    if (buffer_.size() + bytes.size() > writer_buffer) flush_buffer();
    if (bytes.size() >= writer_buffer) {
        if (const int err = write_all(fd_, bytes.data(), bytes.size()))
            error_ = failure(err, "writing " + tmp_.string());
        return;
    }
    buffer_.append(bytes);
}

void Writer::flush_buffer() {
    if (fd_ < 0 || error_ || buffer_.empty()) return;
    if (const int err = write_all(fd_, buffer_.data(), buffer_.size()))
        error_ = failure(err, "writing " + tmp_.string());
    // Cleared after a failed write too, so those bytes are not sent again.
    buffer_.clear();
}

FileError Writer::commit() {
    // Reached when no temporary file was made, after discard, or on a second commit; without an
    // earlier error the result is EBADF.
    if (fd_ < 0) {
        if (!error_) error_ = failure(EBADF, "writing " + file_.string());
        return error_;
    }
    flush_buffer();
    if (!error_ && ::fsync(fd_) != 0) error_ = failure(errno, "flushing " + tmp_.string());
    // The descriptor is closed even after an error, and fd_ is reset first so that discard cannot
    // close it again.
    if (::close(std::exchange(fd_, -1)) != 0 && !error_) error_ = failure(errno, "flushing " + tmp_.string());
    if (!error_ && ::rename(tmp_.c_str(), file_.c_str()) != 0)
        error_ = failure(errno, "renaming " + tmp_.string() + " to " + file_.string());
    if (error_) {
        ::unlink(tmp_.c_str());
        tmp_.clear();
        return error_;
    }
    // The temporary name no longer belongs to this writer after the rename, so discard must not
    // unlink it.
    tmp_.clear();
    error_ = sync_directory(folder_of(file_));
    return error_;
}

void Writer::discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!tmp_.empty()) {
        ::unlink(tmp_.c_str());
        tmp_.clear();
    }
}

MovedAside move_aside(const fs::path& file) {
    MovedAside out;
    for (int n = 1; n < 100000; ++n) {
        fs::path candidate = file;
        candidate += ".damaged-" + std::to_string(n);
        struct stat info {};
        // lstat sees the link itself, so a dangling link counts as taken. With .damaged-1 and
        // .damaged-2 present, the third pass picks .damaged-3.
        if (::lstat(candidate.c_str(), &info) == 0) continue;
        // Only ENOENT shows that the name is free; after another error the search stops rather
        // than risk replacing a copy.
        if (errno != ENOENT) {
            out.error = "cannot examine " + candidate.string() + ": " + errno_text(errno);
            return out;
        }
        if (::rename(file.c_str(), candidate.c_str()) != 0) {
            out.error = errno_text(errno);
            return out;
        }
        out.path = std::move(candidate);
        return out;
    }
    out.error = "too many damaged copies already";
    return out;
}

std::size_t remove_stale_temps(const fs::path& dir, const std::function<bool(std::string_view name)>& ours) {
    std::size_t removed = 0;
    std::error_code ec;
    const std::time_t now = std::time(nullptr);
    // An unreadable folder or a failed step sets ec and ends the scan, and the count so far is
    // returned.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::string_view base;
        if (!temp_name(name, base) || !ours(base)) continue;
        // Opened without following a link or waiting on a FIFO; only a regular file is a writer's.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // The lock is tried without waiting, so a live writer's file is passed over at once. A
        // file changed 59 seconds before the scan began is kept, one changed 60 seconds before may
        // go.
        const bool dead = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                          ::flock(fd, LOCK_EX | LOCK_NB) == 0 && now - info.st_mtime >= stale_after_seconds;
        if (dead && ::unlink(it->path().c_str()) == 0) ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace vantor::durable
