// The 3D view drawn into an offscreen GL context and read back: sky, lit shapes, hidden trigger
// volumes, the draw calls of a whole level and the sun's shadow. With VANTOR_WORLD_PICTURES set to a
// folder, the level pictures are also written there as PNG files to look at.

#include "app/game_classes.hpp"
#include "core/store_keys.hpp"
#include "render/world_renderer.hpp"
#include "frontend/instruction.hpp"
#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"

#include <SDL.h>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace vantor {
namespace {

namespace fs = std::filesystem;
constexpr int width = 320;
constexpr int height = 180;

// A hidden window's GL 3.3 core context and a colour target of width x height to draw into.
class GlContext {
public:
    GlContext() {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0); // no screen needed
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error_ = SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window_ = SDL_CreateWindow("world test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) {
            error_ = SDL_GetError();
            return;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            error_ = SDL_GetError();
            return;
        }
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    }
    ~GlContext() {
        if (context_) {
            glDeleteFramebuffers(1, &fbo_);
            glDeleteRenderbuffers(1, &colour_);
            SDL_GL_DeleteContext(context_);
        }
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    const std::string& error() const { return error_; }
    void bind() const { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }

private:
    std::string error_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    GLuint fbo_ = 0, colour_ = 0;
};

struct Image {
    int w = width, h = height;
    std::vector<unsigned char> rgba;
    // From the top left, as a picture is read.
    glm::vec3 at(int x, int y) const {
        const std::size_t i =
            (static_cast<std::size_t>(height - 1 - y) * width + static_cast<std::size_t>(x)) * 4;
        return glm::vec3(rgba[i], rgba[i + 1], rgba[i + 2]) / 255.0f;
    }
    void write_png(const fs::path& file) const {
        stbi_flip_vertically_on_write(1);
        stbi_write_png(file.c_str(), w, h, 4, rgba.data(), w * 4);
    }
};

class WorldRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(gl.error(), "") << "no GL 3.3 core context";
        std::string error;
        ASSERT_TRUE(renderer.init(error)) << error;
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Loads a scene made of `objects` (scene file text) as the running scene.
    Scene& load(const std::string& objects) {
        std::ofstream(dir / "Test.json") << R"({"scene": "Test", "objects": [)" << objects << "]}";
        if (auto err = engine.load_scene_now("Test")) throw std::runtime_error(*err);
        return *engine.scene();
    }
    Image draw(const Scene& scene, double time = 1.0) {
        gl.bind();
        renderer.draw(scene, {width, height}, time);
        Image image;
        image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
        return image;
    }
    // A 960x540 picture, drawn into a target of its own.
    Image draw_large(const Scene& scene, double time) {
        Image image;
        image.w = 960;
        image.h = 540;
        GLuint fbo = 0, colour = 0;
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, image.w, image.h);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        renderer.draw(scene, {image.w, image.h}, time);
        image.rgba.resize(static_cast<std::size_t>(image.w) * image.h * 4);
        glReadPixels(0, 0, image.w, image.h, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &colour);
        return image;
    }
    // Where a world point shows in the picture of a camera at `eye` looking at `target` (60 degrees).
    static glm::ivec2 project(glm::vec3 eye, glm::vec3 target, glm::vec3 point) {
        const glm::mat4 vp =
            glm::perspectiveLH_NO(glm::radians(60.0f), float(width) / height, 0.25f, 1500.0f) *
            glm::lookAtLH(eye, target, glm::vec3(0, 1, 0));
        const glm::vec4 c = vp * glm::vec4(point, 1.0f);
        const glm::vec2 ndc = glm::vec2(c) / c.w;
        return {int((ndc.x * 0.5f + 0.5f) * width), int((0.5f - ndc.y * 0.5f) * height)};
    }
    static void aim(Scene& scene, const char* camera, glm::vec3 target) {
        scene.find_by_name(camera)->transform().look_at(target);
    }

    GlContext gl;
    WorldRenderer renderer;
    fs::path dir = fs::temp_directory_path() / ("vantor-world-" + std::to_string(::getpid()));
    Engine engine{game_classes(), dir};
};

