// Fuzz target: the shader program cache file. A file is read for the driver its own header names and
// for another: each either gives programs that write back to the same bytes, or says what is wrong.
// Without input (and VANTOR_PROGRAM_CACHE_SEED_DIR set) it writes a seed file of two programs there.

#include "render/program_cache.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view identity = "Mesa\nllvmpipe (LLVM 15.0.6, 256 bits)\n4.5 (Core Profile) Mesa 22.3.6\n4.50";

void check(std::string_view bytes, std::string_view driver) {
    const auto parsed = vantor::render::program_cache_file::parse(bytes, driver);
    if (!parsed.entries) {
        if (parsed.problem.empty()) {
            std::fputs("refused without a reason\n", stderr);
            std::abort();
        }
        return;
    }
    if (vantor::render::program_cache_file::to_bytes(driver, *parsed.entries) != bytes) {
        std::fputs("a file read changed on the way back\n", stderr);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("VANTOR_PROGRAM_CACHE_SEED_DIR")) {
        std::vector<vantor::render::program_cache_file::Entry> entries(2);
        entries[0] = {0x1234, 0x8740, std::string(200, 'a')};
        entries[1] = {0x5678, 0x8740, std::string(120, 'b')};
        std::ofstream(std::string(dir) + "/programs.bin", std::ios::binary)
            << vantor::render::program_cache_file::to_bytes(identity, entries);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(bytes, identity);
    // The driver the file names itself, so that a fuzzed header's lies past the name are reached too.
    if (size >= 16 && std::memcmp(data, "VANTORPC", 8) == 0) {
        std::uint32_t n = 0;
        std::memcpy(&n, data + 12, sizeof n);
        if (n <= size - 16) check(bytes, bytes.substr(16, n));
    }
    return 0;
}
