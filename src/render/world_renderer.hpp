#pragma once
// The 3D view: what the scene's active camera sees of its meshes, drawn with OpenGL 3.3 core or
// OpenGL ES 3.0 (gl_profile.hpp).

#include "render_quality.hpp"

#include <glm/glm.hpp>

#include <memory>
#include <string>

namespace vantor {

class Scene;
namespace render {
class ProgramCache;
}
namespace world {
struct InstanceLists;
}

struct WorldRenderStats {
    int draw_calls = 0; // GL draw calls in the last draw
    int instances = 0;  // primitive instances drawn in the last draw
    int coarse = 0;     // of them, round shapes drawn with the coarse meshes (small on screen, below High)
};

class WorldRenderer {
public:
    WorldRenderer();
    ~WorldRenderer();
    WorldRenderer(const WorldRenderer&) = delete;
    WorldRenderer& operator=(const WorldRenderer&) = delete;

    // Needs a current GL 3.3 core or ES 3.0 context. False with the reason in `error`. Programs come
    // from `cache` when it has them (null: linked from their sources).
    bool init(std::string& error, render::ProgramCache* cache = nullptr);
    // Draws the scene as its active camera sees it (the last active, enabled Camera in scene order,
    // so that a camera switched on later in the tree, such as a cut scene's, takes over) into the bound
    // framebuffer of `size` pixels. `time` is unscaled seconds since start, for effects that move (water,
    // flames). A scene without an active camera shows the sky only.
    void draw(const Scene& scene, glm::ivec2 size, double time);
    WorldRenderStats stats() const;
    // What the next draw spends (render_quality.hpp); the shadow map and the offscreen targets are
    // remade at the next draw when their sizes change. Multisampling is held to the driver's most,
    // and VANTOR_MSAA=N (0 to 8), when set, takes the place of every step's samples.
    void set_quality(const RenderQuality& quality);
    RenderQuality quality() const;
    // The part of draw() that needs no GL: walks the scene and fills the instance lists and the view
    // and light matrices. draw() calls it; on its own it measures the CPU side of a frame.
    // An orbit camera's target stays in sight: solid shapes on the sight lines to him are moved to
    // the see-through lists (world_occluders.hpp).
    void prepare(const Scene& scene, glm::ivec2 size, double time);
    // What the last prepare() filled: the shapes to draw and the eye they are seen from.
    const world::InstanceLists& instances() const;
    glm::vec3 eye() const;
    // The last prepare()'s view and projection: world space to clip space.
    glm::mat4 view_proj() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vantor
