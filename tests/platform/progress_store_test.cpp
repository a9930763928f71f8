/*
 * Drives ProgressStore inside one process against real folders and compares the values in memory,
 * the files on disk and the reported error lines. A typical test opens a store, changes values
 * with set_int, hands a snapshot to the writer with persist or persist_due, and calls wait_idle
 * before it looks at files or errors, because the write need not be finished earlier. Reloading,
 * or opening another store, then shows what really reached the disk. An open store holds its
 * folder's lock, so a test closes or destroys it before another store may save there. The last
 * test needs no store and checks the default folder under changed environment variables.
 */
#include "platform/core/progress_store.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vantor {
namespace {

namespace fs = std::filesystem;

// The string is sized from file_size first, which throws when the file is missing, so the path
// must exist. Binary mode keeps each byte as it is, which the byte-for-byte comparisons of damaged
// files need.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(fs::file_size(path)), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

// The stream is closed when the function returns, so the text is in the file before the caller
// opens a store on it. Old content is cut off first; a shorter text leaves no tail behind.
void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The argument is pasted in unchecked, which lets the damage table wrap bad values in an otherwise
// correct file. For {"Levels": 3} the result is {"format": 1, "values": {"Levels": 3}}; its spaces
// differ from the compact text a store writes, so loading must not depend on the layout.
std::string good_file(const std::string& values_json) {
    return "{\"format\": 1, \"values\": " + values_json + "}";
}

// A fresh directory per test, with the error lines the store reported.
class ProgressStoreTest : public ::testing::Test {
protected:
    // Suite and test name both go into the folder name, which keeps tests of this fixture from
    // meeting in one folder.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = test::temp_dir(std::string("progress-") + info->test_suite_name() + "-" + info->name());
    }
    void TearDown() override { test::remove_temp_dir(dir_); }

    // The lambda keeps a pointer to the fixture, so a store using it must be gone before the
    // fixture is; stores local to a test body are. Several stores in one test append to the same
    // list, and the expected counts cover them together.
    ProgressStore::ErrorSink sink() {
        return [this](const std::string& line) { errors_.push_back(line); };
    }

    // Opens a store on dir_; the expectation on the result is the caller's.
    std::unique_ptr<ProgressStore> open_store() {
        auto store = std::make_unique<ProgressStore>();
        // A true result does not mean that saving works: open also succeeds when the folder is
        // held by another store or progress.json cannot be read. Tests that care check errors_ or
        // saving_off() as well.
        EXPECT_TRUE(store->open(dir_, sink()));
        return store;
    }

    // The folder's files but its lock file, which is there from the first open() on.
    std::set<std::string> dir_entries() const {
        // Only the top level is listed, and folders count as entries like files. Being a set, the
        // result can be compared without regard to the order in which the directory is read.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename() != SaveFolderLock::file_name)
                names.insert(entry.path().filename().string());
        return names;
    }

    fs::path main_file() const { return dir_ / "progress.json"; }
    fs::path prev_file() const { return dir_ / "progress.prev.json"; }

    // The save folder itself in most tests; some put nested, linked or second save folders below
    // it.
    fs::path dir_;
    // Lines in order of arrival. Tests that run several cases in one body clear it themselves
    // between cases, since SetUp runs once per test.
    std::vector<std::string> errors_;
};

TEST_F(ProgressStoreTest, MemoryOnlyStoreReadsMissingKeysAsZeroAndTakesWritesAtOnce) {
    ProgressStore store;
    EXPECT_TRUE(store.file().empty());
    EXPECT_FALSE(store.dirty());
    // Reading comes before the has_key check on purpose: together they show that asking for a
    // missing key does not create it.
    EXPECT_EQ(store.get_int("Levels"), 0);
    EXPECT_FALSE(store.has_key("Levels"));

    store.set_int("Levels", 3);
    EXPECT_EQ(store.get_int("Levels"), 3);
    EXPECT_TRUE(store.has_key("Levels"));
    EXPECT_EQ(store.get_int("levels"), 0) << "keys are case-sensitive";
    EXPECT_FALSE(store.has_key("Level")) << "keys match exactly, not by prefix";
    EXPECT_TRUE(store.dirty());

    // Setting 0 still creates the key, so has_key tells "never set" from "set to 0".
    store.set_int("Deaths", 0);
    EXPECT_TRUE(store.has_key("Deaths"));

    store.persist(); // nothing to write to: stays dirty, must not crash or block
    store.wait_idle();
    EXPECT_TRUE(store.dirty());
}

TEST_F(ProgressStoreTest, ValuesSurviveANewStoreOnTheSameDirectory) {
    // The keys and values sit at the edges of the format: both int32 limits, an explicit zero, an
    // empty key, characters that JSON must escape, and text beyond ASCII.
    const ProgressStore::Values expected = {
        {"Levels", 3},
        {"Min", std::numeric_limits<std::int32_t>::min()},
        {"Max", std::numeric_limits<std::int32_t>::max()},
        {"Zero", 0},
        {"", 7},
        {"quote\" back\\slash\nnewline", -1},
        {"Zürich 東京", 42},
    };
    {
        // The inner scope matters: the destructor must save the last value and release the folder
        // before the second store opens it. Otherwise the second would find the folder in use and
        // add an error line.
        auto store = open_store();
        EXPECT_EQ(store->file(), dir_ / "progress.json");
        for (const auto& [key, value] : expected)
            store->set_int(key, value);
        store->persist();
        store->wait_idle();
        EXPECT_FALSE(store->dirty());
        store->set_int("Unpersisted", 5); // the destructor saves what is still dirty
    }
    auto store = open_store();
    ProgressStore::Values with_last = expected;
    with_last.emplace("Unpersisted", 5);
    EXPECT_EQ(store->values(), with_last);
    EXPECT_FALSE(store->dirty());
    EXPECT_TRUE(errors_.empty());
}

