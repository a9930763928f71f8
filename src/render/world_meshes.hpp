#pragma once
// The shared primitive shapes of the 3D view and the instance records drawn with them.

#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace vantor::world {

// Unit shapes, centred on the origin: a cube, a sphere and a cylinder of diameter 1, a capsule that
// the vertex shader stretches to its instance's size (round ends kept round), a 1x1 plane facing up
// and a ring (torus) lying flat.
enum class Prim : std::uint8_t { box, sphere, cylinder, capsule, plane, torus, count };
constexpr int prim_count = static_cast<int>(Prim::count);

// How a surface is shaded; the instance's fourth parameter.
enum class Surface : int { lit = 0, building = 1, water = 2, glow = 3 };

struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
    float cap; // capsule vertices: +1 on the top half, -1 on the bottom half; 0 elsewhere
};

// One drawn copy of a primitive: where it stands (without its size), its colour, its size in metres
// and its surface.
struct Instance {
    glm::mat4 model;
    glm::vec4 color;
    glm::vec4 params; // size xyz, surface
};

struct PrimGeometry {
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
};

PrimGeometry make_prim(Prim p);

// The round shapes with fewer faces (a sphere of 120 triangles instead of 432), for where their
// outline is a few pixels across: far away, or in the sun's shadow map. Other shapes as make_prim.
inline constexpr int coarse_slices = 10;
inline constexpr int coarse_stacks = 6;
PrimGeometry make_coarse_prim(Prim p);

} // namespace vantor::world
