// A fault-injecting preload library for tests of the progress store: LD_PRELOAD it into a process and
// it makes chosen file calls fail, so that a test can run a real save against a disk that breaks.
//
//   VANTOR_FAULT        the call that fails: open-read (opening for reading), open-create (opening with
//                       O_CREAT), write, fsync (also fdatasync) or rename
//   VANTOR_FAULT_PATH   only calls on paths containing this text (default "progress"); write and fsync
//                       count on descriptors opened on such a path
//   VANTOR_FAULT_AFTER  this many matching calls succeed first (default 0)
//   VANTOR_FAULT_TIMES  this many matching calls fail after those (default: all of them)
//   VANTOR_FAULT_ERRNO  the error number of a failing call (default EIO)
//   VANTOR_FAULT_DELAY_MS  instead of failing, the chosen calls wait this long and then go ahead
//
// Without VANTOR_FAULT every call passes straight through.

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum class Call { none, open_read, open_create, write, fsync, rename };

struct Config {
    Call call = Call::none;
    const char* path = "progress";
    long after = 0;
    long times = -1; // -1: every call after `after`
    int error = EIO;
    long delay_ms = 0;
};

long env_number(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

const Config& config() {
    static const Config c = [] {
        Config out;
        const char* call = std::getenv("VANTOR_FAULT");
        if (call == nullptr) return out;
        if (std::strcmp(call, "open-read") == 0) out.call = Call::open_read;
        if (std::strcmp(call, "open-create") == 0) out.call = Call::open_create;
        if (std::strcmp(call, "write") == 0) out.call = Call::write;
        if (std::strcmp(call, "fsync") == 0) out.call = Call::fsync;
        if (std::strcmp(call, "rename") == 0) out.call = Call::rename;
        if (const char* path = std::getenv("VANTOR_FAULT_PATH")) out.path = path;
        out.after = env_number("VANTOR_FAULT_AFTER", 0);
        out.times = env_number("VANTOR_FAULT_TIMES", -1);
        out.error = static_cast<int>(env_number("VANTOR_FAULT_ERRNO", EIO));
        out.delay_ms = env_number("VANTOR_FAULT_DELAY_MS", 0);
        return out;
    }();
    return c;
}

std::atomic<long> matching_calls{0};
constexpr int max_tracked = 4096;
std::atomic<bool> tracked[max_tracked]; // descriptors opened on a matching path

bool path_matches(const char* path) {
    return path != nullptr && std::strstr(path, config().path) != nullptr;
}

// Counts one matching call of the configured kind and tells whether it fails (errno is then set).
bool fails_now(Call call) {
    const Config& c = config();
    if (c.call != call) return false;
    const long n = matching_calls.fetch_add(1);
    if (n < c.after || (c.times >= 0 && n >= c.after + c.times)) return false;
    if (c.delay_ms > 0) {
        ::usleep(static_cast<useconds_t>(c.delay_ms * 1000));
        return false;
    }
    errno = c.error;
    return true;
}

bool fd_tracked(int fd) {
    return fd >= 0 && fd < max_tracked && tracked[fd].load();
}

template <class F> F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int open_common(const char* name, int dirfd, const char* path, int flags, mode_t mode) {
    if (path_matches(path) && fails_now((flags & O_CREAT) != 0            ? Call::open_create
                                        : (flags & O_ACCMODE) == O_RDONLY ? Call::open_read
                                                                          : Call::none))
        return -1;
    int fd = -1;
    if (dirfd == AT_FDCWD && std::strncmp(name, "openat", 6) != 0) {
        using Open = int (*)(const char*, int, ...);
        static const Open real_open = next<Open>("open");
        static const Open real_open64 = next<Open>("open64");
        fd = (std::strcmp(name, "open64") == 0 ? real_open64 : real_open)(path, flags, mode);
    } else {
        using OpenAt = int (*)(int, const char*, int, ...);
        static const OpenAt real_openat = next<OpenAt>("openat");
        static const OpenAt real_openat64 = next<OpenAt>("openat64");
        fd = (std::strcmp(name, "openat64") == 0 ? real_openat64 : real_openat)(dirfd, path, flags, mode);
    }
    if (fd >= 0 && fd < max_tracked) tracked[fd].store(path_matches(path));
    return fd;
}

mode_t mode_of(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return open_common("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return open_common("open64", AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return open_common("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return open_common("openat64", dirfd, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static const Write real = next<Write>("write");
    if (fd_tracked(fd) && fails_now(Call::write)) return -1;
    return real(fd, data, size);
}

int fsync(int fd) {
    using Fsync = int (*)(int);
    static const Fsync real = next<Fsync>("fsync");
    if (fd_tracked(fd) && fails_now(Call::fsync)) return -1;
    return real(fd);
}

int fdatasync(int fd) {
    using Fsync = int (*)(int);
    static const Fsync real = next<Fsync>("fdatasync");
    if (fd_tracked(fd) && fails_now(Call::fsync)) return -1;
    return real(fd);
}

int close(int fd) {
    using Close = int (*)(int);
    static const Close real = next<Close>("close");
    if (fd >= 0 && fd < max_tracked) tracked[fd].store(false);
    return real(fd);
}

int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const Rename real = next<Rename>("rename");
    if ((path_matches(from) || path_matches(to)) && fails_now(Call::rename)) return -1;
    return real(from, to);
}

} // extern "C"
