#include "world_renderer.hpp"

#include "world_effects.hpp"
#include "world_figures.hpp"
#include "world_meshes.hpp"
#include "world_occluders.hpp"
#include "shader_programs.hpp"

#include "platform/core/components.hpp"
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

namespace vantor {

using namespace world;

namespace {

constexpr int shadow_size = 2048;
constexpr float shadow_half_extent = 85.0f; // metres around the camera's focus
const glm::vec3 sun_direction = glm::normalize(glm::vec3(-0.45f, 0.8f, -0.38f)); // towards the sun

// Components an object carries that the view cares about, found in one pass.
struct Parts {
    const Mesh* mesh = nullptr;
    const Camera* camera = nullptr;
    const Effect* effect = nullptr;
    const SkinnedMesh* skin = nullptr;
    const Fighter* fighter = nullptr;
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
    }
    return p;
}

bool param_set(const Animator& a, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const Animator::Param* p = a.param(name); p && p->value) return true;
    return false;
}

// The pose from the Animator of the figure's object or of one of its three nearest parents: its
// walk parameter ("walk", or the scenes' "waik") and its flight ("fly", "isFlying").
void animate(const GameObject& o, FigurePose& pose) {
    const GameObject* at = &o;
    for (int i = 0; i < 4 && at; ++i, at = at->parent()) {
        for (const auto& c : at->components()) {
            if (&c->class_info() != &Animator::info()) continue;
            const auto& a = static_cast<const Animator&>(*c);
            pose.walking = param_set(a, {"walk", "waik"});
            pose.flying = param_set(a, {"fly", "isFlying"});
            return;
        }
    }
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

    GLuint scene_program = 0;
    GLuint shadow_program = 0;
    GLuint sky_program = 0;
    GLuint empty_vao = 0;
    GLuint instance_buffer = 0;
    std::size_t instance_capacity = 0; // in instances
    struct PrimBuffers {
        GLuint vao = 0, vertices = 0, indices = 0;
        GLsizei index_count = 0;
    };
    std::array<PrimBuffers, prim_count> prims{};

    GLuint shadow_fbo = 0, shadow_texture = 0;
    GLuint msaa_fbo = 0, msaa_color = 0, msaa_depth = 0;
    glm::ivec2 msaa_size{0};
    int samples = 4;

    // Uniform locations.
    struct {
        GLint view_proj, light_view_proj, time, sun_dir, camera, fog, shadow, pixel_angle;
    } su{};
    GLint shadow_light_view_proj = -1, shadow_time = -1;
    GLint sky_inverse = -1, sky_sun = -1;

    InstanceLists lists;
    WorldEffects effects;
    glm::mat4 view_proj{1.0f}, light_view_proj{1.0f};
    glm::vec3 eye{0.0f};
    float pixel_angle = 0.001f;

    // Bursts shown so far: which object, when first seen.
    struct Burst {
        std::uint64_t object = 0;
        double since = 0.0;
        std::uint64_t seen_frame = 0;
    };
    std::array<Burst, 48> bursts{};
    std::uint64_t frame = 0;

    bool init(std::string& error);
    void release();
    void collect(const GameObject& o, double time, const Camera*& camera, const glm::mat4* knocked);
    void emit_effect(const GameObject& o, const Effect& e, const Mesh* mesh, double time);
    double burst_age(std::uint64_t object, double time);
    void upload(std::size_t offsets[2][prim_count]);
    void bind_instances(Prim p, std::size_t first);
    void draw_lists(bool blended, const std::size_t offsets[2][prim_count], bool count_instances);
    void ensure_msaa(glm::ivec2 size);
};

