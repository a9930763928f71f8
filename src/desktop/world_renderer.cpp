/*
 * Draws a frame as one clear of colour and depth to light blue, through whatever OpenGL context is
 * current.
 */
#include "world_renderer.hpp"

#include <epoxy/gl.h>

namespace vantor {

struct WorldRenderer::Impl {
    WorldRenderStats stats;
};

WorldRenderer::WorldRenderer() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is a complete type, because unique_ptr needs that to delete it.
WorldRenderer::~WorldRenderer() = default;

bool WorldRenderer::init(std::string& /*error*/) {
    return true;
}

void WorldRenderer::draw(const Scene& /*scene*/, glm::ivec2 size, double /*time*/) {
    glViewport(0, 0, size.x, size.y);
    glClearColor(0.62f, 0.78f, 0.92f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

WorldRenderStats WorldRenderer::stats() const {
    return impl_->stats;
}

} // namespace vantor