TEST_F(ProgressStoreTest, FileIsCompactWithSortedKeys) {
    auto store = open_store();
    // Set in reverse alphabetical order, so the sorted file checked below cannot come from
    // insertion order.
    store->set_int("Secore", 600);
    store->set_int("Levels", 3);
    store->wait_idle(); // nothing handed over yet: must return at once
    EXPECT_FALSE(fs::exists(main_file()));
    store->persist();
    store->wait_idle();
    // The whole text is compared, which fixes the layout: no spaces, sorted keys and one newline
    // at the end. A change to the writer's format has to be made here too.
    EXPECT_EQ(read_text(main_file()), "{\"format\":1,\"values\":{\"Levels\":3,\"Secore\":600}}\n");
}

TEST_F(ProgressStoreTest, RapidPersistsKeepTheLatestValueAndLeaveNoTemporaryFile) {
    auto store = open_store();
    constexpr int rounds = 500;
    for (int i = 1; i <= rounds; ++i) {
        store->set_int("Score", i);
        store->set_int("Key" + std::to_string(i % 7), i);
        // No wait between rounds, so new snapshots arrive while an earlier one may still be being
        // written. That is the situation in which an older snapshot could end up on disk last.
        store->persist();
    }
    store->wait_idle();
    // Snapshots may coalesce into a single save, so progress.prev.json may or may not exist yet.
    std::set<std::string> entries = dir_entries();
    entries.erase("progress.prev.json");
    EXPECT_EQ(entries, (std::set<std::string>{"progress.json"}));

    // Reload replaces memory with what the files hold; without it the checks below would only see
    // the values set in the loop.
    store->reload();
    EXPECT_EQ(store->get_int("Score"), rounds);
    // Key k was last set by the largest i up to 500 with i % 7 == k. For k = 4, (500 - 4) % 7 is
    // 6, giving 494, and 494 % 7 is 4; for k = 3 the remainder is 0 and the value is 500 itself.
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(store->get_int("Key" + std::to_string(k)), rounds - (rounds - k) % 7) << "Key" << k;
    EXPECT_TRUE(errors_.empty());
}

TEST_F(ProgressStoreTest, ReloadDropsWritesThatWereNeverPersisted) {
    auto store = open_store();
    store->set_int("Levels", 3);
    store->persist();
    store->set_int("Levels", 4);
    store->set_int("Coins", 10);
    // There is no wait_idle before this: the snapshot with Levels 3 may still be with the writer,
    // and reload must come back with it all the same. The later 4 and the new key Coins were never
    // handed over and are dropped.
    store->reload();
    EXPECT_EQ(store->values(), (ProgressStore::Values{{"Levels", 3}}));
    EXPECT_FALSE(store->dirty());
}

TEST_F(ProgressStoreTest, PreviousCopyHoldsTheSaveBeforeTheLatest) {
    auto store = open_store();
    store->set_int("Levels", 1);
    store->persist();
    store->wait_idle();
    EXPECT_FALSE(fs::exists(prev_file())) << "the first save has nothing to keep";
    store->set_int("Levels", 2);
    EXPECT_TRUE(store->close()); // saved; the folder is free for the next store

    ProgressStore prev_only;
    // The closed store left 2 in progress.json and 1 in the previous copy. With the main file
    // gone, reading 1 proves that the value comes from the previous copy.
    fs::remove(main_file());
    EXPECT_TRUE(prev_only.open(dir_, sink()));
    EXPECT_EQ(prev_only.values(), (ProgressStore::Values{{"Levels", 1}}));
    ASSERT_EQ(errors_.size(), 1u) << "a missing progress.json next to a previous copy is worth a line";
    EXPECT_NE(errors_[0].find("missing"), std::string::npos) << errors_[0];
    EXPECT_TRUE(prev_only.dirty()) << "progress.json is rewritten at the next persist";
}

TEST_F(ProgressStoreTest, LeftoverTemporaryFileFromAKilledSaveIsIgnoredAndRemoved) {
    write_text(main_file(), good_file(R"({"Levels": 3})"));
    // Cut off in the middle of a key, so it could not be loaded. No save follows in this test,
    // which means that open itself has to remove the file, and without an error line since
    // progress.json is intact.
    write_text(dir_ / "progress.json.tmp", R"({"format": 1, "val)");
    auto store = open_store();
    EXPECT_EQ(store->get_int("Levels"), 3);
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(dir_entries(), (std::set<std::string>{"progress.json"}));
}