bool WorldRenderer::Impl::init(std::string& error) {
    const render::GlProfile profile = render::GlProfile::current();
    scene_program = render::link_program(profile, render::Program::world_scene, error);
    shadow_program = scene_program ? render::link_program(profile, render::Program::world_shadow, error) : 0;
    sky_program = shadow_program ? render::link_program(profile, render::Program::world_sky, error) : 0;
    if (!scene_program || !shadow_program || !sky_program) return false;

    su.view_proj = glGetUniformLocation(scene_program, "u_view_proj");
    su.light_view_proj = glGetUniformLocation(scene_program, "u_light_view_proj");
    su.time = glGetUniformLocation(scene_program, "u_time");
    su.sun_dir = glGetUniformLocation(scene_program, "u_sun_dir");
    su.camera = glGetUniformLocation(scene_program, "u_camera");
    su.fog = glGetUniformLocation(scene_program, "u_fog_density");
    su.shadow = glGetUniformLocation(scene_program, "u_shadow");
    su.pixel_angle = glGetUniformLocation(scene_program, "u_pixel_angle");
    shadow_light_view_proj = glGetUniformLocation(shadow_program, "u_light_view_proj");
    shadow_time = glGetUniformLocation(shadow_program, "u_time");
    sky_inverse = glGetUniformLocation(sky_program, "u_inverse_view_proj");
    sky_sun = glGetUniformLocation(sky_program, "u_sun_dir");

    glGenVertexArrays(1, &empty_vao);
    glGenBuffers(1, &instance_buffer);
    instance_capacity = 4096;
    glBindBuffer(GL_ARRAY_BUFFER, instance_buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity * sizeof(Instance)), nullptr,
                 GL_STREAM_DRAW);

    for (int i = 0; i < prim_count; ++i) {
        const PrimGeometry g = make_prim(static_cast<Prim>(i));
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

    glGenTextures(1, &shadow_texture);
    glBindTexture(GL_TEXTURE_2D, shadow_texture);
    // GL_UNSIGNED_INT: the one type ES 3.0 takes for a 24-bit depth texture (no data is given).
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadow_size, shadow_size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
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
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        error = "world renderer: the shadow framebuffer is incomplete";
        return false;
    }
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    // VANTOR_MSAA=N (0 to 8) asks for fewer or more samples: 0 keeps a software GL driver fast.
    int wanted = 4;
    if (const char* e = std::getenv("VANTOR_MSAA"); e && *e >= '0' && *e <= '8' && e[1] == '\0')
        wanted = *e - '0';
    samples = std::min(wanted, std::max(max_samples, 0));
    for (int i = 0; i < prim_count; ++i) {
        lists.opaque[i].reserve(1024);
        lists.blended[i].reserve(256);
    }
    return true;
}

void WorldRenderer::Impl::release() {
    if (!ready) return;
    glDeleteProgram(scene_program);
    glDeleteProgram(shadow_program);
    glDeleteProgram(sky_program);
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
        // A hot core low in the volume, tongues rising and shrinking, smoke above.
        lists.add(Prim::sphere, glm::translate(m, glm::vec3(0, -0.3f * s.y, 0)),
                  glm::vec3(s.x, 0.5f * s.y, s.z) * 0.9f, {1.0f, 0.55f, 0.12f, 0.55f}, Surface::glow);
        const int tongues = 14;
        for (int i = 0; i < tongues; ++i) {
            const float rate = 0.7f + 0.6f * hash01(id, i);
            const float phase = std::fmod(t * rate + hash01(id, i + 100), 1.0f);
            const glm::vec3 at{(hash01(id, i + 200) - 0.5f) * 0.8f * s.x, -0.5f * s.y + phase * 1.2f * s.y,
                               (hash01(id, i + 300) - 0.5f) * 0.8f * s.z};
            const float flicker = 1.0f + 0.2f * std::sin(t * 17.0f + static_cast<float>(i) * 1.7f);
            const float r = across * (0.55f - 0.4f * phase) * flicker;
            const glm::vec3 hot{1.0f, 0.92f, 0.45f};
            const glm::vec3 warm{1.0f, 0.42f, 0.08f};
            lists.add(Prim::sphere, glm::translate(m, at), glm::vec3(r, r * 1.6f, r),
                      glm::vec4(glm::mix(hot, warm, phase), 0.9f * (1.0f - phase)), Surface::glow);
        }
        for (int i = 0; i < 5; ++i) {
            const float phase = std::fmod(t * 0.25f + static_cast<float>(i) / 5.0f, 1.0f);
            const glm::vec3 at{(hash01(id, i + 400) - 0.5f) * s.x, 0.5f * s.y + phase * 2.5f * s.y,
                               (hash01(id, i + 500) - 0.5f) * s.z};
            const float r = across * (0.6f + 1.2f * phase);
            lists.add(Prim::sphere, glm::translate(m, at), glm::vec3(r),
                      {0.5f, 0.49f, 0.5f, 0.35f * (1.0f - phase)});
        }
        break;
    }
    case Effect::Kind::smoke:
        for (int i = 0; i < 6; ++i) {
            const float phase = std::fmod(t * 0.2f + static_cast<float>(i) / 6.0f, 1.0f);
            const glm::vec3 at{(hash01(id, i) - 0.5f) * 0.6f * s.x, (phase - 0.5f) * s.y,
                               (hash01(id, i + 9) - 0.5f) * 0.6f * s.z};
            const float r = 0.4f + 0.6f * phase;
            lists.add(Prim::sphere, glm::translate(m, at), s * r * 0.6f,
                      {glm::vec3(c) * 0.5f + 0.3f, 0.4f * (1.0f - phase)});
        }
        break;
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

