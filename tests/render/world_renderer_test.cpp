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
#include "platform/kit/fighter.hpp"
#include "support/counting_new.hpp"
#include "support/offscreen_gl.hpp"

#include <SDL.h>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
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
        frame_buffer.emplace(glm::ivec2(width, height));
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
        frame_buffer->bind();
        renderer.draw(scene, {width, height}, time);
        Image image;
        image.rgba = frame_buffer->pixels();
        return image;
    }
    // A 960x540 picture, drawn into a target of its own.
    Image draw_large(const Scene& scene, double time) {
        Image image;
        image.w = 960;
        image.h = 540;
        const test::GlTarget large({image.w, image.h});
        renderer.draw(scene, {image.w, image.h}, time);
        image.rgba = large.pixels();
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

    test::OffscreenGl gl{{.title = "world test"}};
    std::optional<test::GlTarget> frame_buffer; // width x height, colour only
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

// How a fight shows on an enemy: a health bar over its head (green when full, the right half dark
// after half its health went), a white-hot flash of its figure as it is hit, and gold stars over it
// once it is knocked out. The fighter's state moves with the engine's own frames.
TEST_F(WorldRendererTest, AnEnemyShowsItsHealthItsHitAndItsKnockOut) {
    const glm::vec3 eye{0, 1.5f, -4};
    const std::string scene_text =
        R"({"name": "Cam", "position": [0, 1.5, -4], "components": [{"type": "Camera"}]},
           {"name": "Enemy", "components": [{"type": "Collider", "shape": "capsule", "radius": 0.35,
             "height": 1.8, "center": [0, 0.9, 0]}, {"type": "Fighter", "health": 100, "team": "enemy"}],
            "children": [{"name": "Body", "position": [0, 0.9, 0], "components": [{"type": "Mesh",
             "shape": "person", "size": [0.7, 1.8, 0.7], "color": [0.17, 0.17, 0.2], "accent": [0.75, 0.22, 0.17]}]}]})";
    Scene& scene = load(scene_text);
    auto& fighter = *scene.find_by_name("Enemy")->get_component<Fighter>();
    // The bar's two ends, 0.35 m over the head (the figure's cap tops out at about 1.73 m), and its chest.
    const glm::ivec2 left = project(eye, {0, 1.5f, 0}, {-0.33f, 2.08f, 0});
    const glm::ivec2 right = project(eye, {0, 1.5f, 0}, {0.33f, 2.08f, 0});
    const glm::ivec2 chest = project(eye, {0, 1.5f, 0}, {0, 1.24f, 0});
    const Image full = draw(scene);
    const glm::vec3 l = full.at(left.x, left.y), r = full.at(right.x, right.y);
    EXPECT_GT(l.y, l.x + 0.2f) << "green on the left";
    EXPECT_GT(r.y, r.z + 0.2f) << "and on the right";
    const glm::vec3 chest_before = full.at(chest.x, chest.y);

    fighter.take_damage(50.0f, nullptr);
    const Image hit = draw(scene);
    EXPECT_GT(brightness(hit.at(chest.x, chest.y)), brightness(chest_before) + 0.3f) << "the flash";
    const glm::vec3 l2 = hit.at(left.x, left.y), r2 = hit.at(right.x, right.y);
    EXPECT_GT(l2.x, 0.5f) << "half full: yellow, brightened by the flash";
    EXPECT_LT(brightness(r2), 0.3f) << "the empty half dark";
    for (int i = 0; i < 12; ++i) // 0.2 s: the flash is over
        engine.frame(1.0 / 60);
    EXPECT_NEAR(brightness(draw(scene).at(chest.x, chest.y)), brightness(chest_before), 0.05f);

    const auto gold_pixels = [](const Image& image) {
        int n = 0;
        for (int y = 0; y < image.h; ++y)
            for (int x = 0; x < image.w; ++x) {
                const glm::vec3 c = image.at(x, y);
                n += c.x > 0.8f && c.y > 0.6f && c.z < 0.4f;
            }
        return n;
    };
    const int gold_standing = gold_pixels(draw(scene));
    fighter.take_damage(50.0f, nullptr);
    for (int i = 0; i < 30; ++i)
        engine.frame(1.0 / 60);
    const Image down = draw(scene);
    EXPECT_GT(gold_pixels(down), gold_standing + 20) << "stars over the fallen enemy";
    if (const char* out = std::getenv("VANTOR_WORLD_PICTURES")) down.write_png(fs::path(out) / "knock_out.png");
    for (int i = 0; i < 250; ++i) // past the stars' 4 s
        engine.frame(1.0 / 60);
    EXPECT_LE(gold_pixels(draw(scene)), gold_standing + 2);
}

