// The program cache's file format, apart from GL (the fuzz target reads files with it alone).
#include "program_cache.hpp"

#include <cstring>

namespace vantor::render {

namespace program_cache_file {

// Xors in each byte, then multiplies, wrapping at 64 bits (the FNV-1a step), so the order of bytes
// matters. The cast keeps a char above 127 from being sign-extended into the high bits where char
// is signed. Empty input returns the seed, and passing one result on as the next seed chains
// several strings, as source_hash does.
std::uint64_t hash(std::string_view bytes, std::uint64_t seed) {
    std::uint64_t h = seed;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

namespace {

// Copies the value's bytes in the machine's own order, and Reader::get copies them back the same
// way. T must be trivially copyable.
template <class T> void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Reads from a byte string, never past its end.
struct Reader {
    std::string_view bytes;
    std::size_t at = 0;
    // Cannot wrap below zero: get and take move `at` only after checking that enough bytes are
    // left.
    std::size_t left() const { return bytes.size() - at; }
    template <class T> bool get(T& value) {
        if (left() < sizeof(T)) return false;
        std::memcpy(&value, bytes.data() + at, sizeof(T));
        at += sizeof(T);
        return true;
    }
    // `out` views the reader's bytes without copying them, so it must not outlive them. On failure
    // neither `out` nor the position changes.
    bool take(std::size_t n, std::string_view& out) {
        if (left() < n) return false;
        out = bytes.substr(at, n);
        at += n;
        return true;
    }
};

} // namespace

// The order and widths of the fields here must match what parse reads; a change to either needs a
// new format_version, or older files would be misread.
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
    // The argument is computed before put appends, so the sum covers all the bytes before it and
    // not itself.
    put<std::uint64_t>(out, hash(out));
    return out;
}

// Each failed check returns at once with its reason in `problem`. The format is checked before the
// checksum, so a file of another format is reported as such and not as damaged.
Parsed parse(std::string_view bytes, std::string_view identity) {
    Parsed p;
    if (bytes.size() > max_file_size) {
        p.problem = "is too large (" + std::to_string(bytes.size()) + " bytes)";
        return p;
    }
    // The 8 is the size of the checksum at the end; the length test also keeps the subtraction
    // below from wrapping.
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
    // The count is limited before reserve, so a wrong one cannot ask for a huge block of memory.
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
    // Handed over only after the last check, so a failure midway never returns part of the list.
    p.entries = std::move(entries);
    return p;
}

} // namespace program_cache_file

} // namespace vantor::render