// `knocked`: set under a knocked-out fighter, the turn that lays its figure flat (about its origin).
void WorldRenderer::Impl::collect(const GameObject& o, double time, const Camera*& camera,
                                  const glm::mat4* knocked) {
    if (!o.active_in_hierarchy()) return;
    const Parts p = parts_of(o);
    const WorldEffects::Mark mark = p.fighter ? effects.mark(lists) : WorldEffects::Mark{};
    glm::mat4 flat;
    if (p.fighter && p.fighter->knocked_out() && !knocked) {
        const glm::mat4& w = o.transform().world_matrix();
        const glm::mat4 lie = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0.35f, 0)),
                                          -glm::half_pi<float>(), glm::vec3(1, 0, 0));
        flat = w * lie * glm::inverse(w);
        knocked = &flat;
    }
    if (p.camera) camera = p.camera; // the last active camera in scene order wins
    if (p.effect && p.effect->kind != Effect::Kind::water) {
        emit_effect(o, *p.effect, p.mesh, time);
    } else if (p.mesh) {
        glm::vec4 color = p.mesh->color;
        if (p.skin && p.skin->material) color = p.skin->material->color;
        glm::mat4 m = o.transform().world_matrix();
        if (knocked) { // laid flat and greyed a little
            m = *knocked * m;
            color = glm::vec4(glm::mix(glm::vec3(color), glm::vec3(0.45f), 0.35f), color.w);
        }
        if (p.effect) { // water
            lists.add(p.mesh->shape == Mesh::Shape::plane ? Prim::plane : Prim::box, m, p.mesh->size, color,
                      Surface::water);
        } else {
            FigurePose pose;
            if (p.mesh->shape == Mesh::Shape::person) {
                animate(o, pose);
                pose.walk_phase = static_cast<float>(time * 9.0 + hash01(o.number(), 0) * 6.0);
            }
            add_figure(lists, p.mesh->shape, m, p.mesh->size, color, p.mesh->accent, pose);
        }
    }
    for (const auto& child : o.children())
        collect(*child, time, camera, knocked);
    if (p.fighter) effects.fighter(lists, mark, *p.fighter);
}

void WorldRenderer::Impl::upload(std::size_t offsets[2][prim_count]) {
    const auto total = static_cast<std::size_t>(lists.total());
    glBindBuffer(GL_ARRAY_BUFFER, instance_buffer);
    if (total > instance_capacity) {
        while (instance_capacity < total)
            instance_capacity *= 2;
    }
    // Orphan the storage so that the driver need not wait for the last frame's draws.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity * sizeof(Instance)), nullptr,
                 GL_STREAM_DRAW);
    std::size_t at = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < prim_count; ++i) {
            const auto& list = pass == 0 ? lists.opaque[i] : lists.blended[i];
            offsets[pass][i] = at;
            if (list.empty()) continue;
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at * sizeof(Instance)),
                            static_cast<GLsizeiptr>(list.size() * sizeof(Instance)), list.data());
            at += list.size();
        }
}

void WorldRenderer::Impl::bind_instances(Prim p, std::size_t first) {
    glBindVertexArray(prims[static_cast<std::size_t>(p)].vao);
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

void WorldRenderer::Impl::draw_lists(bool blended, const std::size_t offsets[2][prim_count],
                                     bool count_instances) {
    for (int i = 0; i < prim_count; ++i) {
        const auto& list = blended ? lists.blended[i] : lists.opaque[i];
        if (list.empty()) continue;
        const auto p = static_cast<Prim>(i);
        bind_instances(p, offsets[blended ? 1 : 0][i]);
        glDrawElementsInstanced(GL_TRIANGLES, prims[static_cast<std::size_t>(i)].index_count,
                                GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(list.size()));
        ++stats.draw_calls;
        if (count_instances) stats.instances += static_cast<int>(list.size());
    }
}

void WorldRenderer::Impl::ensure_msaa(glm::ivec2 size) {
    if (samples <= 0 || size == msaa_size) return;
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
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) samples = 0; // draw straight in
    msaa_size = size;
}