// An enemy right before the camera (between it and the hero, as in level 7's alley) shows no bar:
// at that distance a bar would lie across the view and the buttons. A step farther it shows.
TEST_F(WorldRendererTest, AnEnemyBesideTheCameraShowsNoBar) {
    const auto scene_at = [](float eye_z) {
        return R"({"name": "Cam", "position": [0, 1.9, )" + std::to_string(eye_z) +
               R"(], "components": [{"type": "Camera"}]},
           {"name": "Enemy", "components": [{"type": "Collider", "shape": "capsule", "radius": 0.35,
             "height": 1.8, "center": [0, 0.9, 0]}, {"type": "Fighter", "health": 100, "team": "enemy"}],
            "children": [{"name": "Body", "position": [0, 0.9, 0], "components": [{"type": "Mesh",
             "shape": "person", "size": [0.7, 1.8, 0.7], "color": [0.17, 0.17, 0.2], "accent": [0.75, 0.22, 0.17]}]}]})";
    };
    const auto green_pixels = [](const Image& image) {
        int n = 0;
        for (int y = 0; y < image.h; ++y)
            for (int x = 0; x < image.w; ++x) {
                const glm::vec3 c = image.at(x, y);
                n += c.y > c.x + 0.25f && c.y > c.z + 0.25f;
            }
        return n;
    };
    EXPECT_GT(green_pixels(draw(load(scene_at(-3.5f)))), 20) << "the bar 3.5 m from the eye";
    EXPECT_EQ(green_pixels(draw(load(scene_at(-1.5f)))), 0) << "none 1.5 m from the eye";
}

// The electric bolt leaves a cyan trail where it travelled within the last 0.3 s, and none once it
// has stood still a while; the laser's beam ends on the struck enemy in its line.
TEST_F(WorldRendererTest, TheBoltLeavesATrailAndTheBeamEndsOnTheEnemyItHits) {
    const glm::vec3 eye{0, 1, -6};
    Scene& scene = load(R"({"name": "Cam", "position": [0, 1, -6], "components": [{"type": "Camera"}]},
        {"name": "Bolt", "position": [-2, 1, 0], "components": [{"type": "Mesh", "shape": "sphere",
          "size": [0.3, 0.3, 0.3], "color": [0.31, 0.89, 1, 0.9]}, {"type": "Effect", "kind": "bolt"}]})");
    const auto cyan = [](glm::vec3 c) { return c.z > 0.6f && c.y > 0.5f && c.x < 0.75f * c.z; };
    const glm::ivec2 between = project(eye, {0, 1, 0}, {0, 1, 0});
    draw(scene, 1.0);
    scene.find_by_name("Bolt")->transform().set_position({-1, 1, 0});
    draw(scene, 1.04);
    scene.find_by_name("Bolt")->transform().set_position({1, 1, 0});
    EXPECT_TRUE(cyan(draw(scene, 1.08).at(between.x, between.y))) << "the trail where it went by";
    draw(scene, 1.5);
    EXPECT_FALSE(cyan(draw(scene, 1.6).at(between.x, between.y))) << "no trail once it stood still";

    Scene& beam_scene = load(R"({"name": "Cam", "position": [8, 1.5, 4], "rotation": [0, -90, 0], "components": [{"type": "Camera"}]},
        {"name": "Beam", "position": [0, 1.2, 4], "components": [{"type": "Mesh", "shape": "box",
          "size": [0.06, 0.06, 8], "color": [1, 0.3, 0.25, 0.95]}, {"type": "Effect", "kind": "beam"}]},
        {"name": "Enemy", "position": [0, 0, 3], "components": [{"type": "Collider", "shape": "capsule", "radius": 0.35,
          "height": 1.8, "center": [0, 0.9, 0]}, {"type": "Fighter", "health": 100, "team": "enemy"}],
         "children": [{"name": "Body", "position": [0, 0.9, 0], "components": [{"type": "Mesh",
          "shape": "person", "size": [0.7, 1.8, 0.7], "color": [0.17, 0.17, 0.2]}]}]})");
    const glm::vec3 beam_eye{8, 1.5f, 4};
    const glm::vec3 look = beam_eye + glm::vec3(-1, 0, 0);
    const glm::ivec2 far_end = project(beam_eye, look, {0, 1.2f, 7.2f});
    const auto red = [](glm::vec3 c) { return c.x > 0.6f && c.x > c.z + 0.25f; };
    EXPECT_TRUE(red(draw(beam_scene).at(far_end.x, far_end.y))) << "the whole beam, no one struck";
    beam_scene.find_by_name("Enemy")->get_component<Fighter>()->take_damage(10.0f, nullptr);
    const Image struck = draw(beam_scene);
    if (const char* out = std::getenv("VANTOR_WORLD_PICTURES")) struck.write_png(fs::path(out) / "beam.png");
    EXPECT_FALSE(red(struck.at(far_end.x, far_end.y))) << "it ends on the struck enemy";
}