TEST_F(ProgressStoreTest, ASecondStoreOnAHeldFolderOnlyReadsItAndIsToldWhy) {
    auto first = open_store();
    first->set_int("Levels", 4);
    first->persist();
    first->wait_idle();
    const std::string saved = read_text(main_file());

    ProgressStore second;
    EXPECT_TRUE(second.open(dir_, sink()));
    ASSERT_EQ(errors_.size(), 1u);
    // Both stores live in this process, so the holder named in the message is our own process id.
    // The lock therefore has to keep two stores of one process apart too.
    EXPECT_EQ(errors_[0], "progress store: " + dir_.string() + " is in use by another game (process " +
                              std::to_string(::getpid()) + "); progress is loaded from it but saving is off");
    EXPECT_EQ(second.lock_problem(),
              dir_.string() + " is in use by another game (process " + std::to_string(::getpid()) + ")");
    EXPECT_TRUE(second.saving_off());
    EXPECT_EQ(second.get_int("Levels"), 4) << "what the holder saved is there to read";
    second.set_int("Levels", 9);
    second.persist();
    second.wait_idle();
    EXPECT_EQ(read_text(main_file()), saved) << "nothing of the second store reaches the file";
    EXPECT_FALSE(second.close()) << "its own progress was not saved";
    ASSERT_EQ(errors_.size(), 2u);
    EXPECT_NE(errors_[1].find("saving is off"), std::string::npos) << errors_[1];

    // The holder saves on as if alone; once it closes, the folder is the next store's.
    first->set_int("Coins", 50);
    EXPECT_TRUE(first->close());
    auto third = open_store();
    // Levels is still 4: the 9 set in the second store was lost with it, as its failed close
    // reported.
    EXPECT_EQ(third->values(), (ProgressStore::Values{{"Coins", 50}, {"Levels", 4}}));
    EXPECT_TRUE(third->lock_problem().empty());
    EXPECT_FALSE(third->saving_off());
    EXPECT_EQ(errors_.size(), 2u);
}

TEST_F(ProgressStoreTest, OnlyTheHolderClearsTemporaryFilesAndDamage) {
    // The holder's save in flight, as another store opening the folder finds it; and a damaged file.
    auto holder = open_store();
    // Written after the holder has opened the folder, because its open would have removed them.
    // For the other store they look like a save in progress, which it must not delete.
    write_text(dir_ / "progress.json.tmp-Ab12Cd", good_file(R"({"Levels": 5})"));
    write_text(dir_ / "vantor.lock.tmp-Ef34Gh", "");
    write_text(main_file(), "{\"format\": 1, \"val");
    write_text(prev_file(), good_file(R"({"Levels": 4})"));
    const std::set<std::string> before = dir_entries();

    ProgressStore other;
    EXPECT_TRUE(other.open(dir_, sink()));
    EXPECT_EQ(other.get_int("Levels"), 4) << "the previous copy is read";
    EXPECT_FALSE(other.dirty()) << "writing it back is the holder's business";
    // The first line says that the folder is in use, the second that progress.json is damaged.
    ASSERT_EQ(errors_.size(), 2u);
    EXPECT_NE(errors_[1].find("is damaged"), std::string::npos) << errors_[1];
    EXPECT_NE(errors_[1].find("left it in place (saving is off)"), std::string::npos) << errors_[1];
    // Closing succeeds although saving is off, because nothing was set in this store and so
    // nothing is lost. In the test before, the same close fails since a value had been set.
    EXPECT_TRUE(other.close());
    EXPECT_EQ(dir_entries(), before) << "the folder is as the holder left it";

    // The holder has no values of its own to save, so closing it leaves the damaged progress.json
    // in place for the next store to find.
    EXPECT_TRUE(holder->close());
    errors_.clear();
    auto next = open_store();
    EXPECT_EQ(next->get_int("Levels"), 4);
    // No progress.json is expected here: open has moved the damaged one aside, and the recovered
    // values are not written before the next save. Both kinds of temporary file are gone, that of
    // the lock included.
    EXPECT_EQ(dir_entries(), (std::set<std::string>{"progress.json.damaged-1", "progress.prev.json"}))
        << "the holder removes what a killed save left and keeps the damaged file aside";
}

TEST_F(ProgressStoreTest, AFolderLockedForTheRunIsKeptByTheStore) {
    SaveFolderLock lock;
    ASSERT_EQ(lock.acquire(dir_), SaveFolderLock::Result::held);
    ProgressStore store;
    // The lock must be moved in. If the store tried to take a lock of its own, it would find the
    // folder in use by this very process and turn saving off.
    ASSERT_TRUE(store.open(dir_, sink(), std::move(lock)));
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_FALSE(store.saving_off());
    store.set_int("Levels", 2);
    store.persist();
    store.wait_idle();
    EXPECT_EQ(read_text(main_file()), ProgressStore::file_text({{"Levels", 2}}));
    SaveFolderLock other;
    EXPECT_EQ(other.acquire(dir_), SaveFolderLock::Result::in_use) << "the store holds it now";
    EXPECT_TRUE(store.close());
    // The same object that was refused above is used again: a failed acquire leaves it ready for
    // another try.
    EXPECT_EQ(other.acquire(dir_), SaveFolderLock::Result::held) << "and gives it up when it closes";

    // A lock of another folder is not the store's: it takes its own, and the one given goes.
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directory(elsewhere);
    ProgressStore second;
    ASSERT_TRUE(second.open(elsewhere, sink(), std::move(other)));
    SaveFolderLock third;
    // This can only succeed if open released the lock on dir_ that was moved into it. The refusal
    // on the next line shows that the second store locked its own folder instead.
    EXPECT_EQ(third.acquire(dir_), SaveFolderLock::Result::held);
    EXPECT_EQ(third.acquire(elsewhere), SaveFolderLock::Result::in_use);
}