WorldRenderer::WorldRenderer() : impl_(std::make_unique<Impl>()) {}
WorldRenderer::~WorldRenderer() {
    impl_->release();
}

bool WorldRenderer::init(std::string& error) {
    impl_->release();
    impl_->ready = impl_->init(error);
    return impl_->ready;
}

void WorldRenderer::prepare(const Scene& scene, glm::ivec2 size, double time) {
    Impl& d = *impl_;
    d.lists.clear();
    d.effects.begin(time);
    const Camera* camera = nullptr;
    for (const auto& root : scene.roots())
        d.collect(*root, time, camera, nullptr);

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
        glm::perspectiveLH_NO(glm::radians(glm::clamp(fov, 5.0f, 150.0f)), aspect, 0.25f, 1500.0f);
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

    // The sun's shadow covers a square around the point the camera looks at, snapped to whole
    // texels so that it does not shimmer as the camera moves.
    // The focus is where the view meets the ground, not too near nor too far, else a point ahead.
    float reach = shadow_half_extent * 0.6f;
    if (forward.y < -0.05f) reach = glm::clamp(eye.y / -forward.y, 8.0f, shadow_half_extent * 0.9f);
    glm::vec3 focus = eye + forward * reach;
    focus.y = 0.0f;
    const glm::mat4 light_view_raw = glm::lookAtLH(glm::vec3(0.0f), -sun_direction, glm::vec3(0, 1, 0));
    glm::vec4 f = light_view_raw * glm::vec4(focus, 1.0f);
    const float texel = 2.0f * shadow_half_extent / static_cast<float>(shadow_size);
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

    prepare(scene, size, time);
    const glm::mat4& view_proj = d.view_proj;
    const glm::mat4& light_view_proj = d.light_view_proj;
    const glm::vec3 eye = d.eye;
    std::size_t offsets[2][prim_count];
    d.upload(offsets);

    // Shadow pass: opaque shapes only.
    glBindFramebuffer(GL_FRAMEBUFFER, d.shadow_fbo);
    glViewport(0, 0, shadow_size, shadow_size);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    glUseProgram(d.shadow_program);
    glUniformMatrix4fv(d.shadow_light_view_proj, 1, GL_FALSE, glm::value_ptr(light_view_proj));
    glUniform1f(d.shadow_time, static_cast<float>(time));
    d.draw_lists(false, offsets, false);
    glDisable(GL_POLYGON_OFFSET_FILL);

    // Shaded pass into the multisampled target.
    d.ensure_msaa(size);
    const bool msaa = d.samples > 0;
    glBindFramebuffer(GL_FRAMEBUFFER, msaa ? d.msaa_fbo : static_cast<GLuint>(target));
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
    glUseProgram(d.scene_program);
    glUniformMatrix4fv(d.su.view_proj, 1, GL_FALSE, glm::value_ptr(view_proj));
    glUniformMatrix4fv(d.su.light_view_proj, 1, GL_FALSE, glm::value_ptr(light_view_proj));
    glUniform1f(d.su.time, static_cast<float>(time));
    glUniform3fv(d.su.sun_dir, 1, glm::value_ptr(sun_direction));
    glUniform3fv(d.su.camera, 1, glm::value_ptr(eye));
    glUniform1f(d.su.fog, 1.0f / 520.0f);
    glUniform1f(d.su.pixel_angle, d.pixel_angle);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, d.shadow_texture);
    glUniform1i(d.su.shadow, 0);
    d.draw_lists(false, offsets, true);

    // See-through shapes over the opaque ones, not writing depth.
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    d.draw_lists(true, offsets, true);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);

    if (msaa) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, d.msaa_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
        glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glBindVertexArray(0);
    glUseProgram(0);
}

WorldRenderStats WorldRenderer::stats() const {
    return impl_->stats;
}

const world::InstanceLists& WorldRenderer::instances() const {
    return impl_->lists;
}

glm::vec3 WorldRenderer::eye() const {
    return impl_->eye;
}

} // namespace vantor
