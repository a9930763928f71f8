// The settings file beside the progress: its text, the damaged and unreadable cases, and the
// session that opens it.

#include "app/session.hpp"
#include "core/game_settings.hpp"
#include "core/level_manager.hpp"
#include "core/settings_file.hpp"
#include "core/store_keys.hpp"
#include "frontend/instruction.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/orbit_camera.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vantor {
namespace {

namespace fs = std::filesystem;

// The one problem a table's case expects ("" for none), reported with the case's text.
void expect_problem(const std::vector<std::string>& problems, const char* problem, const std::string& text) {
    // An empty string is the "none" case, so the first character decides; the pointer itself must
    // not be null. The ASSERT below leaves this helper alone, which guards problems[0] while the
    // caller's loop goes on to its next case.
    if (*problem) {
        ASSERT_EQ(problems.size(), 1u) << text;
        EXPECT_EQ(problems[0], problem) << text;
    } else {
        EXPECT_TRUE(problems.empty()) << text;
    }
}

// Gives each test a folder of its own, opens a SettingsFile on it and collects the lines that file
// reports. Tests write settings.json as raw text and read it back as raw text, so what is compared
// is what is on disk and not what the object holds in memory.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes running at the same time out of
        // each other's folder. A folder left by an earlier run under the same name is removed
        // first, so a test starts with no settings.json.
        dir_ = fs::temp_directory_path() /
               ("vantor-settings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Uses the error_code forms, which do not throw, so a test that left no settings.json, or
    // something else in its place, still ends quietly. The permissions are given back before the
    // removal.
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_ / "settings.json", fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    // The stream is a temporary that is closed at the end of the statement, so the text is in the
    // file before a following open() reads it. Earlier content is replaced.
    void write(const std::string& text) {
        std::ofstream(dir_ / "settings.json", std::ios::binary) << text;
    }
    // A file that cannot be opened gives an empty string, the same as an empty file; a test that
    // must tell the two apart has to ask fs::exists.
    std::string read(const fs::path& file) const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Opens settings.json in the test's folder. The callback holds the fixture and not the local
    // object, so lines still arrive in lines_ after f has been handed to the caller. `ours` false
    // stands for a folder that another game holds.
    SettingsFile open(bool ours = true) {
        SettingsFile f;
        f.open(dir_, ours, [this](const std::string& line) { lines_.push_back(line); });
        return f;
    }
    // Finds the copies moved aside by their prefix alone, so the tests do not depend on what
    // follows it in the name.
    std::vector<fs::path> damaged() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().starts_with("settings.json.damaged-")) out.push_back(e.path());
        return out;
    }

    fs::path dir_;
    // Lines of every open() in a test pile up here, so a test that counts them after several opens
    // clears it first.
    std::vector<std::string> lines_;
};

TEST(SettingsText, RoundTripKeepsUnknownEntries) {
    Settings s;
    s.graphics = GraphicsQuality::medium;
    // A kept entry holds the JSON text of its value, not a string value: "0.5" comes out as the
    // number 0.5, and the gamepad entry as an object.
    s.kept["hud_scale"] = "0.5";
    s.kept["gamepad"] = R"({"kick":"X"})";
    const std::string text = settings_file::to_text(s);
    // Known and kept entries are written in one run ordered by name, so "graphics" stands between
    // "gamepad" and "hud_scale". The text ends with a newline.
    EXPECT_EQ(text, R"({"format":1,"settings":{"gamepad":{"kick":"X"},"graphics":"medium","hud_scale":0.5}})"
                    "\n");
    const auto parsed = settings_file::parse(text);
    ASSERT_TRUE(parsed.settings);
    EXPECT_TRUE(parsed.problems.empty());
    EXPECT_EQ(*parsed.settings, s);
}

TEST(SettingsText, BadShapesAreRefusedWithWhatIsWrong) {
    // These are faults of the file as a whole, for which no settings are returned. A "format" of
    // the wrong type counts as missing, while a number other than 1 is named in the message, so
    // the two need different cases.
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"", "not JSON"},
        {R"({"format":1,"settings":{"graphics":"low"})", "not JSON"}, // cut short
        {"[1,2]", "not a JSON object"},
        {R"({"settings":{}})", "no \"format\" number"},
        {R"({"format":"1","settings":{}})", "no \"format\" number"},
        {R"({"format":2,"settings":{}})", "format 2 (this game reads format 1)"},
        {R"({"format":1})", "no \"settings\" object"},
        {R"({"format":1,"settings":[]})", "no \"settings\" object"},
        {R"({"format":1,"settings":{},"extra":0})", "an unknown field \"extra\""},
        {"{\"format\":1,\"settings\":{\"x\":[[[[[[[[[[[[[[[[[[[[0]]]]]]]]]]]]]]]]]]]}}", "nested deeper than 16 levels"},
    };
    for (const auto& c : cases) {
        const auto parsed = settings_file::parse(c.text);
        EXPECT_FALSE(parsed.settings) << c.text;
        // Exactly one problem is expected, even where a text could be faulted twice; the ASSERT
        // also guards the index on the next line.
        ASSERT_EQ(parsed.problems.size(), 1u) << c.text;
        EXPECT_EQ(parsed.problems[0], c.problem) << c.text;
    }
}

