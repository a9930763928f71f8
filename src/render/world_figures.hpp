#pragma once
// The composed figures of the 3D view (people, vehicles, the airliner, buildings, trees, rings)
// built from primitive instances inside the box a Mesh gives them.

#include "world_meshes.hpp"

#include "platform/core/components.hpp"

namespace vantor::world {

// Where instances go: one list per primitive, opaque and see-through apart. Lists keep their
// capacity from frame to frame.
struct InstanceLists {
    std::vector<Instance> opaque[prim_count];
    std::vector<Instance> blended[prim_count];

    void clear();
    int total() const;
    // `model` places the primitive's centre (no size in it); `size` is in metres.
    void add(Prim p, const glm::mat4& model, const glm::vec3& size, const glm::vec4& color,
             Surface surface = Surface::lit);
};

struct FigurePose {
    float walk_phase = 0.0f; // radians of the stride; 0 with `walking` false
    bool walking = false;
    bool flying = false; // a cape behind and a soft glow round the figure
};

// A figure of `shape` filling the box `size` centred on `model`'s origin.
void add_figure(InstanceLists& out, Mesh::Shape shape, const glm::mat4& model, const glm::vec3& size,
                const glm::vec4& color, const glm::vec4& accent, const FigurePose& pose);

} // namespace vantor::world