float brightness(glm::vec3 c) {
    return (c.x + c.y + c.z) / 3.0f;
}

TEST_F(WorldRendererTest, WithoutACameraTheSkyIsAGradientDeeperBlueAbove) {
    const Image image = draw(load(""));
    const glm::vec3 top = image.at(width / 2, 0);
    const glm::vec3 middle = image.at(width / 2, height / 2);
    EXPECT_GT(top.z, top.x + 0.2f) << "blue above";
    EXPECT_LT(brightness(top), brightness(middle)) << "pale towards the horizon";
    EXPECT_GT(brightness(middle), 0.75f);
}

TEST_F(WorldRendererTest, ABoxInFrontOfTheCameraShowsItsColourLit) {
    Scene& scene = load(R"({"name": "Cam", "position": [0, 1, -6], "components": [{"type": "Camera"}]},
        {"name": "Box", "position": [0, 1, 0], "components": [{"type": "Mesh", "shape": "box", "size": [2, 2, 2],
         "color": [0.8, 0.15, 0.1]}]})");
    const Image image = draw(scene);
    const glm::vec3 c = image.at(width / 2, height / 2);
    EXPECT_GT(c.x, 0.3f);
    EXPECT_GT(c.x, c.y * 2.0f);
    EXPECT_GT(c.x, c.z * 2.0f);
    EXPECT_EQ(renderer.stats().instances, 1);
}

// Shapes out of the camera's view are not sent to the driver, and the sun's shadow of one out of
// view still falls into it.
TEST_F(WorldRendererTest, ShapesOutOfViewAreNotDrawnButTheirShadowsAre) {
    const char* camera = R"({"name": "Cam", "position": [0, 3, -8], "components": [{"type": "Camera"}]},
        {"name": "Ground", "position": [0, 0, 0], "components": [{"type": "Mesh", "shape": "plane", "size": [80, 1, 80],
         "color": [0.7, 0.7, 0.7]}]})";
    Scene& scene = load(std::string(camera) + R"(,
        {"name": "Behind", "position": [0, 1, -30], "components": [{"type": "Mesh", "shape": "box", "size": [2, 2, 2]}]},
        {"name": "Left", "position": [-60, 1, 0], "components": [{"type": "Mesh", "shape": "box", "size": [2, 2, 2]}]})");
    draw(scene);
    EXPECT_EQ(renderer.stats().instances, 1) << "the ground only";
    // A block high in the air behind the camera, towards the sun: out of sight, its shadow falls on
    // the ground in sight.
    const char* ahead = R"({"name": "Cam", "position": [0, 3, 0], "components": [{"type": "Camera"}]},
        {"name": "Ground", "position": [0, 0, 0], "components": [{"type": "Mesh", "shape": "plane", "size": [80, 1, 80],
         "color": [0.7, 0.7, 0.7]}]})";
    const glm::vec3 target(6.1f, 0.0f, 5.2f); // 8 m along the shadows' direction on the ground
    Scene& plain = load(ahead);
    aim(plain, "Cam", target);
    const Image lit = draw(plain);
    Scene& block = load(std::string(ahead) + R"(,
        {"name": "Block", "position": [-9.16, 25, -7.75], "components": [{"type": "Mesh", "shape": "box", "size": [6, 6, 6]}]})");
    aim(block, "Cam", target);
    const Image shaded = draw(block);
    EXPECT_EQ(renderer.stats().instances, 1) << "the block is out of view";
    float darker = 0.0f;
    for (int y = height / 2; y < height; y += 4)
        for (int x = 0; x < width; x += 4)
            darker = std::max(darker, brightness(lit.at(x, y)) - brightness(shaded.at(x, y)));
    EXPECT_GT(darker, 0.1f) << "the block's shadow falls in the view";
}

