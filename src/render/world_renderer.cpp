#include "world_renderer.hpp"

#include "world_effects.hpp"
#include "world_figures.hpp"
#include "world_meshes.hpp"
#include "world_occluders.hpp"
#include "shader_programs.hpp"

#include "platform/core/components.hpp"
#include "platform/kit/enemy_ai.hpp"
#include "platform/kit/fighter.hpp"
#include "platform/kit/orbit_camera.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace vantor {

using namespace world;

namespace {

constexpr float shadow_half_extent = 85.0f; // metres around the camera's focus
// The meshes drawn: one a primitive, and the coarse sphere and capsule after them (world_meshes.hpp).
constexpr int coarse_sphere = prim_count;
constexpr int coarse_capsule = prim_count + 1;
constexpr int mesh_count = prim_count + 2;
// Below High, a sphere or capsule whose radius on screen is under this many pixels is drawn coarse.
constexpr float coarse_radius_pixels = 14.0f;
const glm::vec3 sun_direction = glm::normalize(glm::vec3(-0.45f, 0.8f, -0.38f)); // towards the sun

// Components an object carries that the view cares about, found in one pass.
struct Parts {
    const Mesh* mesh = nullptr;
    const Camera* camera = nullptr;
    const Effect* effect = nullptr;
    const SkinnedMesh* skin = nullptr;
    const Fighter* fighter = nullptr;
    const Lighting* lighting = nullptr;
};

Parts parts_of(const GameObject& o) {
    Parts p;
    for (const auto& c : o.components()) {
        const ClassInfo* info = &c->class_info();
        if (!c->enabled()) continue;
        if (info == &Mesh::info())
            p.mesh = static_cast<const Mesh*>(c.get());
        else if (info == &Camera::info())
            p.camera = static_cast<const Camera*>(c.get());
        else if (info == &Effect::info())
            p.effect = static_cast<const Effect*>(c.get());
        else if (info == &SkinnedMesh::info())
            p.skin = static_cast<const SkinnedMesh*>(c.get());
        else if (info == &Fighter::info())
            p.fighter = static_cast<const Fighter*>(c.get());
        else if (info == &Lighting::info())
            p.lighting = static_cast<const Lighting*>(c.get());
    }
    return p;
}

bool param_set(const Animator& a, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const Animator::Param* p = a.param(name); p && p->value) return true;
    return false;
}

// The object a figure belongs to: the nearest of its object and three parents that fights or has an
// Animator (the hero's player object, an enemy), else the figure's own object.
struct Owner {
    const GameObject* object = nullptr;
    const Animator* animator = nullptr;
    const Fighter* fighter = nullptr;
    const EnemyAI* ai = nullptr;
};

Owner owner_of(const GameObject& o) {
    const GameObject* at = &o;
    for (int i = 0; i < 4 && at; ++i, at = at->parent()) {
        Owner w;
        for (const auto& c : at->components()) {
            const ClassInfo* info = &c->class_info();
            if (info == &Animator::info())
                w.animator = static_cast<const Animator*>(c.get());
            else if (info == &Fighter::info())
                w.fighter = static_cast<const Fighter*>(c.get());
            else if (info == &EnemyAI::info())
                w.ai = static_cast<const EnemyAI*>(c.get());
        }
        if (w.animator || w.fighter) {
            w.object = at;
            return w;
        }
    }
    return {&o, nullptr, nullptr, nullptr};
}

std::uint32_t colour_hash(const glm::vec4& a, const glm::vec4& b) {
    std::uint32_t x = 2166136261u;
    for (float v : {a.x, a.y, a.z, b.x, b.y, b.z}) {
        x ^= static_cast<std::uint32_t>(std::lround(v * 255.0f));
        x *= 16777619u;
    }
    return x ^ (x >> 13);
}