TEST_F(ProgressStoreTest, ALockFileThatIsNoFileTurnsSavingOffWithItsReason) {
    write_text(main_file(), good_file(R"({"Levels": 6})"));
    // A plain open of a FIFO can block until something opens the other end, so a store that did
    // not look at the file type first could hang here instead of reporting.
    ASSERT_EQ(::mkfifo((dir_ / "vantor.lock").c_str(), 0644), 0);
    ProgressStore store;
    EXPECT_TRUE(store.open(dir_, sink()));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], "progress store: " + (dir_ / "vantor.lock").string() +
                              " is a FIFO, not a regular file; progress is loaded from it but saving is off");
    EXPECT_TRUE(store.saving_off());
    EXPECT_EQ(store.get_int("Levels"), 6);
}

TEST_F(ProgressStoreTest, WritesBeforeOpenAreKeptOverTheLoadedValues) {
    write_text(main_file(), good_file(R"({"Levels": 3, "Coins": 5})"));
    ProgressStore store;
    // Coins is in both places and Levels only in the file, so the merge goes key by key: the
    // earlier write wins with 9 and Levels 3 is loaded. The store stays dirty because the 9 is not
    // on disk yet.
    store.set_int("Coins", 9);
    ASSERT_TRUE(store.open(dir_, sink()));
    EXPECT_EQ(store.values(), (ProgressStore::Values{{"Coins", 9}, {"Levels", 3}}));
    EXPECT_TRUE(store.dirty());
}

// One way in which progress.json can be bad. The text is the complete file content, the name only
// labels the trace, and the problem is searched for as a part of the error line, so a row may give
// just a field name.
struct DamageCase {
    const char* name;
    std::string text;
    const char* problem; // expected in the error line
};

const std::vector<DamageCase>& damage_cases() {
    // The integer rows step just past the int32 limits: 2147483648 is one above the maximum and
    // -2147483649 one below the minimum. 4e444 does not even fit a double and so counts as invalid
    // JSON, not as out of range. The 300000 brackets would exhaust the stack of a reader that
    // recursed without a depth limit.
    static const std::vector<DamageCase> cases = {
        {"empty file", "", "not valid JSON"},
        {"truncated", R"({"format": 1, "values": {"Levels": 3, "Sc)", "not valid JSON"},
        {"not JSON", "Levels=3\n", "not valid JSON"},
        {"non-string key", R"({"format": 1, "values": {3: 3}})", "not valid JSON"},
        {"above int32", good_file(R"({"Levels": 2147483648})"), "out of int32 range"},
        {"below int32", good_file(R"({"Levels": -2147483649})"), "out of int32 range"},
        {"beyond 64 bits", good_file(R"({"Levels": 123456789012345678901234567890})"), "out of int32 range"},
        {"beyond any double", good_file(R"({"Levels": 4e444})"), "not valid JSON: number overflow"},
        {"string value", good_file(R"({"Levels": "3"})"), "not an integer"},
        {"fraction", good_file(R"({"Levels": 3.5})"), "not an integer"},
        {"boolean", good_file(R"({"Levels": true})"), "not an integer"},
        {"null", good_file(R"({"Levels": null})"), "not an integer"},
        {"nested object", good_file(R"({"Levels": {"a": 1}})"), "not an integer"},
        {"top-level array", R"([{"format": 1, "values": {}}])", "not a JSON object"},
        {"values not an object", R"({"format": 1, "values": [3]})", "\"values\""},
        {"values missing", R"({"format": 1})", "\"values\""},
        {"format missing", R"({"values": {"Levels": 3}})", "\"format\""},
        {"unknown format", R"({"format": 2, "values": {"Levels": 3}})", "unsupported format 2"},
        {"extra field", R"({"format": 1, "values": {}, "Levels": 3})", "unknown field"},
        {"repeated key", good_file(R"({"Levels": 3, "Levels": 4})"), "appears twice"},
        {"nested far too deep", "{\"format\": " + std::string(300000, '[') + std::string(300000, ']') + "}",
         "nested deeper than 64 levels"},
    };
    return cases;
}