// A heavy blow shakes the view a few centimetres for a quarter second; the scene's camera object
// stays where it is.
TEST_F(WorldRendererTest, AHeavyBlowShakesTheViewNotTheCamera) {
    Scene& scene = load(R"({"name": "Cam", "position": [0, 1.2, -4], "components": [{"type": "Camera"}]},
        {"name": "Post", "position": [0.4, 1, 0], "components": [{"type": "Mesh", "shape": "box", "size": [0.1, 2, 0.1],
          "color": [0.9, 0.2, 0.2]}]},
        {"name": "Enemy", "position": [-1, 0, 0], "components": [{"type": "Collider", "shape": "capsule", "radius": 0.35,
          "height": 1.8, "center": [0, 0.9, 0]}, {"type": "Fighter", "health": 100, "team": "enemy"}]})");
    const glm::vec3 camera_at = scene.find_by_name("Cam")->transform().position();
    scene.find_by_name("Enemy")->get_component<Fighter>()->take_blow(Blow{10.0f, 0.0f, true}, *scene.find_by_name("Cam"));
    std::vector<Image> shaken;
    for (double t : {1.01, 1.02, 1.03})
        shaken.push_back(draw(scene, t));
    EXPECT_EQ(scene.find_by_name("Cam")->transform().position(), camera_at);
    for (int i = 0; i < 20; ++i) // 0.33 s: the shake is over
        engine.frame(1.0 / 60);
    const Image still = draw(scene, 1.5);
    const auto differ = [](const Image& a, const Image& b) {
        int n = 0;
        for (std::size_t i = 0; i < a.rgba.size(); i += 4)
            n += std::abs(int(a.rgba[i]) - int(b.rgba[i])) > 40;
        return n;
    };
    int changed = 0;
    for (const Image& image : shaken)
        changed += differ(image, still);
    EXPECT_GT(changed, 30) << "the post's edges moved";
    EXPECT_EQ(differ(draw(scene, 1.6), still), 0) << "still again";
}

