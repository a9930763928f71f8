#pragma once
// GLSL sources of the interface batch: rounded rectangles, rings and glyphs from the atlas. No
// version line: the GL profile (gl_profile.hpp) puts the context's in front.

namespace vantor::ui_shaders {

inline constexpr const char* vertex_source = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_local;
layout(location = 2) in vec2 a_half;
layout(location = 3) in vec4 a_shape;
layout(location = 4) in vec4 a_colour;
layout(location = 5) in vec2 a_uv;
uniform vec2 u_screen;
out vec2 v_local;
out vec2 v_half;
out vec4 v_shape;
out vec4 v_colour;
out vec2 v_uv;
void main() {
    v_local = a_local;
    v_half = a_half;
    v_shape = a_shape;
    v_colour = a_colour;
    v_uv = a_uv;
    gl_Position = vec4(a_pos / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// mode 0: filled rounded rectangle; 1: glyphs from the atlas; 2: ring of width param.
inline constexpr const char* fragment_source = R"(
in vec2 v_local;
in vec2 v_half;
in vec4 v_shape;
in vec4 v_colour;
in vec2 v_uv;
uniform sampler2D u_atlas;
out vec4 frag;
float rounded_box(vec2 p, vec2 h, float r) {
    vec2 q = abs(p) - (h - vec2(r));
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    vec4 c = v_colour;
    float coverage;
    if (v_shape.z > 0.5 && v_shape.z < 1.5) {
        coverage = texture(u_atlas, v_uv).r;
    } else {
        float d = rounded_box(v_local, v_half, v_shape.x);
        if (v_shape.z > 1.5) d = abs(d + v_shape.w * 0.5) - v_shape.w * 0.5;
        coverage = clamp(0.5 - d / max(v_shape.y, 1.0), 0.0, 1.0);
        if (v_shape.z < 0.5) c.rgb *= 1.0 + v_shape.w * clamp(v_local.y / max(v_half.y, 1.0), -1.0, 1.0);
    }
    frag = vec4(c.rgb, c.a * coverage);
}
)";

} // namespace vantor::ui_shaders
