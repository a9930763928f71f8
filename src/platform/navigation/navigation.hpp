#pragma once
// Navigation over Recast/Detour: a navigation mesh built from a ground area and the static boxes
// standing on it, path queries over it, a point-on-mesh check, and a crowd of agents that walk to
// their destinations. Plain glm types only; Recast and Detour stay inside navigation.cpp.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantor {

struct NavBox {
    glm::vec3 center{0.0f};
    glm::vec3 half_extents{0.5f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool operator==(const NavBox&) const = default;
};

struct NavSettings {
    float cell_size = 0.3f;   // horizontal grid step, metres
    float cell_height = 0.2f; // vertical grid step, metres
    float agent_height = 2.0f;
    float agent_radius = 0.4f; // the mesh keeps this far from walls
    float agent_max_climb = 0.4f;
    float max_slope_degrees = 45.0f;
    bool operator==(const NavSettings&) const = default;
};

// A flat ground from area_min to area_max in x and z, at height area_min.y; area_max.y is the top
// of the space looked at. Obstacles are the static boxes on it (buildings, walls, furniture).
struct NavInput {
    glm::vec3 area_min{0.0f};
    glm::vec3 area_max{0.0f};
    std::vector<NavBox> obstacles;
    NavSettings settings;
    bool operator==(const NavInput&) const = default;
};

// A content hash of everything the build reads.
std::uint64_t nav_input_hash(const NavInput& input);

// What one mesh can cover: at most nav_max_cells cells of ground (4096 x 4096, a level far bigger
// than a city; more would be built slowly or not at all), and every coordinate of the ground and of
// its boxes within nav_max_coordinate metres of the origin (there a float still steps by 1/128 m,
// a small part of a cell; farther out the grid's cells and the agents' steps lose their shape).
inline constexpr double nav_max_cells = 4096.0 * 4096.0;
inline constexpr float nav_max_coordinate = 100000.0f;
// The cells of a ground of size_x by size_z metres at this cell size.
double nav_cells(double size_x, double size_z, float cell_size);
// What NavMesh::build refuses in this input (its settings, the size or place of the ground, a box
// that is not a number or reaches past nav_max_coordinate); empty when it can be built.
std::string nav_input_problem(const NavInput& input);

enum class NavPathResult { none, partial, complete };

class NavMesh {
public:
    // Builds the mesh, or returns null with error saying what is wrong with the input.
    static std::shared_ptr<NavMesh> build(const NavInput& input, std::string& error);
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;
    ~NavMesh();

    const NavInput& input() const { return input_; }
    std::uint64_t hash() const { return hash_; }
    int polygon_count() const;

    // Corner points from start to end (both snapped onto the mesh). partial: end is not reachable
    // and the path goes to the reachable point nearest to it.
    NavPathResult find_path(glm::vec3 start, glm::vec3 end, std::vector<glm::vec3>& corners);
    // Whether p stands on the mesh: over one of its polygons, within vertical_tolerance of it.
    bool on_mesh(glm::vec3 p, float vertical_tolerance = 0.5f);
    // The mesh point nearest to p within the search box, if there is one.
    bool nearest_point(glm::vec3 p, glm::vec3 search_half_extents, glm::vec3& out);

    // Detour's packed tile, as written to and read from a cache file.
    const unsigned char* tile_data(int& size) const;
    // A mesh from a tile packed by tile_data for this input, or null with `problem` saying what is wrong.
    // Before Detour reads any of it, every count, offset and index of the tile is checked against its
    // size and its own layout, its polygons against what Detour's walks over them need (convex, wound
    // as Recast winds them, neighbours that share the edge and name them back, a detail mesh with an
    // edge on the polygon's boundary), and the mesh against what build() makes for this input (its
    // bounds, cell size, agent, polygon flags): a tile that is consistent but wrong is refused like a
    // damaged one, and so is one with nothing walkable.
    static std::shared_ptr<NavMesh> from_tile(const NavInput& input, const unsigned char* data,
                                              std::size_t size, std::string& problem);

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    NavMesh(NavInput input, std::uint64_t hash);
    // The Detour mesh over data (taken over), its query and filter.
    bool load(unsigned char* data, int size);
    NavInput input_;
    std::uint64_t hash_ = 0;
    std::unique_ptr<Impl> impl_;
};

// Built meshes by the hash of their input: a scene loaded again reuses its mesh. With a directory,
// each built mesh is also written there as navmesh-HASH.bin, and a mesh not in memory is read from
// its file before it is built.
//
// Files are written durably (durable_file.hpp: a new temporary name of their own, flushed, renamed
// into place), so no link or other file at a fixed name is followed. A file is read only when it is
// a regular file (never a link, a FIFO or a device; nothing blocks), and trusted only when its
// header, input hash, build version, size (compared with the file's before anything is allocated)
// and checksum match and its tile passes NavMesh::from_tile's checks. Otherwise there is one problem
// line (take_problems) and the mesh is built and written again; something other than a file at the
// file's name, or other than a folder at the directory's, is moved aside once as NAME.damaged-N. A
// folder that cannot be written (or made) gets one line, and no further writes, for the rest of the
// run; its files are still read.
class NavMeshCache {
public:
    std::shared_ptr<NavMesh> get(const NavInput& input, std::string& error);
    std::size_t size() const { return meshes_.size(); }
    void clear() { meshes_.clear(); }

