/*
 * Builds GL programs from source parts that carry no version line. link_program() compiles the
 * vertex shader and then the fragment shader, each with the profile's header in front, links them
 * and returns a program the caller owns. On failure it fills error, deletes the objects it made
 * and returns 0. The calls need a current GL context.
 */
#include "gl_profile.hpp"

#include <epoxy/gl.h>

#include <array>

namespace vantor::render {

namespace {

constexpr const char* core_header = "#version 330 core\n";
// ES has no default float precision in fragment shaders, and none for shadow samplers at all.
constexpr const char* es_header = "#version 300 es\n"
                                  "precision highp float;\n"
                                  "precision highp int;\n"
                                  "precision highp sampler2D;\n"
                                  "precision highp sampler2DShadow;\n";

// Counts the header too, so a shader may have seven parts of its own: seven make 8 strings, while
// eight would make 9 and are refused.
constexpr int max_parts = 8;

unsigned compile(GLenum kind, const GlProfile& profile, const char* what, const char* const* parts,
                 int count, std::string& error) {
    if (count + 1 > max_parts) {
        error = std::string(what) + ": too many source parts";
        return 0;
    }
    std::array<const char*, max_parts> sources{};
    sources[0] = profile.shader_header();
    for (int i = 0; i < count; ++i) sources[static_cast<std::size_t>(i) + 1] = parts[i];
    const GLuint s = glCreateShader(kind);
    // Null lengths mean that every part must end in a zero byte. The header goes first because
    // GLSL wants #version ahead of any other code.
    glShaderSource(s, count + 1, sources.data(), nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // A longer log is cut to 2047 characters and its closing zero.
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string(what) + ": " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

GlProfile GlProfile::current() {
    return GlProfile{epoxy_is_desktop_gl() ? GlApi::core33 : GlApi::es30};
}

const char* GlProfile::shader_header() const { return api == GlApi::es30 ? es_header : core_header; }

// Has no newline and no precisions, unlike shader_header().
const char* GlProfile::version_line() const {
    return api == GlApi::es30 ? "#version 300 es" : "#version 330";
}

unsigned link_program(const GlProfile& profile, const char* what, const char* const* vertex_parts,
                      int vertex_count, const char* const* fragment_parts, int fragment_count,
                      std::string& error, bool retrievable) {
    const GLuint v = compile(GL_VERTEX_SHADER, profile, what, vertex_parts, vertex_count, error);
    if (!v) return 0;
    const GLuint f = compile(GL_FRAGMENT_SHADER, profile, what, fragment_parts, fragment_count, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    // The hint acts on the next link, so it has to be set before glLinkProgram.
    if (retrievable) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glLinkProgram(p);
    // Deleting an attached shader only marks it; GL frees it once the program is gone, so one
    // glDeleteProgram later cleans up all three.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string(what) + " link: " + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

} // namespace vantor::render
