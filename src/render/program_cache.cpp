/*
 * Keeps linked programs as driver binaries between runs. Construction reads the file into
 * entries_, and load() turns an entry back into a program. When load() gives 0, the program has to
 * be linked from source and can then be passed to keep(). save() writes entries_ back if changed_
 * is set, which a bad file, a refused binary or a newly kept program can do.
 */
#include "program_cache.hpp"

#include "platform/core/durable_file.hpp"

#include <epoxy/gl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vantor::render {

namespace fs = std::filesystem;


namespace {

std::string gl_string(GLenum name) {
    const auto* s = glGetString(name);
    // glGetString gives null on an error, and a std::string must not be built from null.
    return s ? reinterpret_cast<const char*>(s) : "";
}

bool driver_keeps_binaries() {
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    return formats > 0;
}

} // namespace

std::string ProgramCache::current_identity() {
    return gl_string(GL_VENDOR) + '\n' + gl_string(GL_RENDERER) + '\n' + gl_string(GL_VERSION) + '\n' +
           gl_string(GL_SHADING_LANGUAGE_VERSION);
}

ProgramCache::ProgramCache(fs::path dir, Report report)
    : ProgramCache(std::move(dir), current_identity(), driver_keeps_binaries(), std::move(report)) {}

ProgramCache::ProgramCache(fs::path dir, std::string identity, bool keeps_binaries, Report report)
    : identity_(std::move(identity)), enabled_(keeps_binaries && !dir.empty()), report_(std::move(report)) {
    if (dir.empty()) return;
    // Set even when the driver keeps no binaries, so file() still names the path; in that case
    // nothing is read and load() gives 0.
    file_ = dir / program_cache_file::file_name;
    if (enabled_) read();
}

void ProgramCache::read() {
    const std::string name = file_.string();
    auto say = [&](const std::string& line) {
        if (report_) report_("program cache file " + name + " " + line);
    };
    // O_NONBLOCK keeps a FIFO without a writer from holding up the open, and O_NOFOLLOW makes a
    // link fail with ELOOP, which is handled below.
    const int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // No file yet is the normal first run: no line is reported, and changed_ stays false until
        // keep() adds something.
        if (err == ENOENT || err == ENOTDIR) return;
        if (err == ELOOP) { // a link in its place
            const durable::MovedAside kept = durable::move_aside(file_);
            say("is a link, not a file; " +
                (kept.path.empty() ? "it could not be moved aside (" + kept.error + ")"
                                   : "it is kept as " + kept.path.string()) +
                " and the programs are linked again");
            changed_ = !kept.path.empty();
            return;
        }
        say("cannot be read (" + std::generic_category().message(err) + "); the programs are linked again");
        return;
    }
    struct stat info {};
    std::string bytes;
    std::string problem;
    bool not_a_file = false;
    // Asks the open descriptor, not the path, so the checks apply to the very file that is read.
    if (::fstat(fd, &info) != 0) {
        problem = "cannot be read (" + std::generic_category().message(errno) + ")";
    } else if (!S_ISREG(info.st_mode)) {
        not_a_file = true;
        problem = S_ISDIR(info.st_mode) ? "is a folder, not a file" : "is not a regular file";
    } else if (static_cast<std::uint64_t>(info.st_size) > program_cache_file::max_file_size) {
        problem = "is too large (" + std::to_string(info.st_size) + " bytes)";
    } else {
        // st_size is at most max_file_size here, so the buffer stays within 64 MiB.
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            // One read may return fewer bytes than asked. A return of 0 means the file shrank
            // after fstat(), and the size test after the loop then reports it.
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got != bytes.size()) problem = "could not be read whole";
    }
    ::close(fd);
    if (not_a_file) {
        const durable::MovedAside kept = durable::move_aside(file_);
        say(problem + "; " +
            (kept.path.empty() ? "it could not be moved aside (" + kept.error + ")"
                               : "it is kept as " + kept.path.string()) +
            " and the programs are linked again");
        changed_ = !kept.path.empty();
        return;
    }
    if (!problem.empty()) {
        say(problem + "; the programs are linked again");
        changed_ = true;
        return;
    }
    program_cache_file::Parsed parsed = program_cache_file::parse(bytes, identity_);
    // The inner test compares the exact wording that parse() gives; changing one text without the
    // other would make a driver update report a line.
    if (!parsed.entries) {
        // Another driver's file is no fault: it is replaced quietly by this driver's.
        if (parsed.problem != "was made for another driver or version of it")
            say(parsed.problem + "; the programs are linked again");
        changed_ = true;
        return;
    }
    entries_ = std::move(*parsed.entries);
}

unsigned ProgramCache::load(std::uint64_t source_hash) {
    if (!enabled_) return 0;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->source_hash != source_hash) continue;
        const GLuint p = glCreateProgram();
        // Sets the link status as glLinkProgram would, so a refused binary shows up as ok being 0.
        glProgramBinary(p, it->binary_format, it->binary.data(), static_cast<GLsizei>(it->binary.size()));
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (ok) {
            ++loaded_;
            return p;
        }
        glDeleteProgram(p);
        if (report_)
            report_("program cache file " + file_.string() +
                    " holds a program the driver refuses; it is linked again");
        // erase() invalidates the iterator, so the function returns without going on with the
        // loop.
        entries_.erase(it);
        changed_ = true;
        return 0;
    }
    return 0;
}

void ProgramCache::keep(std::uint64_t source_hash, unsigned program) {
    // Counted before the checks, so linked() also covers programs linked while the cache is off.
    ++linked_;
    if (!enabled_ || !program) return;
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return;
    program_cache_file::Entry e;
    e.source_hash = source_hash;
    e.binary.resize(static_cast<std::size_t>(length));
    GLsizei written = 0;
    GLenum format = 0;
    glGetProgramBinary(program, length, &written, &format, e.binary.data());
    if (written <= 0) return;
    // The driver may write less than it announced: 1000 announced and 900 written leaves 900 bytes
    // to store.
    e.binary.resize(static_cast<std::size_t>(written));
    e.binary_format = format;
    // Keeps one entry per hash. Erasing first also makes room: with 64 entries, a hash already
    // held drops the count to 63 and is replaced, while a new hash is left out.
    std::erase_if(entries_, [&](const program_cache_file::Entry& x) { return x.source_hash == source_hash; });
    if (entries_.size() >= program_cache_file::max_entries) return;
    entries_.push_back(std::move(e));
    changed_ = true;
}

void ProgramCache::save() {
    if (!enabled_ || read_only_ || !changed_) return;
    // Cleared before the write, so a failed write is reported once and not tried again until
    // something sets changed_ anew.
    changed_ = false;
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    if (const durable::FileError e =
            durable::replace_file(file_, program_cache_file::to_bytes(identity_, entries_)))
        if (report_)
            report_("program cache file " + file_.string() + " could not be written (" + e.message() +
                    "); the programs are linked at every start");
}

} // namespace vantor::render
