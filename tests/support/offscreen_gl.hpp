#pragma once

// A GL context to draw into without a screen, for the renderer's tests and benchmarks, and the
// framebuffers they draw into and read back.
//
// OffscreenGl opens SDL's video (the offscreen driver over EGL, unless SDL_VIDEODRIVER names another
// or the options ask for the screen when there is one), a hidden window and a GL context of the asked
// kind on it, current on this thread from then on. What failed stands in error() ("SDL_Init: ...",
// "SDL_CreateWindow: ...", "SDL_GL_CreateContext: ..."), empty when the context is there; a test
// asserts on it or skips, a benchmark skips with it. The destructor deletes the context, the window
// and SDL's video in that order; one OffscreenGl at a time in a process (SDL_Quit ends them all).
//
// GlTarget is a framebuffer of its own size on the current context: an RGBA8 colour buffer and, when
// asked, a 24-bit depth buffer. Making one binds it and sets the viewport to it; bind() does so again
// after something else was bound. pixels() reads the whole colour buffer (RGBA rows from the bottom
// up), pixel() one of them. It must go before its context does.
//
// The window's own framebuffer (window_size, 64x64 unless asked) is there for what draws into the
// window itself, such as the inspector; everything else draws into a GlTarget.

#include "render/gl_profile.hpp"

#include <SDL.h>
#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace vantor::test {

class OffscreenGl {
public:
    enum class Video {
        offscreen,     // SDL's offscreen driver (EGL), needing no screen
        screen_if_any, // the display's driver under X or Wayland, the offscreen one without
    };
    struct Options {
        render::GlApi api = render::GlApi::core33;
        glm::ivec2 window_size{64, 64};
        const char* title = "offscreen GL";
        Video video = Video::offscreen;
    };

    OffscreenGl() : OffscreenGl(Options{}) {}
    explicit OffscreenGl(const Options& options) {
        const bool screen = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        if (options.video == Video::offscreen || !screen) ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            fail("SDL_Init");
            return;
        }
        const bool es = options.api == render::GlApi::es30;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                            es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        window_ = SDL_CreateWindow(options.title, 0, 0, options.window_size.x, options.window_size.y,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) {
            fail("SDL_CreateWindow");
            return;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            fail("SDL_GL_CreateContext");
            return;
        }
        SDL_GL_MakeCurrent(window_, context_);
    }
    ~OffscreenGl() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    OffscreenGl(const OffscreenGl&) = delete;
    OffscreenGl& operator=(const OffscreenGl&) = delete;

    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    SDL_Window* window() const { return window_; }
    SDL_GLContext context() const { return context_; }

private:
    void fail(const char* what) { error_ = std::string(what) + ": " + SDL_GetError(); }

    std::string error_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

class GlTarget {
public:
    enum class Depth { none, depth24 };

    explicit GlTarget(glm::ivec2 size, Depth depth = Depth::none) : size_(size) {
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.x, size.y);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        if (depth == Depth::depth24) {
            glGenRenderbuffers(1, &depth_);
            glBindRenderbuffer(GL_RENDERBUFFER, depth_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        }
        glViewport(0, 0, size.x, size.y);
    }
    ~GlTarget() {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &colour_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
    }
    GlTarget(const GlTarget&) = delete;
    GlTarget& operator=(const GlTarget&) = delete;

    glm::ivec2 size() const { return size_; }
    void bind() const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, size_.x, size_.y);
    }
    // The colour buffer, RGBA rows from the bottom up.
    std::vector<unsigned char> pixels() const {
        std::vector<unsigned char> rgba(static_cast<std::size_t>(size_.x) *
                                        static_cast<std::size_t>(size_.y) * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glReadPixels(0, 0, size_.x, size_.y, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    // The pixel at (x, y) from the bottom left, 0..255 each.
    glm::ivec4 pixel(int x, int y) const {
        unsigned char p[4] = {};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }

private:
    glm::ivec2 size_;
    GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
};

} // namespace vantor::test
