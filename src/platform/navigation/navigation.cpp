// Navigation meshes: built from the ground and its boxes with Recast, queried with Detour.

#include "platform/navigation/navigation_internal.hpp"

#include "platform/core/durable_file.hpp"

#include <recastnavigation/DetourNavMeshBuilder.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor {

using namespace nav_internal;

namespace {

void fnv(std::uint64_t& h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ULL;
    }
}
void fnv(std::uint64_t& h, float f) {
    fnv(h, &f, sizeof f);
}
void fnv(std::uint64_t& h, glm::vec3 v) {
    fnv(h, v.x);
    fnv(h, v.y);
    fnv(h, v.z);
}

// Triangles for Recast, wound so that their normals point out of the solid (up for the ground).
struct TriangleSoup {
    std::vector<float> verts;
    std::vector<int> tris;

    int add_vertex(glm::vec3 v) {
        verts.insert(verts.end(), {v.x, v.y, v.z});
        return static_cast<int>(verts.size() / 3) - 1;
    }
    glm::vec3 vertex(int i) const {
        const auto k = static_cast<std::size_t>(i) * 3;
        return {verts[k], verts[k + 1], verts[k + 2]};
    }
    void add_triangle(int a, int b, int c, glm::vec3 outward) {
        const glm::vec3 n = glm::cross(vertex(b) - vertex(a), vertex(c) - vertex(a));
        if (glm::dot(n, outward) < 0.0f) std::swap(b, c);
        tris.insert(tris.end(), {a, b, c});
    }
    void add_box(const NavBox& box) {
        std::array<int, 8> idx{};
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 corner((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
            idx[static_cast<std::size_t>(i)] =
                add_vertex(box.center + box.rotation * (corner * box.half_extents));
        }
        // Each face: the axis it faces along and the sign, by the corner bits.
        for (int axis = 0; axis < 3; ++axis) {
            for (int side = 0; side < 2; ++side) {
                std::array<int, 4> f{};
                int n = 0;
                for (int i = 0; i < 8; ++i)
                    if (((i >> axis) & 1) == side)
                        f[static_cast<std::size_t>(n++)] = idx[static_cast<std::size_t>(i)];
                // f holds the face's corners in bit order: 0,1,3,2 goes round the face.
                glm::vec3 local(0.0f);
                local[axis] = side ? 1.0f : -1.0f;
                const glm::vec3 outward = box.rotation * local;
                add_triangle(f[0], f[1], f[3], outward);
                add_triangle(f[0], f[3], f[2], outward);
            }
        }
    }
};

// Boxes are solid: Recast rasterises only their faces, which would leave the ground inside a
// building as a hollow, walkable floor. Each column whose centre passes through a box is filled
// from the box's bottom to its top; the top face's walkable span merges into the filled one.
void fill_box(rcContext& ctx, rcHeightfield& hf, const NavBox& box, int merge) {
    const glm::quat inv = glm::inverse(box.rotation);
    const glm::vec3 dir = inv * glm::vec3(0, 1, 0);
    glm::vec3 lo(1e30f);
    glm::vec3 hi(-1e30f);
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
        const glm::vec3 p = box.center + box.rotation * (corner * box.half_extents);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    const int x0 = std::max(0, static_cast<int>(std::floor((lo.x - hf.bmin[0]) / hf.cs)));
    const int x1 = std::min(hf.width - 1, static_cast<int>(std::floor((hi.x - hf.bmin[0]) / hf.cs)));
    const int z0 = std::max(0, static_cast<int>(std::floor((lo.z - hf.bmin[2]) / hf.cs)));
    const int z1 = std::min(hf.height - 1, static_cast<int>(std::floor((hi.z - hf.bmin[2]) / hf.cs)));
    for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x) {
            // The vertical line through the cell's centre, in the box's own space: where it enters and
            // leaves the box (as world heights).
            const glm::vec3 c(hf.bmin[0] + (static_cast<float>(x) + 0.5f) * hf.cs, 0.0f,
                              hf.bmin[2] + (static_cast<float>(z) + 0.5f) * hf.cs);
            const glm::vec3 o = inv * (c - box.center);
            float t0 = -1e30f;
            float t1 = 1e30f;
            bool hit = true;
            for (int a = 0; a < 3 && hit; ++a) {
                if (std::abs(dir[a]) < 1e-6f) {
                    hit = std::abs(o[a]) <= box.half_extents[a];
                    continue;
                }
                float ta = (-box.half_extents[a] - o[a]) / dir[a];
                float tb = (box.half_extents[a] - o[a]) / dir[a];
                if (ta > tb) std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
                hit = t0 <= t1;
            }
            if (!hit) continue;
            const float y0 = std::floor((t0 - hf.bmin[1]) / hf.ch);
            const float y1 = std::ceil((t1 - hf.bmin[1]) / hf.ch);
            if (y1 < 0.0f) continue;
            const auto smin =
                static_cast<unsigned short>(std::clamp(y0, 0.0f, static_cast<float>(RC_SPAN_MAX_HEIGHT)));
            const auto smax =
                static_cast<unsigned short>(std::clamp(y1, 1.0f, static_cast<float>(RC_SPAN_MAX_HEIGHT)));
            if (smax > smin) rcAddSpan(&ctx, hf, x, z, smin, smax, RC_NULL_AREA, merge);
        }
    }
}

