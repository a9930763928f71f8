#pragma once
// The driver's linked shader programs, kept between runs so that a start need not compile them
// again (on a software driver compiling is most of the time to the first picture).
//
// One file, DIR/programs.bin, holds every program the renderer linked, each as the driver's own
// binary (glGetProgramBinary) under the hash of its sources (the profile's header and every part),
// so that a changed shader is linked afresh. The file is for one driver: its header names the cache
// format and the driver (GL_VENDOR, GL_RENDERER, GL_VERSION, the shading language's version), and a
// file for another driver, or another version of it, is not used.
//
// Bad input costs one line and nothing else: a file that is damaged, truncated or lies in its
// header (counts or lengths past its end, a checksum that does not match, bytes after the last
// entry), or a binary the driver refuses, is ignored with a line naming the file and what is wrong,
// the programs are linked from their sources, and the file is written again. The file is read only
// when it is a regular file (never through a link, nor from a FIFO or a device, so nothing blocks the
// start); something else in its place is moved aside once as NAME.damaged-N. Writes replace the file
// whole and durably (durable_file.hpp), after the first frame is shown.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::render {

namespace program_cache_file {

inline constexpr std::string_view file_name = "programs.bin";
inline constexpr std::string_view magic = "VANTORPC";
inline constexpr std::uint32_t format_version = 1;
inline constexpr std::size_t max_file_size = 64u * 1024u * 1024u;
inline constexpr std::uint32_t max_entries = 64;
inline constexpr std::uint32_t max_identity = 4096;

struct Entry {
    std::uint64_t source_hash = 0;
    std::uint32_t binary_format = 0;
    std::string binary;
};

// The file's bytes for a driver IDENTITY and its ENTRIES.
std::string to_bytes(std::string_view identity, const std::vector<Entry>& entries);

// The entries of a file made for IDENTITY, or nullopt with `problem` saying what is wrong.
struct Parsed {
    std::optional<std::vector<Entry>> entries;
    std::string problem;
};
Parsed parse(std::string_view bytes, std::string_view identity);

// FNV-1a, 64 bits.
std::uint64_t hash(std::string_view bytes, std::uint64_t seed = 0xcbf29ce484222325ull);

} // namespace program_cache_file

class ProgramCache {
public:
    using Report = std::function<void(const std::string&)>;

    // The cache in DIR for the driver of the context current on this thread; reads DIR/programs.bin.
    // A driver that keeps no program binaries makes a cache that holds nothing and writes nothing.
    ProgramCache(std::filesystem::path dir, Report report);
    // The same for a driver named IDENTITY, without asking GL (for the file's tests).
    ProgramCache(std::filesystem::path dir, std::string identity, bool driver_keeps_binaries, Report report);

    // This driver's name and versions, as the file's header holds them (needs a current context).
    static std::string current_identity();

    bool enabled() const { return enabled_; }
    // Nothing is written (another game holds the folder).
    void set_read_only() { read_only_ = true; }

    // A linked program from the cache for sources of HASH, or 0 (none kept, or the driver refused the
    // binary: a line says so and the file is written again).
    unsigned load(std::uint64_t source_hash);
    // Keeps PROGRAM (linked from its sources, with the retrievable hint) for the next run.
    void keep(std::uint64_t source_hash, unsigned program);
    // Writes the file when something new was kept since it was read; returns the line it reported on
    // failure, or nothing.
    void save();

    // Programs that came from the file in this run, and ones linked from their sources.
    int loaded() const { return loaded_; }
    int linked() const { return linked_; }
    const std::filesystem::path& file() const { return file_; }

private:
    void read();

    std::filesystem::path file_;
    std::string identity_;
    bool enabled_ = false;
    bool read_only_ = false;
    bool changed_ = false;
    Report report_;
    std::vector<program_cache_file::Entry> entries_;
    int loaded_ = 0;
    int linked_ = 0;
};

} // namespace vantor::render
