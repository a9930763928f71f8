// One inspector frame drawn over the running Gameplay scene into an offscreen GL 3.3 core context:
// no GL error, and the panels are there. With VANTOR_INSPECTOR_PNG=FILE the frame is also written
// to FILE, to look at.

#include "desktop/inspector.hpp"
#include "frontend/instruction.hpp"
#include "support/gameplay_fixture.hpp"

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
        setenv("SDL_VIDEODRIVER", "offscreen", 0); // an X server from xvfb-run works as well
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = SDL_CreateWindow("inspector", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        SDL_GL_MakeCurrent(window, context);
        test::GameplayTest::SetUp();
        run(1);
        Instruction::instance.get()->InstructionOk();
        run(5);
    }
    void TearDown() override {
        inspector.reset(); // before its GL context goes
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<Inspector> inspector = std::make_unique<Inspector>();
};

TEST_F(InspectorDraw, OneFrameOfEveryPanelDrawsWithoutAGlError) {
    ASSERT_TRUE(inspector->init(window, context));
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
