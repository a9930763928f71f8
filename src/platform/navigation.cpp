// Navigation meshes: built from the ground and its boxes with Recast, queried with Detour.

#include "navigation_internal.hpp"

#include <recastnavigation/DetourNavMeshBuilder.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <utility>

namespace vantor {

using namespace nav_internal;

namespace {

// FNV-1a: each byte is xored in, then h is multiplied. h carries over from call to call, so a hash
// depends on the order in which the values are fed in.
void fnv(std::uint64_t& h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ULL;
    }
}
// Hashes the bits, not the value: 0.0 and -0.0 give different hashes.
void fnv(std::uint64_t& h, float f) {
    fnv(h, &f, sizeof f);
}
// One component at a time, so that any padding a vector type may have stays out of the hash.
void fnv(std::uint64_t& h, glm::vec3 v) {
    fnv(h, v.x);
    fnv(h, v.y);
    fnv(h, v.z);
}

// Triangles for Recast, wound so that their normals point out of the solid (up for the ground).
struct TriangleSoup {
    // Flat arrays as Recast takes them: three floats a vertex in verts, three vertex indices a
    // triangle in tris.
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
    // Recast judges slope by the normal that follows from the winding, so a ground triangle wound
    // the wrong way would count as a ceiling. Swapping b and c turns the normal round; a triangle
    // without area keeps its order.
    void add_triangle(int a, int b, int c, glm::vec3 outward) {
        const glm::vec3 n = glm::cross(vertex(b) - vertex(a), vertex(c) - vertex(a));
        if (glm::dot(n, outward) < 0.0f) std::swap(b, c);
        tris.insert(tris.end(), {a, b, c});
    }
    // Bits 0, 1 and 2 of a corner's number choose the + side in x, y and z: corner 5 (binary 101)
    // is +x, -y, +z. The faces below are picked out by the same bits.
    void add_box(const NavBox& box) {
        std::array<int, 8> idx{};
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 corner((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
            idx[static_cast<std::size_t>(i)] =
                add_vertex(box.center + box.rotation * (corner * box.half_extents));
        }
        // Each face: the axis it faces along and the sign, by the corner bits.
        for (int axis = 0; axis < 3; ++axis) {
            // The top face (axis 1, side 1) collects corners 2, 3, 6 and 7, which become the
            // triangles 2-3-7 and 2-7-6. Their winding may come out either way; add_triangle sets
            // it right from the outward direction.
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
    // dir is the world's up direction in the box's own space. It keeps length 1, and the line in
    // each column starts at world height 0, so the line parameters t0 and t1 below are world
    // heights as they stand.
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
    // Only columns under the box's world bounds are looked at, cut to the grid. A box wholly
    // beside the grid gives a first index above the last one, and the loops do not run.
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
            // Slab test: each pair of opposite faces cuts the line to a stretch ta..tb, and t0..t1
            // is what the pairs have in common. Once it is empty the column misses the box.
            for (int a = 0; a < 3 && hit; ++a) {
                // The line runs along this pair of faces and does not cross them: it lies between
                // them or misses the box, and a division by dir would blow up. An upright box
                // takes this way for x and z; with its centre at y = 1 and a half height of 1, the
                // y axis alone then gives 0..2.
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
            // Heights in cells above the field's bottom, rounded outwards so that the span covers
            // the box. With ch = 0.2 and the bottom at -0.398, a box from 0 to 2 has 1.99 and
            // 11.99, so it fills cells 1 to 12.
            const float y0 = std::floor((t0 - hf.bmin[1]) / hf.ch);
            const float y1 = std::ceil((t1 - hf.bmin[1]) / hf.ch);
            // The top lies a full cell or more below the field. Without this the clamps below
            // would turn such a box into a span from 0 to 1.
            if (y1 < 0.0f) continue;
            // Clamped before the cast, since a float outside the range of unsigned short has no
            // defined conversion. A box above the highest span has both ends at the limit and is
            // left out by the smax > smin test.
            const auto smin =
                static_cast<unsigned short>(std::clamp(y0, 0.0f, static_cast<float>(RC_SPAN_MAX_HEIGHT)));
            const auto smax =
                static_cast<unsigned short>(std::clamp(y1, 1.0f, static_cast<float>(RC_SPAN_MAX_HEIGHT)));
            // The filling itself is not walkable. Where its top lies within `merge` cells of a
            // span it overlaps, Recast keeps the higher area of the two, which is how a walkable
            // roof survives.
            if (smax > smin) rcAddSpan(&ctx, hf, x, z, smin, smax, RC_NULL_AREA, merge);
        }
    }
}

// How far the box reaches from its centre along each world axis.
glm::vec3 box_reach(const NavBox& box) {
    // The matrix columns are the box's axes in world space; their absolute parts, scaled by the
    // half extents, add up to the reach. A box of half extents 1 turned 45 degrees about y reaches
    // 1.414 in x and z and 1 in y.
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

} // namespace

// Covers the area, the settings and every obstacle, since the hash is both the key in NavMeshCache
// and part of the file name. A new input that changes the mesh must be added here, or a stale mesh
// could be found for it. The obstacles' order counts: the same boxes in another order hash
// differently.
std::uint64_t nav_input_hash(const NavInput& in) {
    std::uint64_t h = 14695981039346656037ULL;
    fnv(h, in.area_min);
    fnv(h, in.area_max);
    const NavSettings& s = in.settings;
    for (float f :
         {s.cell_size, s.cell_height, s.agent_height, s.agent_radius, s.agent_max_climb, s.max_slope_degrees})
        fnv(h, f);
    // The count goes in as 64 bits whatever the width of size_t, so the hash does not depend on
    // it.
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

// Part cells count as whole ones: 10.1 x 5 m with cells of 0.5 m is 21 x 10 = 210. The cell size
// must be above 0, which nav_input_problem checks before it calls this.
double nav_cells(double size_x, double size_z, float cell_size) {
    return std::ceil(size_x / cell_size) * std::ceil(size_z / cell_size);
}

// Returns the first problem found, or an empty string for input that can be built. The comparisons
// are written as !(x > 0) rather than x <= 0 so that a NaN fails them too.
std::string nav_input_problem(const NavInput& in) {
    const NavSettings& s = in.settings;
    if (!(s.cell_size > 0.0f) || !(s.cell_height > 0.0f)) return "cell_size and cell_height must be above 0";
    if (!(s.agent_height > 0.0f) || !(s.agent_radius >= 0.0f) || !(s.agent_max_climb >= 0.0f))
        return "agent_height must be above 0, agent_radius and agent_max_climb at least 0";
    // In double: the width of a ground from -3e38 to 3e38 is no float.
    const double size_x = static_cast<double>(in.area_max.x) - in.area_min.x;
    const double size_z = static_cast<double>(in.area_max.z) - in.area_min.z;
    // Two negative sizes multiply to a positive count (-10 x -10 m looks like 100 cells of 1 m),
    // so the test below asks for both sizes to be above 0; a reversed area is reported further
    // down instead.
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
    // A flat area is refused as well: the height field needs some height above the ground.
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
        // The rotation has no test of its own: a NaN in it makes the reach NaN, and within_bounds
        // refuses that.
        const glm::vec3 reach = box_reach(b);
        if (!within_bounds(b.center - reach) || !within_bounds(b.center + reach))
            return fmt::format("obstacle {} at ({:g}, {:g}, {:g}) reaches beyond {:g} m of the origin", i,
                               b.center.x, b.center.y, b.center.z, nav_max_coordinate);
    }
    return {};
}

// A new object has no mesh or query yet. build() and from_tile() hand one out only after load()
// has succeeded, and the path queries rely on that. The input is kept so that the cache can
// compare it and name its file.
NavMesh::NavMesh(NavInput input, std::uint64_t hash)
    : input_(std::move(input)), hash_(hash), impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, as unique_ptr needs to delete it.
NavMesh::~NavMesh() = default;

int NavMesh::polygon_count() const {
    return impl_->polygons;
}

// Runs Recast's stages in their fixed order: triangles into a height field, filters, a compact
// field, regions, contours, polygons and their height detail. The result is packed as one Detour
// tile and loaded. On failure it returns null with the reason in `error`; on success `error` is
// empty.
std::shared_ptr<NavMesh> NavMesh::build(const NavInput& in, std::string& error) {
    error = nav_input_problem(in);
    if (!error.empty()) return nullptr;
    const NavSettings& s = in.settings;

    rcConfig cfg{};
    cfg.cs = s.cell_size;
    cfg.ch = s.cell_height;
    cfg.walkableSlopeAngle = s.max_slope_degrees;
    // From here the agent is measured in cells, rounded against it so that the mesh promises no
    // more than the agent can do. With ch = 0.2 and cs = 0.3, a height of 1.7 becomes 9 cells, a
    // climb of 0.5 becomes 2 and a radius of 0.4 becomes 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agent_height / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agent_max_climb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agent_radius / cfg.cs));
    // In cells as well: 12 m is 24 cells of 0.5 m.
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Counted in cells, so the real areas grow with the cell size: islands under 64 cells are
    // dropped (16 square metres at 0.5 m), and regions under 400 are merged into a neighbour where
    // possible.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    // Detour's limit for a polygon (DT_VERTS_PER_POLYGON); with more, dtCreateNavMeshData refuses
    // the mesh.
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

    TriangleSoup soup;
    const float y = in.area_min.y;
    // The ground is one flat rectangle at the height of area_min.y, split into two triangles;
    // everything that stands out of it comes from the obstacles.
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
    // Must start at 0, the null area: rcMarkWalkableTriangles writes only the triangles it finds
    // walkable and leaves the others as they are.
    std::vector<unsigned char> areas(static_cast<std::size_t>(nt), 0);

    // false switches off Recast's logging and timers.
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
    // After rasterising, so that the filled columns merge with the faces' spans, and before the
    // filters, which judge each span by the spans above and beside it.
    for (const NavBox& b : in.obstacles)
        fill_box(ctx, *hf, b, cfg.walkableClimb);
    // This filter can make a low step walkable; the next two only take walkability away. They run
    // after it so that they also judge the spans it has just changed.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);

    RecastPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf))
        return fail("compact height field");
    // The later stages read only the compact field, so the memory of the full one is given back
    // before they allocate theirs.
    hf.reset();
    // Takes the agent's radius off every edge, so that a path can be planned for a point and the
    // agent's body still clears the walls. It must come before the regions, which are built from
    // the cells that remain walkable.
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
    // No stage has failed here, so this case gets a message of its own.
    if (pmesh->npolys == 0) {
        error = "navigation mesh: nothing walkable in the area";
        return nullptr;
    }
    // Vertex indices are 16 bits wide in the tile and 0xffff marks an unused one. Detour would
    // refuse such a mesh too, but without saying why.
    if (pmesh->nverts >= 0xffff) return fail("packing (too many vertices for one tile)");
    // The queries' filter passes only polygons that carry walkable_flag, so one left at 0 would
    // not be found by any of them.
    for (int i = 0; i < pmesh->npolys; ++i)
        pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? walkable_flag : 0;

