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

namespace program_cache_file {

std::uint64_t hash(std::string_view bytes, std::uint64_t seed) {
    std::uint64_t h = seed;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

namespace {

template <class T> void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Reads from a byte string, never past its end.
struct Reader {
    std::string_view bytes;
    std::size_t at = 0;
    std::size_t left() const { return bytes.size() - at; }
    template <class T> bool get(T& value) {
        if (left() < sizeof(T)) return false;
        std::memcpy(&value, bytes.data() + at, sizeof(T));
        at += sizeof(T);
        return true;
    }
    bool take(std::size_t n, std::string_view& out) {
        if (left() < n) return false;
        out = bytes.substr(at, n);
        at += n;
        return true;
    }
};

} // namespace

std::string to_bytes(std::string_view identity, const std::vector<Entry>& entries) {
    std::string out(magic);
    put<std::uint32_t>(out, format_version);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(identity.size()));
    out.append(identity);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        put<std::uint64_t>(out, e.source_hash);
        put<std::uint32_t>(out, e.binary_format);
        put<std::uint32_t>(out, static_cast<std::uint32_t>(e.binary.size()));
        out.append(e.binary);
    }
    put<std::uint64_t>(out, hash(out));
    return out;
}

Parsed parse(std::string_view bytes, std::string_view identity) {
    Parsed p;
    if (bytes.size() > max_file_size) {
        p.problem = "is too large (" + std::to_string(bytes.size()) + " bytes)";
        return p;
    }
    if (bytes.size() < magic.size() + 8 || bytes.substr(0, magic.size()) != magic) {
        p.problem = "is not a program cache file";
        return p;
    }
    // The checksum covers everything before it: a file cut short or changed anywhere fails here.
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    std::uint64_t sum = 0;
    std::memcpy(&sum, bytes.data() + body.size(), sizeof sum);
    Reader r{body, magic.size()};
    std::uint32_t format = 0, identity_size = 0, count = 0;
    if (!r.get(format)) {
        p.problem = "is truncated";
        return p;
    }
    if (format != format_version) {
        p.problem = "has format " + std::to_string(format) + " (this game reads format " +
                    std::to_string(format_version) + ")";
        return p;
    }
    if (hash(body) != sum) {
        p.problem = "is damaged (its checksum does not match)";
        return p;
    }
    std::string_view stored;
    if (!r.get(identity_size) || identity_size > max_identity || !r.take(identity_size, stored)) {
        p.problem = "is damaged (its driver name runs past the end)";
        return p;
    }
    if (stored != identity) {
        p.problem = "was made for another driver or version of it";
        return p;
    }
    if (!r.get(count) || count > max_entries) {
        p.problem = "is damaged (it claims " + std::to_string(count) + " programs, at most " +
                    std::to_string(max_entries) + ")";
        return p;
    }
    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Entry e;
        std::uint32_t size = 0;
        std::string_view binary;
        if (!r.get(e.source_hash) || !r.get(e.binary_format) || !r.get(size) || !r.take(size, binary)) {
            p.problem = "is damaged (program " + std::to_string(i + 1) + " runs past the end)";
            return p;
        }
        if (size == 0) {
            p.problem = "is damaged (program " + std::to_string(i + 1) + " is empty)";
            return p;
        }
        e.binary.assign(binary);
        entries.push_back(std::move(e));
    }
    if (r.left() != 0) {
        p.problem = "is damaged (" + std::to_string(r.left()) + " bytes after the last program)";
        return p;
    }
    p.entries = std::move(entries);
    return p;
}

} // namespace program_cache_file

namespace {

std::string gl_string(GLenum name) {
    const auto* s = glGetString(name);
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
    file_ = dir / program_cache_file::file_name;
    if (enabled_) read();
}

void ProgramCache::read() {
    const std::string name = file_.string();
    auto say = [&](const std::string& line) {
        if (report_) report_("program cache file " + name + " " + line);
    };
    const int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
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
    if (::fstat(fd, &info) != 0) {
        problem = "cannot be read (" + std::generic_category().message(errno) + ")";
    } else if (!S_ISREG(info.st_mode)) {
        not_a_file = true;
        problem = S_ISDIR(info.st_mode) ? "is a folder, not a file" : "is not a regular file";
    } else if (static_cast<std::uint64_t>(info.st_size) > program_cache_file::max_file_size) {
        problem = "is too large (" + std::to_string(info.st_size) + " bytes)";
    } else {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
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
        entries_.erase(it);
        changed_ = true;
        return 0;
    }
    return 0;
}

void ProgramCache::keep(std::uint64_t source_hash, unsigned program) {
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
    e.binary.resize(static_cast<std::size_t>(written));
    e.binary_format = format;
    std::erase_if(entries_, [&](const program_cache_file::Entry& x) { return x.source_hash == source_hash; });
    if (entries_.size() >= program_cache_file::max_entries) return;
    entries_.push_back(std::move(e));
    changed_ = true;
}

void ProgramCache::save() {
    if (!enabled_ || read_only_ || !changed_) return;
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
