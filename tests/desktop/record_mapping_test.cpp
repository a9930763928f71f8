// A session played through the window's input table (mouse clicks on the menu, an ability key in
// level 3), recorded, then replayed headless: the replay ends where the session did.

#include "app/input_recorder.hpp"
#include "app/script_runner.hpp"
#include "app/selector.hpp"
#include "app/session.hpp"
#include "desktop/input_mapping.hpp"
#include "platform/test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vantor {
namespace {

namespace fs = std::filesystem;

using test::read_text;

// Drives a session by hand, with no window: SDL events built here go into the mapping, which feeds
// the engine's input, while the recorder notes the run. A test must create session, mapping and
// recorder in that order before using the helpers, since frames() calls through all three.
class RecordMappingTest : public ::testing::Test {
protected:
    RecordMappingTest() : dir_(test::temp_dir("record-mapping")) {
        options_.scenes_dir = VANTOR_SOURCE_DIR "/scenes";
        options_.save_dir = dir_ / "save";
    }
    ~RecordMappingTest() override { test::remove_temp_dir(dir_); }

    // Runs n frames of 1/60 s, so 90 is 1.5 s of game time. The axes are synced before the frame
    // so that it plays with the current key state, and the recorder is told only once the frame
    // has run.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            mapping_->sync_axes();
            session_->frame(1.0 / 60);
            recorder_->frame_ran();
        }
    }
    void send(const SDL_Event& e) { mapping_->handle(e); }
    // A left click at the centre of the button on `selector`, in window points (y from the top).
    void click(const char* selector) {
        Engine& engine = session_->engine();
        std::string error;
        GameObject* o = Selectors(engine).object(selector, error);
        // A failed assertion here leaves only click(); the test itself carries on with its next
        // line.
        ASSERT_TRUE(o) << error;
        const glm::vec2 c = *Input::centre_of(*o, engine.ui_screen());
        SDL_Event e{};
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>(c.x);
        // The centre counts y from the bottom and SDL from the top, so in a screen 720 high a
        // centre at 100 becomes 620.
        e.button.y = static_cast<int>(engine.screen_size().y - c.y);
        e.type = SDL_MOUSEBUTTONDOWN;
        send(e);
        e.type = SDL_MOUSEBUTTONUP;
        send(e);
        // Down and up both arrive before this one frame, so the click is played before the next
        // selector is looked up.
        frames(1);
    }
    void key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        send(e);
    }

    fs::path dir_;
    SessionOptions options_;
    // Members are destroyed in reverse order, so the recorder and the mapping go before the
    // session whose engine the mapping was built on.
    std::unique_ptr<Session> session_;
    std::unique_ptr<InputMapping> mapping_;
    std::unique_ptr<InputRecorder> recorder_;
};

TEST_F(RecordMappingTest, ClicksAndAbilityKeysReplayHeadlessToTheSameEnd) {
    const fs::path file = dir_ / "session.play";
    session_ = std::make_unique<Session>(options_);
    Engine& engine = session_->engine();
    mapping_ = std::make_unique<InputMapping>(engine);
    std::string error;
    recorder_ = InputRecorder::open(file, error);
    ASSERT_TRUE(recorder_) << error;
    engine.store().set_int("Unlock", 2);
    // The 60 matches the 1/60 s step in frames().
    recorder_->program_starting(engine, 60);
    ASSERT_EQ(session_->start(), std::nullopt);
    frames(30);
    click("button:Main_Menu.PrivicyAccept");
    click("button:Main_Menu.Play");
    click("button:Main_Menu.SelelctLevel(3)");
    click("button:Main_Menu.LevelSlect");
    click("CharecterSlection.playbtn");
    frames(130);
    ASSERT_EQ(engine.scene_name(), "Gameplay");
    click("button:Level_Manager.SkipScene");
    frames(180);
    click("button:Instruction.InstructionOk");
    key(SDL_SCANCODE_W, true); // walk toward the goons, then kick them down
    frames(90);
    key(SDL_SCANCODE_W, false);
    frames(30);
    key(SDL_SCANCODE_J, true);
    frames(90);
    key(SDL_SCANCODE_J, false);
    frames(240);
    // Read now, because the engine reference dies with the session below.
    const std::int32_t score = engine.store().get_int("Secore");
    ASSERT_EQ(recorder_->finish(), std::nullopt);
    recorder_.reset();
    mapping_.reset();
    session_.reset();
    EXPECT_GT(score, 0) << "the level was won";

    const std::string text = read_text(file);
    // The key and the press of its HUD button at the button's centre, by one of the keys' pointers.
    const std::string kick = "\nkey down J\npointer down ";
    const auto at = text.find(kick);
    ASSERT_NE(at, std::string::npos) << text;
    // The number starts right after the matched text, and stoi stops at the first character that
    // is no digit.
    const int pointer = std::stoi(text.substr(at + kick.size()));
    EXPECT_GE(pointer, InputMapping::key_pointer_base);
    EXPECT_LT(pointer, InputMapping::pad_pointer_base);
    EXPECT_NE(text.find("\naxis Vertical 1\n"), std::string::npos) << text;

    RunOptions replay;
    replay.scenes_dir = options_.scenes_dir;
    // A separate folder, so the replay cannot pick up the progress the played session saved.
    replay.save_dir = dir_ / "replay";
    replay.echo_log = false;
    std::ostringstream out, err;
    EXPECT_EQ(run_script_text(text, "session.play", replay, out, err), 0) << err.str();
    // The two files are compared as whole text, so a single differing value fails the test.
    EXPECT_EQ(read_text(dir_ / "replay" / "progress.json"), read_text(dir_ / "save" / "progress.json"));
}

} // namespace
} // namespace vantor