// How far the box reaches from its centre along each world axis.
glm::vec3 box_reach(const NavBox& box) {
    const glm::mat3 r = glm::mat3_cast(box.rotation);
    glm::vec3 reach{0.0f};
    for (int i = 0; i < 3; ++i)
        reach += glm::abs(r[i]) * box.half_extents[i];
    return reach;
}

bool within_bounds(glm::vec3 v) {
    return std::abs(v.x) <= nav_max_coordinate && std::abs(v.y) <= nav_max_coordinate &&
           std::abs(v.z) <= nav_max_coordinate; // false for a NaN too
}

// Recast's settings for an input, as NavMesh::build uses them (and check_tile expects them).
rcConfig recast_config(const NavInput& in) {
    const NavSettings& s = in.settings;
    rcConfig cfg{};
    cfg.cs = s.cell_size;
    cfg.ch = s.cell_height;
    cfg.walkableSlopeAngle = s.max_slope_degrees;
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agent_height / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agent_max_climb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agent_radius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.detailSampleMaxError = cfg.ch;
    // A little below the ground so that its triangles fall inside the field, and so that the
    // ground's height is just on a cell's top rather than just above it (the mesh lies on it).
    const glm::vec3 bmin(in.area_min.x, in.area_min.y - 1.99f * cfg.ch, in.area_min.z);
    const glm::vec3 bmax = in.area_max;
    rcVcopy(cfg.bmin, &bmin.x);
    rcVcopy(cfg.bmax, &bmax.x);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    return cfg;
}

// A packed Detour tile is checked before Detour reads any of it: Detour trusts every count, offset
// and index in it, and a file can hold a tile whose checksum is right and whose content is not. The
// sections are those dtCreateNavMeshData writes and dtNavMesh::addTile reads, in this order, each
// rounded up to 4 bytes.
std::uint64_t align4(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t{3};
}

struct TileSections {
    std::uint64_t header = 0, verts = 0, polys = 0, links = 0, detail_meshes = 0, detail_verts = 0,
                  detail_tris = 0, bv_nodes = 0, off_mesh = 0;
    std::uint64_t total() const {
        return header + verts + polys + links + detail_meshes + detail_verts + detail_tris + bv_nodes +
               off_mesh;
    }
};

TileSections tile_sections(const dtMeshHeader& h) {
    const auto n = [](int count) { return static_cast<std::uint64_t>(count); };
    TileSections t;
    t.header = align4(sizeof(dtMeshHeader));
    t.verts = align4(sizeof(float) * 3 * n(h.vertCount));
    t.polys = align4(sizeof(dtPoly) * n(h.polyCount));
    t.links = align4(sizeof(dtLink) * n(h.maxLinkCount));
    t.detail_meshes = align4(sizeof(dtPolyDetail) * n(h.detailMeshCount));
    t.detail_verts = align4(sizeof(float) * 3 * n(h.detailVertCount));
    t.detail_tris = align4(4 * n(h.detailTriCount));
    t.bv_nodes = align4(sizeof(dtBVNode) * n(h.bvNodeCount));
    t.off_mesh = align4(sizeof(dtOffMeshConnection) * n(h.offMeshConCount));
    return t;
}

// A detail triangle's flags: two bits for each of its three edges, the low one set for an edge on the
// polygon's boundary.
constexpr unsigned char any_boundary_edge =
    DT_DETAIL_EDGE_BOUNDARY | (DT_DETAIL_EDGE_BOUNDARY << 2) | (DT_DETAIL_EDGE_BOUNDARY << 4);

bool near(float a, float b, float tolerance) {
    return std::abs(a - b) <= tolerance; // false for a value that is not a number
}