float hash01(std::uint64_t n, int i) {
    std::uint64_t x = n * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(i) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    return static_cast<float>(x & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

} // namespace

struct WorldRenderer::Impl {
    WorldRenderStats stats;
    bool ready = false;

    // The shaded pass's programs: the shadow from nine samples, from one, none (world_shaders.hpp).
    static constexpr std::size_t scene_kinds = 3;
    std::array<GLuint, scene_kinds> scene_programs{};
    GLuint shadow_program = 0;
    GLuint sky_program = 0;
    GLuint scale_up_program = 0;
    GLuint empty_vao = 0;
    GLuint instance_buffer = 0;
    std::size_t instance_capacity = 0; // in instances
    struct PrimBuffers {
        GLuint vao = 0, vertices = 0, indices = 0;
        GLsizei index_count = 0;
    };
    std::array<PrimBuffers, mesh_count> prims{};

    GLuint shadow_fbo = 0, shadow_texture = 0;
    int shadow_size = 0; // of the texture as made
    GLuint msaa_fbo = 0, msaa_color = 0, msaa_depth = 0;
    glm::ivec2 msaa_size{0};
    int msaa_made = 0; // samples of the storage as made
    // The view at the internal resolution, when it is below the window's: drawn here (its colour a
    // texture), then scaled up.
    GLuint scaled_fbo = 0, scaled_color = 0, scaled_depth = 0;
    glm::ivec2 scaled_size{0};
    int max_samples = 0;
    int msaa_override = -1; // VANTOR_MSAA
    RenderQuality quality;
    int samples = 4; // in use: quality's, held to the driver's most (0 after a target the driver refused)

    // Uniform locations.
    struct SceneUniforms {
        GLint view_proj, light_view_proj, time, sun_dir, camera, fog, shadow, pixel_angle;
        GLint ambient, fill;
    };
    std::array<SceneUniforms, scene_kinds> scene_uniforms{};
    GLint shadow_light_view_proj = -1, shadow_time = -1;
    GLint sky_inverse = -1, sky_sun = -1;
    GLint scale_up_view = -1;

    InstanceLists lists;
    WorldEffects effects;
    glm::mat4 view_proj{1.0f}, light_view_proj{1.0f};
    glm::vec3 eye{0.0f};
    float pixel_angle = 0.001f;
    const Lighting* lighting = nullptr; // the last active one in scene order, of the last prepare

    // Bursts shown so far: which object, when first seen.
    struct Burst {
        std::uint64_t object = 0;
        double since = 0.0;
        std::uint64_t seen_frame = 0;
    };
    std::array<Burst, 48> bursts{};
    std::uint64_t frame = 0;

    // What the view remembers of a figure's owner from frame to frame: how fast it moves and how
    // far through its stride, its health (a drop is a hit), when its knock-out and its action began.
    struct Track {
        std::uint64_t object = 0; // 0: a free slot
        std::uint64_t seen = 0;   // the prepare that last updated it
        glm::vec3 position{0.0f};
        double time = 0.0;
        float speed = 0.0f;
        float stride = 0.0f;
        float health = 0.0f;
        double hurt_at = -1.0e9, down_at = -1.0e9, punch_at = -1.0e9, action_at = -1.0e9;
        Action action = Action::none;
        bool down = false;
    };
    static constexpr std::size_t track_slots = 256;
    std::array<Track, track_slots> tracks{};
    std::uint64_t prepares = 0;
    std::uint64_t scene_serial = 0; // object numbers count from 1 in each scene: a new one forgets all

    // Where lying people were this frame and the last (someone in the hero's arms is one of them).
    static constexpr std::size_t lying_slots = 16;
    std::array<glm::vec3, lying_slots> lying_now{}, lying_before{};
    std::size_t lying_now_count = 0, lying_before_count = 0;

    // Markers wait for the camera: their size grows with their distance.
    struct PendingMarker {
        glm::mat4 model;
        glm::vec3 size;
        glm::vec4 color;
        Mesh::Shape shape;
    };
    std::vector<PendingMarker> markers;

    bool init(std::string& error, render::ProgramCache* cache);
    void release();
    Track& track(std::uint64_t object, bool& fresh);
    Track& observe(const Owner& owner, double time);
    void pose_of(const GameObject& o, const Mesh& mesh, const glm::mat4& m, double time, float fall,
                 FigurePose& pose);
    void collect(const GameObject& o, double time, const Camera*& camera, const glm::mat4* knocked,
                 float fall);
    void emit_effect(const GameObject& o, const Effect& e, const Mesh* mesh, double time);
    double burst_age(std::uint64_t object, double time);
    // The instances each pass draws: what lies in the sun's shadow box (opaque), and what lies in
    // the view (opaque, then see-through). On a driver that shades vertices on the CPU, shapes out
    // of sight cost as much as those in it.
    enum Pass { shadow_pass, opaque_pass, blended_pass, pass_count };
    // Below High the round shapes go to the coarse meshes in the shadow pass, and in the view where
    // they are small on screen: on a driver that shades vertices on the CPU they are most of its work.
    std::array<std::array<std::vector<Instance>, mesh_count>, pass_count> cut;
    void cull();
    void upload(std::size_t offsets[pass_count][mesh_count]);
    void bind_instances(int mesh, std::size_t first);
    void draw_lists(Pass pass, const std::size_t offsets[pass_count][mesh_count], bool count_instances);
    void ensure_msaa(glm::ivec2 size);
    void ensure_scaled(glm::ivec2 size);
    bool make_shadow_map(int size);
    int wanted_samples() const {
        return std::min(msaa_override >= 0 ? msaa_override : quality.samples, std::max(max_samples, 0));
    }
};

bool WorldRenderer::Impl::make_shadow_map(int size) {
    if (!shadow_texture) glGenTextures(1, &shadow_texture);
    glBindTexture(GL_TEXTURE_2D, shadow_texture);
    // GL_UNSIGNED_INT: the one type ES 3.0 takes for a 24-bit depth texture (no data is given).
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    shadow_size = size;
    if (shadow_fbo) return true; // the framebuffer holds the same texture
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadow_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_texture, 0);
    const GLenum no_colour = GL_NONE; // glDrawBuffers: the call both GL 3.3 and ES 3.0 have
    glDrawBuffers(1, &no_colour);
    glReadBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

bool WorldRenderer::Impl::init(std::string& error, render::ProgramCache* cache) {
    const render::GlProfile profile = render::GlProfile::current();
    constexpr std::array<render::Program, scene_kinds> scene_kind_programs{
        render::Program::world_scene, render::Program::world_scene_hard_shadow,
        render::Program::world_scene_unshadowed};
    bool scenes_linked = true;
    for (std::size_t k = 0; k < scene_kinds && scenes_linked; ++k)
        scenes_linked = (scene_programs[k] = render::link_program(profile, scene_kind_programs[k], error, cache)) != 0;
    shadow_program =
        scenes_linked ? render::link_program(profile, render::Program::world_shadow, error, cache) : 0;
    sky_program = shadow_program ? render::link_program(profile, render::Program::world_sky, error, cache) : 0;
    scale_up_program =
        sky_program ? render::link_program(profile, render::Program::world_scale_up, error, cache) : 0;
    if (!scenes_linked || !shadow_program || !sky_program || !scale_up_program) return false;

    for (std::size_t k = 0; k < scene_kinds; ++k) {
        const GLuint program = scene_programs[k];
        SceneUniforms& su = scene_uniforms[k];
        su.view_proj = glGetUniformLocation(program, "u_view_proj");
        su.light_view_proj = glGetUniformLocation(program, "u_light_view_proj");
        su.time = glGetUniformLocation(program, "u_time");
        su.sun_dir = glGetUniformLocation(program, "u_sun_dir");
        su.camera = glGetUniformLocation(program, "u_camera");
        su.fog = glGetUniformLocation(program, "u_fog_density");
        su.shadow = glGetUniformLocation(program, "u_shadow");
        su.pixel_angle = glGetUniformLocation(program, "u_pixel_angle");
        su.ambient = glGetUniformLocation(program, "u_ambient");
        su.fill = glGetUniformLocation(program, "u_fill");
    }
    shadow_light_view_proj = glGetUniformLocation(shadow_program, "u_light_view_proj");
    shadow_time = glGetUniformLocation(shadow_program, "u_time");
    sky_inverse = glGetUniformLocation(sky_program, "u_inverse_view_proj");
    sky_sun = glGetUniformLocation(sky_program, "u_sun_dir");
    scale_up_view = glGetUniformLocation(scale_up_program, "u_view");

    glGenVertexArrays(1, &empty_vao);
    glGenBuffers(1, &instance_buffer);
    instance_capacity = 4096;
    glBindBuffer(GL_ARRAY_BUFFER, instance_buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity * sizeof(Instance)), nullptr,
                 GL_STREAM_DRAW);

    for (int i = 0; i < mesh_count; ++i) {
        const PrimGeometry g = i == coarse_sphere    ? make_coarse_prim(Prim::sphere)
                               : i == coarse_capsule ? make_coarse_prim(Prim::capsule)
                                                     : make_prim(static_cast<Prim>(i));
        PrimBuffers& b = prims[static_cast<std::size_t>(i)];
        glGenVertexArrays(1, &b.vao);
        glBindVertexArray(b.vao);
        glGenBuffers(1, &b.vertices);
        glBindBuffer(GL_ARRAY_BUFFER, b.vertices);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.vertices.size() * sizeof(Vertex)),
                     g.vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offsetof(Vertex, cap)));
        glGenBuffers(1, &b.indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(g.indices.size() * sizeof(std::uint16_t)), g.indices.data(),
                     GL_STATIC_DRAW);
        b.index_count = static_cast<GLsizei>(g.indices.size());
        for (GLuint a = 3; a <= 8; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
    }
    glBindVertexArray(0);

    // The smallest map, to know the framebuffer works: the first draw makes it at its step's size
    // (a 2048 map is 16 MB, which a software driver clears as it is made, before the first picture).
    if (!make_shadow_map(256)) {
        error = "world renderer: the shadow framebuffer is incomplete";
        return false;
    }
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    // VANTOR_MSAA=N (0 to 8) asks for fewer or more samples whatever the quality.
    if (const char* e = std::getenv("VANTOR_MSAA"); e && *e >= '0' && *e <= '8' && e[1] == '\0')
        msaa_override = *e - '0';
    samples = wanted_samples();
    for (int i = 0; i < prim_count; ++i) {
        lists.opaque[i].reserve(2048);
        lists.blended[i].reserve(512);
    }
    for (auto& pass : cut)
        for (auto& list : pass)
            list.reserve(2048);
    markers.reserve(64);
    return true;
}