TEST(SettingsText, OutOfRangeValueTakesItsDefaultAndKeepsTheRest) {
    // Unlike a bad shape, a bad value does not refuse the file: "ultra" falls back to auto,
    // captions is still taken, and caption_size, which is not a known entry, is kept as the text
    // "2".
    const auto parsed =
        settings_file::parse(R"({"format":1,"settings":{"graphics":"ultra","captions":true,"caption_size":2}})");
    ASSERT_TRUE(parsed.settings);
    EXPECT_EQ(parsed.settings->graphics, GraphicsQuality::auto_);
    EXPECT_TRUE(parsed.settings->captions);
    EXPECT_EQ(parsed.settings->kept.at("caption_size"), "2");
    ASSERT_EQ(parsed.problems.size(), 1u);
    EXPECT_EQ(parsed.problems[0],
              R"("graphics" is "ultra" (one of "low", "medium", "high", "auto"); "auto" is used)");
    // A value of the wrong type is a problem just as an unknown word is; the wording is not
    // checked here.
    EXPECT_FALSE(settings_file::parse(R"({"format":1,"settings":{"graphics":3}})").problems.empty());
}

// The camera entries: a value in range is taken, any other costs its line and takes the default; the
// text holds them only when they differ from their defaults.
TEST(SettingsText, CameraEntriesAndTheirRanges) {
    // Both ends of the range, 0.1 and 10, are taken. A value outside it is not moved to the
    // nearest end: 0.05 gives the default 1, not 0.1. That differs from set_camera, which clamps.
    // 1e300 is a valid JSON number but too large for a float, so the range has to be tested before
    // it is narrowed.
    const struct {
        const char* entries;
        float sensitivity;
        bool invert;
        const char* problem; // "" for none
    } cases[] = {
        {R"("camera_sensitivity":2.5,"invert_look":true)", 2.5f, true, ""},
        {R"("camera_sensitivity":0.1)", 0.1f, false, ""},
        {R"("camera_sensitivity":10)", 10.0f, false, ""},
        {R"("camera_sensitivity":0.05)", 1.0f, false, R"("camera_sensitivity" is 0.05 (a number from 0.1 to 10); 1 is used)"},
        {R"("camera_sensitivity":"fast")", 1.0f, false, R"("camera_sensitivity" is "fast" (a number from 0.1 to 10); 1 is used)"},
        {R"("camera_sensitivity":1e300)", 1.0f, false, R"("camera_sensitivity" is 1e+300 (a number from 0.1 to 10); 1 is used)"},
        {R"("invert_look":1)", 1.0f, false, R"("invert_look" is 1 (true or false); false is used)"},
    };
    for (const auto& c : cases) {
        // The entries are joined on after a comma, so a case may not be empty. "graphics" is set
        // to high, which is not its default, so the check below can tell a value that was read
        // from one that fell back.
        const std::string text = std::string(R"({"format":1,"settings":{"graphics":"high",)") + c.entries + "}}";
        const auto parsed = settings_file::parse(text);
        ASSERT_TRUE(parsed.settings) << text;
        // The comparison is exact: reading 0.1 must give the same float as the literal 0.1f.
        EXPECT_EQ(parsed.settings->camera_sensitivity, c.sensitivity) << text;
        EXPECT_EQ(parsed.settings->invert_look, c.invert) << text;
        EXPECT_EQ(parsed.settings->graphics, GraphicsQuality::high) << text;
        // A known entry with a refused value must not end up among the unknown ones, or the bad
        // value would be written back at the next save.
        EXPECT_TRUE(parsed.settings->kept.empty()) << text;
        expect_problem(parsed.problems, c.problem, text);
    }
    Settings s;
    // "graphics" is written even at its default, while the camera entries are left out at theirs.
    EXPECT_EQ(settings_file::to_text(s), "{\"format\":1,\"settings\":{\"graphics\":\"auto\"}}\n");
    s.camera_sensitivity = 2.5f;
    s.invert_look = true;
    EXPECT_EQ(settings_file::to_text(s),
              "{\"format\":1,\"settings\":{\"camera_sensitivity\":2.5,\"graphics\":\"auto\",\"invert_look\":true}}\n");
    EXPECT_EQ(*settings_file::parse(settings_file::to_text(s)).settings, s);
}

