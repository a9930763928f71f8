/*
 * Gathers interface quads in memory and draws them with one indexed call per flush. After a
 * successful init, begin sets the window size and empties the queue; rect, ring and glyphs then
 * each add four vertices through quad, and flush uploads and draws them. Depth testing is off, so
 * what is queued later covers what came earlier. The glyph atlas is created here without contents,
 * and atlas() gives its texture name to the code that fills it.
 */
#include "ui_batch.hpp"

#include "shader_programs.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>

namespace vantor {

// Names stay 0 until init makes them, so a batch that was never set up makes no GL calls here.
// Otherwise the GL context must still be current.
UiBatch::~UiBatch() {
    if (program_) glDeleteProgram(program_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (atlas_) glDeleteTextures(1, &atlas_);
}

bool UiBatch::init(std::string& error, render::ProgramCache* cache) {
    program_ = render::link_program(render::GlProfile::current(), render::Program::interface, error, cache);
    if (!program_) return false;
    screen_loc_ = glGetUniformLocation(program_, "u_screen");
    glUseProgram(program_);
    // A sampler's unit is kept in the program, so it is set once here and flush only has to bind
    // the atlas to unit 0.
    glUniform1i(glGetUniformLocation(program_, "u_atlas"), 0);
    glUseProgram(0);

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const auto attrib = [](unsigned index, int count, std::size_t offset) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(offset));
    };
    // Each attribute reads consecutive floats from its first field: number 3 takes radius, soft,
    // mode and param together. Reordering Vertex would break this and the initialisers in quad.
    attrib(0, 2, offsetof(Vertex, x));
    attrib(1, 2, offsetof(Vertex, lx));
    attrib(2, 2, offsetof(Vertex, hx));
    attrib(3, 4, offsetof(Vertex, radius));
    attrib(4, 4, offsetof(Vertex, r));
    attrib(5, 2, offsetof(Vertex, u));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_); // kept in the vertex array's state
    glBindVertexArray(0);

    glGenTextures(1, &atlas_);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas_size, atlas_size, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    vertices_.reserve(4 * 1024);
    return true;
}

// At least 1 pixel a side, so the shader is never given a zero screen size. Quads not yet flushed
// are dropped.
void UiBatch::begin(glm::ivec2 size) {
    screen_ = glm::max(glm::vec2(size), glm::vec2(1.0f));
    vertices_.clear();
    draw_calls_ = 0;
}

// `mode` tells the shader what to draw: 0 a filled rectangle with `param` as its shade, 1 a glyph
// image, 2 a ring with `param` as its thickness.
void UiBatch::quad(glm::vec4 r, glm::vec4 c, float radius, float soft, float mode, float param,
                   glm::vec4 uv) {
    const float hx = r.z * 0.5f, hy = r.w * 0.5f;
    // A radius beyond half the shorter side gives round ends: 50 on a 100 by 20 rectangle becomes
    // 10.
    radius = std::clamp(radius, 0.0f, std::min(hx, hy));
    // A soft edge reaches out past the rectangle: grow the quad to hold it.
    const float grow = mode == 1.0f ? 0.0f : soft * 0.5f + 0.5f;
    const float cx = r.x + hx, cy = r.y + hy;
    // With `soft` 12 the quad reaches 6.5 pixels further on each side, while hx and hy keep the
    // true half size. Glyph quads do not grow, as that would stretch their image.
    const float ex = hx + grow, ey = hy + grow;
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

// `soft` is raised to at least 1 pixel, so even a sharp rectangle keeps a narrow soft edge.
void UiBatch::rect(glm::vec4 r, glm::vec4 colour, float radius, float soft, float shade) {
    if (colour.w <= 0.0f || r.z <= 0.0f || r.w <= 0.0f) return;
    quad(r, colour, radius, std::max(soft, 1.0f), 0.0f, shade, {});
}

void UiBatch::ring(glm::vec4 r, glm::vec4 colour, float radius, float thickness) {
    if (colour.w <= 0.0f || r.z <= 0.0f || r.w <= 0.0f) return;
    quad(r, colour, radius, 1.0f, 2.0f, thickness, {});
}

void UiBatch::glyphs(glm::vec4 r, glm::vec4 uv, glm::vec4 colour) {
    if (colour.w <= 0.0f) return;
    quad(r, colour, 0.0f, 1.0f, 1.0f, 0.0f, uv);
}

void UiBatch::flush() {
    if (vertices_.empty()) return;
    const std::size_t quads = vertices_.size() / 4;
    // Bound before any upload, since the index buffer is bound through the vertex array; the array
    // buffer is not part of that state and is bound by itself.
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // A first flush of 10 quads makes room for 256; a later one of 300 makes room for 768.
    if (quads > capacity_) {
        // Grows (rarely) to hold the most quads seen; the indices are the same for every frame.
        capacity_ = std::max<std::size_t>(quads, capacity_ * 2 + 256);
        std::vector<std::uint32_t> indices(capacity_ * 6);
        for (std::size_t q = 0; q < capacity_; ++q) {
            const auto b = static_cast<std::uint32_t>(q * 4);
            // Two triangles share the corners b and b + 2, so four vertices serve six indices.
            const std::uint32_t quad_indices[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            std::copy(quad_indices, quad_indices + 6, indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
        }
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
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own source factor of one: half-opaque ink over an opaque pixel leaves alpha at
    // 1, where GL_SRC_ALPHA would bring it down to 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
    ++draw_calls_;
    glBindVertexArray(0);
    glUseProgram(0);
    vertices_.clear();
}

} // namespace vantor