    // params only points into pmesh and dmesh, so both must live until dtCreateNavMeshData has
    // packed them.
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
    // In metres here, not in cells as in cfg.
    params.walkableHeight = s.agent_height;
    params.walkableRadius = s.agent_radius;
    params.walkableClimb = s.agent_max_climb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    // Detour allocates this buffer; load() takes it over, whether it succeeds or not.
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) return fail("packing");

    std::shared_ptr<NavMesh> out(new NavMesh(in, nav_input_hash(in)));
    if (!out->load(data, size)) return fail("loading");
    return out;
}

// Takes ownership of `data`, which must come from dtAlloc. Once init succeeds, DT_TILE_FREE_DATA
// makes the mesh free it; before that it is freed here. If only the query fails, the buffer goes
// with the mesh.
bool NavMesh::load(unsigned char* data, int size) {
    Impl& m = *impl_;
    m.mesh.reset(dtAllocNavMesh());
    if (!m.mesh || dtStatusFailed(m.mesh->init(data, size, DT_TILE_FREE_DATA))) {
        dtFree(data);
        return false;
    }
    m.query.reset(dtAllocNavMeshQuery());
    // 2048 is the number of nodes one search may use. A search that runs out of them ends with the
    // path to the node nearest the goal, which find_path reports as partial.
    if (!m.query || dtStatusFailed(m.query->init(m.mesh.get(), 2048))) return false;
    m.filter.setIncludeFlags(walkable_flag);
    m.filter.setExcludeFlags(0);
    // as_const selects the public getTile; the non-const overload is private in dtNavMesh. Tile 0
    // is the only one, since init() was given a single tile.
    const dtMeshTile* tile = std::as_const(*m.mesh).getTile(0);
    m.polygons = tile && tile->header ? tile->header->polyCount : 0;
    return true;
}

