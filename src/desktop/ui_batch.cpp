/*
 * Gathers interface shapes as quads, four vertices each, and sends them to OpenGL as one indexed
 * draw. Filled rectangles, rings and glyphs share one shader and one vertex layout; a mode number
 * carried in each vertex picks the branch, so mixed shapes keep their order without a change of
 * state. init() must succeed first, with a GL context current; then begin() sets the screen size
 * and empties the list, the shape calls append to it, and flush() draws and empties it again.
 */
#include "ui_batch.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>

namespace vantor {

namespace {

// Positions arrive in pixels with y upward and leave in clip space: on a screen 800 wide, x = 200
// becomes 200 / 800 * 2 - 1 = -0.5. The attribute locations must match the attrib() calls in
// init().
constexpr const char* vertex_source = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_local;
layout(location = 2) in vec2 a_half;
layout(location = 3) in vec4 a_shape;
layout(location = 4) in vec4 a_colour;
layout(location = 5) in vec2 a_uv;
uniform vec2 u_screen;
out vec2 v_local;
out vec2 v_half;
out vec4 v_shape;
out vec4 v_colour;
out vec2 v_uv;
void main() {
    v_local = a_local;
    v_half = a_half;
    v_shape = a_shape;
    v_colour = a_colour;
    v_uv = a_uv;
    gl_Position = vec4(a_pos / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// mode 0: filled rounded rectangle; 1: glyphs from the atlas; 2: ring of width param.
constexpr const char* fragment_source = R"(#version 330 core
in vec2 v_local;
in vec2 v_half;
in vec4 v_shape;
in vec4 v_colour;
in vec2 v_uv;
uniform sampler2D u_atlas;
out vec4 frag;
float rounded_box(vec2 p, vec2 h, float r) {
    vec2 q = abs(p) - (h - vec2(r));
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    vec4 c = v_colour;
    float coverage;
    if (v_shape.z > 0.5 && v_shape.z < 1.5) {
        coverage = texture(u_atlas, v_uv).r;
    } else {
        float d = rounded_box(v_local, v_half, v_shape.x);
        if (v_shape.z > 1.5) d = abs(d + v_shape.w * 0.5) - v_shape.w * 0.5;
        coverage = clamp(0.5 - d / max(v_shape.y, 1.0), 0.0, 1.0);
        if (v_shape.z < 0.5) c.rgb *= 1.0 + v_shape.w * clamp(v_local.y / max(v_half.y, 1.0), -1.0, 1.0);
    }
    frag = vec4(c.rgb, c.a * coverage);
}
)";

// Returns the shader's name, which the caller must delete, or 0 with the driver's log in error and
// nothing left to delete.
unsigned compile(unsigned kind, const char* source, std::string& error) {
    const unsigned s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("interface shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

// Needs the GL context that init() ran in to be still current.
UiBatch::~UiBatch() {
    if (program_) glDeleteProgram(program_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (atlas_) glDeleteTextures(1, &atlas_);
}

bool UiBatch::init(std::string& error) {
    const unsigned vs = compile(GL_VERTEX_SHADER, vertex_source, error);
    if (!vs) return false;
    const unsigned fs = compile(GL_FRAGMENT_SHADER, fragment_source, error);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // An attached shader is only flagged for deletion here; GL keeps it until the program itself
    // goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program_, sizeof log, nullptr, log);
        error = std::string("interface shader: ") + log;
        return false;
    }
    screen_loc_ = glGetUniformLocation(program_, "u_screen");
    glUseProgram(program_);
    // Ties the sampler to texture unit 0, the unit flush() binds the atlas to. glUniform1i acts on
    // the program in use, hence the glUseProgram on either side.
    glUniform1i(glGetUniformLocation(program_, "u_atlas"), 0);
    glUseProgram(0);

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // The offset is in bytes into the buffer bound to GL_ARRAY_BUFFER at the time of the call, so
    // vbo_ has to be bound before this runs.
    const auto attrib = [](unsigned index, int count, std::size_t offset) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(offset));
    };
    attrib(0, 2, offsetof(Vertex, x));
    attrib(1, 2, offsetof(Vertex, lx));
    attrib(2, 2, offsetof(Vertex, hx));
    // One attribute spans four neighbouring floats: radius, soft, mode and param, read in the
    // shader as v_shape.x to v_shape.w. Reordering them in Vertex would break the shader.
    attrib(3, 4, offsetof(Vertex, radius));
    attrib(4, 4, offsetof(Vertex, r));
    attrib(5, 2, offsetof(Vertex, u));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_); // kept in the vertex array's state
    glBindVertexArray(0);

    glGenTextures(1, &atlas_);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas_size, atlas_size, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    // GL's default minifying filter expects mipmaps; with the single level made here the texture
    // would be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    vertices_.reserve(4 * 1024);
    return true;
}

void UiBatch::begin(glm::ivec2 size) {
    // The shader divides by the screen size, so a window of zero width or height counts as one
    // pixel.
    screen_ = glm::max(glm::vec2(size), glm::vec2(1.0f));
    vertices_.clear();
    draw_calls_ = 0;
}

// r is left, bottom, width and height in pixels. Each corner also carries its offset from the
// centre and the ungrown half size, from which the shader works out the distance to the edge. A
// 100 by 40 rectangle at (10, 10) with soft 1 grows by 1: its corners run from 9 to 111 across and
// 9 to 51 up, with offsets of ±51 and ±21.
void UiBatch::quad(glm::vec4 r, glm::vec4 c, float radius, float soft, float mode, float param,
                   glm::vec4 uv) {
    const float hx = r.z * 0.5f, hy = r.w * 0.5f;
    // The corners can be no rounder than half the shorter side: a radius of 30 on a 100 by 40
    // rectangle becomes 20.
    radius = std::clamp(radius, 0.0f, std::min(hx, hy));
    // A soft edge reaches out past the rectangle: grow the quad to hold it.
    const float grow = mode == 1.0f ? 0.0f : soft * 0.5f + 0.5f;
    const float cx = r.x + hx, cy = r.y + hy;
    const float ex = hx + grow, ey = hy + grow;
    // uv comes in atlas pixels as left, top, width and height, and is scaled here to the 0 to 1
    // range of texture coordinates.
    const float u0 = uv.x / atlas_size, v0 = uv.y / atlas_size;
    const float u1 = (uv.x + uv.z) / atlas_size, v1 = (uv.y + uv.w) / atlas_size;
    // Atlas rows run top-down (as the glyph images are), screen rows bottom-up.
    const Vertex corners[4] = {
        {cx - ex, cy - ey, -ex, -ey, hx, hy, radius, soft, mode, param, c.x, c.y, c.z, c.w, u0, v1},
        {cx + ex, cy - ey, ex, -ey, hx, hy, radius, soft, mode, param, c.x, c.y, c.z, c.w, u1, v1},
        {cx + ex, cy + ey, ex, ey, hx, hy, radius, soft, mode, param, c.x, c.y, c.z, c.w, u1, v0},
        {cx - ex, cy + ey, -ex, ey, hx, hy, radius, soft, mode, param, c.x, c.y, c.z, c.w, u0, v0},
    };
    vertices_.insert(vertices_.end(), corners, corners + 4);
}

// Coverage is one half on the edge itself and fades over soft pixels, half inside and half
// outside: soft 8 runs from 4 pixels in to 4 pixels out. The minimum of 1 keeps edges smooth.
// shade tilts the brightness, so 0.1 gives 1.1 times the colour at the top and 0.9 at the bottom.
void UiBatch::rect(glm::vec4 r, glm::vec4 colour, float radius, float soft, float shade) {
    if (colour.w <= 0.0f || r.z <= 0.0f || r.w <= 0.0f) return;
    quad(r, colour, radius, std::max(soft, 1.0f), 0.0f, shade, {});
}

// The band lies inside the rectangle's edge. With thickness 4 the shader turns distance d into
// abs(d + 2) - 2, which is 0 at the edge and at 4 pixels in, and -2 midway between.
void UiBatch::ring(glm::vec4 r, glm::vec4 colour, float radius, float thickness) {
    if (colour.w <= 0.0f || r.z <= 0.0f || r.w <= 0.0f) return;
    quad(r, colour, radius, 1.0f, 2.0f, thickness, {});
}

// Mode 1 leaves the quad at its exact size, as growing it would stretch the glyph image. The
// atlas's red channel scales the alpha, and the colour is the caller's.
void UiBatch::glyphs(glm::vec4 r, glm::vec4 uv, glm::vec4 colour) {
    if (colour.w <= 0.0f) return;
    quad(r, colour, 0.0f, 1.0f, 1.0f, 0.0f, uv);
}

void UiBatch::flush() {
    if (vertices_.empty()) return;
    const std::size_t quads = vertices_.size() / 4;
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // At least doubling keeps reallocation rare: from a capacity of 256, a 257th quad raises it to
    // 768.
    if (quads > capacity_) {
        // Grows (rarely) to hold the most quads seen; the indices are the same for every frame.
        capacity_ = std::max<std::size_t>(quads, capacity_ * 2 + 256);
        std::vector<std::uint32_t> indices(capacity_ * 6);
        for (std::size_t q = 0; q < capacity_; ++q) {
            const auto b = static_cast<std::uint32_t>(q * 4);
            // Two triangles share the diagonal from the first corner to the third: quad 1 gets 4,
            // 5, 6 and 4, 6, 7.
            const std::uint32_t quad_indices[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            std::copy(quad_indices, quad_indices + 6, indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
        }
        // This reaches ibo_ through the vertex array bound above, so that bind has to come first.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * 4 * sizeof(Vertex)), nullptr,
                     GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
                    vertices_.data());

    glUseProgram(program_);
    glUniform2f(screen_loc_, screen_.x, screen_.y);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    // Quads are painted in the order they were added, later ones on top, whatever their winding.
    // Depth testing and culling stay off and blending stays on after the call, so a 3D pass that
    // follows must set its own state.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that an opaque target stays opaque: half-transparent paint over
    // alpha 1 gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
    ++draw_calls_;
    glBindVertexArray(0);
    glUseProgram(0);
    // Emptied so that a second flush() in the same frame draws only what was added since.
    vertices_.clear();
}

} // namespace vantor