// The volumes: a number from 0 to 1 is taken, any other costs its line and takes 1; the text holds
// them only when they differ from 1, as their shortest spelling.
TEST(SettingsText, VolumeEntriesAndTheirRanges) {
    // 0 is a valid volume and must not be mistaken for a missing entry, which gives 1. A refused
    // value also gives 1, even when 0 would be nearer, as with -0.1. null and true are not read as
    // numbers.
    const struct {
        const char* entries;
        float music;
        float effects;
        const char* problem; // "" for none
    } cases[] = {
        {R"("music_volume":0.7,"effects_volume":0)", 0.7f, 0.0f, ""},
        {R"("music_volume":1,"effects_volume":0.3)", 1.0f, 0.3f, ""},
        {R"("music_volume":0)", 0.0f, 1.0f, ""},
        {R"("music_volume":1.5)", 1.0f, 1.0f, R"("music_volume" is 1.5 (a number from 0 to 1); 1 is used)"},
        {R"("effects_volume":-0.1)", 1.0f, 1.0f, R"("effects_volume" is -0.1 (a number from 0 to 1); 1 is used)"},
        {R"("effects_volume":"loud")", 1.0f, 1.0f, R"("effects_volume" is "loud" (a number from 0 to 1); 1 is used)"},
        {R"("music_volume":null,"effects_volume":0.5)", 1.0f, 0.5f, R"("music_volume" is null (a number from 0 to 1); 1 is used)"},
        {R"("music_volume":true)", 1.0f, 1.0f, R"("music_volume" is true (a number from 0 to 1); 1 is used)"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"format":1,"settings":{"graphics":"high",)") + c.entries + "}}";
        const auto parsed = settings_file::parse(text);
        ASSERT_TRUE(parsed.settings) << text;
        EXPECT_EQ(parsed.settings->music_volume, c.music) << text;
        EXPECT_EQ(parsed.settings->effects_volume, c.effects) << text;
        EXPECT_EQ(parsed.settings->graphics, GraphicsQuality::high) << text;
        EXPECT_TRUE(parsed.settings->kept.empty()) << text;
        expect_problem(parsed.problems, c.problem, text);
    }
    Settings s;
    s.music_volume = 0.7f;
    s.effects_volume = 0.3f;
    // 0.7f widened to a double is 0.699999988..., so writing it as a double would put that long
    // number in the file. The expected text shows it must be written as the float it is.
    EXPECT_EQ(settings_file::to_text(s),
              "{\"format\":1,\"settings\":{\"effects_volume\":0.3,\"graphics\":\"auto\",\"music_volume\":0.7}}\n");
    EXPECT_EQ(*settings_file::parse(settings_file::to_text(s)).settings, s);
}