void WorldRenderer::Impl::release() {
    if (!ready) return;
    for (GLuint& program : scene_programs)
        glDeleteProgram(std::exchange(program, 0));
    glDeleteProgram(shadow_program);
    glDeleteProgram(sky_program);
    glDeleteProgram(scale_up_program);
    glDeleteVertexArrays(1, &empty_vao);
    glDeleteBuffers(1, &instance_buffer);
    for (PrimBuffers& b : prims) {
        glDeleteVertexArrays(1, &b.vao);
        glDeleteBuffers(1, &b.vertices);
        glDeleteBuffers(1, &b.indices);
    }
    glDeleteFramebuffers(1, &shadow_fbo);
    glDeleteTextures(1, &shadow_texture);
    if (msaa_fbo) {
        glDeleteFramebuffers(1, &msaa_fbo);
        glDeleteRenderbuffers(1, &msaa_color);
        glDeleteRenderbuffers(1, &msaa_depth);
    }
    if (scaled_fbo) {
        glDeleteFramebuffers(1, &scaled_fbo);
        glDeleteTextures(1, &scaled_color);
        glDeleteRenderbuffers(1, &scaled_depth);
    }
    shadow_fbo = shadow_texture = msaa_fbo = scaled_fbo = 0;
    msaa_size = scaled_size = glm::ivec2(0);
    msaa_made = 0;
    ready = false;
}

double WorldRenderer::Impl::burst_age(std::uint64_t object, double time) {
    Burst* oldest = &bursts[0];
    for (Burst& b : bursts) {
        if (b.object == object) {
            b.seen_frame = frame;
            return time - b.since;
        }
        if (b.seen_frame < oldest->seen_frame) oldest = &b;
    }
    *oldest = Burst{object, time, frame};
    return 0.0;
}

