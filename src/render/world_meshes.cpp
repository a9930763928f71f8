/*
 * Builds the vertex and index lists of the primitives the figures are made of, each centred on the
 * origin and inside a cube of side 1, so that an instance's size in metres can serve directly as
 * its scale. make_prim picks a builder, which fills a fresh PrimGeometry and returns it; no state
 * is kept between calls. Triangles index vertices with 16 bits, so a single primitive must stay
 * within 65536 vertices.
 */
#include "world_meshes.hpp"

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace vantor::world {
namespace {

// The corners must go round the edge in order, because both triangles share the diagonal from a to
// c. Indices are offset by the vertices already present, so calls can be chained on one geometry.
void quad(PrimGeometry& g, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 n) {
    const auto base = static_cast<std::uint16_t>(g.vertices.size());
    for (const glm::vec3& p : {a, b, c, d})
        g.vertices.push_back({p, n, 0.0f});
    for (int i : {0, 1, 2, 0, 2, 3})
        g.indices.push_back(static_cast<std::uint16_t>(base + i));
}

// Corners are not shared between faces: 24 vertices instead of 8, since each face needs its own
// flat normal.
PrimGeometry box() {
    PrimGeometry g;
    const float h = 0.5f;
    quad(g, {h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});
    quad(g, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});
    quad(g, {-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});
    quad(g, {-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});
    quad(g, {h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});
    quad(g, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});
    return g;
}

// Rings of latitude from the top to the bottom; the capsule splits at the equator (two rings there).
// `stacks` is even.
PrimGeometry sphere(bool capsule, int slices = 18, int stacks = 12) {
    PrimGeometry g;
    std::vector<std::pair<float, float>> rows; // polar angle, cap flag
    for (int i = 0; i <= stacks; ++i) {
        const float phi = glm::pi<float>() * static_cast<float>(i) / static_cast<float>(stacks);
        // Both rows lie on the equator and differ only in the flag, so the band between them has
        // no height here but joins the two halves once they are drawn apart. An odd `stacks` would
        // miss the equator: with 5, row 2 lies at 72 degrees.
        if (capsule && i == stacks / 2) {
            rows.push_back({phi, 1.0f});
            rows.push_back({phi, -1.0f});
        } else {
            rows.push_back({phi, capsule ? (i < stacks / 2 ? 1.0f : -1.0f) : 0.0f});
        }
    }
    // The last column repeats the first at the full turn, so the index loop can use a + 1 without
    // wrapping round.
    for (const auto& [phi, cap] : rows)
        for (int j = 0; j <= slices; ++j) {
            const float th = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(slices);
            const glm::vec3 n{std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th)};
            g.vertices.push_back({n * 0.5f, n, cap});
        }
    const int cols = slices + 1;
    // Counts the rows rather than `stacks`, since a capsule has one more: 14 instead of 13 by
    // default, hence 13 bands.
    for (int r = 0; r + 1 < static_cast<int>(rows.size()); ++r)
        for (int j = 0; j < slices; ++j) {
            const int a = r * cols + j;
            const int b = a + cols;
            for (int k : {a, b, a + 1, a + 1, b, b + 1})
                g.indices.push_back(static_cast<std::uint16_t>(k));
        }
    return g;
}

PrimGeometry cylinder() {
    PrimGeometry g;
    const int sides = 18;
    for (int j = 0; j <= sides; ++j) {
        const float th = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(sides);
        const glm::vec3 n{std::cos(th), 0.0f, std::sin(th)};
        g.vertices.push_back({n * 0.5f + glm::vec3(0, 0.5f, 0), n, 0.0f});
        g.vertices.push_back({n * 0.5f - glm::vec3(0, 0.5f, 0), n, 0.0f});
    }
    for (int j = 0; j < sides; ++j) {
        const int a = j * 2;
        for (int k : {a, a + 1, a + 2, a + 2, a + 1, a + 3})
            g.indices.push_back(static_cast<std::uint16_t>(k));
    }
    // The caps get their own rim vertices, because the side's normals point outwards and these
    // point along y.
    for (float y : {0.5f, -0.5f}) {
        const auto centre = static_cast<std::uint16_t>(g.vertices.size());
        const glm::vec3 n{0, y > 0 ? 1.0f : -1.0f, 0};
        g.vertices.push_back({{0, y, 0}, n, 0.0f});
        for (int j = 0; j <= sides; ++j) {
            const float th = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(sides);
            g.vertices.push_back({{0.5f * std::cos(th), y, 0.5f * std::sin(th)}, n, 0.0f});
        }
        // Offsets count from the centre vertex, with the rim starting at 1; the last triangle is
        // 0, 18, 19, where 19 repeats the first rim point.
        for (int j = 0; j < sides; ++j)
            for (int k : {0, j + 1, j + 2})
                g.indices.push_back(static_cast<std::uint16_t>(centre + k));
    }
    return g;
}

PrimGeometry plane() {
    PrimGeometry g;
    quad(g, {-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {0, 1, 0});
    return g;
}

// A lifebuoy: tube radius 0.125 around a circle of radius 0.375, so that it fills the unit box in x
// and z; 0.25 thick, stretched to its instance's height.
PrimGeometry torus() {
    PrimGeometry g;
    const int around = 24;
    const int tube = 10;
    const float big = 0.375f;
    const float small = 0.125f;
    for (int i = 0; i <= around; ++i) {
        const float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(around);
        const glm::vec3 out{std::cos(a), 0.0f, std::sin(a)};
        for (int j = 0; j <= tube; ++j) {
            const float b = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(tube);
            const glm::vec3 n = out * std::cos(b) + glm::vec3(0, std::sin(b), 0);
            // y in -0.5..0.5 so that the instance's height scales the tube's thickness
            const glm::vec3 p = out * (big + small * std::cos(b)) + glm::vec3(0, 0.5f * std::sin(b), 0);
            // The normal is that of a round tube, which the positions match when the height is a
            // quarter of the width: 0.5 * 0.25 gives the tube radius 0.125.
            g.vertices.push_back({p, n, 0.0f});
        }
    }
    const int cols = tube + 1;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const int a = i * cols + j;
            const int b = a + cols;
            for (int k : {a, b, a + 1, a + 1, b, b + 1})
                g.indices.push_back(static_cast<std::uint16_t>(k));
        }
    return g;
}

} // namespace

PrimGeometry make_prim(Prim p) {
    switch (p) {
    case Prim::box:
        return box();
    case Prim::sphere:
        return sphere(false);
    case Prim::cylinder:
        return cylinder();
    case Prim::capsule:
        return sphere(true);
    case Prim::plane:
        return plane();
    case Prim::torus:
        return torus();
    case Prim::count:
        break;
    }
    // Reached for `count` or a value outside the enum, so the caller still gets drawable geometry.
    return box();
}

// Only the sphere and capsule have a reduced form; the others come back exactly as from make_prim.
// coarse_stacks must be even for the capsule's split.
PrimGeometry make_coarse_prim(Prim p) {
    if (p == Prim::sphere) return sphere(false, coarse_slices, coarse_stacks);
    if (p == Prim::capsule) return sphere(true, coarse_slices, coarse_stacks);
    return make_prim(p);
}

} // namespace vantor::world