// The key bindings: each action bound to a key this game knows is taken (in any case, spelled as the
// table spells it); an unknown action, a key it does not know or one the window keeps costs its line
// and leaves that action at its default key, the others kept. Two actions on one key are kept as
// they are (the panel shows the conflict).
TEST(SettingsText, KeyEntriesAndTheirRanges) {
    // There are two different refusals: a name or value that is no known key, and a key the game
    // keeps for itself, such as Escape or F11. The message ends with the default that is used
    // instead. In the laser case the refusal does not stop the next binding: bolts still gets M.
    const struct {
        const char* entry;
        std::map<KeyAction, std::string> keys; // the actions not at their default
        const char* problem;                   // "" for none
    } cases[] = {
        {R"({"kick":"G","walk_forward":"Up"})", {{KeyAction::kick, "G"}, {KeyAction::walk_forward, "Up"}}, ""},
        {R"({"run":"right shift","pause":"f12"})", {{KeyAction::run, "Right Shift"}, {KeyAction::pause, "F12"}}, ""},
        {R"({"kick":"K"})", {{KeyAction::kick, "K"}}, ""}, // the same key as the bolts: a conflict, kept
        {R"({})", {}, ""},
        {R"({"dance":"G","kick":"H"})", {{KeyAction::kick, "H"}}, R"("keys" has the action "dance", which this game does not have; it is left out)"},
        {R"({"kick":"Hyper"})", {}, R"("keys" binds kick to "Hyper" (not a key this game knows); J is used)"},
        {R"({"kick":7})", {}, R"("keys" binds kick to 7 (not a key this game knows); J is used)"},
        {R"({"kick":""})", {}, R"("keys" binds kick to "" (not a key this game knows); J is used)"},
        {R"({"pause":"Escape"})", {}, R"("keys" binds pause to "Escape" (a key the game keeps for itself); P is used)"},
        {R"({"laser":"F11","bolts":"M"})", {{KeyAction::bolts, "M"}}, R"("keys" binds laser to "F11" (a key the game keeps for itself); L is used)"},
        {R"({"pause":null})", {}, R"("keys" binds pause to null (not a key this game knows); P is used)"},
        {R"(["J"])", {}, R"("keys" is ["J"] (an object of actions and key names); the default keys are used)"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"format":1,"settings":{"graphics":"low","keys":)") + c.entry + "}}";
        const auto parsed = settings_file::parse(text);
        ASSERT_TRUE(parsed.settings) << text;
        // A copy of the defaults with the case's own changes laid over it. Comparing the whole
        // table below also proves that the actions a case does not list stayed at their defaults.
        KeyBindings want = default_key_bindings();
        for (const auto& [action, key] : c.keys)
            want[static_cast<std::size_t>(action)] = key;
        EXPECT_EQ(parsed.settings->keys, want) << text;
        EXPECT_EQ(parsed.settings->graphics, GraphicsQuality::low) << text;
        EXPECT_TRUE(parsed.settings->kept.empty()) << text;
        expect_problem(parsed.problems, c.problem, text);
    }
    Settings s;
    // Set directly, past set_key, so the names must already be spelled as the table spells them
    // for the round trip to match. Of the bindings, just the two that differ from their defaults
    // are written.
    s.keys[static_cast<std::size_t>(KeyAction::kick)] = "G";
    s.keys[static_cast<std::size_t>(KeyAction::run)] = "Left Ctrl";
    EXPECT_EQ(settings_file::to_text(s),
              "{\"format\":1,\"settings\":{\"graphics\":\"auto\",\"keys\":{\"kick\":\"G\",\"run\":\"Left Ctrl\"}}}\n");
    EXPECT_EQ(*settings_file::parse(settings_file::to_text(s)).settings, s);
}

TEST_F(SettingsFileTest, KeysAndVolumesAreWrittenAtOnceAndReadBack) {
    SettingsFile f = open();
    // A lower-case "g" is accepted and stored as "G", as the file text below shows. The three
    // refused calls after it must leave no trace in that text.
    EXPECT_TRUE(f.set_key(KeyAction::kick, "g"));
    EXPECT_FALSE(f.set_key(KeyAction::kick, "Escape")); // kept for pausing
    EXPECT_FALSE(f.set_key(KeyAction::pause, "F1"));
    EXPECT_FALSE(f.set_key(KeyAction::laser, "Hyper"));
    // Taken after the key calls, so the comparison below shows that a volume change does not count
    // as a change of keys.
    const std::uint64_t revision = f.keys_revision();
    // 2.0 is brought down to 1, which is the default, so "effects_volume" does not appear in the
    // file while 0.4 does.
    f.set_volumes(0.4f, 2.0f); // clamped
    EXPECT_EQ(f.keys_revision(), revision);
    EXPECT_EQ(read(dir_ / "settings.json"),
              "{\"format\":1,\"settings\":{\"graphics\":\"auto\",\"keys\":{\"kick\":\"G\"},\"music_volume\":0.4}}\n");
    // A second object on the same folder reads what the first one has written so far, without the
    // first being closed.
    SettingsFile again = open();
    EXPECT_EQ(again.settings().keys[static_cast<std::size_t>(KeyAction::kick)], "G");
    EXPECT_EQ(again.settings().music_volume, 0.4f);
    EXPECT_EQ(again.settings().effects_volume, 1.0f);
    // The reset is written at once too: the whole "keys" entry disappears, and the volume beside
    // it stays.
    again.reset_keys();
    EXPECT_EQ(again.settings().keys, default_key_bindings());
    EXPECT_NE(again.keys_revision(), 0u);
    EXPECT_EQ(read(dir_ / "settings.json"), "{\"format\":1,\"settings\":{\"graphics\":\"auto\",\"music_volume\":0.4}}\n");
    EXPECT_TRUE(lines_.empty());
}

