// Durable file replacement on a real folder: a file appears whole or not at all, a link at its name
// is replaced rather than followed, a failure leaves nothing beside the file, a writer's file appears
// only at its commit, and only dead writers' temporary files are cleared away.

#include "platform/core/durable_file.hpp"
#include "platform/test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor {
namespace {

namespace fs = std::filesystem;

using test::read_text;

// Each test works in a folder named after itself, so tests do not see each other's files and a
// check of the whole folder's contents is meaningful.
class DurableFileTest : public ::testing::Test {
protected:
    DurableFileTest()
        : dir_(test::temp_dir(
              "durable-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))) {}
    ~DurableFileTest() override { test::remove_temp_dir(dir_); }

    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.insert(entry.path().filename().string());
        return names;
    }
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
    // Last changed SECONDS ago.
    static void age(const fs::path& file, int seconds) {
        // The first entry is the access time, the second the modification time; both are set back.
        // The no-follow flag makes an aged link change its own times and not those of the file it
        // points to.
        struct timespec times[2]{};
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= seconds;
        times[1] = times[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
    }

    fs::path dir_;
};

TEST_F(DurableFileTest, AReplacedFileIsWholeAndALinkAtItsNameIsReplacedNotFollowed) {
    const fs::path file = dir_ / "mesh.bin";
    write(file, "old");
    // A FileError counts as true when it holds a failure, so ASSERT_FALSE here means that the
    // replacement worked.
    ASSERT_FALSE(durable::replace_file(file, "new content"));
    EXPECT_EQ(read_text(file), "new content");
    EXPECT_EQ(entries(), std::set<std::string>{"mesh.bin"}) << "no temporary file is left";

    const fs::path victim = dir_ / "victim";
    write(victim, "keep me");
    fs::remove(file);
    // Writing through this link would overwrite the victim, so its unchanged text below shows that
    // the link itself was replaced.
    fs::create_symlink(victim, file);
    ASSERT_FALSE(durable::replace_file(file, "through no link"));
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(read_text(file), "through no link");
    EXPECT_EQ(read_text(victim), "keep me");
}

TEST_F(DurableFileTest, AFailedReplacementSaysWhichStepFailedAndLeavesNothingBeside) {
    // The temporary file is made in the target's own folder, so a missing folder already fails at
    // that first step, before anything is renamed.
    const durable::FileError missing = durable::replace_file(dir_ / "no-such-folder" / "f", "x");
    EXPECT_EQ(missing.code, ENOENT);
    EXPECT_NE(
        missing.message().find("creating a temporary file beside " + (dir_ / "no-such-folder").string()),
        std::string::npos)
        << missing.message();

    // A folder that is not empty cannot be renamed over: the step is the rename, and the temporary
    // file written for it is gone again.
    const fs::path folder = dir_ / "taken";
    fs::create_directories(folder / "inside");
    const durable::FileError taken = durable::replace_file(folder, "x");
    ASSERT_TRUE(taken);
    // rfind with position 0 can match only at the start, so this asks whether the step's text
    // begins with "renaming ".
    EXPECT_EQ(taken.step.rfind("renaming ", 0), 0u) << taken.message();
    EXPECT_EQ(entries(), std::set<std::string>{"taken"});
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
}

TEST_F(DurableFileTest, AWriterPutsItsFileInPlaceOnlyWhenItCommits) {
    const fs::path file = dir_ / "session.play";
    write(file, "before\n");
    std::string expected;
    {
        durable::Writer out(file);
        ASSERT_FALSE(out.error()) << out.error().message();
        ASSERT_TRUE(out.open());
        const fs::path temp = out.temp_path();
        EXPECT_EQ(temp.parent_path(), dir_);
        EXPECT_EQ(temp.filename().string().rfind("session.play.tmp-", 0), 0u) << temp;
        // More than the writer buffers, in pieces and in one piece larger than its buffer.
        for (int i = 0; i < 20000; ++i) {
            // The 20000 lines come to 248890 bytes, and the block after them adds 100000 in one
            // call. `expected` grows alongside, so lost, doubled or reordered pieces show in the
            // final comparison.
            const std::string line = "frames " + std::to_string(i) + "\n";
            out.append(line);
            expected += line;
        }
        const std::string big(100000, 'x');
        out.append(big);
        expected += big;
        EXPECT_EQ(read_text(file), "before\n");
        EXPECT_TRUE(fs::exists(temp));
        ASSERT_FALSE(out.commit());
        EXPECT_FALSE(fs::exists(temp));
        EXPECT_FALSE(out.open());
    }
    EXPECT_EQ(read_text(file), expected);

    {
        durable::Writer dropped(file);
        dropped.append("never seen\n");
        durable::Writer moved = std::move(dropped);
        // The moved-from writer is looked at on purpose: it must have given up the temporary file,
        // so that only `moved` answers for it and destroying both removes it once.
        EXPECT_FALSE(dropped.open());
        EXPECT_TRUE(moved.open());
    } // destroyed without a commit
    EXPECT_EQ(read_text(file), expected);
    EXPECT_EQ(entries(), std::set<std::string>{"session.play"});

    durable::Writer nowhere(dir_ / "no-such-folder" / "x.play");
    EXPECT_FALSE(nowhere.open());
    EXPECT_EQ(nowhere.error().code, ENOENT);
    nowhere.append("ignored");
    // A failed writer stays usable without effect: append does nothing, and commit reports an
    // error, so a caller that checks only the commit still learns that nothing was written.
    EXPECT_TRUE(nowhere.commit());
}

TEST_F(DurableFileTest, OnlyTemporaryFilesOfDeadWritersAreClearedAway) {
    // The predicate is given the name without its temporary suffix, so "mesh.bin.tmp-aB3dE9" is
    // judged as "mesh.bin". `other` has a well-formed suffix and is kept only because this refuses
    // its name.
    const auto ours = [](std::string_view name) { return name == "mesh.bin"; };
    const fs::path dead = dir_ / "mesh.bin.tmp-aB3dE9";
    const fs::path fresh = dir_ / "mesh.bin.tmp-Zz0000";
    const fs::path other = dir_ / "other.bin.tmp-aB3dE9";
    const fs::path not_a_temp = dir_ / "mesh.bin.tmp-ab"; // too short a suffix
    const fs::path folder = dir_ / "mesh.bin.tmp-qqqqqq";
    const fs::path link = dir_ / "mesh.bin.tmp-llllll";
    for (const fs::path& f : {dead, fresh, other, not_a_temp})
        write(f, "part");
    fs::create_directory(folder);
    fs::create_symlink(dead, link);
    // `fresh` is left out, so its recent time is the one thing that sets it apart from `dead`.
    for (const fs::path& f : {dead, other, not_a_temp, folder, link})
        age(f, 120);
    durable::Writer live(dir_ / "mesh.bin");
    ASSERT_TRUE(live.open());
    age(live.temp_path(), 120); // idle for long, but still open and locked

    EXPECT_EQ(durable::remove_stale_temps(dir_, ours), 1u);
    EXPECT_FALSE(fs::exists(dead));
    // The link's target is `dead`, which has just been removed. symlink_status looks at the link
    // itself, where a plain exists would follow it and report it missing.
    for (const fs::path& f : {fresh, other, not_a_temp, folder, link, live.temp_path()})
        EXPECT_TRUE(fs::exists(fs::symlink_status(f))) << f << " is not a dead writer's";
}

TEST_F(DurableFileTest, MovingAsideTakesTheFirstFreeNumber) {
    const fs::path file = dir_ / "navmesh-cache";
    fs::create_directory(file);
    // Number 1 is taken by a plain file although a folder is being moved: what holds the name does
    // not matter, and it must not be overwritten.
    write(dir_ / "navmesh-cache.damaged-1", "an earlier one");
    const durable::MovedAside kept = durable::move_aside(file);
    ASSERT_FALSE(kept.path.empty()) << kept.error;
    EXPECT_EQ(kept.path, dir_ / "navmesh-cache.damaged-2");
    EXPECT_TRUE(fs::is_directory(kept.path));
    EXPECT_EQ(read_text(dir_ / "navmesh-cache.damaged-1"), "an earlier one");
    EXPECT_FALSE(fs::exists(file));
    // The name is free after the first move, so a second one has nothing to take and must say so.
    EXPECT_FALSE(durable::move_aside(file).error.empty());
}

} // namespace
} // namespace vantor