// The bytes belong to the mesh and are valid only as long as it lives. write_file stores them as
// they are.
const unsigned char* NavMesh::tile_data(int& size) const {
    const dtMeshTile* tile = std::as_const(*impl_->mesh).getTile(0);
    size = tile ? tile->dataSize : 0;
    return tile ? tile->data : nullptr;
}

// Makes a mesh from stored tile bytes without running Recast. It does not check that the tile was
// built from `input`; read_file compares the hashes first.
std::shared_ptr<NavMesh> NavMesh::from_tile(const NavInput& input, const unsigned char* data, int size) {
    if (!data || size <= 0) return nullptr;
    // load() hands the buffer to Detour, which releases it with dtFree, so it needs a copy from
    // dtAlloc; the caller keeps its own buffer.
    auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<std::size_t>(size), DT_ALLOC_PERM));
    if (!copy) return nullptr;
    std::memcpy(copy, data, static_cast<std::size_t>(size));
    std::shared_ptr<NavMesh> out(new NavMesh(input, nav_input_hash(input)));
    if (!out->load(copy, size)) return nullptr;
    return out;
}

// Snaps both ends to the mesh, finds the corridor of polygons between them and pulls a straight
// path through it. `corners` is emptied first, so it holds nothing when the result is none.
NavPathResult NavMesh::find_path(glm::vec3 start, glm::vec3 end, std::vector<glm::vec3>& corners) {
    corners.clear();
    if (!finite(start) || !finite(end)) return NavPathResult::none;
    Impl& m = *impl_;
    // Half sizes of the search box: an end may lie up to 2 m to the side of the mesh and 4 m above
    // or below it.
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
    // The corridor reaches the goal only if it ends in the goal's polygon. It stops short when the
    // goal cannot be reached, or when the route has more than max_path_polys polygons.
    const bool complete = m.polys[static_cast<std::size_t>(count - 1)] == end_ref;
    // Moves the end to the point of the last polygon nearest the goal; the straight path would
    // otherwise aim at a place outside the corridor.
    if (!complete)
        m.query->closestPointOnPoly(m.polys[static_cast<std::size_t>(count - 1)], &end_pt.x, &end_pt.x,
                                    nullptr);
    int n = 0;
    m.query->findStraightPath(&start_pt.x, &end_pt.x, m.polys.data(), count, m.straight.data(), nullptr,
                              nullptr, &n, max_corners, 0);
    // Three floats a corner; the first corner is the snapped start, not the caller's own point.
    for (int i = 0; i < n; ++i) {
        const float* v = &m.straight[static_cast<std::size_t>(i) * 3];
        corners.emplace_back(v[0], v[1], v[2]);
    }
    return complete ? NavPathResult::complete : NavPathResult::partial;
}