// Every action of the table has a default key of its own, one the table knows and does not keep.
TEST(KeyBindingTable, DefaultsAreKnownAndApart) {
    const KeyBindings& keys = default_key_bindings();
    for (std::size_t i = 0; i < key_action_count; ++i) {
        // The cast relies on the actions being numbered from 0 without gaps up to
        // key_action_count, the same numbering that indexes the bindings.
        const auto action = static_cast<KeyAction>(i);
        EXPECT_EQ(key_action_named(key_action_info(action).name), action);
        // key_named returns the table's spelling, so equality means the default is both known and
        // already spelled that way. Saving compares against these defaults, and a different
        // spelling would not match.
        EXPECT_EQ(key_named(keys[i]), keys[i]);
        EXPECT_FALSE(key_reserved(keys[i]));
        EXPECT_FALSE(key_conflict(keys, action)) << keys[i];
    }
    // Escape is not among the keys the table can name, yet parsing calls it a key the game keeps
    // and not an unknown one. The two questions must therefore stay separate, with the reserved
    // one not depending on key_named.
    EXPECT_FALSE(key_named("Escape"));
    // The label shown to the player is shorter than the stored name: the side of Shift is dropped
    // and "Keypad" becomes "Num". It cannot be used to find the key again.
    EXPECT_EQ(key_hint_label("Left Shift"), "Shift");
    EXPECT_EQ(key_hint_label("Keypad 8"), "Num 8");
    EXPECT_EQ(key_hint_label("G"), "G");
}

// The captions entry: true or false is taken, any other value costs its line and captions stay off;
// the text holds it only while captions are on.
TEST(SettingsText, CaptionsEntryAndItsValues) {
    // Values are not converted: 1 and "on" are refused like null, and captions stay off.
    const struct {
        const char* entry;
        bool on;
        const char* problem; // "" for none
    } cases[] = {
        {"true", true, ""},
        {"false", false, ""},
        {"1", false, R"("captions" is 1 (true or false); false is used)"},
        {R"("on")", false, R"("captions" is "on" (true or false); false is used)"},
        {"null", false, R"("captions" is null (true or false); false is used)"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"format":1,"settings":{"graphics":"low","captions":)") + c.entry + "}}";
        const auto parsed = settings_file::parse(text);
        ASSERT_TRUE(parsed.settings) << text;
        EXPECT_EQ(parsed.settings->captions, c.on) << text;
        EXPECT_EQ(parsed.settings->graphics, GraphicsQuality::low) << text;
        EXPECT_TRUE(parsed.settings->kept.empty()) << text;
        expect_problem(parsed.problems, c.problem, text);
    }
    Settings s;
    s.captions = true;
    EXPECT_EQ(settings_file::to_text(s), "{\"format\":1,\"settings\":{\"captions\":true,\"graphics\":\"auto\"}}\n");
    EXPECT_EQ(*settings_file::parse(settings_file::to_text(s)).settings, s);
}