// A fighter knocked out in front of the view falls over in about half a second, not at once.
TEST_F(WorldRendererTest, AKnockedOutFighterFallsOverAMoment) {
    Scene& scene = load(R"({"name": "Cam", "position": [0, 1.2, -4], "components": [{"type": "Camera"}]},
        {"name": "Enemy", "components": [{"type": "Collider", "shape": "capsule", "radius": 0.35, "height": 1.8,
         "center": [0, 0.9, 0]}, {"type": "Fighter", "health": 100, "team": "enemy"}], "children": [{"name": "Body",
         "position": [0, 0.9, 0], "components": [{"type": "Mesh", "shape": "person", "size": [0.7, 1.8, 0.7],
         "color": [0.17, 0.17, 0.2], "accent": [0.75, 0.22, 0.17, 1]}]}]})");
    const glm::ivec2 head = project({0, 1.2f, -4}, {0, 1.2f, 0}, {0, 1.68f, 0});
    const glm::vec3 standing = draw(scene, 1.0).at(head.x, head.y);
    scene.find_by_name("Enemy")->get_component<Fighter>()->set_health(0);
    const glm::vec3 hit = draw(scene, 1.04).at(head.x, head.y);
    const glm::vec3 down = draw(scene, 2.0).at(head.x, head.y);
    EXPECT_LT(brightness(hit), brightness(standing) + 0.15f) << "still up just after the blow";
    EXPECT_GT(brightness(down), brightness(standing) + 0.2f) << "down a second later: the sky where the head was";
}

// The hero's emblem is on his cape too: seen from behind, its colour shows.
TEST_F(WorldRendererTest, TheHerosEmblemShowsFromBehind) {
    const auto yellow = [](const Image& image) {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const glm::vec3 c = image.at(x, y);
                n += c.x > 0.6f && c.y > 0.45f && c.z < 0.3f && c.x - c.z > 0.45f;
            }
        return n;
    };
    const std::string hero = R"({"name": "Hero", "position": [0, 0.9, 0], "components": [{"type": "Mesh",
        "shape": "hero", "size": [0.8, 1.8, 0.8], "color": [0.12, 0.35, 0.85], "accent": [1, 0.82, 0.1, 1]}]})";
    // The camera behind him (he faces +z), and for the picture's sake in front of him.
    const Image back = draw(load(R"({"name": "Cam", "position": [0, 1.3, -2.6], "components": [{"type": "Camera"}]},)" + hero));
    Scene& front_scene = load(R"({"name": "Cam", "position": [0, 1.3, 2.6], "components": [{"type": "Camera"}]},)" + hero);
    aim(front_scene, "Cam", {0, 1.3f, 0});
    const Image front = draw(front_scene);
    EXPECT_GT(yellow(back), 30) << "the emblem on the cape";
    EXPECT_GT(yellow(front), 30) << "the emblem on the chest";
}

