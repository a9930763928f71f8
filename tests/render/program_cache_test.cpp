// The shader program cache: its file refused for every lie it can tell, the reader's lines, and the
// driver's programs kept and used again on a real GL context.

#include "render/program_cache.hpp"
#include "render/shader_programs.hpp"
#include "support/offscreen_gl.hpp"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vantor::render {
namespace {

namespace fs = std::filesystem;
namespace pcf = program_cache_file;

// Checks the on-disk program cache at three depths. Byte strings are first built with to_bytes,
// altered and handed to parse, which answers with either entries or a problem text. Then a
// ProgramCache is opened on a private temporary directory holding a prepared file, link or pipe,
// and the lines it reports are collected and compared. Last, successive caches share one directory
// on a live GL context, so what the first one saves is what the later ones load. The expected
// problem texts are compared word for word, so a change of wording in the reader must be made here
// too.
constexpr std::string_view driver = "Mesa\nllvmpipe\n4.5 Mesa 22.3.6\n4.50";

std::vector<pcf::Entry> two_programs() {
    return {{0x1111, 0x8740, std::string(64, 'a')}, {0x2222, 0x8740, std::string(32, 'b')}};
}

// The file with its checksum made right again after a change, so that the lie is in the header.
std::string resealed(std::string bytes) {
    // The checksum is the last 8 bytes and covers everything before them, so it is cut off,
    // computed over the rest and appended anew. The input must hold at least 8 bytes, or the
    // subtraction wraps round.
    bytes.resize(bytes.size() - 8);
    const std::uint64_t sum = pcf::hash(bytes);
    bytes.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    return bytes;
}

// T sets how many bytes are overwritten, so callers name it explicitly to match the field's width.
// The field must end before the last 8 bytes, which resealing replaces.
template <class T> std::string with(std::string bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return resealed(std::move(bytes));
}

TEST(ProgramCacheFile, RoundTrip) {
    const std::string bytes = pcf::to_bytes(driver, two_programs());
    const auto parsed = pcf::parse(bytes, driver);
    ASSERT_TRUE(parsed.entries) << parsed.problem;
    ASSERT_EQ(parsed.entries->size(), 2u);
    EXPECT_EQ((*parsed.entries)[1].binary, std::string(32, 'b'));
    // Writing the parsed entries again must give the same bytes, which also covers the keys,
    // formats and order that the lines above do not look at.
    EXPECT_EQ(pcf::to_bytes(driver, *parsed.entries), bytes);
}

TEST(ProgramCacheFile, DamagedTruncatedAndLyingFilesAreRefused) {
    const std::string good = pcf::to_bytes(driver, two_programs());
    // The terms are the magic, the format, the name's length and the name. With the 34-byte driver
    // name the count stands at 16 + 34 = 50.
    const std::size_t count_at = 8 + 4 + 4 + driver.size();
    // Skips the count, then the first program's 8-byte key and 4-byte format: 50 + 4 + 8 + 4 = 66.
    const std::size_t first_size_at = count_at + 4 + 8 + 4;
    std::string flipped = good;
    // Byte 76 lies inside the first program's binary, which starts at 70. It is not resealed, so
    // only the checksum can tell.
    flipped[first_size_at + 10] ^= 1;
    // Cases made by with() or resealed() carry a right checksum and so reach the field checks
    // behind it. The length 0xFFFFFFF0 is chosen to wrap: added to the 16 bytes before the name in
    // 32 bits it gives 0. Claiming one program instead of two leaves the second one over, 16 bytes
    // of fields and 32 of binary, hence 48.
    const struct {
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"", "is not a program cache file"},
        {"VANTORPX" + good.substr(8), "is not a program cache file"},
        {good.substr(0, good.size() / 2), "is damaged (its checksum does not match)"},
        {good.substr(0, 18), "is truncated"},
        {flipped, "is damaged (its checksum does not match)"},
        {with<std::uint32_t>(good, 8, 2), "has format 2 (this game reads format 1)"},
        {with<std::uint32_t>(good, 12, 0xFFFFFFF0u), "is damaged (its driver name runs past the end)"},
        {with<std::uint32_t>(good, 12, static_cast<std::uint32_t>(good.size())),
         "is damaged (its driver name runs past the end)"},
        {with<std::uint32_t>(good, count_at, 1000), "is damaged (it claims 1000 programs, at most 64)"},
        {with<std::uint32_t>(good, count_at, 3), "is damaged (program 3 runs past the end)"},
        {with<std::uint32_t>(good, first_size_at, 0x7FFFFFFF), "is damaged (program 1 runs past the end)"},
        {with<std::uint32_t>(good, first_size_at, 0), "is damaged (program 1 is empty)"},
        {with<std::uint32_t>(good, count_at, 1), "is damaged (48 bytes after the last program)"},
        {resealed(good.substr(0, good.size() - 8) + "trailing" + std::string(8, '\0')),
         "is damaged (8 bytes after the last program)"},
    };
    for (const auto& c : cases) {
        const auto parsed = pcf::parse(c.bytes, driver);
        EXPECT_FALSE(parsed.entries) << c.problem;
        EXPECT_EQ(parsed.problem, c.problem);
    }
    // The file is intact here and only the expected identity differs, so a driver update alone is
    // enough to turn it down.
    EXPECT_EQ(pcf::parse(good, "Mesa\nllvmpipe\n4.5 Mesa 23.0\n4.50").problem,
              "was made for another driver or version of it");
}