// The best times: each level's entry in range is taken, any other costs its line and leaves that level
// without a best time while the others are kept; the text holds them only when a level has one.
TEST(SettingsText, BestTimesAndTheirRanges) {
    // Times are above 0 and at most 86400, so 86400 is taken while 0 and 86400.5 are not. The
    // level must be spelled plainly: "03" is refused although it would read as 3, so two names
    // cannot stand for one level. A bad time and a bad level name have different messages.
    const struct {
        const char* entry;
        std::map<std::int32_t, double> times;
        const char* problem; // "" for none
    } cases[] = {
        {R"({"3":41.5,"10":120})", {{3, 41.5}, {10, 120.0}}, ""},
        {R"({})", {}, ""},
        {R"({"999":86400})", {{999, 86400.0}}, ""},
        {R"({"3":0,"4":12})", {{4, 12.0}}, R"("best_times" of level 3 is 0 (seconds, more than 0 and at most 86400); that level has no best time)"},
        {R"({"3":-2})", {}, R"("best_times" of level 3 is -2 (seconds, more than 0 and at most 86400); that level has no best time)"},
        {R"({"3":86400.5})", {}, R"("best_times" of level 3 is 86400.5 (seconds, more than 0 and at most 86400); that level has no best time)"},
        {R"({"3":"fast"})", {}, R"("best_times" of level 3 is "fast" (seconds, more than 0 and at most 86400); that level has no best time)"},
        {R"({"3":null})", {}, R"("best_times" of level 3 is null (seconds, more than 0 and at most 86400); that level has no best time)"},
        {R"({"0":5,"3":7})", {{3, 7.0}}, R"("best_times" has the level "0" (a level number from 1 to 999); it is left out)"},
        {R"({"03":5})", {}, R"("best_times" has the level "03" (a level number from 1 to 999); it is left out)"},
        {R"({"1000":5})", {}, R"("best_times" has the level "1000" (a level number from 1 to 999); it is left out)"},
        {R"({"-1":5})", {}, R"("best_times" has the level "-1" (a level number from 1 to 999); it is left out)"},
        {R"({"three":5})", {}, R"("best_times" has the level "three" (a level number from 1 to 999); it is left out)"},
        {R"([41.5])", {}, R"("best_times" is [41.5] (an object of level numbers and seconds); no best times are used)"},
    };
    for (const auto& c : cases) {
        const std::string text =
            std::string(R"({"format":1,"settings":{"graphics":"low","best_times":)") + c.entry + "}}";
        const auto parsed = settings_file::parse(text);
        ASSERT_TRUE(parsed.settings) << text;
        // Comparing the whole map shows that a refused level is absent, not stored with a time of
        // 0.
        EXPECT_EQ(parsed.settings->best_times, c.times) << text;
        EXPECT_EQ(parsed.settings->graphics, GraphicsQuality::low) << text;
        EXPECT_TRUE(parsed.settings->kept.empty()) << text;
        expect_problem(parsed.problems, c.problem, text);
    }
    Settings s;
    s.best_times = {{3, 41.5}, {10, 120.0}};
    // The level numbers are JSON names and sort as text, so "10" comes before "3" here although
    // the map holds 3 first.
    EXPECT_EQ(settings_file::to_text(s),
              "{\"format\":1,\"settings\":{\"best_times\":{\"10\":120.0,\"3\":41.5},\"graphics\":\"auto\"}}\n");
    EXPECT_EQ(*settings_file::parse(settings_file::to_text(s)).settings, s);
}

TEST_F(SettingsFileTest, BestTimeIsKeptWhenBeatenAndSurvivesARestart) {
    SettingsFile f = open();
    EXPECT_FALSE(f.best_time(3));
    // The result says whether the time became the level's best. It must be strictly lower than the
    // old one, so repeating 41.5 gives false.
    EXPECT_TRUE(f.record_time(3, 41.5));   // the first win is a best
    EXPECT_FALSE(f.record_time(3, 50.0));  // slower
    EXPECT_FALSE(f.record_time(3, 41.5));  // the same is not beaten
    EXPECT_TRUE(f.record_time(3, 30.25));  // faster
    EXPECT_TRUE(f.record_time(4, 12.0));
    EXPECT_FALSE(f.record_time(0, 5.0));   // out of range: not kept
    EXPECT_FALSE(f.record_time(5, 0.0));
    // A NaN makes every ordered comparison false, so a range check written as "refuse if too low
    // or too high" would let it through; the check has to demand that the time is in range.
    EXPECT_FALSE(f.record_time(5, std::numeric_limits<double>::quiet_NaN()));
    SettingsFile again = open();
    // 30.25 came after 41.5 and two times that were not kept, so reading it back shows that an
    // improvement replaces the saved time.
    EXPECT_EQ(again.best_time(3), 30.25);
    EXPECT_EQ(again.best_time(4), 12.0);
    EXPECT_FALSE(again.best_time(5));
    EXPECT_TRUE(lines_.empty());
}

TEST_F(SettingsFileTest, CaptionsChoiceIsWrittenAndSurvivesARestart) {
    // "later" is an entry this game does not know. It must come through both rewrites below
    // unchanged.
    write(R"({"format":1,"settings":{"graphics":"high","later":[1,2]}})");
    SettingsFile f = open();
    EXPECT_FALSE(f.settings().captions);
    f.set_captions(true);
    EXPECT_EQ(read(dir_ / "settings.json"),
              "{\"format\":1,\"settings\":{\"captions\":true,\"graphics\":\"high\",\"later\":[1,2]}}\n");
    SettingsFile again = open();
    EXPECT_TRUE(again.settings().captions);
    // Switching captions off returns them to their default, so the entry is removed and not
    // written as false.
    again.set_captions(false);
    EXPECT_EQ(read(dir_ / "settings.json"), "{\"format\":1,\"settings\":{\"graphics\":\"high\",\"later\":[1,2]}}\n");
    EXPECT_FALSE(open().settings().captions);
    EXPECT_TRUE(lines_.empty());
}

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndAChoiceIsWrittenDurably) {
    SettingsFile f = open();
    EXPECT_EQ(f.settings().graphics, GraphicsQuality::auto_);
    EXPECT_FALSE(fs::exists(dir_ / "settings.json")); // nothing chosen, nothing written
    f.set_graphics(GraphicsQuality::low);
    EXPECT_EQ(read(dir_ / "settings.json"), "{\"format\":1,\"settings\":{\"graphics\":\"low\"}}\n");
    // Looks at every name in the folder, so a helper file that a save leaves behind fails the test
    // whatever it is called.
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename(), "settings.json"); // no temporary file left
    EXPECT_TRUE(lines_.empty());
    SettingsFile again = open();
    EXPECT_EQ(again.settings().graphics, GraphicsQuality::low);
}