void WorldRenderer::Impl::emit_effect(const GameObject& o, const Effect& e, const Mesh* mesh, double time) {
    const glm::vec3 s = mesh ? mesh->size : e.size;
    // Flames and smoke rise from the object's origin: their box stands on it.
    const bool rising = e.kind == Effect::Kind::flames || e.kind == Effect::Kind::smoke;
    const glm::mat4 m = rising ? glm::translate(o.transform().world_matrix(), glm::vec3(0, 0.5f * s.y, 0))
                               : o.transform().world_matrix();
    const glm::vec4 c = mesh ? mesh->color : glm::vec4(1.0f, 0.6f, 0.15f, 0.8f);
    const float t = static_cast<float>(time);
    const std::uint64_t id = o.number();
    switch (e.kind) {
    case Effect::Kind::flames: {
        const float across = std::min(s.x, s.z);
        // The warm light the fire throws on the ground round it.
        lists.add(Prim::cylinder, glm::translate(m, glm::vec3(0, -0.5f * s.y + 0.04f, 0)),
                  {1.8f * s.x, 0.02f, 1.8f * s.z},
                  {1.0f, 0.55f, 0.2f, 0.28f + 0.06f * std::sin(t * 9.0f + hash01(id, 1) * 6.0f)}, Surface::glow);
        // A hot core low in the volume, tongues rising, flickering and shrinking, sparks, dark smoke above.
        lists.add(Prim::sphere, glm::translate(m, glm::vec3(0, -0.32f * s.y, 0)),
                  glm::vec3(s.x, 0.45f * s.y, s.z) * 0.9f, {1.0f, 0.55f, 0.12f, 0.6f}, Surface::glow);
        const int tongues = 20;
        for (int i = 0; i < tongues; ++i) {
            const float rate = 0.8f + 0.7f * hash01(id, i);
            const float phase = std::fmod(t * rate + hash01(id, i + 100), 1.0f);
            const float sway = 0.12f * std::sin(t * 5.0f + static_cast<float>(i)) * phase;
            const glm::vec3 at{(hash01(id, i + 200) - 0.5f) * 0.85f * s.x + sway * s.x,
                               -0.5f * s.y + phase * 1.15f * s.y, (hash01(id, i + 300) - 0.5f) * 0.85f * s.z};
            const float flicker = 1.0f + 0.25f * std::sin(t * 19.0f + static_cast<float>(i) * 1.7f);
            const float r = across * (0.5f - 0.38f * phase) * flicker;
            const glm::vec3 hot{1.0f, 0.93f, 0.5f};
            const glm::vec3 warm{1.0f, 0.4f, 0.06f};
            lists.add(Prim::sphere, glm::translate(m, at), glm::vec3(r, r * (1.8f + 0.6f * phase), r),
                      glm::vec4(glm::mix(hot, warm, phase), 0.92f * (1.0f - phase)), Surface::glow);
        }
        for (int i = 0; i < 8; ++i) { // sparks, quick and small
            const float phase = std::fmod(t * (1.4f + hash01(id, i + 600)) + hash01(id, i + 700), 1.0f);
            const glm::vec3 at{(hash01(id, i + 800) - 0.5f) * s.x + 0.3f * std::sin(t * 3.0f + static_cast<float>(i)),
                               -0.3f * s.y + phase * 2.0f * s.y, (hash01(id, i + 900) - 0.5f) * s.z};
            lists.add(Prim::sphere, glm::translate(m, at), glm::vec3(0.05f * across + 0.05f),
                      {1.0f, 0.8f, 0.35f, 1.0f - phase}, Surface::glow);
        }
        for (int i = 0; i < 6; ++i) {
            const float phase = std::fmod(t * 0.22f + static_cast<float>(i) / 6.0f, 1.0f);
            const glm::vec3 at{(hash01(id, i + 400) - 0.5f) * s.x + 0.6f * phase * s.x,
                               0.45f * s.y + phase * 2.6f * s.y, (hash01(id, i + 500) - 0.5f) * s.z};
            const float r = across * (0.5f + 1.3f * phase);
            const float fade = std::min(1.0f, phase * 5.0f) * (1.0f - phase);
            lists.add(Prim::sphere, glm::translate(m, at), glm::vec3(r), {0.26f, 0.25f, 0.26f, 0.55f * fade});
        }
        break;
    }
    case Effect::Kind::smoke: {
        // Puffs that rise from the bottom of the volume, swell, drift and thin out.
        const float across = std::max(s.x, s.z);
        for (int i = 0; i < 8; ++i) {
            const float phase = std::fmod(t * 0.18f + static_cast<float>(i) / 8.0f, 1.0f);
            const glm::vec3 at{(hash01(id, i) - 0.5f) * 0.6f * s.x + 0.35f * phase * s.x,
                               (phase - 0.45f) * 1.3f * s.y, (hash01(id, i + 9) - 0.5f) * 0.6f * s.z};
            const float r = across * (0.25f + 0.35f * phase);
            const float fade = std::min(1.0f, phase * 5.0f) * (1.0f - phase);
            lists.add(Prim::sphere, glm::translate(m, at), glm::vec3(r, 0.8f * r, r),
                      {glm::mix(glm::vec3(c), glm::vec3(0.22f), 0.5f), 0.55f * fade});
        }
        break;
    }
    case Effect::Kind::glow: {
        const float pulse = 1.0f + 0.12f * std::sin(t * 4.0f + hash01(id, 0) * 6.0f);
        lists.add(Prim::sphere, m, s * pulse, {glm::vec3(c), 0.45f}, Surface::glow);
        lists.add(Prim::sphere, m, s * 0.55f, {glm::vec3(c), 0.9f}, Surface::glow);
        break;
    }
    case Effect::Kind::burst: {
        const float age = static_cast<float>(burst_age(id, time));
        const float k = e.duration > 0.0f ? std::min(age / e.duration, 1.0f) : 1.0f;
        if (k >= 1.0f) break;
        const float grow = 0.35f + 0.65f * (1.0f - (1.0f - k) * (1.0f - k));
        const glm::vec3 flash =
            glm::mix(glm::vec3(1.0f, 0.97f, 0.8f), glm::vec3(c), std::min(k * 3.0f, 1.0f));
        lists.add(Prim::sphere, m, s * grow, {flash, c.w * (1.0f - k)}, Surface::glow);
        break;
    }
    case Effect::Kind::bolt:
        effects.bolt(lists, o, m, s, c);
        break;
    case Effect::Kind::beam:
        effects.beam(m, s, c);
        break;
    case Effect::Kind::water:
        break;
    }
}

WorldRenderer::Impl::Track& WorldRenderer::Impl::track(std::uint64_t object, bool& fresh) {
    // Open addressing over a short run of slots; a slot not updated in the last two prepares is free.
    const std::size_t start = static_cast<std::size_t>(hash01(object, 7) * 0xFFFFFF) % track_slots;
    Track* spare = nullptr;
    const auto idle = [this](const Track& t) { return t.object == 0 || t.seen + 2 < prepares; };
    for (std::size_t i = 0; i < 16; ++i) {
        Track& t = tracks[(start + i) % track_slots];
        if (t.object == object) {
            fresh = false;
            return t;
        }
        if (idle(t)) {
            if (!spare || !idle(*spare)) spare = &t;
        } else if (!spare || (!idle(*spare) && t.seen < spare->seen)) {
            spare = &t; // all taken: the one seen longest ago
        }
    }
    *spare = Track{};
    spare->object = object;
    fresh = true;
    return *spare;
}