TEST_F(ProgressStoreTest, DamagedFileIsKeptAsideAndThePreviousGoodCopyIsUsed) {
    for (const DamageCase& damage : damage_cases()) {
        for (const bool has_prev : {true, false}) {
            SCOPED_TRACE(std::string(damage.name) +
                         (has_prev ? ", with previous copy" : ", no previous copy"));
            // Each round starts from an empty folder, so the kept file is numbered damaged-1
            // again. The wipe has to come at the start: the store of the round before may still
            // save in its destructor.
            fs::remove_all(dir_);
            fs::create_directories(dir_);
            errors_.clear();
            write_text(main_file(), damage.text);
            if (has_prev) write_text(prev_file(), good_file(R"({"Levels": 2})"));

            auto store = open_store();
            const fs::path kept = dir_ / "progress.json.damaged-1";
            ASSERT_EQ(errors_.size(), 1u);
            const std::string& line = errors_[0];
            EXPECT_NE(line.find(main_file().string()), std::string::npos) << line;
            EXPECT_NE(line.find(damage.problem), std::string::npos) << line;
            EXPECT_NE(line.find(kept.string()), std::string::npos) << line;
            EXPECT_EQ(read_text(kept), damage.text) << "the damaged file is kept byte for byte";
            // Open only moves the damaged file away; a new progress.json appears with the next
            // save.
            EXPECT_FALSE(fs::exists(main_file()));
            if (has_prev) {
                EXPECT_NE(line.find("using the previous copy"), std::string::npos) << line;
                EXPECT_EQ(store->values(), (ProgressStore::Values{{"Levels", 2}}));
            } else {
                EXPECT_NE(line.find("starting with empty progress"), std::string::npos) << line;
                EXPECT_TRUE(store->values().empty());
            }
        }
    }
}

TEST_F(ProgressStoreTest, RecoveredProgressIsWrittenBackWithoutDisturbingTheKeptCopies) {
    write_text(main_file(), "{\"format\": 1, \"values\": {\"Lev");
    // The number 1 is already taken, so the newly damaged file must go to damaged-2 rather than
    // replace the older one.
    write_text(dir_ / "progress.json.damaged-1", "an older damaged file");
    write_text(prev_file(), good_file(R"({"Levels": 2})"));

    auto store = open_store();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("progress.json.damaged-2"), std::string::npos) << errors_[0];
    EXPECT_EQ(read_text(dir_ / "progress.json.damaged-1"), "an older damaged file");
    EXPECT_EQ(read_text(dir_ / "progress.json.damaged-2"), "{\"format\": 1, \"values\": {\"Lev");

    // Nothing was set since open. The recovery alone leaves the store dirty, and that is why this
    // persist writes progress.json back.
    store->persist();
    store->wait_idle();
    EXPECT_EQ(dir_entries(), (std::set<std::string>{"progress.json", "progress.prev.json",
                                                    "progress.json.damaged-1", "progress.json.damaged-2"}));
    EXPECT_TRUE(store->close());
    ProgressStore restarted;
    EXPECT_TRUE(restarted.open(dir_, sink()));
    EXPECT_EQ(restarted.get_int("Levels"), 2);
    EXPECT_EQ(errors_.size(), 1u) << "a clean start after the recovery";
}

TEST_F(ProgressStoreTest, DamagedPreviousCopyIsKeptAsideToo) {
    // Each row: progress.json contents (nullopt: missing); progress.prev.json is damaged in all.
    const std::vector<std::optional<std::string>> mains = {std::nullopt, "garbage", good_file(R"({"A": 1})")};
    for (const auto& main : mains) {
        SCOPED_TRACE(main ? *main : "no progress.json");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        errors_.clear();
        if (main) write_text(main_file(), *main);
        // Valid JSON with a string where an integer belongs, so the damage is found only when the
        // values are checked.
        write_text(prev_file(), "{\"format\": 1, \"values\": {\"A\": \"x\"}}");

        auto store = open_store();
        // The first character tells the good file from "garbage", which does not start with a
        // brace.
        if (main && main->front() == '{') {
            // A good progress.json is used as it is; the previous copy is not even read.
            EXPECT_TRUE(errors_.empty());
            EXPECT_EQ(store->get_int("A"), 1);
            continue;
        }
        // A damaged main file gets a line of its own before the one about the previous copy, hence
        // two; a missing one adds none, hence one. The line about the previous copy is last in
        // both cases.
        EXPECT_EQ(errors_.size(), main ? 2u : 1u);
        ASSERT_FALSE(errors_.empty());
        const std::string& prev_line = errors_.back();
        EXPECT_NE(prev_line.find(prev_file().string()), std::string::npos) << prev_line;
        EXPECT_NE(prev_line.find("progress.prev.json.damaged-1"), std::string::npos) << prev_line;
        if (main) {
            EXPECT_NE(errors_[0].find("previous copy is damaged too"), std::string::npos) << errors_[0];
        }
        EXPECT_TRUE(fs::exists(dir_ / "progress.prev.json.damaged-1"));
        EXPECT_TRUE(store->values().empty());
    }
}

TEST_F(ProgressStoreTest, FileDamagedWhileRunningIsKeptAsideAtTheNextSave) {
    auto store = open_store();
    store->set_int("Levels", 1);
    store->persist();
    store->wait_idle();
    store->set_int("Levels", 2);
    store->persist();
    store->wait_idle(); // progress.prev.json now holds Levels 1

    // Changed behind the back of an open store. The next save must check what is on disk before
    // keeping it as the previous copy, or this text would replace the last good one.
    write_text(main_file(), "scribbled over");
    store->set_int("Levels", 3);
    store->persist();
    store->wait_idle();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("progress.json.damaged-1"), std::string::npos) << errors_[0];
    EXPECT_EQ(read_text(dir_ / "progress.json.damaged-1"), "scribbled over");

    // The damaged file must not have replaced the good previous copy.
    fs::remove(main_file());
    store->reload();
    // Not 2: that save was lost when progress.json was scribbled over. The previous copy still
    // holds the save before it.
    EXPECT_EQ(store->get_int("Levels"), 1);
}

