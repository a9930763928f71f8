#pragma once
// Screen-space quads for the interface, batched: rounded rectangles (corner radius, soft edge,
// a vertical shading), rings, and glyph images from the text atlas, all in one shader. Quads are
// queued in window pixels (bottom-left origin) and drawn in order at flush, in as few draw calls as
// the atlas allows (one per flush).

#include <glm/glm.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

namespace render {
class ProgramCache;
}

class UiBatch {
public:
    UiBatch() = default;
    ~UiBatch();
    UiBatch(const UiBatch&) = delete;
    UiBatch& operator=(const UiBatch&) = delete;

    bool init(std::string& error, render::ProgramCache* cache = nullptr);
    // Starts a frame on a window of `size` pixels.
    void begin(glm::ivec2 size);
    // A rounded rectangle `rect` (x, y, w, h); `soft` blurs its edge over that many pixels (shadows),
    // `shade` brightens the top and darkens the bottom by that fraction.
    void rect(glm::vec4 rect, glm::vec4 colour, float radius, float soft = 1.0f, float shade = 0.0f);
    // The outline of a rounded rectangle, `thickness` pixels wide.
    void ring(glm::vec4 rect, glm::vec4 colour, float radius, float thickness);
    // A glyph image: `uv` is its rectangle in the atlas (x, y, w, h in texels).
    void glyphs(glm::vec4 rect, glm::vec4 uv, glm::vec4 colour);
    // Draws what is queued and empties the queue.
    void flush();
    int draw_calls() const { return draw_calls_; }

    // The single-channel atlas the glyph quads sample.
    unsigned atlas() const { return atlas_; }
    static constexpr int atlas_size = 2048;

private:
    struct Vertex {
        float x, y;   // window pixels
        float lx, ly; // from the rectangle's centre
        float hx, hy; // half size
        float radius, soft, mode, param;
        float r, g, b, a;
        float u, v;
    };
    void quad(glm::vec4 rect, glm::vec4 colour, float radius, float soft, float mode, float param,
              glm::vec4 uv);

    std::vector<Vertex> vertices_;
    glm::vec2 screen_{1.0f};
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, atlas_ = 0;
    int screen_loc_ = -1;
    std::size_t capacity_ = 0; // quads the buffers hold
    int draw_calls_ = 0;
};

} // namespace vantor