    // Empty: memory only (the default).
    void set_directory(std::filesystem::path dir);
    const std::filesystem::path& directory() const { return dir_; }
    std::filesystem::path file_for(const NavInput& input) const;
    // Cache files that could not be read or written since the last call, one line each.
    std::vector<std::string> take_problems() { return std::exchange(problems_, {}); }

    // The cache file's format: a header of this many bytes (magic, build and Detour versions, input
    // hash, tile size, checksum), then the tile.
    static constexpr std::size_t file_header_size = 40;
    static std::string file_bytes(const NavMesh& mesh);
    static std::string file_bytes(std::uint64_t input_hash, const unsigned char* tile, std::size_t size);
    // The mesh a file's bytes hold for this input, or null with `problem` saying what is wrong (in
    // words that follow "navigation cache file PATH").
    static std::shared_ptr<NavMesh> from_file_bytes(const NavInput& input, const unsigned char* bytes,
                                                    std::size_t size, std::string& problem);

private:
    // unchecked: not looked at yet in this run; usable: read and written; read_only: read, not
    // written (a write failed); off: neither (the folder cannot be used).
    enum class DirState { off, unchecked, usable, read_only };

    void check_directory();
    // may_write: whether a mesh built for this input is to be written to its file.
    std::shared_ptr<NavMesh> read_file(const NavInput& input, std::uint64_t hash, bool& may_write);
    void write_file(const NavMesh& mesh);

    std::unordered_map<std::uint64_t, std::shared_ptr<NavMesh>> meshes_;
    std::filesystem::path dir_;
    DirState state_ = DirState::off;
    std::vector<std::string> problems_;
};

// An agent's handle: its slot in the crowd and the slot's use count, so a stale handle finds nothing.
struct NavAgentId {
    int slot = -1;
    std::uint32_t generation = 0;
    explicit operator bool() const { return slot >= 0; }
    bool operator==(const NavAgentId&) const = default;
};

struct NavAgentDesc {
    float radius = 0.4f;
    float height = 2.0f;
    float speed = 3.5f;
    float acceleration = 20.0f;
    float stopping_distance = 0.0f; // stops dead once this close to its destination (in x and z)
};

class NavCrowd {
public:
    explicit NavCrowd(std::shared_ptr<NavMesh> mesh, int max_agents = 64, float max_agent_radius = 1.0f);
    NavCrowd(const NavCrowd&) = delete;
    NavCrowd& operator=(const NavCrowd&) = delete;
    ~NavCrowd();

    // Null when the position is not on the mesh or the crowd is full.
    NavAgentId add_agent(glm::vec3 position, const NavAgentDesc& desc);
    void remove_agent(NavAgentId id);
    bool contains(NavAgentId id) const;

    // False when no mesh point is near the destination.
    bool set_destination(NavAgentId id, glm::vec3 destination);
    void stop(NavAgentId id);
    void set_speed(NavAgentId id, float speed);
    void set_stopping_distance(NavAgentId id, float distance);

    // Walks every agent by dt. A crowd at rest (every agent standing without a destination, the
    // last updates having changed nothing) skips DetourCrowd's update: the same as running it.
    void step(float dt);
    // DetourCrowd updates run so far, and whether steps at rest may skip them (on by default; off
    // only to compare the two).
    std::uint64_t updates() const;
    void set_rest(bool allowed);

    glm::vec3 position(NavAgentId id) const;
    glm::vec3 velocity(NavAgentId id) const;
    // Has a destination and is not yet within its stopping distance of it.
    bool moving(NavAgentId id) const;
    // Distance to the destination along the ground, in x and z (0 without one).
    float remaining_distance(NavAgentId id) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace vantor
