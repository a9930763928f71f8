/*
 * Ties Recast and Detour objects to smart pointers that give them back through the library's own
 * free functions, and keeps a mesh together with the query, filter and buffers used to search it.
 */
#pragma once
// Inside navigation only (navigation.cpp, nav_crowd.cpp): Recast/Detour ownership and the built
// mesh's Detour state.

#include "platform/navigation/navigation.hpp"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vantor {

namespace nav_internal {

constexpr unsigned short walkable_flag = 1;
constexpr int max_path_polys = 2048;
constexpr int max_corners = 256;

// One deleter serves all these types: the pointer's type picks the overload. The objects come from
// Recast's and Detour's own allocators, so a plain delete would not match.
struct RecastFree {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
    void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
    void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
    void operator()(dtCrowd* p) const { dtFreeCrowd(p); }
};
template <typename T> using RecastPtr = std::unique_ptr<T, RecastFree>;

// A point that is not a finite number finds nothing (Detour is not asked).
inline bool finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace nav_internal

struct NavMesh::Impl {
    template <typename T> using RecastPtr = nav_internal::RecastPtr<T>;

    // Declared before the query, which keeps a raw pointer to it: members go in reverse order, so
    // the query is freed first.
    RecastPtr<dtNavMesh> mesh;
    RecastPtr<dtNavMeshQuery> query;
    dtQueryFilter filter;
    std::vector<dtPolyRef> polys = std::vector<dtPolyRef>(nav_internal::max_path_polys);
    std::vector<float> straight = std::vector<float>(nav_internal::max_corners * 3);
    int polygons = 0;

    // Searches the box reaching extents each way from p. Detour also reports success when the box
    // holds no polygon, leaving ref at 0, so both are tested.
    bool nearest(glm::vec3 p, glm::vec3 extents, dtPolyRef& ref, glm::vec3& out) const {
        ref = 0;
        const dtStatus st = query->findNearestPoly(&p.x, &extents.x, &filter, &ref, &out.x);
        return dtStatusSucceed(st) && ref != 0;
    }
};

} // namespace vantor