TEST_F(ProgressStoreTest, FailedWriteIsReportedAndRetriedByALaterPersist) {
    auto store = open_store();
    store->set_int("Levels", 1);
    store->persist();
    store->wait_idle();

    // Replace the directory with a plain file: every step of a save fails, even as root.
    fs::remove_all(dir_);
    write_text(dir_, "not a directory");
    store->set_int("Levels", 2);
    store->persist();
    // Handing the snapshot over clears the flag, not the success of the write. The failed write
    // has to set it again, which is checked after wait_idle.
    EXPECT_FALSE(store->dirty());
    store->wait_idle();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find(main_file().string()), std::string::npos) << errors_[0];
    EXPECT_TRUE(store->dirty()) << "the failed snapshot must be written again";

    store->persist(); // fails again: one more line, still dirty
    store->wait_idle();
    EXPECT_EQ(errors_.size(), 2u);
    EXPECT_TRUE(store->dirty());

    fs::remove(dir_);
    fs::create_directories(dir_);
    // No value was set since the failure; the store writes again only because the failed snapshot
    // left it dirty. The error count staying at 2 shows that this attempt worked.
    store->persist();
    store->wait_idle();
    EXPECT_EQ(errors_.size(), 2u);
    EXPECT_FALSE(store->dirty());
    store->reload();
    EXPECT_EQ(store->get_int("Levels"), 2);
}

TEST_F(ProgressStoreTest, FrameCallRetriesAFailedWriteAfterTheRetryDelay) {
    auto store = open_store();
    fs::remove_all(dir_);
    write_text(dir_, "not a directory");
    // Taken before the write fails, so passing it again later is a moment before the retry delay
    // can be over, however slowly the test runs.
    const auto t0 = std::chrono::steady_clock::now();
    store->set_int("Levels", 4);
    store->persist_due(t0);
    store->wait_idle();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(store->dirty());

    // The disk is fine again, but nothing is written again before the delay is over.
    fs::remove(dir_);
    fs::create_directories(dir_);
    store->persist_due(t0);
    store->wait_idle();
    EXPECT_TRUE(store->dirty());
    EXPECT_FALSE(fs::exists(main_file()));

    // With nothing else written, the next frame after the delay saves it.
    store->persist_due(std::chrono::steady_clock::now() + ProgressStore::retry_delay);
    store->wait_idle();
    EXPECT_FALSE(store->dirty());
    EXPECT_EQ(errors_.size(), 1u);
    store->reload();
    EXPECT_EQ(store->get_int("Levels"), 4);
}

TEST_F(ProgressStoreTest, UnusableDirectoryLeavesTheStoreInMemory) {
    write_text(dir_ / "file", "x");
    ProgressStore store;
    store.set_int("Levels", 3);
    // A path below a plain file cannot be created, even by root. Here open returns false and the
    // store has no file at all, unlike a store that has opened a folder with saving off.
    EXPECT_FALSE(store.open(dir_ / "file" / "sub", sink()));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find((dir_ / "file" / "sub").string()), std::string::npos) << errors_[0];
    EXPECT_TRUE(store.file().empty());
    EXPECT_EQ(store.get_int("Levels"), 3);
    store.set_int("Coins", 1);
    store.persist();
    EXPECT_EQ(store.get_int("Coins"), 1);
}

TEST_F(ProgressStoreTest, OpenCreatesMissingParentDirectories) {
    const fs::path nested = dir_ / "a" / "b";
    {
        ProgressStore store;
        ASSERT_TRUE(store.open(nested, sink()));
        // Never persisted explicitly: the destructor at the end of the scope writes it, so the
        // file is checked only after that.
        store.set_int("Levels", 3);
    }
    EXPECT_TRUE(fs::exists(nested / "progress.json"));
    EXPECT_TRUE(errors_.empty());
}

TEST_F(ProgressStoreTest, CloseSavesWaitsAndTellsWhetherTheFinalSaveFailed) {
    {
        auto store = open_store();
        store->set_int("Levels", 1);
        EXPECT_TRUE(store->close());
        EXPECT_FALSE(store->last_save_failed());
        EXPECT_TRUE(store->file().empty()) << "a closed store works in memory only";
        EXPECT_TRUE(store->close()) << "closing again does nothing";
    }
    auto store = open_store();
    EXPECT_EQ(store->get_int("Levels"), 1);
    // The folder replaced by a plain file while the game runs: the final save cannot succeed.
    fs::remove_all(dir_);
    write_text(dir_, "not a directory");
    store->set_int("Levels", 2);
    EXPECT_FALSE(store->close());
    EXPECT_TRUE(store->last_save_failed());
    ASSERT_FALSE(errors_.empty());
    EXPECT_NE(errors_.back().find("could not save progress"), std::string::npos) << errors_.back();
    EXPECT_EQ(store->get_int("Levels"), 2) << "memory keeps what could not be saved";
}

