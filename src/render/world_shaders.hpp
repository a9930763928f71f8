#pragma once
// GLSL sources of the 3D view: the shaded pass, the shadow depth pass and the sky. No version
// line: the GL profile (gl_profile.hpp) puts the context's in front, 3.30 core or 3.00 es.

namespace vantor::world {

// Instance attributes shared by the shaded and the shadow pass; the capsule keeps its ends round.
inline constexpr const char* instance_vertex_common = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in float a_cap;
layout(location = 3) in mat4 i_model;
layout(location = 7) in vec4 i_color;
layout(location = 8) in vec4 i_params;
uniform float u_time;

vec3 shape_scale() {
    vec3 s = i_params.xyz;
    if (a_cap != 0.0) s.y = min(s.x, s.z);
    return s;
}
vec3 local_position() {
    vec3 s = i_params.xyz;
    vec3 p = a_pos * s;
    if (a_cap != 0.0) {
        float r = 0.5 * min(s.x, s.z);
        p.y = a_pos.y * 2.0 * r + a_cap * max(0.5 * s.y - r, 0.0);
    }
    return p;
}
vec3 world_position() {
    vec4 w = i_model * vec4(local_position(), 1.0);
    // Water: a slow swell on its top face.
    if (int(i_params.w + 0.5) == 2 && a_normal.y > 0.5)
        w.y += 0.06 * sin(w.x * 0.31 + u_time * 1.1) + 0.05 * sin(w.z * 0.23 - u_time * 0.8);
    return w.xyz;
}
)";

inline constexpr const char* scene_vertex_main = R"(
uniform mat4 u_view_proj;
uniform mat4 u_light_view_proj;
out vec3 v_world;
out vec3 v_normal;
out vec3 v_local;
out vec3 v_local_normal;
flat out vec4 v_color;
flat out vec4 v_params;
out vec4 v_light;
void main() {
    vec3 w = world_position();
    // The size is kept out of the model matrix, which holds rotations and (in the scenes) uniform
    // scales only: its own 3x3 part turns normals, with no inverse per vertex.
    v_normal = normalize(mat3(i_model) * (a_normal / max(shape_scale(), vec3(1e-4))));
    v_world = w;
    v_local = local_position();
    v_local_normal = a_normal;
    v_color = i_color;
    v_params = i_params;
    v_light = u_light_view_proj * vec4(w, 1.0);
    gl_Position = u_view_proj * vec4(w, 1.0);
}
)";

inline constexpr const char* shadow_vertex_main = R"(
uniform mat4 u_light_view_proj;
void main() { gl_Position = u_light_view_proj * vec4(world_position(), 1.0); }
)";

inline constexpr const char* shadow_fragment = R"(
void main() {}
)";

// The sky's colour along a view direction, shared by the sky and the fog.
inline constexpr const char* sky_common = R"(
uniform vec3 u_sun_dir;
vec3 sky_colour(vec3 d) {
    float up = clamp(d.y, -1.0, 1.0);
    vec3 horizon = vec3(0.86, 0.91, 0.95);
    vec3 zenith = vec3(0.30, 0.56, 0.88);
    vec3 c = mix(horizon, zenith, pow(clamp(up, 0.0, 1.0), 0.55));
    if (up < 0.0) c = mix(horizon, vec3(0.74, 0.80, 0.86), clamp(-up * 4.0, 0.0, 1.0));
    float sun = max(dot(normalize(d), u_sun_dir), 0.0);
    c += vec3(1.0, 0.85, 0.6) * (pow(sun, 400.0) * 0.8 + pow(sun, 8.0) * 0.12);
    return c;
}
)";

// The shaded pass comes in three programs, one for each way of taking the sun's shadow: nine samples
// of the map for a soft edge, one sample, or none (the steps that draw no shadow). A branch on a
// uniform would do the same, but a driver that shades on the CPU runs every side of a branch for
// every pixel, so each program holds only its own.
inline constexpr const char* scene_soft_shadow = "#define SHADOW_TAPS 9\n";
inline constexpr const char* scene_hard_shadow = "#define SHADOW_TAPS 1\n";
inline constexpr const char* scene_no_shadow = "#define SHADOW_TAPS 0\n";

inline constexpr const char* scene_fragment_head = R"(
in vec3 v_world;
in vec3 v_normal;
in vec3 v_local;
in vec3 v_local_normal;
flat in vec4 v_color;
flat in vec4 v_params;
in vec4 v_light;
uniform sampler2DShadow u_shadow;
uniform vec3 u_camera;
uniform float u_time;
uniform float u_fog_density;
uniform float u_pixel_angle; // radians a pixel spans
uniform float u_ambient;     // the sky's and the ground's light, times this (the scene's Lighting)
uniform float u_fill;        // the share of the sun's light a surface in the shade still gets
out vec4 o_color;
)";

inline constexpr const char* scene_fragment_main = R"(
float shadow_at() {
#if SHADOW_TAPS == 0
    return 1.0;
#else
    vec3 p = v_light.xyz / v_light.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
#if SHADOW_TAPS == 1
    return texture(u_shadow, vec3(p.xy, p.z - 0.0015));
#else
    vec2 texel = 1.0 / vec2(textureSize(u_shadow, 0));
    float lit = 0.0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            lit += texture(u_shadow, vec3(p.xy + vec2(x, y) * texel * 1.2, p.z - 0.0015));
    return lit / 9.0;
#endif
#endif
}