// What is wrong with TILE (SIZE bytes, 4-byte aligned) as the mesh NavMesh::build makes for IN, in
// words that follow "navigation cache file PATH"; empty when nothing is.
std::string check_tile(const NavInput& in, const unsigned char* tile, std::size_t size) {
    const auto layout = [](const std::string& what) {
        return "holds a tile that does not fit its own layout (" + what + ")";
    };
    const auto other_scene = [](const std::string& what) {
        return "holds a mesh made for other bounds or build settings (" + what + ")";
    };
    if (size < sizeof(dtMeshHeader)) return layout("shorter than its header");
    dtMeshHeader h{};
    std::memcpy(&h, tile, sizeof h);
    if (h.magic != DT_NAVMESH_MAGIC) return layout("not a Detour tile");
    if (h.version != DT_NAVMESH_VERSION)
        return layout(fmt::format("Detour tile version {}, not {}", h.version, DT_NAVMESH_VERSION));
    if (h.x != 0 || h.y != 0 || h.layer != 0)
        return layout(fmt::format("placed at tile {} {} {}, not 0 0 0", h.x, h.y, h.layer));
    const std::pair<const char*, int> counts[] = {
        {"polyCount", h.polyCount},
        {"vertCount", h.vertCount},
        {"maxLinkCount", h.maxLinkCount},
        {"detailMeshCount", h.detailMeshCount},
        {"detailVertCount", h.detailVertCount},
        {"detailTriCount", h.detailTriCount},
        {"bvNodeCount", h.bvNodeCount},
        {"offMeshConCount", h.offMeshConCount},
    };
    for (const auto& [name, count] : counts)
        if (count < 0) return layout(fmt::format("{} is {}", name, count));
    if (h.polyCount == 0) return "holds a mesh with no polygons";
    // Polygons name their vertices in 16 bits.
    if (h.vertCount < 3 || h.vertCount >= 0xffff) return layout(fmt::format("vertCount is {}", h.vertCount));
    const TileSections sections = tile_sections(h);
    if (sections.total() != size)
        return layout(fmt::format("its counts make {} bytes, it has {}", sections.total(), size));
    // The game's meshes have no off-mesh connections, a detail mesh per polygon and a full BV tree.
    if (h.offMeshConCount != 0)
        return layout(fmt::format("{} off-mesh connections, the game makes none", h.offMeshConCount));
    if (h.offMeshBase != h.polyCount)
        return layout(fmt::format("off-mesh polygons from {} of {}", h.offMeshBase, h.polyCount));
    if (h.detailMeshCount != h.polyCount)
        return layout(fmt::format("{} detail meshes for {} polygons", h.detailMeshCount, h.polyCount));
    if (static_cast<std::int64_t>(h.bvNodeCount) != 2 * static_cast<std::int64_t>(h.polyCount))
        return layout(fmt::format("{} BV-tree nodes for {} polygons", h.bvNodeCount, h.polyCount));

    const unsigned char* at = tile + sections.header;
    const auto* verts = reinterpret_cast<const float*>(at);
    const auto* polys = reinterpret_cast<const dtPoly*>(at += sections.verts);
    const auto* details = reinterpret_cast<const dtPolyDetail*>(at += sections.polys + sections.links);
    const auto* detail_verts = reinterpret_cast<const float*>(at += sections.detail_meshes);
    const unsigned char* detail_tris = at += sections.detail_verts;
    const auto* nodes = reinterpret_cast<const dtBVNode*>(at += sections.detail_tris);

    std::int64_t edges = 0;
    std::int64_t portals = 0;
    int walkable = 0;
    for (int i = 0; i < h.polyCount; ++i) {
        const dtPoly& p = polys[i];
        if (p.getType() != DT_POLYTYPE_GROUND)
            return layout(fmt::format("polygon {} is not on the ground", i));
        if (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON)
            return layout(fmt::format("polygon {} has {} corners", i, p.vertCount));
        for (int j = 0; j < p.vertCount; ++j) {
            if (p.verts[j] >= h.vertCount)
                return layout(fmt::format("polygon {} uses vertex {} of {}", i, p.verts[j], h.vertCount));
            const unsigned nei = p.neis[j];
            if (nei & DT_EXT_LINK) {
                // A portal to a neighbouring tile, on one of its four sides.
                const unsigned side = nei & ~unsigned{DT_EXT_LINK};
                if (side > 6 || side % 2 != 0)
                    return layout(fmt::format("polygon {} has a portal to side {}", i, side));
                ++portals;
            } else if (nei > static_cast<unsigned>(h.polyCount)) {
                return layout(fmt::format("polygon {} names neighbour {} of {}", i, nei - 1, h.polyCount));
            }
        }
        edges += p.vertCount;
        const unsigned short flags = p.getArea() == RC_WALKABLE_AREA ? walkable_flag : 0;
        if (p.flags != flags)
            return other_scene(fmt::format("polygon {} of area {} has flags {}", i, p.getArea(), p.flags));
        if (flags) ++walkable;
    }
    if (walkable == 0) return "holds a mesh with nothing walkable";
    // Detour walks from polygon to polygon across their shared edges (a ray cast has no other bound),
    // which ends only when each polygon is convex, wound as Recast winds them (clockwise seen from
    // above), and each neighbour shares the edge and names the polygon back.
    const auto vertex = [&](int i, int j) {
        const dtPoly& p = polys[i];
        const float* v = &verts[std::size_t{p.verts[j % p.vertCount]} * 3];
        return glm::dvec2(v[0], v[2]);
    };
    for (int i = 0; i < h.polyCount; ++i) {
        const dtPoly& p = polys[i];
        double area = 0.0;
        for (int j = 0; j < p.vertCount; ++j) {
            const glm::dvec2 a = vertex(i, j);
            const glm::dvec2 b = vertex(i, j + 1);
            const glm::dvec2 c = vertex(i, j + 2);
            area += a.x * b.y - b.x * a.y;
            if ((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) > 0.0)
                return layout(fmt::format("polygon {} is not convex", i));
        }
        if (!(area < 0.0)) return layout(fmt::format("polygon {} is wound the wrong way or has no area", i));
        for (int j = 0; j < p.vertCount; ++j) {
            const unsigned nei = p.neis[j];
            if (nei == 0 || (nei & DT_EXT_LINK)) continue;
            const int other = static_cast<int>(nei) - 1;
            const dtPoly& q = polys[other];
            bool shared = false;
            for (int k = 0; k < q.vertCount && !shared; ++k)
                shared = q.verts[k] == p.verts[(j + 1) % p.vertCount] &&
                         q.verts[(k + 1) % q.vertCount] == p.verts[j] && q.neis[k] == i + 1;
            if (other == i || !shared)
                return layout(
                    fmt::format("polygon {} and its neighbour {} do not share edge {}", i, other, j));
        }
    }
    // Detour links every edge, and a portal both ways.
    if (h.maxLinkCount != edges + 2 * portals)
        return layout(
            fmt::format("room for {} links, its polygons make {}", h.maxLinkCount, edges + 2 * portals));
    for (int i = 0; i < h.polyCount; ++i) {
        const dtPolyDetail& d = details[i];
        if (std::uint64_t{d.vertBase} + d.vertCount > static_cast<std::uint64_t>(h.detailVertCount) ||
            std::uint64_t{d.triBase} + d.triCount > static_cast<std::uint64_t>(h.detailTriCount))
            return layout(fmt::format("the detail mesh of polygon {} lies outside the detail data", i));
        const int corners = polys[i].vertCount + d.vertCount;
        bool boundary = false;
        for (std::size_t t = d.triBase; t < std::size_t{d.triBase} + d.triCount; ++t) {
            for (std::size_t k = 0; k < 3; ++k)
                if (detail_tris[t * 4 + k] >= corners)
                    return layout(fmt::format("detail triangle {} of polygon {} uses corner {} of {}", t, i,
                                              detail_tris[t * 4 + k], corners));
            boundary = boundary || (detail_tris[t * 4 + 3] & any_boundary_edge) != 0;
        }
        // Detour finds the nearest point of a polygon on its detail mesh's boundary edges, and reads
        // through a null pointer when there is none.
        if (!boundary)
            return layout(
                fmt::format("the detail mesh of polygon {} has no edge on the polygon's boundary", i));
    }
    for (int k = 0; k < h.bvNodeCount; ++k) {
        const std::int64_t i = nodes[k].i;
        // A leaf names a polygon; any other node says how many nodes to skip past its subtree.
        const bool fits = i >= 0 ? i < h.polyCount : -i <= static_cast<std::int64_t>(h.bvNodeCount) - k;
        if (!fits) return layout(fmt::format("BV-tree node {} holds {}", k, i));
    }

    // What the scene needs: the field NavMesh::build makes for this input, and its agent.
    const rcConfig cfg = recast_config(in);
    const NavSettings& s = in.settings;
    // Recast raises the field's top by the agent's height (rcBuildCompactHeightfield).
    const float want_min[3] = {cfg.bmin[0], cfg.bmin[1], cfg.bmin[2]};
    const float want_max[3] = {cfg.bmax[0], cfg.bmax[1] + static_cast<float>(cfg.walkableHeight) * cfg.ch,
                               cfg.bmax[2]};
    constexpr float bounds_tolerance = 1e-3f;
    for (int a = 0; a < 3; ++a)
        if (!near(h.bmin[a], want_min[a], bounds_tolerance) ||
            !near(h.bmax[a], want_max[a], bounds_tolerance))
            return other_scene(
                fmt::format("bounds {} {} {} to {} {} {}, the scene's are {} {} {} to {} {} {}", h.bmin[0],
                            h.bmin[1], h.bmin[2], h.bmax[0], h.bmax[1], h.bmax[2], want_min[0], want_min[1],
                            want_min[2], want_max[0], want_max[1], want_max[2]));
    if (h.walkableHeight != s.agent_height || h.walkableRadius != s.agent_radius ||
        h.walkableClimb != s.agent_max_climb)
        return other_scene(fmt::format("an agent {} m high, {} m wide, climbing {} m", h.walkableHeight,
                                       h.walkableRadius, h.walkableClimb));
    if (!near(h.bvQuantFactor, 1.0f / cfg.cs, 1e-6f / cfg.cs))
        return other_scene(fmt::format("cells of {} m", 1.0f / h.bvQuantFactor));
    // Every point lies in the field (give or take a cell, for the rounding of the detail mesh).
    const float slack = std::max(cfg.cs, cfg.ch);
    const auto outside = [&](const float* v) {
        for (int a = 0; a < 3; ++a)
            if (!(v[a] >= h.bmin[a] - slack && v[a] <= h.bmax[a] + slack)) return true;
        return false;
    };
    for (std::size_t i = 0; i < static_cast<std::size_t>(h.vertCount); ++i)
        if (outside(&verts[i * 3])) return other_scene(fmt::format("vertex {} lies outside the bounds", i));
    for (std::size_t i = 0; i < static_cast<std::size_t>(h.detailVertCount); ++i)
        if (outside(&detail_verts[i * 3]))
            return other_scene(fmt::format("detail vertex {} lies outside the bounds", i));
    return {};
}

} // namespace

