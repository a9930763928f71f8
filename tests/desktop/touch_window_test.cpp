// Level 3 played with fingers only in a real window on a virtual screen: SDL finger events are
// pushed onto the window's own event queue and the window's loop reads, plays, draws and shows each
// pass as it does for a player. One thumb holds the ground stick, dragged far off it, while two
// fingers hold the kick button in turn and another drags on an empty spot to turn the camera. The
// session is recorded, and the recording replayed headless ends the same. Needs an X display: ctest
// runs it under xvfb-run; the pictures stay in the working folder to be looked at.

#include "app/input_recorder.hpp"
#include "app/script_runner.hpp"
#include "app/selector.hpp"
#include "app/session.hpp"
#include "desktop/desktop_ads.hpp"
#include "desktop/desktop_app.hpp"
#include "desktop/desktop_audio.hpp"
#include "desktop/desktop_window.hpp"
#include "desktop/input_mapping.hpp"
#include "desktop/window_game.hpp"
#include "desktop/window_loop.hpp"
#include "platform/core/ui.hpp"
#include "platform/kit/orbit_camera.hpp"
#include "platform/test_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace vantor {
namespace {

namespace fs = std::filesystem;

class TouchWindowTest : public ::testing::Test {
protected:
    TouchWindowTest() : dir_(test::temp_dir("touch-window")) {
        session_options_.scenes_dir = VANTOR_SOURCE_DIR "/scenes";
        session_options_.save_dir = dir_ / "played";
        window_options_.size = {640, 360};
        window_options_.fps = 20;
        window_options_.record = dir_ / "touch.play";
    }
    ~TouchWindowTest() override { test::remove_temp_dir(dir_); }

    // The game as play_in_window builds it, with the loop's phases run here one pass at a time.
    void open() {
        std::string error;
        bool no_display = false;
        window_ = DesktopWindow::open(window_options_.size, error, no_display);
        ASSERT_TRUE(window_) << error;
        recorder_ = InputRecorder::open(window_options_.record, error);
        ASSERT_TRUE(recorder_) << error;
        std::string note;
        std::unique_ptr<DesktopAudio> audio = DesktopAudio::open(note);
        sound_ = audio.get();
        auto ads = std::make_unique<DesktopAds>([this] { return clock_.elapsed; });
        ads_ = ads.get();
        Services services = Session::standard_services();
        services.ads = std::move(ads);
        services.audio = std::move(audio);
        session_ = std::make_unique<Session>(session_options_, std::move(services));
        Engine& engine = session_->engine();
        mapping_ = std::make_unique<InputMapping>(engine);
        follow_size(*window_, engine, mapping_.get());
        engine.store().set_int("Unlock", 2);
        recorder_->program_starting(engine, window_options_.fps);
        ASSERT_EQ(session_->start(), std::nullopt);
        game_ = std::make_unique<WindowGame>(*session_, *ads_, *mapping_, sound_);
        loop_ = std::make_unique<WindowLoop>(*window_, *session_, *game_, *mapping_, *sound_, *ads_,
                                             recorder_.get(), clock_, window_options_);
    }
    void close() {
        loop_.reset();
        game_.reset();
        recorder_.reset();
        mapping_.reset();
        session_.reset();
        window_.reset();
    }

