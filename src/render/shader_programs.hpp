#pragma once
// Every shader program the renderer links, with the source parts it joins: the one list the 3D view,
// the interface batch and the profile test all read, so that no program is compiled from a copy.

#include "gl_profile.hpp"
#include "program_cache.hpp"
#include "ui_shaders.hpp"
#include "world_shaders.hpp"

#include <array>
#include <string>

namespace vantor::render {

enum class Program { world_scene, world_scene_hard_shadow, world_scene_unshadowed, world_shadow, world_sky, world_scale_up, interface, count };

struct ProgramSource {
    Program program;
    const char* name;
    std::array<const char*, 3> vertex;
    int vertex_count;
    std::array<const char*, 4> fragment;
    int fragment_count;
};

inline constexpr std::array<ProgramSource, static_cast<std::size_t>(Program::count)> program_sources{{
    {Program::world_scene, "world shader",
     {world::instance_vertex_common, world::scene_vertex_main, nullptr}, 2,
     {world::scene_soft_shadow, world::scene_fragment_head, world::sky_common, world::scene_fragment_main}, 4},
    {Program::world_scene_hard_shadow, "world shader (one shadow sample)",
     {world::instance_vertex_common, world::scene_vertex_main, nullptr}, 2,
     {world::scene_hard_shadow, world::scene_fragment_head, world::sky_common, world::scene_fragment_main}, 4},
    {Program::world_scene_unshadowed, "world shader (no shadow)",
     {world::instance_vertex_common, world::scene_vertex_main, nullptr}, 2,
     {world::scene_no_shadow, world::scene_fragment_head, world::sky_common, world::scene_fragment_main}, 4},
    {Program::world_shadow, "world shadow shader",
     {world::instance_vertex_common, world::shadow_vertex_main, nullptr}, 2,
     {world::shadow_fragment, nullptr, nullptr, nullptr}, 1},
    {Program::world_sky, "world sky shader",
     {world::sky_vertex, nullptr, nullptr}, 1,
     {world::sky_fragment_head, world::sky_common, world::sky_fragment_main, nullptr}, 3},
    {Program::world_scale_up, "world scale-up shader",
     {world::scale_up_vertex, nullptr, nullptr}, 1,
     {world::scale_up_fragment, nullptr, nullptr, nullptr}, 1},
    {Program::interface, "interface shader",
     {ui_shaders::vertex_source, nullptr, nullptr}, 1,
     {ui_shaders::fragment_source, nullptr, nullptr, nullptr}, 1},
}};

// The hash a program cache keeps `program` under: of everything its shaders are compiled from.
inline std::uint64_t source_hash(const GlProfile& profile, Program program) {
    const ProgramSource& s = program_sources[static_cast<std::size_t>(program)];
    std::uint64_t h = program_cache_file::hash(profile.shader_header());
    for (int i = 0; i < s.vertex_count; ++i)
        h = program_cache_file::hash(s.vertex[static_cast<std::size_t>(i)], h ^ 0x76u);
    for (int i = 0; i < s.fragment_count; ++i)
        h = program_cache_file::hash(s.fragment[static_cast<std::size_t>(i)], h ^ 0x66u);
    return h;
}

// Links `program` under `profile`; 0 and the reason in `error` when it fails. With a cache, the
// driver's binary from an earlier run is used when it has one, and a program linked here is kept.
inline unsigned link_program(const GlProfile& profile, Program program, std::string& error,
                             ProgramCache* cache = nullptr) {
    const ProgramSource& s = program_sources[static_cast<std::size_t>(program)];
    const std::uint64_t hash = cache && cache->enabled() ? source_hash(profile, program) : 0;
    if (hash)
        if (const unsigned kept = cache->load(hash)) return kept;
    const unsigned linked = link_program(profile, s.name, s.vertex.data(), s.vertex_count, s.fragment.data(),
                                         s.fragment_count, error, hash != 0);
    if (hash) cache->keep(hash, linked);
    return linked;
}

} // namespace vantor::render