TEST_F(SettingsFileTest, DamagedFileIsMovedAsideAndDefaultsUsed) {
    // Three kinds of damage: JSON cut short, binary bytes, and a file one byte over the size
    // limit. The second string needs its length, 10, because it starts with a zero byte at which a
    // plain C string would end.
    for (const std::string& text : {std::string("{\"format\":1,\"sett"), std::string("\x00\xff garbage", 10),
                                   std::string(settings_file::max_file_size + 1, ' ')}) {
        write(text);
        // Lines from the round before would otherwise break the count of one below.
        lines_.clear();
        SettingsFile f = open();
        EXPECT_EQ(f.settings().graphics, GraphicsQuality::auto_);
        ASSERT_EQ(lines_.size(), 1u);
        EXPECT_NE(lines_[0].find("settings: " + (dir_ / "settings.json").string() + " is "), std::string::npos)
            << lines_[0];
        EXPECT_NE(lines_[0].find("it is kept as"), std::string::npos) << lines_[0];
        EXPECT_FALSE(fs::exists(dir_ / "settings.json"));
        f.set_graphics(GraphicsQuality::high); // writing stays on: the damaged copy is kept aside
        // The new file must be read back as sound, otherwise this open would move a further copy
        // aside and the count at the end would exceed three.
        EXPECT_EQ(open().settings().graphics, GraphicsQuality::high);
        fs::remove(dir_ / "settings.json");
    }
    // The three moves happen in quick succession in one folder, so the names given to the copies
    // must differ even then.
    const auto kept = damaged();
    ASSERT_EQ(kept.size(), 3u); // each kept, none replaced
}

TEST_F(SettingsFileTest, UnreadableFileIsLeftAsItIsAndNotWritten) {
    // A folder cannot be read as settings, but it is not damaged text either, so it is neither
    // moved aside nor replaced. Writing is turned off for the object instead.
    fs::create_directory(dir_ / "settings.json"); // a folder in its place
    SettingsFile f = open();
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("is a folder, not a file"), std::string::npos) << lines_[0];
    EXPECT_NE(lines_[0].find("changes are not saved in this run"), std::string::npos) << lines_[0];
    EXPECT_TRUE(f.writing_off());
    f.set_graphics(GraphicsQuality::low);
    EXPECT_EQ(f.settings().graphics, GraphicsQuality::low); // in memory for the run
    EXPECT_TRUE(fs::is_directory(dir_ / "settings.json"));
    EXPECT_TRUE(damaged().empty());
}

TEST_F(SettingsFileTest, FifoInItsPlaceDoesNotBlock) {
    // Opening a FIFO for reading normally waits until something opens it for writing, which
    // nothing does here. The file's kind must be found out without such a wait, or open() would
    // hang this test.
    ASSERT_EQ(::mkfifo((dir_ / "settings.json").c_str(), 0600), 0);
    SettingsFile f = open();
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("is not a regular file"), std::string::npos) << lines_[0];
    EXPECT_TRUE(f.writing_off());
}

TEST_F(SettingsFileTest, FileOfAnotherGamesFolderIsOnlyRead) {
    write(R"({"format":1,"settings":{"graphics":"medium"}})");
    SettingsFile f = open(false);
    EXPECT_EQ(f.settings().graphics, GraphicsQuality::medium);
    // The call is accepted but must not reach the disk; the next line finds the text byte for byte
    // as it was, still without a final newline.
    f.set_graphics(GraphicsQuality::low);
    EXPECT_EQ(read(dir_ / "settings.json"), R"({"format":1,"settings":{"graphics":"medium"}})");
    write("damaged");
    lines_.clear();
    // The damage is still reported with one line, but moving the file aside would be a change to a
    // folder that belongs to another game.
    SettingsFile g = open(false);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_TRUE(damaged().empty()); // left to the game that holds the folder
}

