// The play-script runner against the real scene files: exit codes and the FILE:LINE messages.

#include "app/game_classes.hpp"
#include "app/script_parser.hpp"
#include "app/script_runner.hpp"
#include "platform/test_support.hpp"

#include "platform/core/engine.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vantor {
namespace {

namespace fs = std::filesystem;

// Asks for a rewarded video and logs how it ended; logs when it goes off (also when the run ends and
// the engine shuts the scene down, after the script's last line).
class RewardProbe : public Behaviour {
public:
    // The class description is built once, on the first call, and `class_info` hands out that same
    // object, so the class and its instances share one description. "Watch" is registered as text
    // because scene files and scripts name handlers by string; renaming the method alone leaves
    // that string as it is.
    static const ClassInfo& info() {
        static const ClassInfo i =
            ClassBuilder<RewardProbe>("RewardProbe").handler("Watch", &RewardProbe::Watch).build();
        return i;
    }
    const ClassInfo& class_info() const override { return info(); }
    void on_disable() override { engine().log().debug("RewardProbe: off"); }
    // The result comes through a callback that may run later than this call, so the lambda holds a
    // `self_ref` instead of `this`. When the reference no longer yields a probe, the result is
    // dropped without a log line.
    void Watch() {
        engine().ads().show_rewarded(
            [self = self_ref<RewardProbe>()](bool completed, const std::string& advertiser) {
                if (RewardProbe* p = self.get())
                    p->engine().log().debug(std::string("rewarded: ") +
                                            (completed ? "completed" : "skipped") + " by " + advertiser);
            });
    }
};

// Gives each test a save folder of its own and a `run` that plays a script held in a string. Both
// the folder and `options_` last for the whole test: progress stored by one `run` is read by the
// next, and a scenes folder or front end set once stays in force until it is changed.
class ScriptRunnerTest : public ::testing::Test {
protected:
    // The folder carries the running test's name, which keeps the progress of one test out of
    // another's. The real scene files are the default; tests on the widget scene replace
    // `scenes_dir` before their first run.
    void SetUp() override {
        save_ = test::temp_dir("runner-" +
                               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        options_.scenes_dir = VANTOR_SOURCE_DIR "/scenes";
        options_.save_dir = save_;
        options_.echo_log = false;
    }
    void TearDown() override { test::remove_temp_dir(save_); }

    // Both streams are emptied first, so they hold the output of the latest run only and a test
    // must check them before it calls `run` again. The name "t.play" is what the expected messages
    // start with, as in "t.play:2: ...".
    int run(const std::string& text) {
        out_.str("");
        err_.str("");
        return run_script_text(text, "t.play", options_, out_, err_);
    }

    fs::path save_;
    // Takes the class registry and the front end by address, and the tests pass locals for both.
    // Such a local has to live until the last run that uses it.
    RunOptions options_;
    std::ostringstream out_, err_;
};

// Needs no scenes or save folder, so it is a plain test without the fixture. The result of
// `split_words` tells failure apart from an empty list: a line with nothing but a comment succeeds
// with no words.
TEST(SplitWords, QuotesEscapesAndComments) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    // A '#' inside a word belongs to it, so `CutScene2#3.FirstCam` stays whole, while the '#'
    // after a space starts a comment. A pair of quotes with nothing between them still gives a
    // word, the empty one, which `expect text` needs to check for blank text. The trailing
    // carriage return is dropped as white space, so scripts with Windows line ends read the same.
    const Case cases[] = {
        {"expect text /A \"two  spaces \"", {"expect", "text", "/A", "two  spaces "}},
        {"say \"a \\\"q\\\" \\\\ b\"", {"say", "a \"q\" \\ b"}},
        {"click CutScene2#3.FirstCam # a comment", {"click", "CutScene2#3.FirstCam"}},
        {"   # only a comment", {}},
        {"expect text /A \"\"", {"expect", "text", "/A", ""}},
        {"\tframes\t3\r", {"frames", "3"}},
    };
    for (const auto& c : cases) {
        std::string error;
        // The check must come before `*words`, which has no value to give after a failure. Being
        // an ASSERT, it leaves the test at once and the remaining cases are not tried.
        auto words = split_words(c.line, error);
        ASSERT_TRUE(words) << c.line << ": " << error;
        EXPECT_EQ(*words, c.words) << c.line;
    }
    // Three ways to fail: a quote left open, text stuck to a closing quote, and a backslash before
    // something other than a quote or a backslash. Each must also fill in `error`, since the
    // runner has to have something to print.
    for (const std::string bad : {"say \"open", "say \"x\"y", "say \"bad \\n escape\""}) {
        std::string error;
        EXPECT_FALSE(split_words(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(ScriptRunnerTest, ExitCodesAndMessages) {
    struct Case {
        std::string script;
        int code;
        std::string message; // the start of what is printed on the error stream
    };
    const std::string level3 = "store Levels 3\nlaunch\nload Gameplay\n";
    // Many cases sit on either side of a limit. 2147483648 is one more than a signed 32-bit number
    // holds. A day of frames is 86400 times the rate: 5184000 at 60 fps, 172800 at 2 fps, and
    // after `fps 1` already 86401 is too many. A last number on an expectation is its tolerance:
    // an angle of 80 against the real 90 passes with 10.5, and 0.0001 with tolerance 0 fails
    // because the field is a float holding 9.99999975e-05. Rotations compare as orientations, so
    // (360, -270, 0) equals (0, 90, 0).
    const Case cases[] = {
        {"# nothing but a comment\n\nlaunch\nexpect scene Main_Menu\n", 0, ""},
        {"frobnicate\n", 2, "t.play:1: unknown command \"frobnicate\""},
        {"launch\nexpect text /x\n", 2, "t.play:2: expect text takes 2 words, found 1"},
        {"expect sparkle\n", 2, "t.play:1: unknown expect form \"sparkle\""},
        {"store Levels three\n", 2, "t.play:1: expected a 32-bit whole number, found \"three\""},
        {"store Levels 2147483648\n", 2, "t.play:1: expected a 32-bit whole number"},
        {"launch\nexpect on \"/open\n", 2, "t.play:2: a quoted word is not closed"},
        {"launch\nexpect scene Gameplay\n", 1, "t.play:2: expected scene Gameplay, found Main_Menu"},
        {"launch\nexpect scene Gameplay\nfrobnicate\n", 1,
         "t.play:2: expected scene Gameplay, found Main_Menu"},
        {"launch\nexpect scene Main_Menu\nfrobnicate\n", 2, "t.play:3: unknown command \"frobnicate\""},
        {"load Nowhere\n", 2, "t.play:1: "},
        {"load ../etc/passwd\n", 2,
         "t.play:1: scene \"../etc/passwd\": a scene name is letters, digits and '_' only"},
        {"expect on /Level_Manager\n", 2, "t.play:1: /Level_Manager: no scene is running"},
        {level3 + "expect on /No/Such\n", 2, "t.play:4: /No/Such: no object /No in scene Gameplay"},
        {level3 + "expect on Level_Manager.L1[0]\n", 2,
         "t.play:4: Level_Manager.L1[0]: Level_Manager.L1 is not a list"},
        {level3 + "expect on Level_Manager.CutScene\n", 2,
         "t.play:4: Level_Manager.CutScene: Level_Manager.CutScene is a list"},
        {level3 + "expect on Level_Manager.CutScene[10]\n", 2,
         "t.play:4: Level_Manager.CutScene[10]: Level_Manager.CutScene[10]: the list has 10 entries"},
        {level3 + "expect on Nobody.x\n", 2, "t.play:4: Nobody.x: no behaviour class \"Nobody\""},
        {level3 + "expect on CutScene2\n", 2,
         "t.play:4: CutScene2: scene Gameplay has 10 CutScene2; name one with CutScene2#k:"},
        {level3 + "expect off CutScene2#3\nexpect on CutScene2#2\n", 0, ""},
        {level3 + "click /Level_Manager\n", 2, "t.play:4: /Level_Manager: /Level_Manager has no button"},
        {level3 + "click button:Instruction.InstructionOk\n", 2,
         "t.play:4: button:Instruction.InstructionOk: no active button bound to Instruction.InstructionOk"},
        {level3 + "click /BriefingCanvas/Instruction_Panel/OK\n", 1,
         "t.play:4: expected an active button on /BriefingCanvas/Instruction_Panel/OK"},
        {level3 + "expect field Level_Manager.time 1\n", 1,
         "t.play:4: expected Level_Manager.time 1, found 150"},
        {level3 + "expect field Level_Manager.time 149.99 0.1\n", 0, ""},
        {level3 + "expect field Dialough.TimePause 0.0001 0\n", 1,
         "t.play:4: expected Dialough.TimePause 0.0001, found 9.99999975e-05"},
        {level3 + "expect static Instruction.TimeTrue true\n", 1,
         "t.play:4: expected Instruction.TimeTrue true, found false"},
        {level3 + "expect static Level_Manager.instance /Level_Manager\n", 0, ""},
        {level3 + "call Level_Manager.Nope\n", 2, "t.play:4: Level_Manager has no handler \"Nope\""},
        {level3 + "call Dialough.ShowDlgBar\n", 2, "t.play:4: Dialough.ShowDlgBar takes a text"},
        {level3 + "expect log \"a = 3\"\nexpect logcount \"a = 3\" 2\nexpect nolog \"a = 4\"\n", 0, ""},
        {level3 + "expect log \"a = 4\"\n", 1, "t.play:4: expected log line \"a = 4\", found none"},
        {level3 + "expect ads interstitial 1\n", 1, "t.play:4: expected 1 interstitial requests, found 0"},
        {level3 + "expect ads popup 1\n", 2,
         "t.play:4: expected banner, hide-banner, interstitial or rewarded"},
        {level3 + "expect text Level_Manager.Timertext \"9\"\n", 1,
         "t.play:4: expected text \"9\" on Level_Manager.Timertext, found \"0\""},
        {level3 + "expect on Level_Manager.CutScene[2]/0/5\n", 2, "t.play:4: "},
        {level3 + "expect position Level_Manager.RL3 a b c\n", 2, "t.play:4: expected X, found \"a\""},
        // The privacy notice of a first launch covers every button of the menu under it.
        {"launch\nclick /Canvas/GarageButton\n", 1,
         "t.play:2: expected the pointer at (1160, 60) to reach /Canvas/GarageButton, found it covered by "
         "/Canvas/Privicy_Penal"},
        {level3 + "expect rotation Level_Manager.RL3 0 90 0\nexpect rotation Level_Manager.RL3 360 -270 0\n",
         0, ""},
        {level3 + "expect rotation Level_Manager.RL3 0 80 0\n", 1,
         "t.play:4: expected /StartPoints/RL3 rotated (0, 80, 0), found"},
        {level3 + "expect rotation Level_Manager.RL3 0 80 0 10.5\n", 0, ""},
        {level3 + "fps 0\n", 2, "t.play:4: expected a frame rate from 1 to 1000"},
        {"seconds 0\nseconds 86400\n", 0, ""},
        {"seconds inf\n", 2, "t.play:1: expected a number of seconds from 0 to 86400, found \"inf\""},
        {"seconds nan\n", 2, "t.play:1: expected a number of seconds from 0 to 86400, found \"nan\""},
        {"seconds 1e300\n", 2, "t.play:1: expected a number of seconds from 0 to 86400, found \"1e300\""},
        {"seconds 1e400\n", 2, "t.play:1: expected a number of seconds"},
        {"seconds -1\n", 2, "t.play:1: expected a number of seconds"},
        {"seconds 86400.5\n", 2, "t.play:1: expected a number of seconds"},
        // `frames` is bounded as `seconds` is: a day of frames at the rate in force when the line runs.
        {"frames 9223372036854775807\n", 2,
         "t.play:1: expected a number of frames from 0 to 5184000 (a day at 60 fps), found "
         "\"9223372036854775807\""},
        {"frames 5184001\n", 2, "t.play:1: expected a number of frames from 0 to 5184000 (a day at 60 fps)"},
        {"frames -1\n", 2, "t.play:1: expected a number of frames from 0 to 5184000"},
        {"frames 1e3\n", 2, "t.play:1: expected a number of frames from 0 to 5184000"},
        {"fps 1\nframes 86401\n", 2,
         "t.play:2: expected a number of frames from 0 to 86400 (a day at 1 fps)"},
        {"fps 1\nframes 0\nframes 86400\n", 0, ""},
        {"fps 2\nframes 172800\nfps 1\nframes 86401\n", 2,
         "t.play:4: expected a number of frames from 0 to 86400 (a day at 1 fps), found \"86401\""},
        {"frob\x01\x1b[2J\\\n", 2, "t.play:1: unknown command \"frob\\x01\\x1b[2J\\\\\"\n"},
        {std::string(5000, 'x') + "\n", 2,
         "t.play:1: unknown command \"" + std::string(200, 'x') + "\"... (5000 bytes)\n"},
        {level3 + "touch /StartPoints/RL3\n", 2,
         "t.play:4: no active object tagged Player to put at /StartPoints/RL3"},
    };
    for (const auto& c : cases) {
        // Exit status and message are checked without stopping, so one wrong case does not hide
        // those after it. The cases share one save folder, which is why those that depend on the
        // level store it themselves.
        EXPECT_EQ(run(c.script), c.code) << c.script << "\n" << err_.str();
        // Only the start is compared, so a case may leave out details such as the exact angles
        // found. A case whose message ends in a line break pins the full line, as the two on
        // unprintable bytes and on a 5000-byte word cut to 200 do.
        EXPECT_EQ(err_.str().substr(0, c.message.size()), c.message) << c.script;
        // An empty expected message matches any output in the comparison above, so a passing
        // script needs this separate check that nothing was printed.
        if (c.code == 0) {
            EXPECT_EQ(err_.str(), "") << c.script;
        }
    }
}

// A path that is missing, a folder, or a device with no end must give status 2 like any bad
// script. `/dev/zero` is the hard one: reading it to its end would not finish, so it has to be
// turned down some other way.
TEST_F(ScriptRunnerTest, ScriptFilesThatCannotBeScriptsAreBadScripts) {
    fs::create_directories(save_ / "folder.play");
    for (const fs::path& file : {save_ / "no-such.play", save_ / "folder.play", fs::path("/dev/zero")}) {
        SCOPED_TRACE(file.string());
        // `run_script_file` is given no streams and reports on the process's own error stream, so
        // that is captured here. The capture is ended by `GetCapturedStderr` in each round, before
        // the next one starts.
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_script_file(file, options_), 2);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(message.starts_with("\"" + file.string() + "\": ")) << message;
    }
}

TEST_F(ScriptRunnerTest, ProgressThatCannotBeSavedIsExitStatus3) {
    // A folder in the place of progress.json cannot be read: saving is off for the run.
    fs::create_directories(save_ / "progress.json" / "inside");
    // Holds the start of the message without a line number: the failure belongs to the run as a
    // whole, not to one line of the script.
    const std::string saved_to =
        "t.play: progress could not be saved to " + (save_ / "progress.json").string();
    EXPECT_EQ(run("store Levels 5\nexpect store Levels 5\n"), 3);
    EXPECT_NE(err_.str().find(saved_to), std::string::npos) << err_.str();
    // With two things wrong, status 1 wins over 3, yet the message about the lost progress is
    // still printed, as the next check shows.
    EXPECT_EQ(run("store Levels 5\nexpect store Levels 6\n"), 1) << "a failed expectation is the news";
    EXPECT_NE(err_.str().find(saved_to), std::string::npos) << err_.str();
    EXPECT_EQ(run("expect store Levels 0\n"), 0) << "nothing written, nothing lost: " << err_.str();
    // The runs must not clear the obstacle away to make room for their own file; the inner folder
    // would be gone if they had.
    EXPECT_TRUE(fs::is_directory(save_ / "progress.json" / "inside"));
}

TEST_F(ScriptRunnerTest, ChildStepsNameAndTagSelectors) {
    // Goes through the ways to name an object: by name, by list entry and child number
    // (`CutScene[0]/0` is the first child of the first entry), by the k-th object of a class, and
    // by tag. The order of the clicks matters: the player is active only after the cutscene is
    // skipped and the instruction is confirmed, so `tag:Player` comes last.
    EXPECT_EQ(run("store Levels 1\nlaunch\nload Gameplay\n"
                  "expect on name:Level_Manager\n"
                  "expect on Level_Manager.CutScene[0]/0\n"
                  "expect at /CutScenes/CutScene1/0 CutScene2#0.FirstCam\n"
                  "click button:Level_Manager.SkipScene\n"
                  "click button:Instruction.InstructionOk\n"
                  "expect at tag:Player Level_Manager.RL1\n"),
              0)
        << err_.str();
    // A selector that finds nothing gives 2, not 1: without an object there is nothing the
    // expectation could be true or false of.
    EXPECT_EQ(run("launch\nexpect on name:Nobody\n"), 2);
    EXPECT_EQ(err_.str(), "t.play:2: name:Nobody: no active object named \"Nobody\"\n");
}

// expect count: active objects by name, tag or component class; expect sound: the plays of a clip.
TEST_F(ScriptRunnerTest, CountsActiveObjectsAndSoundPlays) {
    const std::string level6 =
        "store Levels 6\nlaunch\nload Gameplay\nclick button:Level_Manager.SkipScene\n";
    struct Case {
        std::string lines;
        int code;
        std::string message;
    };
    // Zero is a valid count for a name, a tag or a known class, so `tag:Player 0` passes, while a
    // word that is no class at all, such as `Nobody`, is a bad line with status 2. In `expect
    // sound` the first number is how many plays and the optional second one their volume: `click 1
    // 1` passes, `click 1 0.5` finds volume 1 and fails.
    const Case cases[] = {
        {"expect count playhorn 1\nexpect count name:horn 1\nexpect count tag:Player 0\n"
         "expect count Stop 0\nexpect sound click 1 1\nexpect sound horn 0\n",
         0, ""},
        {"expect count tag:Player 1\n", 1,
         "t.play:5: expected 1 active objects matching tag:Player, found 0"},
        {"expect count Nobody 1\n", 2,
         "t.play:5: expect count takes name:N, tag:T or a component class, found \"Nobody\""},
        {"expect count name:horn many\n", 2, "t.play:5: expected a count, found \"many\""},
        {"expect sound click 2\n", 1,
         "t.play:5: expected 2 plays of \"click\", found 1 (1 from /Level_Manager)"},
        {"expect sound click 1 0.5\n", 1,
         "t.play:5: expected \"click\" played at volume 0.5, found a play at 1 from /Level_Manager"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(level6 + c.lines), c.code) << c.lines << err_.str();
        EXPECT_EQ(err_.str().substr(0, c.message.size()), c.message) << c.lines << err_.str();
    }
}

TEST_F(ScriptRunnerTest, StoreSurvivesRestartThroughItsFile) {
    // `restart` inside the script checks that the value comes back within one run, and a key that
    // was not stored reads as 0.
    EXPECT_EQ(run("store Secore 600\nrestart\nexpect store Secore 600\nexpect store Nothing 0\n"), 0)
        << err_.str();
    // Looks at the file itself, because the script alone could not tell a value read back from
    // disk from one that stayed in memory. The text searched for has no space after the colon, so
    // a change in how the file is laid out breaks this check.
    std::ifstream file(save_ / "progress.json");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("\"Secore\":600"), std::string::npos) << text.str();
    // A new run reads what the last one left.
    EXPECT_EQ(run("expect store Secore 600\n"), 0) << err_.str();
}

TEST_F(ScriptRunnerTest, InputCommandsOnAWidgetScene) {
    options_.scenes_dir = VANTOR_SOURCE_DIR "/tests/app/scenes";
    // `press` alone switches the panel on and leaves the lamp as it was; the lamp goes off only
    // with the `release` that completes the click. The lamp is then enabled again, which is the
    // state the dump must show. Moving the slider to 0.75 leaves the sound volume at 1.
    EXPECT_EQ(run("launch\nload Widgets\n"
                  "press /Canvas/Hold\nexpect on /Panel\nexpect on /Lamp\n"
                  "release /Canvas/Hold\nexpect off /Panel\nexpect off /Lamp\n"
                  "enable /Lamp\nexpect on /Lamp\ndisable /Canvas\nexpect off /Canvas\nenable /Canvas\n"
                  "slider /Canvas/Volume 0.75\n"
                  "expect anim /Hero Fly false\nexpect anim /Hero Kick false\nexpect volume 1\n"
                  "dump\n"),
              0)
        << err_.str();
    // press and release together make one click; the slider holds its new value.
    EXPECT_NE(out_.str().find("  /Canvas/Volume on Slider value=0.75\n"), std::string::npos) << out_.str();
    // `dump` writes to the output stream, not the error stream, one object a line with its path,
    // its state and what its widget holds.
    EXPECT_NE(out_.str().find("  /Lamp on\n"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("  /Canvas/Label on Text text=\"hi\"\n"), std::string::npos) << out_.str();

    const std::string widgets = "launch\nload Widgets\n";
    struct Failure {
        std::string script;
        int code; // 1: an expectation (or a click) failed; 2: the line cannot be carried out
        std::string message;
    };
    // The two statuses part ways on whether the question makes sense. An animator parameter that
    // does not exist is 2, one with another value is 1; a button that exists but is switched off
    // along with its canvas is 1, an object without a rectangle to click on is 2.
    const Failure failures[] = {
        {widgets + "expect anim /Hero Swim true\n", 2,
         "t.play:3: /Hero's animator has no parameter \"Swim\""},
        {widgets + "expect anim /Hero Fly true\n", 1,
         "t.play:3: expected animator Fly on /Hero true, found false"},
        {widgets + "slider /Canvas/Hold 1\n", 2, "t.play:3: /Canvas/Hold: /Canvas/Hold has no slider"},
        {widgets + "expect quit\n", 1, "t.play:3: expected the game to quit, found it running"},
        {widgets + "expect url \"https://example.org\"\n", 1, "t.play:3: expected address"},
        {widgets + "expect share \"S\" \"T\"\n", 1, "t.play:3: expected a share of \"S\" \"T\", found none"},
        {widgets + "disable /Panel\npress /Nope\n", 2, "t.play:4: /Nope: no object /Nope in scene Widgets"},
        {widgets + "disable /Canvas\nclick /Canvas/Hold\n", 1,
         "t.play:4: expected an active button on /Canvas/Hold, found /Canvas/Hold switched off"},
        {widgets + "click /Canvas/NoRect\n", 2,
         "t.play:3: /Canvas/NoRect: /Canvas/NoRect has no rectangle to point at"},
        {widgets + "axis Horizontal left\n", 2, "t.play:3: expected an axis value, found \"left\""},
        {widgets + "axis Horizontal\n", 2, "t.play:3: axis takes 2 words, found 1"},
    };
    for (const auto& f : failures) {
        EXPECT_EQ(run(f.script), f.code) << f.script << "\n" << err_.str();
        EXPECT_EQ(err_.str().substr(0, f.message.size()), f.message) << f.script << "\n" << err_.str();
    }
}

// Clicks are pointer events at the button's centre: what lies on top there takes them.
TEST_F(ScriptRunnerTest, APointerReachesOnlyTheTopMostButton) {
    options_.scenes_dir = VANTOR_SOURCE_DIR "/tests/app/scenes";
    const std::string widgets = "launch\nload Widgets\n";
    // Both scripts end with status 1, since the button exists and is active but the pointer cannot
    // get to it. The messages give the point tried and the object that took it, and are compared
    // whole below.
    const std::pair<std::string, std::string> covered[] = {
        // A panel of a canvas with a higher sort order, though written earlier in the scene.
        {widgets + "click /Canvas/Covered\n", "t.play:3: expected the pointer at (640, 144) to reach "
                                              "/Canvas/Covered, found it covered by /Overlay/Cover\n"},
        // A later sibling in the same canvas.
        {widgets + "press /Canvas/Under\n", "t.play:3: expected the pointer at (960, 576) to reach "
                                            "/Canvas/Under, found it covered by /Canvas/Over\n"},
    };
    for (const auto& [script, message] : covered) {
        EXPECT_EQ(run(script), 1) << script;
        EXPECT_EQ(err_.str(), message) << script;
    }
    // Uncovered, the click goes through; a button's own caption over its centre does not hide it.
    EXPECT_EQ(run(widgets + "disable /Overlay/Cover\nclick /Canvas/Covered\nexpect off /Lamp\n"
                            "enable /Lamp\nclick /Canvas/Hold\nexpect off /Lamp\nclick /Canvas/Over\n"),
              0)
        << err_.str();
    // A held button covered before it is let go: the release reaches it, the click does not happen.
    EXPECT_EQ(run(widgets + "press /Canvas/Hold\nexpect on /Panel\nenable /Overlay/Veil\n"
                            "release /Canvas/Hold\nexpect off /Panel\nexpect on /Lamp\n"
                            "click /Canvas/Hold\n"),
              1)
        << err_.str();
    EXPECT_EQ(err_.str(),
              "t.play:9: expected the pointer at (320, 360) to reach /Canvas/Hold, found it covered "
              "by /Overlay/Veil\n");
}

// Raw input events, as a recording of a window session writes them: posted for the next frame.
TEST_F(ScriptRunnerTest, RawPointerAndKeyEventsReachTheGameInTheNextFrame) {
    options_.scenes_dir = VANTOR_SOURCE_DIR "/tests/app/scenes";
    const std::string widgets = "launch\nload Widgets\nscreen 1280 720\n";
    // The panel is still off right after `pointer down` and on one frame later, which shows that
    // the event waits for a frame. Move and up carry the same pointer number, 3, as the press they
    // belong to.
    EXPECT_EQ(run(widgets + "pointer down 3 320 360\nexpect off /Panel\nframes 1\nexpect on /Panel\n"
                            "pointer move 3 330 365\npointer up 3 330 365\nframes 1\nexpect off /Panel\n"
                            "key down Space\nframes 1\nkey up Space\nframes 1\n"),
              0)
        << err_.str();
    // Each line is wrong in one value, and the message names that value. "nan" reads as a number,
    // so it gets past the number check and must be caught by the range check, both for points and
    // for insets.
    const std::pair<std::string, std::string> bad[] = {
        {widgets + "pointer press 0 1 1\n", "t.play:4: expected down, move or up, found \"press\""},
        {widgets + "pointer down -1 1 1\n", "t.play:4: expected a pointer number, found \"-1\""},
        {widgets + "pointer down 0 x 1\n", "t.play:4: expected a pointer x, found \"x\""},
        {widgets + "pointer down 0 1 nan\n", "t.play:4: expected a point on the screen"},
        {widgets + "key hold Space\n", "t.play:4: expected down or up, found \"hold\""},
        {widgets + "screen 10 720\n",
         "t.play:4: expected a screen of 64 to 16384 pixels each way, found 10 x 720"},
        {widgets + "safe 0 0 -1 0\n", "t.play:4: expected safe insets of 0 to 16384 pixels each, found -1"},
        {widgets + "safe 0 0 0 nan\n", "t.play:4: expected safe insets of 0 to 16384 pixels each, found nan"},
        {widgets + "safe 0 x 0 0\n", "t.play:4: expected a right inset, found \"x\""},
        {widgets + "safe 0 0 0\n", "t.play:4: "},
    };
    for (const auto& [script, message] : bad) {
        EXPECT_EQ(run(script), 2) << script;
        EXPECT_EQ(err_.str().substr(0, message.size()), message) << script << "\n" << err_.str();
    }
}

TEST_F(ScriptRunnerTest, RewardedVideosCompleteOrAreSkippedAsTheScriptSays) {
    // Starts from the game's own classes and adds the probe, so the test scene can hold both. The
    // registry is declared in the test body because `options_` keeps only its address while the
    // script runs.
    ClassRegistry classes = game_classes();
    classes.add<RewardProbe>();
    options_.classes = &classes;
    options_.scenes_dir = VANTOR_SOURCE_DIR "/tests/app/scenes";
    // The expectations stand in the script file, so exit status 0 is the whole check here; a
    // failure is printed on the error stream with its line.
    EXPECT_EQ(run_script_file(VANTOR_SOURCE_DIR "/tests/app/rewarded.play", options_), 0);
}

TEST_F(ScriptRunnerTest, DamagedSaveIsReportedAndTheGameStarts) {
    fs::create_directories(save_);
    // The text breaks off before its closing braces. `Levels` can be read from it, but the run
    // must start from 0 rather than take half of a damaged file. The stream is a temporary and
    // closes at the end of this statement, so the text is on disk before the run opens it.
    std::ofstream(save_ / "progress.json") << "{\"format\": 1, \"values\": {\"Levels\": 3";
    EXPECT_EQ(run("launch\nexpect store Levels 0\nexpect scene Main_Menu\n"), 0) << err_.str();
    // The damaged text must be kept under another name instead of being lost. Only the start of
    // that name is compared, so whatever follows it is free.
    bool kept = false;
    for (const auto& e : fs::directory_iterator(save_))
        if (e.path().filename().string().starts_with("progress.json.damaged")) kept = true;
    EXPECT_TRUE(kept);
}

// A front end sees every frame the runner runs and saves the pictures a script asks for; headless,
// `screenshot` notes that there is no window and the script goes on.
class CountingFrontEnd : public FrontEndHook {
public:
    void attach(Engine& engine) override { engine.set_screen_size({640.0f, 360.0f}); }
    // Counts the frame before comparing, so the frame that asks to stop is included: with
    // `stop_after` at 5, the fifth call returns false and `frames` ends at 5.
    bool after_frame(Engine&) override { return ++frames < stop_after; }
    // An empty result means the picture was taken; a text is the reason it was not, and the runner
    // puts it in its message. The name is recorded before the refusal, so `files` lists requests,
    // not successes.
    std::optional<std::string> screenshot(Engine&, const fs::path& file) override {
        files.push_back(file);
        if (file == "refused.png") return std::string("cannot write here");
        return std::nullopt;
    }
    long frames = 0;
    // Far above the frames of the scripts here, so a window stays open unless a test lowers it.
    long stop_after = 1000000;
    std::vector<fs::path> files;
};

TEST_F(ScriptRunnerTest, AFrontEndSeesEveryFrameAndTakesTheScreenshots) {
    const std::string script = "launch\nframes 3\nscreenshot menu.png\nseconds 0.5\nscreenshot \"a b.png\"\n";
    // The same script first runs headless and then with a front end, so the two halves differ only
    // in who answers `screenshot`. The quoted name checks that a file name may contain a space.
    EXPECT_EQ(run(script), 0) << err_.str();
    EXPECT_NE(out_.str().find("screenshot menu.png: no window\n"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("screenshot a b.png: no window\n"), std::string::npos) << out_.str();

    CountingFrontEnd front;
    options_.front_end = &front;
    EXPECT_EQ(run(script), 0) << err_.str();
    // `seconds 0.5` at 60 frames a second is 30 frames; with the 3 asked for by `frames` and the
    // one from `launch` that makes 34.
    EXPECT_EQ(front.frames, 1 + 3 + 30); // launch runs one frame
    EXPECT_EQ(front.files, (std::vector<fs::path>{"menu.png", "a b.png"}));
    EXPECT_EQ(out_.str().find("no window"), std::string::npos);

    // The front end from above is still set, so the refusal comes from its `screenshot`. The empty
    // name and the missing word are turned down with messages of the runner's own.
    const struct {
        std::string script;
        std::string message;
    } bad[] = {
        {"launch\nscreenshot \"\"\n", "t.play:2: screenshot: expected a file name, found \"\"\n"},
        {"launch\nscreenshot refused.png\n", "t.play:2: screenshot refused.png: cannot write here\n"},
        {"launch\nscreenshot\n", "t.play:2: screenshot takes 1 word, found 0\n"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(run(b.script), 2) << b.script;
        EXPECT_EQ(err_.str(), b.message);
    }

    CountingFrontEnd closing;
    closing.stop_after = 5;
    options_.front_end = &closing;
    // `launch` uses the first frame, so the window closes on the fourth of the 100. The script
    // could not be carried to its end, which is status 2, reported at the line that was running.
    EXPECT_EQ(run("launch\nframes 100\n"), 2);
    EXPECT_EQ(err_.str(), "t.play:2: stopped: the window was closed\n");
    EXPECT_EQ(closing.frames, 5);
}

} // namespace
} // namespace vantor