// The search box is only 5 cm to each side, and `over` asks for the point to be above or below the
// polygon itself, so a place just beside the mesh does not count.
bool NavMesh::on_mesh(glm::vec3 p, float vertical_tolerance) {
    if (!finite(p) || !std::isfinite(vertical_tolerance)) return false;
    const glm::vec3 extents(0.05f, vertical_tolerance, 0.05f);
    dtPolyRef ref = 0;
    glm::vec3 nearest;
    bool over = false;
    const dtStatus st =
        impl_->query->findNearestPoly(&p.x, &extents.x, &impl_->filter, &ref, &nearest.x, &over);
    // Detour also reports success when it finds no polygon; ref is then 0 and `nearest` is not
    // written, so ref is tested before nearest.y. The height is tested again because the search
    // goes by the polygons' bounding boxes.
    return dtStatusSucceed(st) && ref != 0 && over && std::abs(nearest.y - p.y) <= vertical_tolerance;
}

// The same snap as in find_path, with the caller's search box; the polygon found is not passed on.
bool NavMesh::nearest_point(glm::vec3 p, glm::vec3 search_half_extents, glm::vec3& out) {
    if (!finite(p) || !finite(search_half_extents)) return false;
    dtPolyRef ref = 0;
    return impl_->nearest(p, search_half_extents, ref, out);
}

// Looks in memory, then in the cache file, and builds only when both fail. The input found in
// memory is compared in full, so that two inputs with the same hash do not share a mesh there. A
// failed build is not remembered: the next call tries again.
std::shared_ptr<NavMesh> NavMeshCache::get(const NavInput& input, std::string& error) {
    error.clear();
    const std::uint64_t h = nav_input_hash(input);
    auto it = meshes_.find(h);
    if (it != meshes_.end() && it->second->input() == input) return it->second;
    std::shared_ptr<NavMesh> mesh = dir_.empty() ? nullptr : read_file(input, h);
    if (!mesh) {
        mesh = NavMesh::build(input, error);
        // A failed write only adds to problems_; the mesh is returned all the same.
        if (mesh && !dir_.empty()) write_file(*mesh);
    }
    if (mesh) meshes_[h] = mesh;
    return mesh;
}