// Below High the view is drawn smaller and scaled up to the whole target, the same scene in the
// same place; the fog closes in with the draw distance.
TEST_F(WorldRendererTest, LowerQualityDrawsTheSamePictureAtALowerResolution) {
    Scene& scene = load(R"({"name": "Cam", "position": [0, 1, -6], "components": [{"type": "Camera"}]},
        {"name": "Box", "position": [0, 1, 0], "components": [{"type": "Mesh", "shape": "box", "size": [2, 2, 2],
         "color": [0.8, 0.15, 0.1]}]})");
    const Image high = draw(scene);
    renderer.set_quality(quality_steps[low_step]);
    const Image low = draw(scene);
    EXPECT_EQ(renderer.quality(), quality_steps[low_step]);
    int differ = 0;
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2)
            if (glm::length(high.at(x, y) - low.at(x, y)) > 0.2f) ++differ;
    EXPECT_LT(differ, (width / 2) * (height / 2) / 20) << "the same picture, softer edges only";
    EXPECT_GT(low.at(width / 2, height / 2).x, 0.3f) << "the box where it was";
    EXPECT_GT(brightness(low.at(2, 2)), 0.5f) << "the sky reaches the corner: the whole target is drawn";
    renderer.set_quality(RenderQuality{});
    EXPECT_EQ(draw(scene).rgba, high.rgba) << "High again is the picture as before";
}

TEST_F(WorldRendererTest, ATriggerVolumeWithoutAMeshDrawsNothing) {
    const Image sky =
        draw(load(R"({"name": "Cam", "position": [0, 1, -6], "components": [{"type": "Camera"}]})"));
    Scene& scene = load(R"({"name": "Cam", "position": [0, 1, -6], "components": [{"type": "Camera"}]},
        {"name": "Zone", "position": [0, 1, 0], "components": [{"type": "Collider", "size": [3, 3, 3], "trigger": true}]})");
    const Image image = draw(scene);
    EXPECT_EQ(renderer.stats().instances, 0);
    EXPECT_EQ(image.rgba, sky.rgba);
}

// A building's facade is walls and a grid of windows, clean: no pixel stands out from all four of
// its neighbours (the noise of a window grid that changed from pixel to pixel).
TEST_F(WorldRendererTest, AFacadeShowsACleanWindowGrid) {
    Scene& scene = load(R"({"name": "Cam", "position": [22, 6, 8], "components": [{"type": "Camera"}]},
        {"name": "Hotel", "position": [30, 9, 40], "components": [{"type": "Mesh", "shape": "building", "size": [30, 18, 40],
         "color": [0.79, 0.86, 0.71]}]})");
    aim(scene, "Cam", {30, 9, 20});
    const Image image = draw_large(scene, 1.0);
    const auto at = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * image.w + static_cast<std::size_t>(x)) * 4;
        return (image.rgba[i] + image.rgba[i + 1] + image.rgba[i + 2]) / (3.0f * 255.0f);
    };
    // The middle of the near wall, away from its edges and the roof.
    int lone = 0;
    for (int y = image.h * 3 / 10; y < image.h * 8 / 10; ++y)
        for (int x = image.w / 10; x < image.w * 6 / 10; ++x) {
            const float c = at(x, y);
            const auto apart = [&](float n) { return std::abs(c - n) > 0.06f; };
            lone += apart(at(x - 1, y)) && apart(at(x + 1, y)) && apart(at(x, y - 1)) && apart(at(x, y + 1));
        }
    EXPECT_LT(lone, 20) << lone << " lone pixels";
}