TEST_F(SettingsFileTest, LinkStaysAndItsFileIsReplaced) {
    write(R"({"format":1,"settings":{"graphics":"high","later":1}})");
    fs::rename(dir_ / "settings.json", dir_ / "real.json");
    // The link's target is relative and is resolved from the folder of the link, so real.json
    // beside it is meant.
    fs::create_symlink("real.json", dir_ / "settings.json");
    SettingsFile f = open();
    EXPECT_EQ(f.settings().graphics, GraphicsQuality::high);
    f.set_graphics(GraphicsQuality::low);
    // Replacing the path settings.json itself would turn the link into a plain file and leave
    // real.json with its old text. The save must follow the link and replace the file it leads to.
    EXPECT_TRUE(fs::is_symlink(dir_ / "settings.json"));
    EXPECT_EQ(read(dir_ / "real.json"), "{\"format\":1,\"settings\":{\"graphics\":\"low\",\"later\":1}}\n");
}

TEST_F(SettingsFileTest, SessionOpensItBesideTheProgressAndNotInTheStore) {
    write(R"({"format":1,"settings":{"graphics":"low"}})");
    SessionOptions options;
    options.scenes_dir = VANTOR_SOURCE_DIR "/scenes";
    options.save_dir = dir_;
    // Constructing the session already opens the settings: the checks below read them before
    // start() is called.
    Session session(options);
    SettingsFile& settings = settings_of(session.engine());
    EXPECT_EQ(settings.file(), dir_ / "settings.json");
    EXPECT_EQ(settings.settings().graphics, GraphicsQuality::low);
    settings.set_graphics(GraphicsQuality::high);
    // start() returns an error when it fails, so false means success. The choice made just before
    // it must not be undone by it.
    ASSERT_FALSE(session.start());
    EXPECT_EQ(settings_of(session.engine()).settings().graphics, GraphicsQuality::high); // kept across starts
    EXPECT_FALSE(session.engine().store().has_key("graphics"));
}

// The file's camera settings reach the ground camera when a mission starts, through real frames of
// the Gameplay scene; a change is kept in the file and is the camera's at the next mission start.
TEST_F(SettingsFileTest, CameraSettingsReachTheGroundCameraAtMissionStart) {
    write(R"({"format":1,"settings":{"camera_sensitivity":2.5,"graphics":"auto","invert_look":true}})");
    SessionOptions options;
    options.scenes_dir = VANTOR_SOURCE_DIR "/scenes";
    options.save_dir = dir_;
    Session session(options);
    ASSERT_FALSE(session.start());
    Engine& engine = session.engine();
    // Brings a mission to the point where the ground camera is in use. The level is stored before
    // the load, since the scene reads it when it starts. A first frame runs before the intro is
    // skipped and the instruction confirmed, and the camera is looked at after the second frame.
    // The ASSERTs here leave the lambda, not the test.
    const auto start_mission = [&] {
        engine.store().set_int(keys::Levels, 3);
        ASSERT_FALSE(engine.load_scene_now("Gameplay"));
        engine.frame(1.0 / 50);
        engine.scene()->find_path("/Level_Manager")->get_component<Level_Manager>()->SkipScene();
        Instruction::instance.get()->InstructionOk();
        engine.frame(1.0 / 50);
    };
    start_mission();
    const OrbitCamera* camera = engine.scene()->find_path("/PlayerCam")->get_component<OrbitCamera>();
    // The pointer is tested first, so a missing camera ends the test here instead of being read
    // below.
    ASSERT_TRUE(camera && camera->game_object().active_in_hierarchy());
    EXPECT_EQ(camera->sensitivity, 2.5f);
    EXPECT_TRUE(camera->invert_vertical);

    // 20 becomes 10, the top of the range. Inversion goes back to its default, so "invert_look" is
    // gone from the file.
    settings_of(engine).set_camera(20.0f, false); // clamped to the range
    EXPECT_EQ(read(dir_ / "settings.json"), "{\"format\":1,\"settings\":{\"camera_sensitivity\":10.0,\"graphics\":\"auto\"}}\n");
    start_mission();
    // Looked up again because start_mission has loaded the scene anew; the earlier pointer belongs
    // to the camera of the scene before.
    camera = engine.scene()->find_path("/PlayerCam")->get_component<OrbitCamera>();
    EXPECT_EQ(camera->sensitivity, 10.0f);
    EXPECT_FALSE(camera->invert_vertical);
}

} // namespace
} // namespace vantor
