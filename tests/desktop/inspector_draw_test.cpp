// One inspector frame drawn over the running Gameplay scene into an offscreen GL 3.3 core context:
// no GL error, and the panels are there. With VANTOR_INSPECTOR_PNG=FILE the frame is also written
// to FILE, to look at.

#include "desktop/inspector.hpp"
#include "frontend/instruction.hpp"
#include "support/gameplay_fixture.hpp"
#include "support/offscreen_gl.hpp"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <vector>

namespace vantor {
namespace {

constexpr int width = 1280;
constexpr int height = 720;

class InspectorDraw : public test::GameplayTest {
protected:
    void SetUp() override {
        // The inspector draws into the window's own frame, width x height.
        gl = std::make_unique<test::OffscreenGl>(
            test::OffscreenGl::Options{.window_size = {width, height}, .title = "inspector"});
        ASSERT_TRUE(gl->ok()) << gl->error();
        test::GameplayTest::SetUp();
        run(1);
        Instruction::instance.get()->InstructionOk();
        run(5);
    }
    void TearDown() override {
        inspector.reset(); // before its GL context goes
        gl.reset();
    }
    std::unique_ptr<test::OffscreenGl> gl;
    std::unique_ptr<Inspector> inspector = std::make_unique<Inspector>();
};

TEST_F(InspectorDraw, OneFrameOfEveryPanelDrawsWithoutAGlError) {
    ASSERT_TRUE(inspector->init(gl->window(), gl->context()));
    EXPECT_FALSE(inspector->open());
    // Closed, it only keeps the frame times for the graph.
    for (int i = 0; i < 300; ++i)
        inspector->draw(engine, 3.0f + static_cast<float>((i * 7) % 11) * 0.4f + (i % 60 == 0 ? 9.0f : 0.0f));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    inspector->toggle();
    ASSERT_TRUE(inspector->open());
    inspector->select(engine.scene()->find_with_tag("Player"));
    const float background[3] = {0.18f, 0.22f, 0.27f};
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    for (int frame = 0; frame < 3; ++frame) { // the first frame lays the windows out
        run(1);
        glViewport(0, 0, width, height);
        glClearColor(background[0], background[1], background[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        inspector->draw(engine, 4.0f + static_cast<float>(frame));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "frame " << frame;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::size_t drawn = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 3)
        if (std::abs(pixels[i] - 46) > 8 || std::abs(pixels[i + 2] - 69) > 8) ++drawn;
    EXPECT_GT(drawn, pixels.size() / 3 / 2) << "the panels cover most of the screen";
    if (const char* file = std::getenv("VANTOR_INSPECTOR_PNG")) {
        stbi_flip_vertically_on_write(1);
        EXPECT_NE(stbi_write_png(file, width, height, 3, pixels.data(), width * 3), 0);
    }
    // Closed, it draws nothing and takes no events.
    inspector->toggle();
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    EXPECT_FALSE(inspector->handle(click));
}

} // namespace
} // namespace vantor