WorldRenderer::Impl::Track& WorldRenderer::Impl::observe(const Owner& owner, double time) {
    bool fresh = false;
    Track& t = track(owner.object->number(), fresh);
    if (t.seen == prepares && !fresh) return t; // already seen this frame (a second figure of it)
    const glm::vec3 at = owner.object->transform().position();
    const double dt = time - t.time;
    if (fresh || dt > 0.5) {
        t.speed = 0.0f;
    } else if (dt > 0.0) {
        glm::vec3 step = at - t.position;
        const bool airborne = owner.animator && param_set(*owner.animator, {"isFlying", "IdleFly", "fly"});
        if (!airborne) step.y = 0.0f;
        const float d = glm::length(step);
        if (d < 10.0f) { // farther is a jump to a new place, not a step
            const float k = std::min(1.0f, static_cast<float>(dt) * 8.0f);
            t.speed += (d / static_cast<float>(dt) - t.speed) * k;
            const float cycle = std::clamp(1.5f + 0.3f * t.speed, 1.5f, 4.5f); // metres a stride
            t.stride = std::fmod(t.stride + d * 6.2831853f / cycle, 6.2831853f * 64.0f);
        }
    }
    t.position = at;
    t.time = time;
    t.seen = prepares;
    if (const Fighter* f = owner.fighter) {
        if (!fresh && f->health() < t.health - 1e-3f) {
            t.hurt_at = time;
            // The blow's author swings at the same moment.
            if (const GameObject* by = f->last_attacker()) {
                bool by_fresh = false;
                Track& author = track(by->number(), by_fresh);
                author.punch_at = time;
                if (by_fresh) author.seen = prepares - 1; // kept, and still updated this frame
            }
        }
        t.health = f->health();
        if (f->knocked_out() && !t.down) t.down_at = fresh ? time - 10.0 : time; // down before we saw it
        t.down = f->knocked_out();
    }
    Action action = Action::none;
    if (const Animator* a = owner.animator) {
        if (param_set(*a, {"kick"}))
            action = Action::kick;
        else if (param_set(*a, {"Elc"}))
            action = Action::bolt;
        else if (param_set(*a, {"laser"}))
            action = Action::laser;
    }
    if (action != t.action) t.action_at = time;
    t.action = action;
    return t;
}

void WorldRenderer::Impl::pose_of(const GameObject& o, const Mesh& mesh, const glm::mat4& m, double time,
                                  float fall, FigurePose& pose) {
    pose.time = static_cast<float>(time) + hash01(o.number(), 0) * 6.0f;
    pose.mode = mesh.pose;
    pose.variant = mesh.variant;
    pose.look = colour_hash(mesh.color, mesh.accent);
    pose.fall = fall;
    // Laid down by its object (in someone's arms, on the ground): nothing else moves it.
    if (glm::normalize(glm::vec3(m[1])).y < 0.5f) {
        pose.lying = true;
        if (lying_now_count < lying_slots) lying_now[lying_now_count++] = glm::vec3(m[3]);
        return;
    }
    const Owner owner = owner_of(o);
    Track& t = observe(owner, time);
    const float v = t.speed < 0.15f ? 0.0f : t.speed;
    pose.gait = v < 1.6f ? v / 1.6f : 1.0f + std::clamp((v - 3.5f) / 3.0f, 0.0f, 1.0f);
    pose.stride = t.stride;
    if (const Animator* a = owner.animator) {
        pose.flying = param_set(*a, {"isFlying", "IdleFly", "fly"});
        if (pose.flying && param_set(*a, {"fly"})) pose.gait = std::max(pose.gait, 1.0f);
        if (!pose.flying && pose.gait < 0.5f && param_set(*a, {"walk", "waik"})) { // walking on the spot
            pose.gait = 1.0f;
            pose.stride = static_cast<float>(std::fmod(time * 9.0, 6.2831853 * 64.0));
        }
        // Someone held at his chest.
        const glm::vec3 chest = owner.object->transform().position() + glm::vec3(0, 1.15f, 0);
        for (std::size_t i = 0; i < lying_before_count; ++i) {
            const glm::vec3 d = lying_before[i] - chest;
            if (d.x * d.x + d.z * d.z < 0.9f * 0.9f && std::abs(d.y) < 0.45f) pose.carrying = true;
        }
    }
    pose.action = t.action;
    pose.action_time = static_cast<float>(time - t.action_at);
    if (time - t.punch_at < 0.35 && pose.action == Action::none) {
        pose.action = Action::punch;
        pose.action_time = static_cast<float>(time - t.punch_at);
    }
    const double since_hit = time - t.hurt_at;
    if (since_hit >= 0.0 && since_hit < 0.45 && !t.down) pose.stagger = static_cast<float>(since_hit / 0.45);
    if (owner.fighter) {
        pose.enemy = owner.fighter->team() == Fighter::Team::enemy;
        if (owner.ai && !t.down)
            if (const GameObject* target = owner.ai->target()) {
                const glm::vec3 d = target->transform().position() - owner.object->transform().position();
                pose.guard = glm::dot(d, d) < 4.0f * 4.0f;
            }
    }
}

// `knocked`: set under a knocked-out fighter, the turn that lays its figure down (about its origin)
// as it falls; `fall` is how far through the fall it is.
void WorldRenderer::Impl::collect(const GameObject& o, double time, const Camera*& camera,
                                  const glm::mat4* knocked, float fall) {
    if (!o.active_in_hierarchy()) return;
    const Parts p = parts_of(o);
    const WorldEffects::Mark mark = p.fighter ? effects.mark(lists) : WorldEffects::Mark{};
    glm::mat4 flat;
    if (p.fighter && p.fighter->knocked_out() && !knocked) {
        Owner owner;
        owner.object = &o;
        owner.fighter = p.fighter;
        const Track& t = observe(owner, time);
        fall = static_cast<float>(std::clamp((time - t.down_at) / 0.55, 0.0, 1.0));
        const float k = fall * fall; // gathering speed as it goes down
        const glm::mat4& w = o.transform().world_matrix();
        const glm::mat4 lie = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0.35f * k, 0)),
                                          -glm::half_pi<float>() * k, glm::vec3(1, 0, 0));
        flat = w * lie * glm::inverse(w);
        knocked = &flat;
    }
    if (p.camera) camera = p.camera; // the last active camera in scene order wins
    if (p.lighting) lighting = p.lighting; // and the last active lighting
    if (p.effect && p.effect->kind != Effect::Kind::water) {
        emit_effect(o, *p.effect, p.mesh, time);
    } else if (p.mesh) {
        glm::vec4 color = p.mesh->color;
        if (p.skin && p.skin->material) color = p.skin->material->color;
        glm::mat4 m = o.transform().world_matrix();
        if (knocked) { // laid flat and greyed a little
            m = *knocked * m;
            color = glm::vec4(glm::mix(glm::vec3(color), glm::vec3(0.45f), 0.35f * fall), color.w);
        }
        const Mesh::Shape shape = p.mesh->shape;
        if (p.effect) { // water
            lists.add(shape == Mesh::Shape::plane ? Prim::plane : Prim::box, m, p.mesh->size, color,
                      Surface::water);
        } else if (shape == Mesh::Shape::marker || shape == Mesh::Shape::drop_marker) {
            markers.push_back({m, p.mesh->size, color, shape});
        } else {
            FigurePose pose;
            pose.time = static_cast<float>(time);
            if (shape == Mesh::Shape::person || shape == Mesh::Shape::hero)
                pose_of(o, *p.mesh, m, time, knocked ? fall : 0.0f, pose);
            add_figure(lists, shape, m, p.mesh->size, color, p.mesh->accent, pose);
        }
    }
    for (const auto& child : o.children())
        collect(*child, time, camera, knocked, fall);
    if (p.fighter) effects.fighter(lists, mark, *p.fighter);
}