class ProgramCacheDir : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes running side by side out of each
        // other's directory.
        dir_ = fs::temp_directory_path() / ("vantor-programs-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, and its leftovers could meet a reused
        // process id.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    ProgramCache open() {
        // The callback writes into the fixture, so a cache must not outlive the test that opened
        // it.
        return ProgramCache(dir_, std::string(driver), true, [this](const std::string& l) { lines_.push_back(l); });
    }
    fs::path file() const { return dir_ / "programs.bin"; }
    bool any_damaged() const {
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().starts_with("programs.bin.damaged-")) return true;
        return false;
    }
    fs::path dir_;
    std::vector<std::string> lines_;
};

TEST_F(ProgramCacheDir, DamagedFileCostsOneLineNamingIt) {
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the cache opens.
    std::ofstream(file(), std::ios::binary) << pcf::to_bytes(driver, two_programs()).substr(0, 50);
    open();
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], "program cache file " + file().string() +
                             " is damaged (its checksum does not match); the programs are linked again");
}

TEST_F(ProgramCacheDir, AnotherDriversFileIsReplacedQuietly) {
    std::ofstream(file(), std::ios::binary) << pcf::to_bytes("another driver", two_programs());
    ProgramCache cache = open();
    EXPECT_TRUE(lines_.empty());
    // The file does hold an entry under 0x1111, so 0 means it was dropped, not that the key was
    // missing.
    EXPECT_EQ(cache.load(0x1111), 0u); // nothing of it is used
}

TEST_F(ProgramCacheDir, NothingButAFileIsReadAndOtherThingsAreMovedAside) {
    // The link's target does not exist, so a check that follows links would find nothing here.
    fs::create_symlink(dir_ / "elsewhere.bin", file());
    open();
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("is a link, not a file; it is kept as"), std::string::npos) << lines_[0];
    EXPECT_FALSE(fs::is_symlink(file()));
    lines_.clear();
    // mkfifo fails if the name is taken, so this also needs the link to be gone.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    // Opening a pipe for reading normally waits for a writer, and none ever comes here.
    open(); // does not block
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("is not a regular file; it is kept as"), std::string::npos) << lines_[0];
    EXPECT_TRUE(any_damaged());
    lines_.clear();
    open(); // moved aside once: the next start finds nothing there and says nothing
    EXPECT_TRUE(lines_.empty());
}

TEST_F(ProgramCacheDir, DriversProgramsAreKeptAndUsedAgainAndARefusedOneIsLinkedAgain) {
    const test::OffscreenGl gl({.title = "programs"});
    if (!gl.ok()) GTEST_SKIP() << "no GL context: " << gl.error();
    const GlProfile profile = GlProfile::current();
    // Links the whole program table through the given cache, so the loaded and linked counts can
    // be compared with the table's size.
    auto link_all = [&](ProgramCache& cache) {
        for (const ProgramSource& s : program_sources) {
            std::string error;
            const unsigned p = link_program(profile, s.program, error, &cache);
            EXPECT_NE(p, 0u) << error;
            glDeleteProgram(p);
        }
    };
    ProgramCache first(dir_, nullptr);
    if (!first.enabled()) GTEST_SKIP() << "the driver keeps no program binaries";
    link_all(first);
    EXPECT_EQ(first.linked(), static_cast<int>(program_sources.size()));
    // The first cache is still alive when the second opens, so the file must be written by this
    // call and not left to a destructor.
    first.save();
    ASSERT_TRUE(fs::is_regular_file(file()));

    ProgramCache second(dir_, [this](const std::string& l) { lines_.push_back(l); });
    link_all(second);
    EXPECT_EQ(second.loaded(), static_cast<int>(program_sources.size()));
    EXPECT_EQ(second.linked(), 0);
    EXPECT_TRUE(lines_.empty());

    // A binary the driver refuses (its bytes spoiled, the checksum made right): one line, linked again.
    std::ifstream in(file(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const auto parsed = pcf::parse(bytes, ProgramCache::current_identity());
    ASSERT_TRUE(parsed.entries);
    auto entries = *parsed.entries;
    // XOR with a nonzero constant changes every byte but keeps the length, so the entry's size
    // field stays true.
    for (char& c : entries[0].binary)
        c = static_cast<char>(c ^ 0x5A);
    // to_bytes computes a fresh checksum, so the file parses and the refusal can come only from
    // the driver.
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << pcf::to_bytes(ProgramCache::current_identity(), entries);
    ProgramCache third(dir_, [this](const std::string& l) { lines_.push_back(l); });
    link_all(third);
    // Only the first entry was spoiled: one refusal must not cost the other programs their
    // binaries.
    EXPECT_EQ(third.loaded(), static_cast<int>(program_sources.size()) - 1);
    EXPECT_EQ(third.linked(), 1);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("holds a program the driver refuses; it is linked again"), std::string::npos);
}

} // namespace
} // namespace vantor::render