// A knocked-out fighter's figure lies flat: where its head was, the sky shows again.
TEST_F(WorldRendererTest, AKnockedOutFighterLiesFlat) {
    const std::string camera =
        R"({"name": "Cam", "position": [0, 1.2, -4], "components": [{"type": "Camera"}]},)";
    const auto person = [](int health) {
        return R"({"name": "Enemy", "components": [{"type": "Collider", "shape": "capsule", "radius": 0.35,
               "height": 1.8, "center": [0, 0.9, 0]}, {"type": "Fighter", "health": )" +
               std::to_string(health) +
               R"(, "team": "enemy"}], "children": [{"name": "Body", "position": [0, 0.9, 0], "components": [{"type": "Mesh",
               "shape": "person", "size": [0.7, 1.8, 0.7], "color": [0.17, 0.17, 0.2], "accent": [0.75, 0.22, 0.17]}]}]})";
    };
    const glm::ivec2 head = project({0, 1.2f, -4}, {0, 1.2f, 0}, {0, 1.7f, 0});
    const glm::vec3 standing = draw(load(camera + person(100))).at(head.x, head.y);
    const glm::vec3 lying = draw(load(camera + person(0))).at(head.x, head.y);
    EXPECT_GT(brightness(lying), brightness(standing) + 0.2f) << "the sky behind, not the head";
    EXPECT_GT(lying.z, lying.x);
}

// Moving water drawn see-through shows its own colour, as its opaque twin beside it does, not the
// unlit far side of its box.
TEST_F(WorldRendererTest, SeeThroughWaterLooksLikeItsOpaqueTwin) {
    Scene& scene = load(R"({"name": "Cam", "position": [0, 6, -12], "components": [{"type": "Camera"}]},
        {"name": "Water", "position": [-6, 0, 0], "components": [{"type": "Mesh", "shape": "box", "size": [10, 0.1, 30],
         "color": [0.25, 0.56, 0.77, 0.92]}, {"type": "Effect", "kind": "water"}]},
        {"name": "Twin", "position": [6, 0, 0], "components": [{"type": "Mesh", "shape": "box", "size": [10, 0.1, 30],
         "color": [0.25, 0.56, 0.77, 1]}]})");
    aim(scene, "Cam", {0, 0, 0});
    const Image image = draw(scene);
    const glm::ivec2 water = project({0, 6, -12}, {0, 0, 0}, {-6, 0, 0});
    const glm::ivec2 twin = project({0, 6, -12}, {0, 0, 0}, {6, 0, 0});
    EXPECT_NEAR(brightness(image.at(water.x, water.y)), brightness(image.at(twin.x, twin.y)), 0.08f);
}

TEST_F(WorldRendererTest, TheSunsShadowDarkensTheGroundBehindABox) {
    Scene& scene = load(R"({"name": "Cam", "position": [0, 14, -12], "components": [{"type": "Camera"}]},
        {"name": "Ground", "components": [{"type": "Mesh", "shape": "plane", "size": [60, 0, 60], "color": [0.8, 0.8, 0.75]}]},
        {"name": "Box", "position": [0, 2, 0], "components": [{"type": "Mesh", "shape": "box", "size": [2, 4, 2]}]})");
    aim(scene, "Cam", {0, 0, 0});
    const Image image = draw(scene);
    const glm::vec3 eye{0, 14, -12};
    // The sun stands high in the south-west (-x, -z): the box's shadow falls to the north-east.
    const glm::ivec2 shade = project(eye, {0, 0, 0}, {1.6f, 0, 1.5f});
    const glm::ivec2 lit = project(eye, {0, 0, 0}, {-3.5f, 0, 1.5f});
    if (const char* out = std::getenv("VANTOR_WORLD_PICTURES")) image.write_png(fs::path(out) / "shadow.png");
    const glm::vec3 dark = image.at(shade.x, shade.y);
    const glm::vec3 bright = image.at(lit.x, lit.y);
    EXPECT_LT(brightness(dark), brightness(bright) * 0.8f);
    EXPECT_GT(brightness(dark), 0.12f) << "no pure black in the shade";
}