// Building facades: a grid of windows on the side walls above the ground floor, the roof a shade
// darker; the glass is a cool blue-grey tinted by the facade.
vec3 building(vec3 base, float footprint, inout float gloss) {
    vec3 s = v_params.xyz;
    vec3 n = v_local_normal;
    if (n.y > 0.5) return base * 0.82;
    if (n.y < -0.5) return base;
    float u = abs(n.x) > 0.5 ? v_local.z : v_local.x;
    float half_width = abs(n.x) > 0.5 ? 0.5 * s.z : 0.5 * s.x;
    float h = v_local.y + 0.5 * s.y;
    float bays = max(floor(2.0 * half_width / 3.0 + 0.01), 1.0);
    float bay = 2.0 * half_width / bays;
    float fu = fract((u + half_width) / bay);
    float fv = fract(h / 3.2);
    bool window = fu > 0.22 && fu < 0.78 && fv > 0.3 && fv < 0.82 && h > 3.2 && h < s.y - 0.8;
    vec3 glass = mix(vec3(0.32, 0.42, 0.52), base * 0.45, 0.35);
    // Far away, where a window is a pixel or less, the facade takes their average instead of
    // flickering between glass and wall.
    float far = clamp(footprint / min(bay, 3.2) * 2.5 - 0.25, 0.0, 1.0);
    vec3 near = window ? mix(glass, glass * 1.35 + 0.05, smoothstep(0.3, 0.82, fv)) : base;
    if (window) gloss = 1.0 - far;
    return h > 3.2 ? mix(near, mix(base, glass * 1.15, 0.28), far) : base;
}

void main() {
    int surface = int(v_params.w + 0.5);
    vec3 base = v_color.rgb;
    vec3 view = v_world - u_camera;
    float dist = length(view);
    vec3 view_dir = view / max(dist, 1e-4);
    // The sky behind the pixel, which the fog fades to, once for both ends below (a driver that
    // shades on the CPU would otherwise work it out twice for every pixel).
    vec3 sky = sky_colour(view_dir);
    if (surface == 3) {
        float fog = 1.0 - exp(-pow(dist * u_fog_density * 0.5, 2.0));
        o_color = vec4(mix(base, sky, fog), v_color.a);
        return;
    }
    vec3 n = normalize(v_normal);
    // See-through shapes show their near side only (their far side would darken them).
    if (v_color.a < 0.999 && dot(n, view_dir) > 0.0) discard;
    float gloss = 0.0;
    if (surface == 1) {
        // A pixel's width on the wall, in metres: grows with distance and with a glancing view.
        float footprint = dist * u_pixel_angle / max(abs(dot(n, view_dir)), 0.15);
        base = building(base, footprint, gloss);
    }
    if (surface == 2) {
        float ripple = sin(v_world.x * 0.9 + u_time * 1.7) * sin(v_world.z * 0.7 - u_time * 1.3);
        base *= 1.0 + 0.08 * ripple;
        n = normalize(n + vec3(0.06 * ripple, 0.0, 0.05 * cos(v_world.z * 0.5 + u_time)));
        gloss = 1.0;
    }
    float ndl = max(dot(n, u_sun_dir), 0.0);
    float sh = ndl > 0.0 ? shadow_at() : 0.0;
    vec3 sun = vec3(1.0, 0.9, 0.74) * 0.78;
    vec3 sky_amb = vec3(0.62, 0.72, 0.86);
    vec3 ground_amb = vec3(0.56, 0.52, 0.46);
    vec3 ambient = mix(ground_amb, sky_amb, n.y * 0.5 + 0.5) * 0.52 * u_ambient;
    vec3 c = base * (ambient + sun * ndl * mix(u_fill, 1.0, sh));
    if (surface == 2) {
        vec3 h = normalize(u_sun_dir - view_dir);
        c += vec3(1.0, 0.95, 0.85) * pow(max(dot(n, h), 0.0), 60.0) * 0.5 * sh;
    }
    if (gloss > 0.0) c = mix(c, sky_colour(reflect(view_dir, n)), 0.18);
    c = max(c, base * 0.18 + 0.025);
    float fog = 1.0 - exp(-pow(dist * u_fog_density, 2.0));
    o_color = vec4(mix(c, sky, fog), v_color.a);
}
)";

inline constexpr const char* sky_vertex = R"(
out vec2 v_ndc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    v_ndc = p;
    gl_Position = vec4(p, 0.9999, 1.0);
}
)";

inline constexpr const char* sky_fragment_head = R"(
in vec2 v_ndc;
uniform mat4 u_inverse_view_proj;
out vec4 o_color;
)";

inline constexpr const char* sky_fragment_main = R"(
void main() {
    vec4 a = u_inverse_view_proj * vec4(v_ndc, -1.0, 1.0);
    vec4 b = u_inverse_view_proj * vec4(v_ndc, 1.0, 1.0);
    vec3 d = normalize(b.xyz / b.w - a.xyz / a.w);
    o_color = vec4(sky_colour(d), 1.0);
}
)";

// The view drawn at its internal resolution, scaled up over the window: a screen-aligned rectangle
// of two triangles sampling the view's texture smoothly (on a software driver about a quarter
// cheaper than a scaled framebuffer blit).
inline constexpr const char* scale_up_vertex = R"(
out vec2 v_uv;
void main() {
    int k = gl_VertexID < 3 ? gl_VertexID : gl_VertexID - 2;
    vec2 p = vec2(float(k & 1), float((k >> 1) & 1));
    v_uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* scale_up_fragment = R"(
in vec2 v_uv;
uniform sampler2D u_view;
out vec4 o_color;
void main() {
    o_color = vec4(texture(u_view, v_uv).rgb, 1.0);
}
)";

} // namespace vantor::world