TEST_F(ProgressStoreTest, AFileThatCannotBeReadIsLeftAloneAndSavingIsOff) {
    // A folder where progress.json should be: not damage, since its content was never read.
    for (const bool has_prev : {false, true}) {
        SCOPED_TRACE(has_prev ? "with a previous copy" : "no previous copy");
        fs::remove_all(dir_);
        // The inner folder gives the obstacle some content, whose survival later shows that it was
        // neither moved nor replaced.
        fs::create_directories(main_file() / "inside");
        errors_.clear();
        if (has_prev) write_text(prev_file(), good_file(R"({"Levels": 2})"));

        auto store = open_store();
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_NE(errors_[0].find(main_file().string() + " is a folder"), std::string::npos) << errors_[0];
        EXPECT_NE(errors_[0].find("left as it is and saving is off"), std::string::npos) << errors_[0];
        EXPECT_TRUE(store->saving_off());
        EXPECT_EQ(store->get_int("Levels"), has_prev ? 2 : 0) << "the game runs with what could be read";
        store->set_int("Levels", 3);
        store->persist();
        store->wait_idle();
        EXPECT_TRUE(fs::is_directory(main_file() / "inside")) << "never moved or overwritten";
        std::set<std::string> expected = {"progress.json"};
        if (has_prev) expected.insert("progress.prev.json");
        EXPECT_EQ(dir_entries(), expected);
        EXPECT_FALSE(store->close()) << "what was written in this run is not on disk";
        // One line came from open; persist and close together add just one more, not one each.
        ASSERT_EQ(errors_.size(), 2u);
        EXPECT_NE(errors_[1].find("not saved"), std::string::npos) << errors_[1];
    }
}

TEST_F(ProgressStoreTest, NothingInTheFolderBlocksASave) {
    // Folders at the names of the old temporary file and of the previous copy.
    fs::create_directories(dir_ / "progress.json.tmp");
    // The inner folder lets the test see that the obstacle was moved aside with its content rather
    // than deleted.
    fs::create_directories(dir_ / "progress.prev.json" / "inside");
    auto store = open_store();
    // Three saves are needed to see the previous copy work again after the obstacle is gone: the
    // second save keeps 1 there and the third replaces it with 2, the value read back at the end.
    for (int level = 1; level <= 3; ++level) {
        store->set_int("Levels", level);
        store->persist();
        store->wait_idle();
        EXPECT_FALSE(store->dirty()) << "save " << level;
    }
    ASSERT_EQ(errors_.size(), 1u) << "the folder in the previous copy's place is moved aside once";
    EXPECT_NE(errors_[0].find("progress.prev.json.damaged-1"), std::string::npos) << errors_[0];
    EXPECT_TRUE(fs::is_directory(dir_ / "progress.prev.json.damaged-1" / "inside"));
    EXPECT_EQ(dir_entries(), (std::set<std::string>{"progress.json", "progress.prev.json",
                                                    "progress.json.tmp", "progress.prev.json.damaged-1"}));
    store->reload();
    EXPECT_EQ(store->get_int("Levels"), 3);
    fs::remove(main_file());
    store->reload();
    EXPECT_EQ(store->get_int("Levels"), 2) << "the previous copy holds the save before the latest";
}

TEST_F(ProgressStoreTest, ALinkedProgressFileStaysALinkAndItsTargetIsReplaced) {
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    write_text(elsewhere / "real.json", good_file(R"({"Levels": 1})"));
    fs::create_directories(dir_ / "save");
    // A relative link target is resolved from the folder that contains the link, so this leads
    // from save back up to elsewhere/real.json.
    fs::create_symlink("../elsewhere/real.json", dir_ / "save" / "progress.json");

    auto store = std::make_unique<ProgressStore>();
    ASSERT_TRUE(store->open(dir_ / "save", sink()));
    EXPECT_EQ(store->get_int("Levels"), 1);
    for (int level = 2; level <= 3; ++level) {
        store->set_int("Levels", level);
        store->persist();
        store->wait_idle();
    }
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_TRUE(fs::is_symlink(dir_ / "save" / "progress.json"));
    EXPECT_EQ(fs::read_symlink(dir_ / "save" / "progress.json"), "../elsewhere/real.json");
    EXPECT_EQ(read_text(elsewhere / "real.json"), "{\"format\":1,\"values\":{\"Levels\":3}}\n");
    // The previous copy belongs to the save folder, beside the link, and not beside the file that
    // the link points to.
    EXPECT_EQ(read_text(dir_ / "save" / "progress.prev.json"), "{\"format\":1,\"values\":{\"Levels\":2}}\n");
}

TEST_F(ProgressStoreTest, AKeyTheFileCannotHoldIsLeftOutAndEverythingElseIsSaved) {
    auto store = open_store();
    // The byte 0xff cannot occur in UTF-8. The newline is there to show that the error line
    // escapes the key, as \x0a, and so stays one line.
    store->set_int("bad\xff\n", 1);
    for (int level = 1; level <= 2; ++level) {
        store->set_int("Levels", level);
        store->persist();
        store->wait_idle();
        // Each save leaves the key out anew and reports it anew, so the number of lines equals the
        // number of saves.
        ASSERT_EQ(errors_.size(), static_cast<std::size_t>(level));
        EXPECT_NE(errors_.back().find("the key \"bad\\xff\\x0a\" is not valid UTF-8 and is left out"),
                  std::string::npos)
            << errors_.back();
    }
    EXPECT_FALSE(store->dirty());
    EXPECT_EQ(store->get_int("bad\xff\n"), 1) << "memory still holds it for this run";
    store->reload();
    EXPECT_EQ(store->values(), (ProgressStore::Values{{"Levels", 2}}));
}