namespace {

// The six planes of a clip-space box (x, y and z each from -1 to 1) in world space, pointing in.
std::array<glm::vec4, 6> planes_of(const glm::mat4& clip) {
    const glm::mat4 rows = glm::transpose(clip);
    std::array<glm::vec4, 6> p{rows[3] + rows[0], rows[3] - rows[0], rows[3] + rows[1],
                               rows[3] - rows[1], rows[3] + rows[2], rows[3] - rows[2]};
    for (glm::vec4& plane : p)
        plane /= std::max(glm::length(glm::vec3(plane)), 1e-12f);
    return p;
}

// Whether a sphere reaches inside the planes.
bool reaches(const std::array<glm::vec4, 6>& planes, glm::vec3 centre, float radius) {
    for (const glm::vec4& p : planes)
        if (glm::dot(glm::vec3(p), centre) + p.w < -radius) return false;
    return true;
}

// A sphere round everything of an instance's shape (the unit shape at its size, under the model's
// own scale), with a margin for the shaders' waves and swings.
float bounding_radius(const Instance& i) {
    const float scale = std::max({glm::length(glm::vec3(i.model[0])), glm::length(glm::vec3(i.model[1])),
                                  glm::length(glm::vec3(i.model[2]))});
    return 0.5f * glm::length(glm::vec3(i.params)) * scale + 0.5f;
}

// The radius of an instance's shape itself (no margin).
float shape_radius(const Instance& i) {
    const float scale = std::max({glm::length(glm::vec3(i.model[0])), glm::length(glm::vec3(i.model[1])),
                                  glm::length(glm::vec3(i.model[2]))});
    return 0.5f * glm::length(glm::vec3(i.params)) * scale;
}

} // namespace

void WorldRenderer::Impl::cull() {
    const auto view = planes_of(view_proj);
    const auto sun = planes_of(light_view_proj);
    const bool high = quality == quality_steps[high_step];
    const bool shadowed = quality.shadow_size > 0;
    for (auto& pass : cut)
        for (auto& list : pass)
            list.clear();
    // The radius under which a shape at distance d is drawn coarse: d * this.
    const float coarse_per_metre = coarse_radius_pixels * pixel_angle;
    for (int i = 0; i < prim_count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const int coarse = i == static_cast<int>(Prim::sphere)    ? coarse_sphere
                           : i == static_cast<int>(Prim::capsule) ? coarse_capsule
                                                                  : i;
        const auto kc = static_cast<std::size_t>(high ? i : coarse);
        // The mesh of a shape in the view: the coarse one where its outline is small on screen.
        const auto in_view = [&](const Instance& in) {
            if (kc == k) return k;
            const float d = glm::length(glm::vec3(in.model[3]) - eye);
            return shape_radius(in) < d * coarse_per_metre ? kc : k;
        };
        for (const Instance& in : lists.opaque[i]) {
            const glm::vec3 centre(in.model[3]);
            const float r = bounding_radius(in);
            if (shadowed && reaches(sun, centre, r)) cut[shadow_pass][kc].push_back(in);
            if (reaches(view, centre, r)) cut[opaque_pass][in_view(in)].push_back(in);
        }
        for (const Instance& in : lists.blended[i])
            if (reaches(view, glm::vec3(in.model[3]), bounding_radius(in))) cut[blended_pass][in_view(in)].push_back(in);
    }
    // Below High, nearest first: what they hide fails the depth test before it is shaded. High
    // keeps the scene's order, so that shapes at the same depth show as they always did.
    if (high) return;
    for (auto& opaque : cut[opaque_pass])
        std::sort(opaque.begin(), opaque.end(), [this](const Instance& a, const Instance& b) {
            const glm::vec3 da = glm::vec3(a.model[3]) - eye, db = glm::vec3(b.model[3]) - eye;
            return glm::dot(da, da) < glm::dot(db, db);
        });
}

void WorldRenderer::Impl::upload(std::size_t offsets[pass_count][mesh_count]) {
    std::size_t total = 0;
    for (const auto& pass : cut)
        for (const auto& list : pass)
            total += list.size();
    glBindBuffer(GL_ARRAY_BUFFER, instance_buffer);
    while (instance_capacity < total)
        instance_capacity *= 2;
    // Orphan the storage so that the driver need not wait for the last frame's draws.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity * sizeof(Instance)), nullptr,
                 GL_STREAM_DRAW);
    std::size_t at = 0;
    for (int pass = 0; pass < pass_count; ++pass)
        for (int i = 0; i < mesh_count; ++i) {
            const auto& list = cut[static_cast<std::size_t>(pass)][static_cast<std::size_t>(i)];
            offsets[pass][i] = at;
            if (list.empty()) continue;
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at * sizeof(Instance)),
                            static_cast<GLsizeiptr>(list.size() * sizeof(Instance)), list.data());
            at += list.size();
        }
}

void WorldRenderer::Impl::bind_instances(int mesh, std::size_t first) {
    glBindVertexArray(prims[static_cast<std::size_t>(mesh)].vao);
    glBindBuffer(GL_ARRAY_BUFFER, instance_buffer);
    const std::size_t base = first * sizeof(Instance);
    for (GLuint col = 0; col < 4; ++col)
        glVertexAttribPointer(
            3 + col, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
            reinterpret_cast<void*>(base + offsetof(Instance, model) + col * sizeof(glm::vec4)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(base + offsetof(Instance, color)));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(base + offsetof(Instance, params)));
}