std::uint64_t nav_input_hash(const NavInput& in) {
    std::uint64_t h = 14695981039346656037ULL;
    fnv(h, in.area_min);
    fnv(h, in.area_max);
    const NavSettings& s = in.settings;
    for (float f :
         {s.cell_size, s.cell_height, s.agent_height, s.agent_radius, s.agent_max_climb, s.max_slope_degrees})
        fnv(h, f);
    const std::uint64_t count = in.obstacles.size();
    fnv(h, &count, sizeof count);
    for (const NavBox& b : in.obstacles) {
        fnv(h, b.center);
        fnv(h, b.half_extents);
        for (int i = 0; i < 4; ++i)
            fnv(h, b.rotation[i]);
    }
    return h;
}

double nav_cells(double size_x, double size_z, float cell_size) {
    return std::ceil(size_x / cell_size) * std::ceil(size_z / cell_size);
}

std::string nav_input_problem(const NavInput& in) {
    const NavSettings& s = in.settings;
    if (!(s.cell_size > 0.0f) || !(s.cell_height > 0.0f)) return "cell_size and cell_height must be above 0";
    if (!(s.agent_height > 0.0f) || !(s.agent_radius >= 0.0f) || !(s.agent_max_climb >= 0.0f))
        return "agent_height must be above 0, agent_radius and agent_max_climb at least 0";
    // In double: the width of a ground from -3e38 to 3e38 is no float.
    const double size_x = static_cast<double>(in.area_max.x) - in.area_min.x;
    const double size_z = static_cast<double>(in.area_max.z) - in.area_min.z;
    const double cells = nav_cells(size_x, size_z, s.cell_size);
    if (size_x > 0.0 && size_z > 0.0 && cells > nav_max_cells)
        return fmt::format("the ground is {:g} x {:g} m, {:g} cells of {:g} m: more than the {:.0f} one mesh "
                           "holds",
                           size_x, size_z, cells, s.cell_size, nav_max_cells);
    // The top of the space looked at need only be a number: it lies a little above the highest box,
    // and the boxes are bounded below.
    const glm::vec3 ground_max{in.area_max.x, in.area_min.y, in.area_max.z};
    if (!std::isfinite(in.area_max.y))
        return fmt::format("the top of the space above the ground is not a number ({:g})", in.area_max.y);
    if (!within_bounds(in.area_min) || !within_bounds(ground_max))
        return fmt::format(
            "the ground from ({:g}, {:g}, {:g}) to ({:g}, {:g}, {:g}) lies beyond {:g} m of the "
            "origin",
            in.area_min.x, in.area_min.y, in.area_min.z, in.area_max.x, in.area_min.y, in.area_max.z,
            nav_max_coordinate);
    if (!(in.area_max.x > in.area_min.x) || !(in.area_max.z > in.area_min.z) ||
        !(in.area_max.y > in.area_min.y))
        return fmt::format("the area must have a size in x, y and z (min {} {} {}, max {} {} {})",
                           in.area_min.x, in.area_min.y, in.area_min.z, in.area_max.x, in.area_max.y,
                           in.area_max.z);
    for (std::size_t i = 0; i < in.obstacles.size(); ++i) {
        const NavBox& b = in.obstacles[i];
        const bool finite = std::isfinite(b.center.x) && std::isfinite(b.center.y) &&
                            std::isfinite(b.center.z) && std::isfinite(b.half_extents.x) &&
                            std::isfinite(b.half_extents.y) && std::isfinite(b.half_extents.z);
        if (!finite || !(b.half_extents.x >= 0.0f) || !(b.half_extents.y >= 0.0f) ||
            !(b.half_extents.z >= 0.0f))
            return fmt::format("obstacle {} has a position that is not a number or a negative size", i);
        const glm::vec3 reach = box_reach(b);
        if (!within_bounds(b.center - reach) || !within_bounds(b.center + reach))
            return fmt::format("obstacle {} at ({:g}, {:g}, {:g}) reaches beyond {:g} m of the origin", i,
                               b.center.x, b.center.y, b.center.z, nav_max_coordinate);
    }
    return {};
}

