#pragma once
// The composed figures of the 3D view (people and the hero, vehicles and the garage's cars, the
// airliner, buildings, trees, rings, markers) built from primitive instances inside the box a Mesh
// gives them.

#include "world_meshes.hpp"

#include "platform/core/components.hpp"

#include <cstdint>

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

// What a figure's ability is doing: the kick and punch combination, an enemy's punch, the electric
// bolt thrown from both hands, the laser from the eyes.
enum class Action : std::uint8_t { none, kick, punch, bolt, laser };

// Everything that moves a person's limbs, read from the scene by the renderer.
struct FigurePose {
    float time = 0.0f;   // seconds, for breathing, waving and the cape
    float stride = 0.0f; // radians of the stride cycle
    float gait = 0.0f;   // 0 standing, 1 walking, 2 running, in between a blend
    bool flying = false; // in the air: hovering, or the flight pose with `gait` above 0.5
    bool carrying = false;
    bool guard = false;  // fists up, facing a fight
    bool lying = false;  // its object lies it down (carried in arms, on the ground): limbs at rest
    Action action = Action::none;
    float action_time = 0.0f; // seconds since the action began
    float stagger = 0.0f;     // 0 to 1 through the stagger after a hit; 0 without one
    float fall = 0.0f;        // 0 to 1 through a knock-out (the renderer lays the object down)
    Mesh::Pose mode = Mesh::Pose::stand;
    std::int32_t variant = 0; // the hero's skin
    std::uint32_t look = 0;   // picks a person's hair and skin tone
    bool enemy = false;       // a street fighter's clothes: a band on the arm and round the head
};

// A figure of `shape` filling the box `size` centred on `model`'s origin.
void add_figure(InstanceLists& out, Mesh::Shape shape, const glm::mat4& model, const glm::vec3& size,
                const glm::vec4& color, const glm::vec4& accent, const FigurePose& pose);

// A marker over a person to rescue or on a drop point, `grow` times its size so that it keeps a
// readable size from afar. A drop marker's object stands on the ground of its drop point.
void add_marker(InstanceLists& out, Mesh::Shape shape, const glm::mat4& model, const glm::vec3& size,
                const glm::vec4& color, float time, float grow);

} // namespace vantor::world