    Engine& engine() { return session_->engine(); }
    void pass() {
        ASSERT_TRUE(loop_->events());
        const bool ran = loop_->frame();
        loop_->record(ran);
        loop_->draw();
        loop_->show(ran);
    }
    void seconds(double s) {
        for (long i = std::lround(s * window_options_.fps); i > 0; --i)
            pass();
    }
    // A finger event on the window's queue, at `point` in the game's screen pixels (y from the bottom).
    void finger(Uint32 type, SDL_FingerID id, glm::vec2 point) {
        const glm::vec2 size = engine().screen_size();
        SDL_Event e{};
        e.type = type;
        e.tfinger.timestamp = SDL_GetTicks();
        e.tfinger.touchId = 7;
        e.tfinger.fingerId = id;
        e.tfinger.x = point.x / size.x;
        e.tfinger.y = 1.0f - point.y / size.y;
        e.tfinger.pressure = 1.0f;
        e.tfinger.windowID = SDL_GetWindowID(window_->sdl());
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    glm::vec2 centre(const char* selector) {
        std::string error;
        GameObject* o = Selectors(engine()).object(selector, error);
        EXPECT_TRUE(o) << error;
        return o ? Input::centre_of(*o, engine().ui_screen()).value_or(glm::vec2(-1.0f)) : glm::vec2(-1.0f);
    }
    Button& button(const char* selector) {
        std::string error;
        GameObject* o = Selectors(engine()).object(selector, error);
        EXPECT_TRUE(o && o->get_component<Button>()) << selector << ": " << error;
        return *o->get_component<Button>();
    }
    // A tap: down and up in one pass, as a quick finger.
    void tap(const char* selector, SDL_FingerID id = 1) {
        const glm::vec2 at = centre(selector);
        finger(SDL_FINGERDOWN, id, at);
        finger(SDL_FINGERUP, id, at);
        pass();
    }
    void picture(const char* name) {
        window_->draw(engine(), clock_.elapsed, ads_, 0.0f);
        EXPECT_EQ(window_->save_picture(name), std::nullopt) << name;
    }

    fs::path dir_;
    SessionOptions session_options_;
    WindowOptions window_options_;
    WindowClock clock_;
    std::unique_ptr<DesktopWindow> window_;
    std::unique_ptr<InputRecorder> recorder_;
    DesktopAudio* sound_ = nullptr;
    DesktopAds* ads_ = nullptr;
    std::unique_ptr<Session> session_;
    std::unique_ptr<InputMapping> mapping_;
    std::unique_ptr<WindowGame> game_;
    std::unique_ptr<WindowLoop> loop_;
};

TEST_F(TouchWindowTest, FingersPlayLevel3ToItsWinAndTheRecordingReplaysTheSame) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    open();
    ASSERT_FALSE(HasFatalFailure());
    seconds(1);
    tap("button:Main_Menu.PrivicyAccept");
    tap("button:Main_Menu.Play");
    tap("button:Main_Menu.SelelctLevel(3)", 2); // another finger: ids need not repeat
    ASSERT_EQ(engine().store().get_int("Levels"), 3);
    tap("button:Main_Menu.LevelSlect");
    tap("CharecterSlection.playbtn");
    pass();
    // The interstitial that Play opens closes at a tap, as at a click.
    ASSERT_EQ(ads_->overlay(), DesktopAds::Overlay::interstitial);
    picture("touch_interstitial.png");
    const glm::vec2 anywhere = engine().screen_size() * 0.5f;
    finger(SDL_FINGERDOWN, 3, anywhere);
    finger(SDL_FINGERUP, 3, anywhere);
    pass();
    EXPECT_EQ(ads_->overlay(), DesktopAds::Overlay::none);
    seconds(2.1);
    ASSERT_EQ(engine().scene_name(), "Gameplay");
    tap("button:Level_Manager.SkipScene");
    seconds(3);
    tap("button:Instruction.InstructionOk");

    const Input& input = engine().input();
    const int base = InputMapping::touch_pointer_base;
    GameObject& hero = *engine().scene()->find_with_tag("Player");
    const glm::vec3 start = hero.transform().position();

    // The thumb goes down on the stick and slides far above it, over the screen's middle: the stick
    // stays its own, at full.
    const glm::vec2 stick = centre("name:MoveStick");
    finger(SDL_FINGERDOWN, 10, stick);
    finger(SDL_FINGERMOTION, 10, stick + glm::vec2(0, 60));
    pass();
    finger(SDL_FINGERMOTION, 10, stick + glm::vec2(0, engine().screen_size().y * 0.7f));
    seconds(1.5);
    EXPECT_FLOAT_EQ(input.axis("Vertical"), 1.0f);
    EXPECT_GT(glm::distance(hero.transform().position(), start), 5.0f) << "the hero walked";
    // Back to the stick's centre, the thumb still down: the hero stands.
    finger(SDL_FINGERMOTION, 10, stick);
    seconds(0.5);
    EXPECT_NEAR(input.axis("Vertical"), 0.0f, 1e-4f); // a touch point is a share of the window
    EXPECT_TRUE(input.pointer(base).has_value());