// A marker over a person to rescue, and one on a drop point, still cover a good few pixels 50 m away.
TEST_F(WorldRendererTest, MarkersReadFromFiftyMetres) {
    struct Case {
        const char* shape;
        float height;
        glm::vec3 colour;
    };
    for (const Case& c : {Case{"marker", 2.5f, {1, 0.85f, 0.2f}}, Case{"drop_marker", 0.0f, {0.25f, 0.9f, 0.4f}}}) {
        Scene& scene = load(R"({"name": "Cam", "position": [0, 2, -50], "components": [{"type": "Camera"}]},
            {"name": "Marker", "position": [0, )" + std::to_string(c.height) + R"(, 0], "components": [{"type": "Mesh",
             "shape": ")" + c.shape + R"(", "size": [0.4, 0.4, 0.4], "color": [)" + std::to_string(c.colour.x) + ", " +
                            std::to_string(c.colour.y) + ", " + std::to_string(c.colour.z) + R"(, 0.9]}]})");
        const Image image = draw(scene);
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                n += glm::length(image.at(x, y) - c.colour) < 0.2f;
        // 26 pixels across at 720 lines is about 6 at these 180.
        EXPECT_GT(n, 25) << c.shape;
    }
}

// Figures in their poses, written when VANTOR_WORLD_PICTURES names a folder: the four skins from
// the front, behind and in flight, people in their poses, enemies, the garage's cars.
TEST_F(WorldRendererTest, FigurePictures) {
    const char* out = std::getenv("VANTOR_WORLD_PICTURES");
    if (!out) GTEST_SKIP() << "VANTOR_WORLD_PICTURES not set";
    const std::string ground = R"({"name": "Ground", "components": [{"type": "Mesh", "shape": "plane", "size": [80, 0, 80], "color": [0.81, 0.78, 0.73]}]},)";
    std::string heroes;
    const char* skins[4][2] = {{"[0.8, 0.12, 0.12]", "[0.95, 0.82, 0.1, 1]"}, {"[0.12, 0.35, 0.85]", "[0.93, 0.93, 0.9, 1]"},
                               {"[0.2, 0.62, 0.3]", "[0.12, 0.13, 0.19, 1]"}, {"[0.16, 0.16, 0.2]", "[0.31, 0.89, 1, 1]"}};
    for (int i = 0; i < 4; ++i)
        heroes += R"({"name": "H)" + std::to_string(i) + R"(", "position": [)" + std::to_string(-2.7 + 1.8 * i) +
                  R"(, 0.9, 0], "components": [{"type": "Mesh", "shape": "hero", "size": [0.8, 1.8, 0.8], "color": )" +
                  skins[i][0] + R"(, "accent": )" + skins[i][1] + R"(, "variant": )" + std::to_string(i) + "}]},";
    const auto shot = [&](const std::string& name, const std::string& objects, glm::vec3 eye, glm::vec3 target,
                          double time, const std::function<void(Scene&)>& before = nullptr) {
        Scene& scene = load(R"({"name": "Cam", "components": [{"type": "Camera", "fov": 40}]},)" + ground + objects +
                            R"({"name": "End"})");
        scene.find_by_name("Cam")->transform().set_position(eye);
        aim(scene, "Cam", target);
        if (before) before(scene);
        for (int i = 24; i > 0; --i) // a few frames up to `time`, as a moving figure gets them
            draw(scene, time - i / 60.0);
        draw_large(scene, time).write_png(fs::path(out) / (name + ".png"));
    };
    shot("heroes_front", heroes, {0, 1.6f, 7.5f}, {0, 1.0f, 0}, 1.0);
    shot("heroes_back", heroes, {0, 1.8f, -7.5f}, {0, 1.0f, 0}, 1.0);
    const std::string anim = R"("components": [{"type": "Animator", "bools": ["waik", "kick", "Elc", "laser", "IdleFly", "fly", "isFlying"]}], "children": [{"name": "Body", "position": [0, 0.9, 0], "components": [{"type": "Mesh", "shape": "hero", "size": [0.8, 1.8, 0.8], "color": [0.8, 0.12, 0.12], "accent": [0.95, 0.82, 0.1, 1]}]}]},)";
    std::string actions;
    const char* names[] = {"Idle", "Kick", "Bolt", "Laser", "Hover", "Fly", "Walk"};
    for (int i = 0; i < 7; ++i)
        actions += R"({"name": ")" + std::string(names[i]) + R"(", "position": [)" + std::to_string(-6.0 + 2.0 * i) +
                   R"(, )" + (i >= 4 && i <= 5 ? "1.2" : "0") + R"(, 0], "rotation": [0, 60, 0], )" + anim;
    const auto set = [](Scene& scene, const char* who, std::initializer_list<const char*> bools) {
        for (const char* b : bools) scene.find_by_name(who)->get_component<Animator>()->set_bool(b, true);
    };
    for (double t : {1.0, 1.25}) // two moments of each move
        shot("hero_moves_" + std::to_string(int(t * 100)), actions, {0, 2.2f, 10}, {0, 1.0f, 0}, t, [&](Scene& scene) {
            set(scene, "Kick", {"kick"});
            set(scene, "Bolt", {"Elc"});
            set(scene, "Laser", {"laser"});
            set(scene, "Hover", {"isFlying", "IdleFly"});
            set(scene, "Fly", {"isFlying", "fly"});
            set(scene, "Walk", {"waik"});
        });
    const std::string people = R"(
        {"name": "Wave", "position": [-3, 0.9, 0], "components": [{"type": "Mesh", "shape": "person", "size": [0.6, 1.8, 0.4], "color": [0.25, 0.45, 0.8], "accent": [0.2, 0.2, 0.25, 1], "pose": "wave"}]},
        {"name": "Stand", "position": [-1.5, 0.9, 0], "components": [{"type": "Mesh", "shape": "person", "size": [0.55, 1.65, 0.4], "color": [0.9, 0.4, 0.6], "accent": [0.3, 0.3, 0.6, 1]}]},
        {"name": "Injured", "position": [0.5, 0.8, 0], "rotation": [0, 70, 0], "components": [{"type": "Mesh", "shape": "person", "size": [0.5, 1.6, 0.35], "color": [0.9, 0.4, 0.6], "accent": [0.3, 0.3, 0.55, 1], "pose": "injured"}]},
        {"name": "Sea", "position": [3.5, 0, 0], "components": [{"type": "Mesh", "shape": "box", "size": [3, 0.1, 3], "color": [0.25, 0.56, 0.77, 0.92]}, {"type": "Effect", "kind": "water"}],
         "children": [{"name": "Girl", "position": [0, -0.4, 0], "components": [{"type": "Mesh", "shape": "person", "size": [0.5, 1.5, 0.35], "color": [0.9, 0.4, 0.6], "accent": [0.97, 0.97, 0.97, 1], "pose": "drowning"}]}]},
        {"name": "Enemy", "position": [6, 0, 0], "rotation": [0, 240, 0], "components": [{"type": "Collider", "shape": "capsule", "radius": 0.35, "height": 1.8, "center": [0, 0.9, 0]}, {"type": "Fighter", "health": 100, "team": "enemy"}],
         "children": [{"name": "Body", "position": [0, 0.9, 0], "components": [{"type": "Mesh", "shape": "person", "size": [0.7, 1.8, 0.7], "color": [0.17, 0.17, 0.2], "accent": [0.75, 0.22, 0.17, 1]}]}]},
        {"name": "Marker", "position": [-3, 2.5, 0], "components": [{"type": "Mesh", "shape": "marker", "size": [0.4, 0.4, 0.4], "color": [1, 0.85, 0.2, 0.9]}]},
        {"name": "Drop", "position": [-5.5, 0, 1], "components": [{"type": "Mesh", "shape": "drop_marker", "size": [1.6, 0.15, 1.6], "color": [0.25, 0.9, 0.4, 0.9]}]},)";
    shot("people", people, {1.5f, 3.0f, 9.0f}, {1.5f, 0.8f, 0}, 1.3);
    const std::string cars = R"(
        {"name": "Taxi", "position": [-5, 0.75, 0], "rotation": [0, 35, 0], "components": [{"type": "Mesh", "shape": "taxi", "size": [2, 1.5, 4.4], "color": [0.949, 0.761, 0.188]}]},
        {"name": "Coupe", "position": [0, 0.75, 0], "rotation": [0, 35, 0], "components": [{"type": "Mesh", "shape": "coupe", "size": [2, 1.5, 4.4], "color": [0.18, 0.53, 0.87]}]},
        {"name": "Interceptor", "position": [5, 0.75, 0], "rotation": [0, 35, 0], "components": [{"type": "Mesh", "shape": "interceptor", "size": [2, 1.5, 4.4], "color": [0.75, 0.22, 0.17]}]},)";
    shot("cars", cars, {0, 4.0f, 12.0f}, {0, 0.6f, 0}, 1.0);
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

// The cheapest steps draw no shadow: the ground behind the box is as bright as beside it, while
// the step above them still shades it.
TEST_F(WorldRendererTest, TheLastStepsDrawNoShadow) {
    Scene& scene = load(R"({"name": "Cam", "position": [0, 14, -12], "components": [{"type": "Camera"}]},
        {"name": "Ground", "components": [{"type": "Mesh", "shape": "plane", "size": [60, 0, 60], "color": [0.8, 0.8, 0.75]}]},
        {"name": "Box", "position": [0, 2, 0], "components": [{"type": "Mesh", "shape": "box", "size": [2, 4, 2]}]})");
    aim(scene, "Cam", {0, 0, 0});
    const glm::vec3 eye{0, 14, -12};
    const glm::ivec2 shade = project(eye, {0, 0, 0}, {1.6f, 0, 1.5f});
    const glm::ivec2 lit = project(eye, {0, 0, 0}, {-3.5f, 0, 1.5f});
    std::size_t first_unshadowed = quality_steps.size();
    for (std::size_t step = 0; step < quality_steps.size(); ++step) {
        renderer.set_quality(quality_steps[step]);
        const Image image = draw(scene);
        const float dark = brightness(image.at(shade.x, shade.y));
        const float bright = brightness(image.at(lit.x, lit.y));
        if (quality_steps[step].shadow_size > 0) {
            EXPECT_LT(dark, bright * 0.8f) << "step " << step;
        } else {
            first_unshadowed = std::min(first_unshadowed, step);
            EXPECT_NEAR(dark, bright, 0.03f) << "step " << step;
        }
    }
    EXPECT_LT(first_unshadowed, quality_steps.size()) << "the last steps have no shadow";
    renderer.set_quality(RenderQuality{});
}

// Below High a sphere far away is drawn with the coarse mesh, in its colour where it stands; near,
// and at High at any distance, with the fine one.
TEST_F(WorldRendererTest, FarRoundShapesAreDrawnCoarseBelowHigh) {
    Scene& scene = load(R"({"name": "Cam", "position": [0, 1, -6], "components": [{"type": "Camera"}]},
        {"name": "Near", "position": [-1.5, 1, 0], "components": [{"type": "Mesh", "shape": "sphere", "size": [1.5, 1.5, 1.5],
         "color": [0.1, 0.2, 0.9]}]},
        {"name": "Far", "position": [3, 1, 40], "components": [{"type": "Mesh", "shape": "sphere", "size": [2, 2, 2],
         "color": [0.9, 0.15, 0.1]}]})");
    const struct {
        std::size_t step;
        int coarse;
    } cases[] = {{high_step, 0}, {medium_step, 1}, {low_step, 1}};
    for (const auto& c : cases) {
        renderer.set_quality(quality_steps[c.step]);
        const Image image = draw(scene);
        EXPECT_EQ(renderer.stats().instances, 2) << "step " << c.step;
        EXPECT_EQ(renderer.stats().coarse, c.coarse) << "step " << c.step;
        const glm::ivec2 far = project({0, 1, -6}, {0, 1, 0}, {3, 1, 40});
        const glm::vec3 at = image.at(far.x, far.y);
        EXPECT_GT(at.x - at.z, 0.2f) << "the far sphere's red where it stands, step " << c.step;
    }
    renderer.set_quality(RenderQuality{});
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

// The view's own part of a frame allocates nothing once it has run a while, with the figures
// walking, fighting, staggering and falling: level 10's fight with the hero kicking, and level 4's
// fire, markers and people waving.
TEST_F(LevelTest, ASteadyFrameAllocatesNothing) {
    for (int level : {10, 4}) {
        Scene& scene = start_level(level);
        GameObject* hero = scene.find_with_tag("Player");
        ASSERT_TRUE(hero);
        hero->get_component<Animator>()->set_bool("kick", true);
        double time = 1.0;
        for (int i = 0; i < 30; ++i) {
            gameplay.frame(1.0 / 60);
            renderer.prepare(*gameplay.scene(), {width, height}, time += 1.0 / 60);
        }
        std::uint64_t made = 0;
        for (int i = 0; i < 120; ++i) {
            gameplay.frame(1.0 / 60);
            const std::uint64_t before = test::heap_allocations;
            renderer.prepare(*gameplay.scene(), {width, height}, time += 1.0 / 60);
            made += test::heap_allocations - before;
        }
        EXPECT_EQ(made, 0u) << "level " << level;
    }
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
          Shot{3, "facade", {22, 6, 8}, {30, 9, 20}}, Shot{6, "level6_injured", {53, 2.5f, -4}, {58, 0.3f, 1}},
          Shot{8, "level8_drowning", {117, 2.5f, -36}, {124, 0.3f, -30}},
          Shot{1, "level1_passenger", {45, 2.2f, -147}, {50, 1, -140}},
          Shot{4, "level4_roof_people", {26, 76, 136}, {34, 72.5f, 142}},
          Shot{1, "level1_markers_far", {20, 8, -100}, {60, 3, -150}}}) {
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
        for (int i = 0; i < 10; ++i)
            draw(scene, 1.8 + i / 60.0);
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