NavMesh::NavMesh(NavInput input, std::uint64_t hash)
    : input_(std::move(input)), hash_(hash), impl_(std::make_unique<Impl>()) {}
NavMesh::~NavMesh() = default;

int NavMesh::polygon_count() const {
    return impl_->polygons;
}

std::shared_ptr<NavMesh> NavMesh::build(const NavInput& in, std::string& error) {
    error = nav_input_problem(in);
    if (!error.empty()) return nullptr;
    const NavSettings& s = in.settings;
    const rcConfig cfg = recast_config(in);

    TriangleSoup soup;
    const float y = in.area_min.y;
    const int g0 = soup.add_vertex({in.area_min.x, y, in.area_min.z});
    const int g1 = soup.add_vertex({in.area_max.x, y, in.area_min.z});
    const int g2 = soup.add_vertex({in.area_max.x, y, in.area_max.z});
    const int g3 = soup.add_vertex({in.area_min.x, y, in.area_max.z});
    soup.add_triangle(g0, g1, g2, {0, 1, 0});
    soup.add_triangle(g0, g2, g3, {0, 1, 0});
    for (const NavBox& b : in.obstacles)
        soup.add_box(b);
    const int nv = static_cast<int>(soup.verts.size() / 3);
    const int nt = static_cast<int>(soup.tris.size() / 3);
    std::vector<unsigned char> areas(static_cast<std::size_t>(nt), 0);

    rcContext ctx(false);
    auto fail = [&](const char* stage) {
        error = fmt::format("navigation mesh: {} failed", stage);
        return nullptr;
    };
    RecastPtr<rcHeightfield> hf(rcAllocHeightfield());
    if (!hf || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return fail("height field");
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, soup.verts.data(), nv, soup.tris.data(), nt,
                            areas.data());
    if (!rcRasterizeTriangles(&ctx, soup.verts.data(), nv, soup.tris.data(), areas.data(), nt, *hf,
                              cfg.walkableClimb))
        return fail("rasterising");
    for (const NavBox& b : in.obstacles)
        fill_box(ctx, *hf, b, cfg.walkableClimb);
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);

    RecastPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf))
        return fail("compact height field");
    hf.reset();
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return fail("eroding");
    // Monotone partitioning: no distance field and no watershed, the two dearest passes of a build
    // (0.23 -> 0.13 s for the City); its long polygons make no worse paths, since the path is pulled
    // straight through the corridor of polygons.
    if (!rcBuildRegionsMonotone(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return fail("regions");

    RecastPtr<rcContourSet> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return fail("contours");
    RecastPtr<rcPolyMesh> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return fail("polygons");
    RecastPtr<rcPolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
    if (!dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return fail("detail mesh");
    if (pmesh->npolys == 0) {
        error = "navigation mesh: nothing walkable in the area";
        return nullptr;
    }
    if (pmesh->nverts >= 0xffff) return fail("packing (too many vertices for one tile)");
    for (int i = 0; i < pmesh->npolys; ++i)
        pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? walkable_flag : 0;

    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    params.walkableHeight = s.agent_height;
    params.walkableRadius = s.agent_radius;
    params.walkableClimb = s.agent_max_climb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) return fail("packing");

    std::shared_ptr<NavMesh> out(new NavMesh(in, nav_input_hash(in)));
    if (!out->load(data, size)) return fail("loading");
    return out;
}

bool NavMesh::load(unsigned char* data, int size) {
    Impl& m = *impl_;
    m.mesh.reset(dtAllocNavMesh());
    if (!m.mesh || dtStatusFailed(m.mesh->init(data, size, DT_TILE_FREE_DATA))) {
        dtFree(data);
        return false;
    }
    m.query.reset(dtAllocNavMeshQuery());
    if (!m.query || dtStatusFailed(m.query->init(m.mesh.get(), 2048))) return false;
    m.filter.setIncludeFlags(walkable_flag);
    m.filter.setExcludeFlags(0);
    const dtMeshTile* tile = std::as_const(*m.mesh).getTile(0);
    m.polygons = tile && tile->header ? tile->header->polyCount : 0;
    return true;
}

const unsigned char* NavMesh::tile_data(int& size) const {
    const dtMeshTile* tile = std::as_const(*impl_->mesh).getTile(0);
    size = tile ? tile->dataSize : 0;
    return tile ? tile->data : nullptr;
}

std::shared_ptr<NavMesh> NavMesh::from_tile(const NavInput& input, const unsigned char* data,
                                            std::size_t size, std::string& problem) {
    problem.clear();
    if (!data || size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        problem = "holds a tile of a size that cannot be right";
        return nullptr;
    }
    // Checked in Detour's own (aligned) memory, which the mesh then takes over.
    auto* copy = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
    if (!copy) {
        problem = "holds a tile too large to load";
        return nullptr;
    }
    std::memcpy(copy, data, size);
    problem = check_tile(input, copy, size);
    if (!problem.empty()) {
        dtFree(copy);
        return nullptr;
    }
    std::shared_ptr<NavMesh> out(new NavMesh(input, nav_input_hash(input)));
    if (!out->load(copy, static_cast<int>(size))) {
        problem = "holds a mesh that Detour refuses";
        return nullptr;
    }
    return out;
}

NavPathResult NavMesh::find_path(glm::vec3 start, glm::vec3 end, std::vector<glm::vec3>& corners) {
    corners.clear();
    if (!finite(start) || !finite(end)) return NavPathResult::none;
    Impl& m = *impl_;
    const glm::vec3 extents(2.0f, 4.0f, 2.0f);
    dtPolyRef start_ref = 0;
    dtPolyRef end_ref = 0;
    glm::vec3 start_pt;
    glm::vec3 end_pt;
    if (!m.nearest(start, extents, start_ref, start_pt) || !m.nearest(end, extents, end_ref, end_pt))
        return NavPathResult::none;
    int count = 0;
    m.query->findPath(start_ref, end_ref, &start_pt.x, &end_pt.x, &m.filter, m.polys.data(), &count,
                      max_path_polys);
    if (count == 0) return NavPathResult::none;
    const bool complete = m.polys[static_cast<std::size_t>(count - 1)] == end_ref;
    if (!complete)
        m.query->closestPointOnPoly(m.polys[static_cast<std::size_t>(count - 1)], &end_pt.x, &end_pt.x,
                                    nullptr);
    int n = 0;
    m.query->findStraightPath(&start_pt.x, &end_pt.x, m.polys.data(), count, m.straight.data(), nullptr,
                              nullptr, &n, max_corners, 0);
    for (int i = 0; i < n; ++i) {
        const float* v = &m.straight[static_cast<std::size_t>(i) * 3];
        corners.emplace_back(v[0], v[1], v[2]);
    }
    return complete ? NavPathResult::complete : NavPathResult::partial;
}

bool NavMesh::on_mesh(glm::vec3 p, float vertical_tolerance) {
    if (!finite(p) || !std::isfinite(vertical_tolerance)) return false;
    const glm::vec3 extents(0.05f, vertical_tolerance, 0.05f);
    dtPolyRef ref = 0;
    glm::vec3 nearest;
    bool over = false;
    const dtStatus st =
        impl_->query->findNearestPoly(&p.x, &extents.x, &impl_->filter, &ref, &nearest.x, &over);
    return dtStatusSucceed(st) && ref != 0 && over && std::abs(nearest.y - p.y) <= vertical_tolerance;
}

bool NavMesh::nearest_point(glm::vec3 p, glm::vec3 search_half_extents, glm::vec3& out) {
    if (!finite(p) || !finite(search_half_extents)) return false;
    dtPolyRef ref = 0;
    return impl_->nearest(p, search_half_extents, ref, out);
}

namespace {

// Cache files: a header, then Detour's tile. The build version changes whenever NavMesh::build
// makes a different mesh from the same input, so that older files are stale.
constexpr char cache_magic[8] = {'V', 'N', 'A', 'V', 'M', 'E', 'S', 'H'};
constexpr std::uint32_t cache_build_version = 2;
// Far above any mesh a level makes (the City's is 88 KB): a larger claim is not believed.
constexpr std::uint64_t max_tile_size = 1ULL << 30;

struct CacheHeader {
    char magic[8];
    std::uint32_t build_version;
    std::uint32_t detour_version;
    std::uint64_t input_hash;
    std::uint64_t size;
    std::uint64_t checksum;
};
static_assert(sizeof(CacheHeader) == NavMeshCache::file_header_size);

std::uint64_t checksum(const unsigned char* data, std::size_t n) {
    std::uint64_t h = 14695981039346656037ULL;
    fnv(h, data, n);
    return h;
}

// What is wrong with a header read from a file of FILE_SIZE bytes for the input of HASH; empty when
// nothing is. Checked before anything else is read or allocated.
std::string check_header(const CacheHeader& h, std::uint64_t hash, std::uint64_t file_size) {
    if (std::memcmp(h.magic, cache_magic, sizeof cache_magic) != 0) return "is not a navigation mesh";
    if (h.build_version != cache_build_version || h.detour_version != DT_NAVMESH_VERSION)
        return "comes from another version of the game";
    if (h.input_hash != hash) return "belongs to other geometry";
    if (h.size == 0 || h.size > max_tile_size) return "gives a size that cannot be right";
    if (file_size != sizeof(CacheHeader) + h.size) return "is not as long as its header says";
    return {};
}

// A navmesh-HASH.bin name (the cache's files, and the temporary files they are written through).
bool cache_file_name(std::string_view name) {
    return name.starts_with("navmesh-") && name.ends_with(".bin");
}

std::string errno_text(int err) {
    return std::generic_category().message(err);
}

} // namespace

std::string NavMeshCache::file_bytes(const NavMesh& mesh) {
    int size = 0;
    const unsigned char* data = mesh.tile_data(size);
    return file_bytes(mesh.hash(), data, data ? static_cast<std::size_t>(size) : 0);
}

std::string NavMeshCache::file_bytes(std::uint64_t input_hash, const unsigned char* tile, std::size_t size) {
    CacheHeader h{};
    std::memcpy(h.magic, cache_magic, sizeof cache_magic);
    h.build_version = cache_build_version;
    h.detour_version = DT_NAVMESH_VERSION;
    h.input_hash = input_hash;
    h.size = size;
    h.checksum = tile ? checksum(tile, size) : checksum(nullptr, 0);
    std::string out(reinterpret_cast<const char*>(&h), sizeof h);
    if (tile) out.append(reinterpret_cast<const char*>(tile), size);
    return out;
}

std::shared_ptr<NavMesh> NavMeshCache::from_file_bytes(const NavInput& input, const unsigned char* bytes,
                                                       std::size_t size, std::string& problem) {
    problem.clear();
    CacheHeader h{};
    if (size < sizeof h) {
        problem = "is too short for its header";
        return nullptr;
    }
    std::memcpy(&h, bytes, sizeof h);
    problem = check_header(h, nav_input_hash(input), size);
    if (!problem.empty()) return nullptr;
    const unsigned char* tile = bytes + sizeof h;
    if (checksum(tile, h.size) != h.checksum) {
        problem = "is damaged (its checksum does not match)";
        return nullptr;
    }
    return NavMesh::from_tile(input, tile, h.size, problem);
}

std::shared_ptr<NavMesh> NavMeshCache::get(const NavInput& input, std::string& error) {
    error.clear();
    const std::uint64_t h = nav_input_hash(input);
    auto it = meshes_.find(h);
    if (it != meshes_.end() && it->second->input() == input) return it->second;
    bool may_write = false;
    std::shared_ptr<NavMesh> mesh = read_file(input, h, may_write);
    if (!mesh) {
        mesh = NavMesh::build(input, error);
        if (mesh && may_write) write_file(*mesh);
    }
    if (mesh) meshes_[h] = mesh;
    return mesh;
}

void NavMeshCache::set_directory(std::filesystem::path dir) {
    dir_ = std::move(dir);
    state_ = dir_.empty() ? DirState::off : DirState::unchecked;
}

std::filesystem::path NavMeshCache::file_for(const NavInput& input) const {
    return dir_ / fmt::format("navmesh-{:016x}.bin", nav_input_hash(input));
}

void NavMeshCache::check_directory() {
    if (state_ != DirState::unchecked) return;
    state_ = DirState::usable;
    const auto unusable = [&](const std::string& why) {
        state_ = DirState::off;
        problems_.push_back(fmt::format(
            "navigation cache folder {} {}; meshes are built, not cached, for this run", dir_.string(), why));
    };
    struct stat info {};
    if (::stat(dir_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            // Files that runs killed while writing a mesh left behind.
            durable::remove_stale_temps(dir_, cache_file_name);
            return;
        }
    } else {
        const int stat_error = errno;
        if (::lstat(dir_.c_str(), &info) != 0) {
            if (errno == ENOENT) return; // made by the first write
            return unusable(fmt::format("cannot be examined ({})", errno_text(errno)));
        }
        // A link to nothing, or to a loop of links, is not a folder either; anything else is a fault.
        if (stat_error != ENOENT && stat_error != ELOOP)
            return unusable(fmt::format("cannot be examined ({})", errno_text(stat_error)));
    }
    // Something else at the folder's name (a file, a link to nothing): moved aside once, for a new folder.
    const durable::MovedAside kept = durable::move_aside(dir_);
    if (kept.path.empty())
        return unusable(fmt::format("is not a folder and could not be moved aside ({})", kept.error));
    problems_.push_back(fmt::format("navigation cache folder {} was not a folder; moved it aside as {}",
                                    dir_.string(), kept.path.string()));
}

std::shared_ptr<NavMesh> NavMeshCache::read_file(const NavInput& input, std::uint64_t hash, bool& may_write) {
    may_write = false;
    if (dir_.empty()) return nullptr;
    check_directory();
    if (state_ == DirState::off) return nullptr;
    may_write = state_ == DirState::usable;
    const std::filesystem::path path = file_for(input);
    auto problem = [&](const std::string& what) -> std::shared_ptr<NavMesh> {
        problems_.push_back(
            fmt::format("navigation cache file {} {}; the mesh is built again", path.string(), what));
        return nullptr;
    };
    // Something other than a file in its place is never opened (a FIFO would block, a device is not
    // ours): it is moved aside, once, so that the mesh can be written there.
    const auto not_a_file = [&](const struct stat& info) -> std::shared_ptr<NavMesh> {
        const char* what = S_ISDIR(info.st_mode)    ? "is a folder, not a file"
                           : S_ISLNK(info.st_mode)  ? "is a symbolic link, not a file"
                           : S_ISFIFO(info.st_mode) ? "is a FIFO, not a file"
                                                    : "is not a regular file";
        const durable::MovedAside kept = durable::move_aside(path);
        if (kept.path.empty()) {
            may_write = false;
            problems_.push_back(
                fmt::format("navigation cache file {} {} and could not be moved aside ({}); the "
                            "mesh is built, not cached",
                            path.string(), what, kept.error));
            return nullptr;
        }
        return problem(fmt::format("{}; moved it aside as {}", what, kept.path.string()));
    };
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return nullptr;
        return problem(fmt::format("cannot be examined ({})", errno_text(errno)));
    }
    if (!S_ISREG(info.st_mode)) return not_a_file(info);
    // Without following a link and without waiting, in case something else took its place since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return nullptr;
        return problem(fmt::format("cannot be read ({})", errno_text(errno)));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &info) != 0) return problem(fmt::format("cannot be examined ({})", errno_text(errno)));
    if (!S_ISREG(info.st_mode)) return not_a_file(info);
    const auto file_size = static_cast<std::uint64_t>(info.st_size);
    // The header first: its size is checked against the file's before anything is allocated.
    const auto read_up_to = [fd](unsigned char* to, std::size_t n) -> long long {
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(fd, to + got, n - got);
            if (r == 0) break;
            if (r < 0) {
                if (errno == EINTR) continue;
                return -1;
            }
            got += static_cast<std::size_t>(r);
        }
        return static_cast<long long>(got);
    };
    CacheHeader h{};
    if (file_size < sizeof h) return problem("is too short for its header");
    const long long got_header = read_up_to(reinterpret_cast<unsigned char*>(&h), sizeof h);
    if (got_header < 0) return problem(fmt::format("cannot be read ({})", errno_text(errno)));
    if (static_cast<std::size_t>(got_header) < sizeof h) return problem("is too short for its header");
    if (std::string what = check_header(h, hash, file_size); !what.empty()) return problem(what);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(file_size));
    std::memcpy(bytes.data(), &h, sizeof h);
    const long long got = read_up_to(bytes.data() + sizeof h, bytes.size() - sizeof h);
    if (got < 0) return problem(fmt::format("cannot be read ({})", errno_text(errno)));
    // Shorter than it was a moment ago, or longer: it is being changed under us.
    unsigned char extra = 0;
    if (static_cast<std::uint64_t>(got) != h.size || read_up_to(&extra, 1) != 0)
        return problem("is not as long as its header says");
    std::string what;
    auto mesh = from_file_bytes(input, bytes.data(), bytes.size(), what);
    if (!mesh) return problem(what);
    return mesh;
}

void NavMeshCache::write_file(const NavMesh& mesh) {
    if (state_ != DirState::usable) return;
    const std::filesystem::path path = file_for(mesh.input());
    // A folder that cannot take the file says so once and is not written again in this run (the
    // meshes are still built, and read from it when they are there).
    const auto stop_writing = [&](const std::string& why) {
        state_ = DirState::read_only;
        problems_.push_back(
            fmt::format("navigation cache file {} could not be written ({}); meshes are built, "
                        "not cached, for the rest of this run",
                        path.string(), why));
    };
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) return stop_writing("making its folder failed: " + ec.message());
    if (const durable::FileError error = durable::replace_file(path, file_bytes(mesh)))
        stop_writing(error.message());
}

} // namespace vantor