    // The other thumb on kick while the first holds the stick; a second finger joins it on kick, the
    // first of them lifts, and the kick goes on until the last lifts.
    Button& kick = button("button:Game_Play.kick");
    const glm::vec2 at_kick = centre("button:Game_Play.kick");
    finger(SDL_FINGERDOWN, 20, at_kick);
    seconds(0.5);
    EXPECT_TRUE(kick.pressed());
    EXPECT_EQ(input.pointer_holding(kick), base + 1);
    EXPECT_TRUE(input.pointer(base).has_value()) << "the stick's thumb is still down";
    picture("touch_stick_and_kick.png");
    finger(SDL_FINGERDOWN, 30, at_kick + glm::vec2(8, -8));
    pass();
    finger(SDL_FINGERUP, 20, at_kick);
    seconds(0.5);
    EXPECT_TRUE(kick.pressed()) << "held by the second finger";
    EXPECT_EQ(input.pointer_holding(kick), base + 2);
    seconds(0.5);
    finger(SDL_FINGERUP, 30, at_kick);
    pass();
    EXPECT_FALSE(kick.pressed());
    finger(SDL_FINGERUP, 10, stick);
    seconds(1);
    EXPECT_EQ(engine().store().get_int("Enemy"), 2);

    // A drag on an empty spot turns the camera.
    std::string error;
    auto* camera = dynamic_cast<OrbitCamera*>(Selectors(engine()).component("OrbitCamera#0", error));
    ASSERT_NE(camera, nullptr) << error;
    const float yaw = camera->yaw();
    const glm::vec2 middle = engine().screen_size() * glm::vec2(0.5f, 0.6f);
    ASSERT_EQ(Input::target_at(*engine().scene(), engine().ui_screen(), middle), nullptr);
    finger(SDL_FINGERDOWN, 40, middle);
    finger(SDL_FINGERMOTION, 40, middle + glm::vec2(InputMapping::drag_range, 0));
    seconds(0.5);
    EXPECT_FLOAT_EQ(input.axis("Horizontal_1"), 1.0f);
    picture("touch_camera_turned.png");
    finger(SDL_FINGERUP, 40, middle + glm::vec2(InputMapping::drag_range, 0));
    pass();
    EXPECT_FLOAT_EQ(input.axis("Horizontal_1"), 0.0f);
    const float turned = std::abs(std::remainder(camera->yaw() - yaw, 2.0f * glm::pi<float>()));
    EXPECT_GT(glm::degrees(turned), 20.0f);
    EXPECT_EQ(mapping_->fingers_down(), 0);

    seconds(2.5);
    EXPECT_TRUE(engine().scene()->find_path("/CompleteCanvas/Level_Complete")->active_self());
    EXPECT_EQ(engine().store().get_int("Secore"), 300);
    if (ads_->overlay() == DesktopAds::Overlay::interstitial) { // the level's end shows one
        finger(SDL_FINGERDOWN, 50, anywhere);
        finger(SDL_FINGERUP, 50, anywhere);
        pass();
    }
    EXPECT_EQ(ads_->overlay(), DesktopAds::Overlay::none);
    picture("touch_complete.png");
    ASSERT_EQ(recorder_->finish(), std::nullopt);
    close();

    // The recording holds the fingers as pointers of their own and the drag as the camera's axis;
    // replayed headless from an empty folder it passes its own end expectations, with the same store.
    const std::string text = test::read_text(window_options_.record);
    for (const std::string& line : {fmt::format("\npointer down {} ", base), fmt::format("\npointer down {} ", base + 2),
                                   std::string("\naxis Horizontal_1 1\n")})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    RunOptions replay;
    replay.scenes_dir = session_options_.scenes_dir;
    replay.save_dir = dir_ / "replayed";
    replay.echo_log = false;
    std::ostringstream out, err;
    EXPECT_EQ(run_script_text(text, "touch.play", replay, out, err), 0) << err.str();
    EXPECT_EQ(test::read_text(dir_ / "replayed" / "progress.json"),
              test::read_text(dir_ / "played" / "progress.json"));
    // Kept beside the pictures for a person to read.
    std::ofstream("touch.play") << text;
}

} // namespace
} // namespace vantor
