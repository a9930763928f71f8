// Fuzz target: the navigation-mesh cache file, header and tile. Each input is read twice as a cache
// file for the target's own ground: as it is, and with its header made right for the bytes after it
// (input hash, versions, size and checksum), so that what the tile holds is what gets checked, as a
// file that is consistent but wrong would be. A file is either refused with one line saying why, or
// gives a mesh that paths, point queries and a walking crowd use without fault, and that is read
// back again from the file it would be written as.
//
// Detour itself is not instrumented: its allocations come from a guarded allocator here, each block
// ending at a page that may not be touched, so a read past the end of the tile (or of anything else
// Detour allocates) stops the run rather than going unseen.
//
// Seed: with VANTOR_NAVMESH_SEED_DIR set, the first run writes the target ground's cache file there
// through the game's own cache (a real file, as a level load writes it) and exits; ./fuzz.sh does so.

#include "platform/navigation/navigation.hpp"

#include <recastnavigation/DetourAlloc.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// A 24 m square of ground with a wall across it and a turned crate: a mesh of a few dozen polygons.
vantor::NavInput ground() {
    vantor::NavInput in;
    in.area_min = {-12, 0, -12};
    in.area_max = {12, 8, 12};
    in.obstacles.push_back({{0, 1.5f, -2}, {0.5f, 1.5f, 6}, {1, 0, 0, 0}});
    in.obstacles.push_back({{6, 0.5f, 6}, {1, 0.5f, 1}, glm::angleAxis(0.6f, glm::vec3(0, 1, 0))});
    return in;
}

// Detour's blocks, each placed so that it ends where a page without access begins.
struct GuardedBlock {
    void* base;
    std::size_t length;
};
std::unordered_map<void*, GuardedBlock>& guarded_blocks() {
    static std::unordered_map<void*, GuardedBlock> blocks;
    return blocks;
}

void* guarded_alloc(std::size_t size, dtAllocHint) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t used = (size + 15) & ~std::size_t{15};
    const std::size_t pages = (used + page - 1) / page;
    const std::size_t length = (pages + 1) * page;
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    auto* guard = static_cast<unsigned char*>(base) + pages * page;
    ::mprotect(guard, page, PROT_NONE);
    void* block = guard - used;
    guarded_blocks().emplace(block, GuardedBlock{base, length});
    return block;
}

void guarded_free(void* block) {
    if (!block) return;
    auto found = guarded_blocks().find(block);
    if (found == guarded_blocks().end()) {
        std::fputs("Detour freed a block it never allocated\n", stderr);
        std::abort();
    }
    ::munmap(found->second.base, found->second.length);
    guarded_blocks().erase(found);
}

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "%s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

bool finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// What the game does with a mesh: paths between points of the ground, points on and near it, and a
// crowd of agents walking across it.
void use(vantor::NavMesh& mesh) {
    if (mesh.polygon_count() <= 0) fail("a mesh without polygons was accepted");
    const glm::vec3 points[] = {{-10, 0, -10}, {10, 0, 10}, {-10, 0, 10},
                                {10, 0, -10},  {0, 0, 11},  {5, 0, 5}};
    std::vector<glm::vec3> corners;
    for (const glm::vec3& from : points) {
        for (const glm::vec3& to : points) {
            mesh.find_path(from, to, corners);
            for (const glm::vec3& c : corners)
                if (!finite(c)) fail("a path corner is not a number");
        }
        mesh.on_mesh(from);
        glm::vec3 near;
        if (mesh.nearest_point(from, {2, 4, 2}, near) && !finite(near))
            fail("a nearest point is not a number");
    }
    // The crowd holds its own reference; the mesh outlives it here.
    std::shared_ptr<vantor::NavMesh> borrowed(&mesh, [](vantor::NavMesh*) {});
    vantor::NavCrowd crowd(borrowed, 4);
    std::vector<vantor::NavAgentId> agents;
    for (const glm::vec3& at : {points[0], points[1], points[4]})
        if (auto id = crowd.add_agent(at, {})) agents.push_back(id);
    for (std::size_t i = 0; i < agents.size(); ++i)
        crowd.set_destination(agents[i], points[(i + 2) % std::size(points)]);
    for (int step = 0; step < 8; ++step)
        crowd.step(0.1f);
    for (const auto id : agents) {
        crowd.remaining_distance(id);
        crowd.moving(id);
    }
}

// One reading of BYTES as the ground's cache file.
void read(const vantor::NavInput& in, const unsigned char* bytes, std::size_t size) {
    std::string problem;
    auto mesh = vantor::NavMeshCache::from_file_bytes(in, bytes, size, problem);
    if (!mesh) {
        if (problem.empty()) fail("refused without a reason");
        if (problem.find('\n') != std::string::npos) fail("a reason of more than one line", problem);
        return;
    }
    if (!problem.empty()) fail("accepted with a problem", problem);
    use(*mesh);
    // As the cache writes it, after Detour has had it: read back the same.
    const std::string again = vantor::NavMeshCache::file_bytes(*mesh);
    std::string again_problem;
    auto reread = vantor::NavMeshCache::from_file_bytes(
        in, reinterpret_cast<const unsigned char*>(again.data()), again.size(), again_problem);
    if (!reread) fail("a mesh it accepted is refused as it writes it", again_problem);
    if (reread->polygon_count() != mesh->polygon_count()) fail("read back with other polygons");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dtAllocSetCustom(guarded_alloc, guarded_free);
    if (const char* seed_dir = std::getenv("VANTOR_NAVMESH_SEED_DIR")) {
        vantor::NavMeshCache cache;
        cache.set_directory(seed_dir);
        std::string error;
        if (!cache.get(ground(), error)) fail("the target's ground makes no mesh", error);
        for (const std::string& line : cache.take_problems())
            fail("the seed could not be written", line);
        std::printf("wrote %s\n", cache.file_for(ground()).c_str());
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vantor::NavInput in = ground();
    static const std::uint64_t hash = vantor::nav_input_hash(in);
    read(in, data, size);
    if (size >= vantor::NavMeshCache::file_header_size) {
        const std::size_t header = vantor::NavMeshCache::file_header_size;
        const std::string consistent = vantor::NavMeshCache::file_bytes(hash, data + header, size - header);
        read(in, reinterpret_cast<const unsigned char*>(consistent.data()), consistent.size());
    }
    return 0;
}