// Level 3 of the real Gameplay scene, started and its briefing confirmed.
class LevelTest : public WorldRendererTest {
protected:
    Scene& start_level(int level) {
        gameplay.program_start();
        gameplay.store().set_int(keys::Levels, level);
        auto err = gameplay.load_scene_now("Gameplay");
        EXPECT_FALSE(err) << *err;
        gameplay.frame(1.0 / 60);
        if (Instruction::instance) Instruction::instance->InstructionOk();
        for (int i = 0; i < 30; ++i)
            gameplay.frame(1.0 / 60);
        return *gameplay.scene();
    }
    Engine gameplay{game_classes(), VANTOR_SOURCE_DIR "/scenes"};
};

TEST_F(LevelTest, AWholeLevelDrawsInAFewDozenDrawCalls) {
    Scene& scene = start_level(3);
    draw(scene);
    EXPECT_LE(renderer.stats().draw_calls, 40);
    EXPECT_GT(renderer.stats().instances, 80) << "the city and the level";
}

// Pictures of levels from a few places, written when VANTOR_WORLD_PICTURES names a folder.
TEST_F(LevelTest, Pictures) {
    const char* out = std::getenv("VANTOR_WORLD_PICTURES");
    if (!out) GTEST_SKIP() << "VANTOR_WORLD_PICTURES not set";
    struct Shot {
        int level;
        const char* name;
        glm::vec3 eye, target;
    };
    for (const Shot& s :
         {Shot{3, "level3_hero", {-30, 0, 0}, {0, 0, 0}}, Shot{3, "city_high", {-60, 80, -190}, {0, 0, -60}},
          Shot{4, "level4_tower", {0, 30, 80}, {30, 40, 140}}, Shot{8, "beach", {90, 25, -80}, {150, 0, -20}},
          Shot{4, "level4_lobby_fire", {40, 4, 112}, {30, 2, 126}},
          Shot{4, "level4_roof_fire", {8, 80, 118}, {22, 72, 134}}, Shot{3, "arrow", {2, 5, -3}, {0, 3, 0}},
          Shot{3, "facade", {22, 6, 8}, {30, 9, 20}}}) {
        Scene& scene = start_level(s.level);
        GameObject* hero = scene.find_with_tag("Player");
        glm::vec3 eye = s.eye;
        glm::vec3 target = s.target;
        if (std::string(s.name) == "level3_hero" && hero) {
            target = hero->transform().position() + glm::vec3(0, 1.2f, 0);
            eye = target - hero->transform().forward() * 6.0f + glm::vec3(0, 2.5f, 0);
        }
        auto cam = scene.make_object("ShotCamera");
        cam->add_component(std::make_shared<Camera>());
        cam->transform().set_position(eye);
        cam->transform().look_at(target);
        scene.add_root(cam);
        draw_large(scene, 2.0).write_png(fs::path(out) / (std::string(s.name) + ".png"));
    }
    // The hero flying, seen from the side.
    {
        Scene& scene = start_level(3);
        GameObject* hero = scene.find_with_tag("Player");
        ASSERT_TRUE(hero);
        hero->get_component<Animator>()->set_bool("isFlying", true);
        hero->transform().set_position(hero->transform().position() + glm::vec3(0, 6, 0));
        auto cam = scene.make_object("ShotCamera");
        cam->add_component(std::make_shared<Camera>());
        const glm::vec3 at = hero->transform().position() + glm::vec3(0, 1, 0);
        cam->transform().set_position(at + hero->transform().right() * -4.0f + glm::vec3(0, 1, 0));
        cam->transform().look_at(at);
        scene.add_root(cam);
        draw_large(scene, 2.0).write_png(fs::path(out) / "flying.png");
    }
    // The main menu's backdrop after 20 s of its camera's drift.
    gameplay.program_start();
    auto err = gameplay.load_scene_now("Main_Menu");
    ASSERT_FALSE(err) << *err;
    for (int i = 0; i < 20 * 60; ++i)
        gameplay.frame(1.0 / 60);
    draw_large(*gameplay.scene(), 20.0).write_png(fs::path(out) / "menu.png");
}

} // namespace
} // namespace vantor
