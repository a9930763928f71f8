// Level 7's narrow street reads in the light: drawn from the hero's camera in the street and from
// its cut scene's cameras, the picture is about as bright as the open streets of the other levels, and the cut scene frames the thugs and the man they beat large enough to read. Drawn on
// SDL's offscreen video driver (EGL), as the renderer's other tests are.

#include "app/game_classes.hpp"
#include "core/level_manager.hpp"
#include "core/store_keys.hpp"
#include "frontend/instruction.hpp"
#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "render/world_renderer.hpp"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantor {
namespace {

constexpr int width = 640;
constexpr int height = 360;

// A hidden window's GL 3.3 core context drawing into a colour and depth target of width x height.
class GlContext {
public:
    GlContext() {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            fail();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window_ = SDL_CreateWindow("level 7 test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) {
            fail();
            return;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            fail();
            return;
        }
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(2, targets_);
        glBindRenderbuffer(GL_RENDERBUFFER, targets_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, targets_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, targets_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, targets_[1]);
    }
    ~GlContext() {
        if (context_) {
            glDeleteFramebuffers(1, &fbo_);
            glDeleteRenderbuffers(2, targets_);
            SDL_GL_DeleteContext(context_);
        }
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    const std::string& error() const { return error_; }
    void bind() const { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }

private:
    void fail() { error_ = SDL_GetError(); }
    std::string error_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    GLuint fbo_ = 0, targets_[2] = {0, 0};
};

// A view of a level: its start (the briefing confirmed, the hero's camera) or its cut scene
// `seconds` in.
struct View {
    const char* name = nullptr;
    int level = 0;
    double cut_scene_seconds = -1; // below 0: the level's start
    std::optional<glm::vec3> hero_at = std::nullopt; // where the hero is put after the start
};

class Level7Look : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(gl.error(), "") << "no GL 3.3 core context";
        std::string error;
        ASSERT_TRUE(renderer.init(error)) << error;
    }
    // The engine at that view, `engine` fresh for it.
    Engine& show(const View& v) {
        engine = std::make_unique<Engine>(game_classes(), VANTOR_SOURCE_DIR "/scenes");
        engine->program_start();
        engine->store().set_int(keys::Levels, v.level);
        EXPECT_FALSE(engine->load_scene_now("Gameplay"));
        const int frames = v.cut_scene_seconds < 0 ? 1 : static_cast<int>(v.cut_scene_seconds * 50);
        for (int i = 0; i < frames; ++i)
            engine->frame(1.0 / 50);
        if (v.cut_scene_seconds < 0) {
            engine->scene()->find_path("/Level_Manager")->get_component<Level_Manager>()->SkipScene();
            Instruction::instance.get()->InstructionOk();
            for (int i = 0; i < 30; ++i)
                engine->frame(1.0 / 50);
        }
        return *engine;
    }
    // The mean brightness (0 to 1) of the picture below its top fifth (the street and the people,
    // not the strip of sky over the rooftops).
    float brightness(const View& v) {
        Engine& e = show(v);
        if (v.hero_at) {
            e.scene()->find_with_tag("Player")->transform().set_position(*v.hero_at);
            for (int i = 0; i < 50; ++i) // the camera follows him there
                e.frame(1.0 / 50);
        }
        gl.bind();
        renderer.draw(*e.scene(), {width, height}, 2.0);
        std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        double sum = 0.0;
        const int rows = height * 4 / 5; // from the bottom
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
                sum += (p[0] + p[1] + p[2]) / (3.0 * 255.0);
            }
        return static_cast<float>(sum / (static_cast<double>(rows) * width));
    }

    GlContext gl;
    WorldRenderer renderer;
    std::unique_ptr<Engine> engine;
};

// The narrow street with the hero in it facing the thugs, and both shots of the cut scene, against
// the open streets: levels 3 and 9 at their starts, the cut scenes of levels 5 and 9 at the same
// moments.
TEST_F(Level7Look, TheNarrowStreetIsAboutAsBrightAsTheOpenStreets) {
    const float in_play = std::min(brightness({"level 3's start", 3, -1}), brightness({"level 9's start", 9, -1}));
    for (const auto& [v, others] :
         {std::pair{View{"level 7, the hero in the street", 7, -1, glm::vec3(-54, 0, -72)}, View{}},
          std::pair{View{"level 7's cut scene, first shot", 7, 6}, View{"level 5's", 5, 6}},
          std::pair{View{"level 7's cut scene, second shot", 7, 16.5}, View{"level 5's", 5, 16.5}}}) {
        const float open = others.name ? brightness(others) : in_play;
        const float b = brightness(v);
        EXPECT_GT(b, 0.9f * open) << v.name << ": " << b << " against " << open;
    }
}

// Each shot of the cut scene shows the two thugs and the man on the ground large: a thug's figure
// (1.9 m) at least a sixth of the picture's height, the three of them inside the picture.
TEST_F(Level7Look, TheCutSceneFramesTheThugsAndTheirVictimClose) {
    for (const View& v : {View{"first shot, early", 7, 2}, View{"first shot, late", 7, 13},
                          View{"second shot", 7, 16.5}}) {
        SCOPED_TRACE(v.name);
        Engine& e = show(v);
        renderer.prepare(*e.scene(), {width, height}, 2.0);
        const glm::mat4 vp = renderer.view_proj();
        auto at = [&](glm::vec3 p) {
            const glm::vec4 c = vp * glm::vec4(p, 1.0f);
            EXPECT_GT(c.w, 0.0f);
            return (glm::vec2(c) / c.w * 0.5f + 0.5f) * glm::vec2(width, height);
        };
        for (const char* name : {"Thug_1", "Thug_2", "Victim"}) {
            SCOPED_TRACE(name);
            const GameObject* o = e.scene()->find_path(std::string("/CutScenes/CutScene7/Stage/") + name);
            ASSERT_NE(o, nullptr);
            const glm::vec3 centre = o->transform().position();
            const glm::vec2 p = at(centre);
            EXPECT_TRUE(p.x > 0 && p.x < width && p.y > 0 && p.y < height) << p.x << ", " << p.y;
            if (std::string(name) == "Victim") continue;
            const float tall = at(centre + glm::vec3(0, 0.95f, 0)).y - at(centre - glm::vec3(0, 0.95f, 0)).y;
            EXPECT_GT(tall, height / 6.0f) << "pixels tall";
        }
    }
}

} // namespace
} // namespace vantor
