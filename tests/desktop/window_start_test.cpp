// The window's start: its first frame plain (no shadow pass, no scaling, no multisampling) when asked,
// the frames after it at the chosen quality; the game pads and the inspector started after the first
// frame is shown. Needs an X display: ctest runs it under xvfb-run.

#include "app/game_classes.hpp"
#include "desktop/desktop_window.hpp"
#include "platform/core/engine.hpp"
#include "platform/test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vantor {
namespace {

class WindowStart : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        dir_ = test::temp_dir("window-start");
        std::ofstream(dir_ / "Box.json") << R"({"scene": "Box", "objects": [
            {"name": "Camera", "position": [0, 2, -8], "components": [{"type": "Camera"}]},
            {"name": "Box", "components": [{"type": "Mesh", "shape": "box", "size": [2, 2, 2]}]}]})";
        engine_ = std::make_unique<Engine>(game_classes(), dir_);
        engine_->program_start();
        ASSERT_FALSE(engine_->load_scene_now("Box"));
    }
    void TearDown() override {
        engine_.reset();
        if (!dir_.empty()) test::remove_temp_dir(dir_);
    }

    std::filesystem::path dir_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(WindowStart, ThePlainFirstFrameIsTheFirstOnlyAndPadsAndInspectorWaitForIt) {
    struct Case {
        const char* name;
        bool plain;
        GraphicsQuality choice;
        std::size_t step;
    };
    for (const Case c : {Case{"plain, High", true, GraphicsQuality::high, high_step},
                         Case{"plain, Medium", true, GraphicsQuality::medium, medium_step},
                         Case{"not plain, High", false, GraphicsQuality::high, high_step}}) {
        SCOPED_TRACE(c.name);
        std::string error;
        bool no_display = false;
        auto window = DesktopWindow::open({320, 180}, error, no_display);
        ASSERT_TRUE(window) << error;
        EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << "the pads wait for the first frame";
        window->set_plain_first_frame(c.plain);
        engine_->set_screen_size(glm::vec2(window->drawable_size()));
        const RenderQuality chosen = quality_steps[c.step];
        const RenderQuality plain = DesktopWindow::plain_frame(chosen);
        EXPECT_EQ(plain.shadow_size, 0);
        EXPECT_EQ(plain.samples, 0);
        EXPECT_EQ(plain.scale, 1.0f);
        EXPECT_EQ(plain.draw_distance, chosen.draw_distance);

        for (int frame = 0; frame < 3; ++frame) {
            window->set_graphics(c.choice);
            window->draw(*engine_, 0.0, nullptr, 0.0f);
            const bool first_plain = c.plain && frame == 0;
            EXPECT_TRUE(window->drawn_quality() == (first_plain ? plain : chosen)) << "frame " << frame;
            window->swap();
            EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << "started after the first frame";
        }
        // The inspector started with the first frame: it opens and draws.
        window->inspector().toggle();
        window->draw(*engine_, 0.0, nullptr, 0.0f);
        EXPECT_TRUE(window->inspector().open());
        window->swap();
    }
}

} // namespace
} // namespace vantor