TEST_F(ProgressStoreTest, TheStoreNeverWritesAFileLargerThanItReads) {
    constexpr std::size_t limit = 400;
    auto store = std::make_unique<ProgressStore>(limit);
    ASSERT_TRUE(store->open(dir_, sink()));
    // Keys up to the limit: every save that succeeds loads again without a complaint.
    int keys = 0;
    // An empty file text takes 25 bytes. Key0 adds 14, Key1 to Key9 add 15 each with their comma,
    // and later keys 16, so the loop ends with 23 keys and 382 bytes. The margin of 20 covers one
    // more such entry, so no save in the loop exceeds 400.
    while (ProgressStore::file_text(store->values()).size() + 20 <= limit) {
        store->set_int("Key" + std::to_string(keys++), 1000000);
        store->persist();
        store->wait_idle();
        ASSERT_TRUE(errors_.empty()) << errors_.front();
    }
    const std::string on_disk = read_text(main_file());
    EXPECT_LE(on_disk.size(), limit);
    {
        // A copy of the file, since the folder is the first store's while it is open.
        const fs::path copy = dir_ / "copy";
        fs::create_directory(copy);
        fs::copy_file(main_file(), copy / "progress.json");
        ProgressStore again(limit);
        ASSERT_TRUE(again.open(copy, sink()));
        EXPECT_EQ(again.values(), store->values());
        EXPECT_TRUE(errors_.empty()) << errors_.front();
    }

    // One key too many: the save is refused with an error, the file on disk stays, memory keeps the value.
    store->set_int("OneKeyTooMany", 1000000);
    store->persist();
    store->wait_idle();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("too large"), std::string::npos) << errors_[0];
    EXPECT_TRUE(store->last_save_failed());
    // Unlike a failed disk write, which leaves the store dirty for a retry. The loss is remembered
    // by last_save_failed() instead, and that makes close return false below.
    EXPECT_FALSE(store->dirty()) << "the same values would only fail again";
    EXPECT_EQ(read_text(main_file()), on_disk);
    EXPECT_EQ(store->get_int("OneKeyTooMany"), 1000000);
    EXPECT_FALSE(store->close());
}

TEST_F(ProgressStoreTest, FrameCallsHandTheNewestValuesOverOnceTheWriterIsFree) {
    auto store = open_store();
    const auto now = std::chrono::steady_clock::now();
    for (int i = 1; i <= 200; ++i) {
        store->set_int("Score", i);
        store->persist_due(now); // skipped while a save is still pending: the store stays dirty
    }
    store->wait_idle();
    // The last rounds of the loop may have been skipped while the writer was busy. It is idle now,
    // so this call hands over the 200 if that is still unsaved.
    store->persist_due(now);
    store->wait_idle();
    EXPECT_FALSE(store->dirty());
    store->reload();
    EXPECT_EQ(store->get_int("Score"), 200);
}

// Sets or unsets an environment variable for one scope.
class EnvOverride {
public:
    EnvOverride(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied into a string before the variable changes, because setenv may
        // invalidate the pointer that getenv returned. If the variable was not set, old_ stays
        // empty and the destructor unsets it again.
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~EnvOverride() { set(old_); }
    // A copy would restore the old value a second time, possibly in the middle of another
    // override's scope.
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    // No value removes the variable, while an empty string sets it to empty. The cases below need
    // both, since a program can tell them apart.
    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProgressStoreDefaultDir, FollowsXdgDataHomeThenHome) {
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        fs::path expected;
    };
    // An absolute XDG_DATA_HOME wins. A relative, empty or unset one is passed over in favour of
    // HOME, and when HOME is empty or unset as well, a folder below the current directory is used.
    const std::vector<Case> cases = {
        {"/data/xdg", "/home/ann", "/data/xdg/vantor-rescue"},
        {"relative/xdg", "/home/ann", "/home/ann/.local/share/vantor-rescue"},
        {"", "/home/ann", "/home/ann/.local/share/vantor-rescue"},
        {std::nullopt, "/home/ann", "/home/ann/.local/share/vantor-rescue"},
        {std::nullopt, std::nullopt, "./vantor-rescue-data"},
        {"", "", "./vantor-rescue-data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("XDG_DATA_HOME=" + c.xdg.value_or("(unset)") + " HOME=" + c.home.value_or("(unset)"));
        // Both overrides need names: an unnamed temporary would restore the variable at the end of
        // its own line, before default_dir() reads it.
        const EnvOverride xdg("XDG_DATA_HOME", c.xdg);
        const EnvOverride home("HOME", c.home);
        EXPECT_EQ(ProgressStore::default_dir(), c.expected);
    }
}

} // namespace
} // namespace vantor