void WorldRenderer::Impl::draw_lists(Pass pass, const std::size_t offsets[pass_count][mesh_count],
                                     bool count_instances) {
    for (int i = 0; i < mesh_count; ++i) {
        const auto& list = cut[static_cast<std::size_t>(pass)][static_cast<std::size_t>(i)];
        if (list.empty()) continue;
        bind_instances(i, offsets[pass][i]);
        glDrawElementsInstanced(GL_TRIANGLES, prims[static_cast<std::size_t>(i)].index_count,
                                GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(list.size()));
        ++stats.draw_calls;
        if (count_instances) stats.instances += static_cast<int>(list.size());
        if (count_instances && i >= prim_count) stats.coarse += static_cast<int>(list.size());
    }
}

void WorldRenderer::Impl::ensure_msaa(glm::ivec2 size) {
    if (samples <= 0 || (size == msaa_size && samples == msaa_made)) return;
    if (!msaa_fbo) {
        glGenFramebuffers(1, &msaa_fbo);
        glGenRenderbuffers(1, &msaa_color);
        glGenRenderbuffers(1, &msaa_depth);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, msaa_color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x, size.y);
    glBindRenderbuffer(GL_RENDERBUFFER, msaa_depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, size.x, size.y);
    glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaa_depth);
    msaa_made = samples;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) samples = 0; // draw straight in
    msaa_size = size;
}

void WorldRenderer::Impl::ensure_scaled(glm::ivec2 size) {
    if (size == scaled_size) return;
    if (!scaled_fbo) {
        glGenFramebuffers(1, &scaled_fbo);
        glGenTextures(1, &scaled_color);
        glGenRenderbuffers(1, &scaled_depth);
    }
    glBindTexture(GL_TEXTURE_2D, scaled_color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, scaled_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
    glBindFramebuffer(GL_FRAMEBUFFER, scaled_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scaled_color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scaled_depth);
    scaled_size = size;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) quality.scale = 1.0f; // full size

}

WorldRenderer::WorldRenderer() : impl_(std::make_unique<Impl>()) {}
WorldRenderer::~WorldRenderer() {
    impl_->release();
}

bool WorldRenderer::init(std::string& error, render::ProgramCache* cache) {
    impl_->release();
    impl_->ready = impl_->init(error, cache);
    return impl_->ready;
}

