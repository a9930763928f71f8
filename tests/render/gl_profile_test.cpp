// The renderer's GL profile: every shader program links under the version line of the context it
// runs on, OpenGL 3.3 core (the desktop) and OpenGL ES 3.0 (Mesa's ES driver on SDL's offscreen
// video driver, over EGL), and on the ES context the 3D view and the interface draw a real level.

#include "app/session.hpp"
#include "core/store_keys.hpp"
#include "frontend/instruction.hpp"
#include "platform/core/engine.hpp"
#include "render/gl_profile.hpp"
#include "render/shader_programs.hpp"
#include "render/ui_renderer.hpp"
#include "render/world_renderer.hpp"
#include "support/offscreen_gl.hpp"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {
namespace {

constexpr int width = 320;
constexpr int height = 180;

std::string gl_string(GLenum name) {
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

// Links every program of the table under `profile`; the failures, one line each.
std::string link_all(const render::GlProfile& profile) {
    std::string failures;
    for (const render::ProgramSource& source : render::program_sources) {
        std::string error;
        const unsigned program = render::link_program(profile, source.program, error);
        if (program) {
            glDeleteProgram(program);
        } else {
            failures += std::string(source.name) + ": " + error + "\n";
        }
    }
    return failures;
}

TEST(ShaderSources, NoPartCarriesItsOwnVersionLine) {
    for (const render::ProgramSource& source : render::program_sources) {
        for (int i = 0; i < source.vertex_count; ++i)
            EXPECT_EQ(std::string_view(source.vertex[static_cast<std::size_t>(i)]).find("#version"),
                      std::string_view::npos)
                << source.name;
        for (int i = 0; i < source.fragment_count; ++i)
            EXPECT_EQ(std::string_view(source.fragment[static_cast<std::size_t>(i)]).find("#version"),
                      std::string_view::npos)
                << source.name;
    }
}

TEST(CoreProfile, EveryProgramLinksUnderTheCoreVersionLine) {
    test::OffscreenGl gl;
    ASSERT_EQ(gl.error(), "") << "no GL 3.3 core context";
    const render::GlProfile profile = render::GlProfile::current();
    EXPECT_EQ(profile.api, render::GlApi::core33) << gl_string(GL_VERSION);
    EXPECT_EQ(std::string_view(profile.shader_header()).substr(0, 17), "#version 330 core");
    EXPECT_EQ(link_all(profile), "");
}

class EsProfile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(gl.error(), "") << "no OpenGL ES 3.0 context";
        ASSERT_EQ(gl_string(GL_VERSION).rfind("OpenGL ES 3", 0), 0u) << gl_string(GL_VERSION);
        frame_buffer.emplace(glm::ivec2(width, height), test::GlTarget::Depth::depth24);
    }
    test::OffscreenGl gl{{.api = render::GlApi::es30, .title = "profile test"}};
    std::optional<test::GlTarget> frame_buffer; // a colour and depth target to draw into
};

TEST_F(EsProfile, TheContextIsReadAsEsAndEveryProgramLinksUnderTheEsVersionLine) {
    const render::GlProfile profile = render::GlProfile::current();
    EXPECT_EQ(profile.api, render::GlApi::es30);
    EXPECT_EQ(std::string_view(profile.shader_header()).substr(0, 15), "#version 300 es");
    EXPECT_EQ(std::string(profile.version_line()), "#version 300 es");
    EXPECT_EQ(link_all(profile), "") << "GLSL " << gl_string(GL_SHADING_LANGUAGE_VERSION);
}

// The version line is what makes the sources ES: under the core line an ES context refuses them.
TEST_F(EsProfile, TheCoreVersionLineIsRefusedByTheEsContext) {
    std::string error;
    const unsigned program =
        render::link_program(render::GlProfile{render::GlApi::core33}, render::Program::world_sky, error);
    EXPECT_EQ(program, 0u);
    EXPECT_NE(error.find("world sky shader"), std::string::npos) << error;
}

// Level 3 in the ES context: the 3D view and the HUD draw into the target without a GL error, and
// the picture is a city under a sky, not the clear colour.
TEST_F(EsProfile, ALevelDrawsThroughTheWorldAndInterfaceRenderers) {
    SessionOptions options;
    options.scenes_dir = std::filesystem::path(VANTOR_SOURCE_DIR) / "scenes";
    options.save_dir = std::filesystem::temp_directory_path() / "vantor-es-profile-test";
    std::filesystem::remove_all(options.save_dir);
    auto session = std::make_unique<Session>(options);
    ASSERT_EQ(session->start(), std::nullopt);
    Engine& engine = session->engine();
    engine.store().set_int(keys::Levels, 3);
    ASSERT_EQ(engine.load_scene_now("Gameplay"), std::nullopt);
    session->frame(1.0 / 60);
    if (Instruction::instance) Instruction::instance->InstructionOk();
    for (int i = 0; i < 10; ++i)
        session->frame(1.0 / 60);

    WorldRenderer world;
    UiRenderer ui;
    std::string error;
    ASSERT_TRUE(world.init(error)) << error;
    ASSERT_TRUE(ui.init(error)) << error;
    while (glGetError() != GL_NO_ERROR) {
    }
    frame_buffer->bind();
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    engine.set_screen_size(glm::vec2(width, height));
    world.draw(*engine.scene(), {width, height}, 1.0);
    frame_buffer->bind();
    ui.draw(*engine.scene(), engine.ui_screen(), engine.input());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_GT(world.stats().instances, 80) << "the city and the level";
    EXPECT_GT(ui.stats().draw_calls, 0) << "the HUD";

    const std::vector<unsigned char> rgba = frame_buffer->pixels();
    int clear = 0, distinct_rows = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i] == 255 && rgba[i + 1] == 0 && rgba[i + 2] == 255) ++clear;
    for (int y = 1; y < height; ++y) {
        const std::size_t a = static_cast<std::size_t>(y - 1) * width * 4, b = static_cast<std::size_t>(y) * width * 4;
        if (!std::equal(rgba.begin() + static_cast<long>(a), rgba.begin() + static_cast<long>(a + width * 4),
                        rgba.begin() + static_cast<long>(b)))
            ++distinct_rows;
    }
    EXPECT_EQ(clear, 0) << "every pixel drawn";
    EXPECT_GT(distinct_rows, height / 2) << "a picture, not a flat colour";
    session.reset();
    std::filesystem::remove_all(options.save_dir);
}

} // namespace
} // namespace vantor