namespace {

// Cache files: a header, then Detour's tile. The build version changes whenever NavMesh::build
// makes a different mesh from the same input, so that older files are stale.
constexpr char cache_magic[8] = {'V', 'N', 'A', 'V', 'M', 'E', 'S', 'H'};
constexpr std::uint32_t cache_build_version = 2;

// Written and read as raw bytes, so its layout is the file format: 8 + 4 + 4 + 8 + 8 + 8 = 40
// bytes with the usual alignment. size and checksum speak of the tile bytes after the header, not
// of the header itself.
struct CacheHeader {
    char magic[8];
    std::uint32_t build_version;
    std::uint32_t detour_version;
    std::uint64_t input_hash;
    std::uint64_t size;
    std::uint64_t checksum;
};

std::uint64_t checksum(const unsigned char* data, std::size_t n) {
    std::uint64_t h = 14695981039346656037ULL;
    fnv(h, data, n);
    return h;
}

} // namespace

// The hash is padded to 16 hex digits: 255 gives navmesh-00000000000000ff.bin.
std::filesystem::path NavMeshCache::file_for(const NavInput& input) const {
    return dir_ / fmt::format("navmesh-{:016x}.bin", nav_input_hash(input));
}

// A file that does not exist is no problem and returns null quietly. Each later failure is noted
// in problems_ and returns null too, so get() builds the mesh and writes the file anew.
std::shared_ptr<NavMesh> NavMeshCache::read_file(const NavInput& input, std::uint64_t hash) {
    const std::filesystem::path path = file_for(input);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return nullptr;
    auto problem = [&](const char* what) -> std::shared_ptr<NavMesh> {
        problems_.push_back(
            fmt::format("navigation cache file {} {}; the mesh is built again", path.string(), what));
        return nullptr;
    };
    std::ifstream in(path, std::ios::binary);
    CacheHeader h{};
    if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return problem("is too short for its header");
    if (std::memcmp(h.magic, cache_magic, sizeof cache_magic) != 0)
        return problem("is not a navigation mesh");
    if (h.build_version != cache_build_version || h.detour_version != DT_NAVMESH_VERSION)
        return problem("comes from another version of the game");
    if (h.input_hash != hash) return problem("belongs to other geometry");
    // Tested before the allocation, so a damaged header cannot ask for a huge buffer. The limit of
    // 1 GiB also keeps the cast to int below within range.
    if (h.size == 0 || h.size > (1ULL << 30)) return problem("gives a size that cannot be right");
    std::vector<unsigned char> data(h.size);
    // The peek refuses a file with bytes left over after the tile, as the read refuses one that is
    // too short.
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(h.size)) ||
        in.peek() != std::ifstream::traits_type::eof())
        return problem("is not as long as its header says");
    if (checksum(data.data(), data.size()) != h.checksum)
        return problem("is damaged (its checksum does not match)");
    auto mesh = NavMesh::from_tile(input, data.data(), static_cast<int>(data.size()));
    if (!mesh) return problem("holds a mesh that Detour refuses");
    return mesh;
}

// Writes to a second file and renames it when it is complete, so that a write cut short leaves no
// half file under the name read_file opens.
void NavMeshCache::write_file(const NavMesh& mesh) {
    int size = 0;
    const unsigned char* data = mesh.tile_data(size);
    if (!data || size <= 0) return;
    const std::filesystem::path path = file_for(mesh.input());
    std::filesystem::path temp = path;
    // += appends to the file name, giving navmesh-....bin.part in the same directory, so the
    // rename stays within one file system.
    temp += ".part";
    CacheHeader h{};
    std::memcpy(h.magic, cache_magic, sizeof cache_magic);
    h.build_version = cache_build_version;
    h.detour_version = DT_NAVMESH_VERSION;
    h.input_hash = mesh.hash();
    h.size = static_cast<std::uint64_t>(size);
    h.checksum = checksum(data, static_cast<std::size_t>(size));
    std::error_code ec;
    // The result is not read: without the directory the stream below does not open, and the flush
    // test reports that.
    std::filesystem::create_directories(dir_, ec);
    {
        // The block closes the stream before the rename; Windows does not rename a file that is
        // still open this way.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        out.write(reinterpret_cast<const char*>(data), size);
        // A failed open or write leaves the stream in its failed state, and the flush brings out
        // errors still hidden in the buffer, so this one test covers them all.
        if (!out.flush()) {
            problems_.push_back(fmt::format("navigation cache file {} could not be written", path.string()));
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    // Replaces an older file of the same name, such as one that read_file has just refused.
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        problems_.push_back(
            fmt::format("navigation cache file {} could not be written: {}", path.string(), ec.message()));
        std::filesystem::remove(temp, ec);
    }
}

} // namespace vantor