void WorldRenderer::prepare(const Scene& scene, glm::ivec2 size, double time) {
    Impl& d = *impl_;
    if (scene.serial() != d.scene_serial) {
        d.scene_serial = scene.serial();
        d.tracks.fill(Impl::Track{});
        d.lying_now_count = 0;
    }
    d.lists.clear();
    d.effects.begin(time);
    d.markers.clear();
    ++d.prepares;
    d.lying_before = d.lying_now;
    d.lying_before_count = d.lying_now_count;
    d.lying_now_count = 0;
    const Camera* camera = nullptr;
    d.lighting = nullptr;
    for (const auto& root : scene.roots())
        d.collect(*root, time, camera, nullptr, 0.0f);

    glm::vec3 eye{0.0f, 2.0f, -10.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    float fov = 60.0f;
    if (camera) {
        const Transform& t = camera->game_object().transform();
        eye = t.position();
        forward = t.forward();
        up = t.up();
        fov = camera->field_of_view;
    }
    // The fight's bars, knock-outs and beams, and the view's shake after a heavy blow.
    eye += d.effects.finish(d.lists, eye, glm::normalize(glm::cross(up, forward)), up);
    const float aspect = static_cast<float>(std::max(size.x, 1)) / static_cast<float>(std::max(size.y, 1));
    // +x right, +y up, +z forward: a left-handed view.
    const glm::mat4 proj =
        glm::perspectiveLH_NO(glm::radians(glm::clamp(fov, 5.0f, 150.0f)), aspect, 0.25f, d.quality.draw_distance);
    const glm::mat4 view = glm::lookAtLH(eye, eye + forward, up);
    d.view_proj = proj * view;
    d.eye = eye;
    // An orbit camera's target is never hidden: what stands in front of him is drawn see-through.
    if (camera) {
        if (const auto* orbit = camera->game_object().get_component<OrbitCamera>()) {
            if (const GameObject* target = orbit->followed(); target && target->active_in_hierarchy()) {
                const glm::vec3 at = target->transform().position();
                const glm::vec3 sights[] = {at + glm::vec3(0.0f, 0.5f, 0.0f), at + glm::vec3(0.0f, 1.5f, 0.0f)};
                fade_occluders(d.lists, eye, sights, 2, 0.9f, 0.3f);
            }
        }
    }
    d.pixel_angle = glm::radians(glm::clamp(fov, 5.0f, 150.0f)) / static_cast<float>(std::max(size.y, 1));

    // Markers keep at least about 26 pixels across however far they are.
    for (const Impl::PendingMarker& mk : d.markers) {
        const float across = mk.shape == Mesh::Shape::drop_marker ? std::max(mk.size.x, 1.2f)
                                                                  : 0.75f * std::max(mk.size.x, 0.4f) * 2.4f;
        const float far = glm::length(glm::vec3(mk.model[3]) - eye) * d.pixel_angle * 26.0f / across;
        add_marker(d.lists, mk.shape, mk.model, mk.size, mk.color, static_cast<float>(time),
                   std::clamp(far, 1.0f, 8.0f));
    }

    // The sun's shadow covers a square around the point the camera looks at, snapped to whole
    // texels so that it does not shimmer as the camera moves.
    // The focus is where the view meets the ground, not too near nor too far, else a point ahead.
    float reach = shadow_half_extent * 0.6f;
    if (forward.y < -0.05f) reach = glm::clamp(eye.y / -forward.y, 8.0f, shadow_half_extent * 0.9f);
    glm::vec3 focus = eye + forward * reach;
    focus.y = 0.0f;
    const glm::mat4 light_view_raw = glm::lookAtLH(glm::vec3(0.0f), -sun_direction, glm::vec3(0, 1, 0));
    glm::vec4 f = light_view_raw * glm::vec4(focus, 1.0f);
    const float texel = 2.0f * shadow_half_extent / static_cast<float>(std::max(d.quality.shadow_size, 256));
    f.x = std::floor(f.x / texel) * texel;
    f.y = std::floor(f.y / texel) * texel;
    const glm::mat4 light_proj =
        glm::orthoLH_NO(f.x - shadow_half_extent, f.x + shadow_half_extent, f.y - shadow_half_extent,
                        f.y + shadow_half_extent, f.z - 300.0f, f.z + 300.0f);
    d.light_view_proj = light_proj * light_view_raw;
}

void WorldRenderer::draw(const Scene& scene, glm::ivec2 size, double time) {
    Impl& d = *impl_;
    d.stats = {};
    if (!d.ready || size.x <= 0 || size.y <= 0) return;
    ++d.frame;

    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);

    // The internal resolution: the view's pixels, which its thin lines and shadows are made for.
    const glm::ivec2 full = size;
    const glm::ivec2 inner = glm::max(glm::ivec2(glm::round(glm::vec2(full) * d.quality.scale)), glm::ivec2(1));
    prepare(scene, inner, time);
    const glm::mat4& view_proj = d.view_proj;
    const glm::mat4& light_view_proj = d.light_view_proj;
    const glm::vec3 eye = d.eye;
    std::size_t offsets[Impl::pass_count][mesh_count];
    d.cull();
    d.upload(offsets);

    // Shadow pass: opaque shapes only (none at the steps without a shadow; the map keeps its size).
    const bool shadowed = d.quality.shadow_size > 0;
    if (shadowed && d.shadow_size != d.quality.shadow_size) d.make_shadow_map(d.quality.shadow_size);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    if (shadowed) {
        glBindFramebuffer(GL_FRAMEBUFFER, d.shadow_fbo);
        glViewport(0, 0, d.shadow_size, d.shadow_size);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 2.0f);
        glUseProgram(d.shadow_program);
        glUniformMatrix4fv(d.shadow_light_view_proj, 1, GL_FALSE, glm::value_ptr(light_view_proj));
        glUniform1f(d.shadow_time, static_cast<float>(time));
        d.draw_lists(Impl::shadow_pass, offsets, false);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    // Shaded pass into the multisampled target, at the internal resolution: the view's own target
    // when that is below the window's, else the window's.
    const bool scaled = inner != full;
    if (scaled) d.ensure_scaled(inner);
    const bool scaling = scaled && d.quality.scale < 1.0f; // the target was made
    size = scaling ? inner : full;
    const GLuint shown = scaling ? d.scaled_fbo : static_cast<GLuint>(target);
    d.samples = d.wanted_samples();
    d.ensure_msaa(size);
    const bool msaa = d.samples > 0;
    glBindFramebuffer(GL_FRAMEBUFFER, msaa ? d.msaa_fbo : shown);
    glViewport(0, 0, size.x, size.y);
    glClear(GL_DEPTH_BUFFER_BIT);

    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glUseProgram(d.sky_program);
    const glm::mat4 inverse = glm::inverse(view_proj);
    glUniformMatrix4fv(d.sky_inverse, 1, GL_FALSE, glm::value_ptr(inverse));
    glUniform3fv(d.sky_sun, 1, glm::value_ptr(sun_direction));
    glBindVertexArray(d.empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++d.stats.draw_calls;

    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    const std::size_t kind = !shadowed ? 2 : d.quality.soft_shadow ? 0 : 1;
    const Impl::SceneUniforms& su = d.scene_uniforms[kind];
    glUseProgram(d.scene_programs[kind]);
    glUniformMatrix4fv(su.view_proj, 1, GL_FALSE, glm::value_ptr(view_proj));
    glUniformMatrix4fv(su.light_view_proj, 1, GL_FALSE, glm::value_ptr(light_view_proj));
    glUniform1f(su.time, static_cast<float>(time));
    glUniform3fv(su.sun_dir, 1, glm::value_ptr(sun_direction));
    glUniform3fv(su.camera, 1, glm::value_ptr(eye));
    // The fog closes in before the far plane: nearly whole at the draw distance.
    glUniform1f(su.fog, std::max(1.0f / 520.0f, 2.0f / d.quality.draw_distance));
    glUniform1f(su.pixel_angle, d.pixel_angle);
    glUniform1f(su.ambient, d.lighting ? d.lighting->ambient : 1.0f);
    glUniform1f(su.fill, d.lighting ? d.lighting->fill : 0.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, d.shadow_texture);
    glUniform1i(su.shadow, 0);
    d.draw_lists(Impl::opaque_pass, offsets, true);

    // See-through shapes over the opaque ones, not writing depth.
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    d.draw_lists(Impl::blended_pass, offsets, true);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);

    if (msaa) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, d.msaa_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shown);
        glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // Up to the window's size, smoothly: a rectangle sampling the view's texture (world_shaders.hpp).
    if (scaling) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
        glViewport(0, 0, full.x, full.y);
        glUseProgram(d.scale_up_program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, d.scaled_color);
        glUniform1i(d.scale_up_view, 0);
        glBindVertexArray(d.empty_vao);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        ++d.stats.draw_calls;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glBindVertexArray(0);
    glUseProgram(0);
}

WorldRenderStats WorldRenderer::stats() const {
    return impl_->stats;
}

void WorldRenderer::set_quality(const RenderQuality& quality) {
    RenderQuality q = quality;
    q.samples = std::clamp(q.samples, 0, 8);
    q.shadow_size = q.shadow_size <= 0 ? 0 : std::clamp(q.shadow_size, 256, 4096);
    q.scale = std::clamp(q.scale, 0.25f, 1.0f);
    q.draw_distance = std::clamp(q.draw_distance, 50.0f, 5000.0f);
    impl_->quality = q;
}

RenderQuality WorldRenderer::quality() const {
    return impl_->quality;
}

const world::InstanceLists& WorldRenderer::instances() const {
    return impl_->lists;
}

glm::vec3 WorldRenderer::eye() const {
    return impl_->eye;
}

glm::mat4 WorldRenderer::view_proj() const {
    return impl_->view_proj;
}

} // namespace vantor
