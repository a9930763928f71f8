#include "world_figures.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace vantor::world {

void InstanceLists::clear() {
    for (int i = 0; i < prim_count; ++i) {
        opaque[i].clear();
        blended[i].clear();
    }
}

int InstanceLists::total() const {
    std::size_t n = 0;
    for (int i = 0; i < prim_count; ++i)
        n += opaque[i].size() + blended[i].size();
    return static_cast<int>(n);
}

void InstanceLists::add(Prim p, const glm::mat4& model, const glm::vec3& size, const glm::vec4& color,
                        Surface surface) {
    auto& list = color.w < 0.999f ? blended[static_cast<int>(p)] : opaque[static_cast<int>(p)];
    list.push_back({model, color, glm::vec4(size, static_cast<float>(surface))});
}

namespace {

glm::vec4 shade(const glm::vec4& c, float f) {
    return {glm::vec3(c) * f, c.w};
}

glm::vec4 pick(const glm::vec4& accent, const glm::vec4& fallback) {
    return accent.w > 0.0f ? accent : fallback;
}

// A part at `centre` (in the figure's box, metres) of `size`.
void part(InstanceLists& out, Prim p, const glm::mat4& m, const glm::vec3& centre, const glm::vec3& size,
          const glm::vec4& color, Surface s = Surface::lit) {
    out.add(p, glm::translate(m, centre), size, color, s);
}

// A limb hanging from `pivot`, swung by `angle` about the figure's x axis.
void limb(InstanceLists& out, const glm::mat4& m, const glm::vec3& pivot, float length, float thickness,
          float angle, const glm::vec4& color) {
    glm::mat4 t = glm::translate(m, pivot);
    t = glm::rotate(t, angle, glm::vec3(1, 0, 0));
    t = glm::translate(t, glm::vec3(0, -0.5f * length, 0));
    out.add(Prim::capsule, t, {thickness, length, thickness}, color);
}

void person(InstanceLists& out, const glm::mat4& m, const glm::vec3& s, const glm::vec4& color,
            const glm::vec4& accent, const FigurePose& pose) {
    const float h = s.y;
    const float w = std::min(s.x, s.z * 1.6f);
    const float bottom = -0.5f * h;
    const float swing = pose.walking ? 0.55f * std::sin(pose.walk_phase) : 0.0f;
    const glm::vec4 skin{0.93f, 0.76f, 0.6f, color.w};
    const glm::vec4 legs = shade(color, 0.72f);
    const float leg_len = 0.47f * h;
    const float leg_t = 0.2f * w;
    for (float side : {-1.0f, 1.0f})
        limb(out, m, {side * 0.13f * w, bottom + leg_len, 0}, leg_len, leg_t, side * swing, legs);
    const float torso_h = 0.38f * h;
    const float torso_y = bottom + leg_len + 0.5f * torso_h - 0.02f * h;
    part(out, Prim::capsule, m, {0, torso_y, 0}, {0.5f * w, torso_h, 0.34f * w}, color);
    // A band round the waist in the accent colour (a belt when none is given).
    part(out, Prim::cylinder, m, {0, bottom + leg_len + 0.04f * h, 0}, {0.52f * w, 0.07f * h, 0.36f * w},
         pick(accent, shade(color, 0.5f)));
    const float arm_len = 0.36f * h;
    const float arm_t = 0.14f * w;
    const float shoulder = bottom + leg_len + torso_h - 0.06f * h;
    for (float side : {-1.0f, 1.0f}) {
        glm::mat4 a = glm::translate(m, glm::vec3(side * 0.33f * w, shoulder, 0));
        a = glm::rotate(a, side * 0.12f, glm::vec3(0, 0, 1));
        limb(out, a, glm::vec3(0), arm_len, arm_t, -side * swing, color);
    }
    const float head = 0.14f * h;
    part(out, Prim::sphere, m, {0, 0.5f * h - 0.5f * head, 0.0f}, glm::vec3(head), skin);
    if (pose.flying) {
        // A cape from the shoulders, blown back, and a glow so that flight reads at a glance.
        glm::mat4 cape = glm::translate(m, glm::vec3(0, shoulder + 0.03f * h, -0.2f * w));
        cape = glm::rotate(cape, -0.35f, glm::vec3(1, 0, 0));
        out.add(Prim::box, glm::translate(cape, glm::vec3(0, -0.24f * h, 0)), {0.62f * w, 0.5f * h, 0.03f},
                pick(accent, shade(color, 0.65f)));
        out.add(Prim::sphere, m, {1.5f * w, 1.15f * h, 1.5f * w}, {0.75f, 0.9f, 1.0f, 0.22f}, Surface::glow);
    }
}

void wheels(InstanceLists& out, const glm::mat4& m, const glm::vec3& s, float d, int axles) {
    const glm::vec4 tyre{0.13f, 0.13f, 0.15f, 1.0f};
    const glm::vec4 hub{0.75f, 0.76f, 0.78f, 1.0f};
    const float y = -0.5f * s.y + 0.5f * d;
    for (int i = 0; i < axles; ++i) {
        const float z = axles == 1 ? 0.0f
                                   : (0.5f * s.z - 0.8f * d) - static_cast<float>(i) * (s.z - 1.6f * d) /
                                                                   static_cast<float>(axles - 1);
        for (float side : {-1.0f, 1.0f}) {
            glm::mat4 t = glm::translate(m, glm::vec3(side * (0.5f * s.x - 0.12f * d), y, z));
            t = glm::rotate(t, glm::half_pi<float>(), glm::vec3(0, 0, 1));
            out.add(Prim::cylinder, t, {d, 0.3f * d, d}, tyre);
            out.add(Prim::cylinder, glm::translate(t, glm::vec3(0, side * 0.02f, 0)),
                    {0.5f * d, 0.32f * d, 0.5f * d}, hub);
        }
    }
}

const glm::vec4 glass{0.42f, 0.58f, 0.7f, 1.0f};

void car(InstanceLists& out, const glm::mat4& m, const glm::vec3& s, const glm::vec4& color,
         const glm::vec4& accent) {
    const float d = std::min(0.42f * s.y, 0.75f);
    const float body_h = 0.42f * s.y;
    const float body_y = -0.5f * s.y + 0.3f * d + 0.5f * body_h;
    part(out, Prim::box, m, {0, body_y, 0}, {s.x, body_h, s.z}, color);
    const float cab_h = s.y - (body_y + 0.5f * body_h + 0.5f * s.y);
    const float cab_y = body_y + 0.5f * body_h + 0.5f * cab_h;
    part(out, Prim::box, m, {0, cab_y - 0.04f * cab_h, -0.05f * s.z},
         {0.86f * s.x, 0.92f * cab_h, 0.5f * s.z}, pick(accent, glass));
    part(out, Prim::box, m, {0, cab_y + 0.44f * cab_h, -0.05f * s.z},
         {0.88f * s.x, 0.12f * cab_h, 0.46f * s.z}, color);
    // Lights: white at the front (+z), red at the back.
    for (float side : {-1.0f, 1.0f}) {
        part(out, Prim::box, m, {side * 0.35f * s.x, body_y + 0.2f * body_h, 0.5f * s.z},
             {0.2f * s.x, 0.15f * body_h, 0.04f}, {1.0f, 0.97f, 0.85f, 1.0f}, Surface::glow);
        part(out, Prim::box, m, {side * 0.35f * s.x, body_y + 0.2f * body_h, -0.5f * s.z},
             {0.2f * s.x, 0.15f * body_h, 0.04f}, {0.85f, 0.12f, 0.1f, 1.0f}, Surface::glow);
    }
    wheels(out, m, s, d, 2);
}

void bus(InstanceLists& out, const glm::mat4& m, const glm::vec3& s, const glm::vec4& color,
         const glm::vec4& accent) {
    const float d = std::min(0.3f * s.y, 1.0f);
    const float body_h = s.y - 0.35f * d;
    const float body_y = 0.5f * s.y - 0.5f * body_h;
    part(out, Prim::box, m, {0, body_y, 0}, {s.x, body_h, s.z}, color);
    part(out, Prim::box, m, {0, body_y + 0.18f * body_h, 0.01f * s.z},
         {s.x + 0.04f, 0.28f * body_h, 0.9f * s.z}, pick(accent, glass));
    part(out, Prim::box, m, {0, body_y + 0.18f * body_h, 0.5f * s.z}, {0.9f * s.x, 0.4f * body_h, 0.04f},
         pick(accent, glass));
    part(out, Prim::box, m, {0, body_y - 0.3f * body_h, 0}, {s.x + 0.02f, 0.06f * body_h, s.z + 0.02f},
         {0.95f, 0.93f, 0.88f, color.w});
    wheels(out, m, s, d, 2);
}

void truck(InstanceLists& out, const glm::mat4& m, const glm::vec3& s, const glm::vec4& color,
           const glm::vec4& accent, bool tank) {
    const float d = std::min(0.3f * s.y, 1.0f);
    const float chassis_y = -0.5f * s.y + 0.55f * d;
    part(out, Prim::box, m, {0, chassis_y, 0}, {0.9f * s.x, 0.25f * d, s.z}, {0.25f, 0.25f, 0.28f, 1.0f});
    const float cab_l = 0.24f * s.z;
    const float cab_h = 0.8f * s.y;
    const float cab_y = -0.5f * s.y + 0.45f * d + 0.5f * cab_h;
    part(out, Prim::box, m, {0, cab_y, 0.5f * s.z - 0.5f * cab_l}, {s.x, cab_h, cab_l}, color);
    part(out, Prim::box, m, {0, cab_y + 0.2f * cab_h, 0.5f * s.z}, {0.86f * s.x, 0.3f * cab_h, 0.04f},
         pick(accent, glass));
    part(out, Prim::box, m, {0, cab_y + 0.2f * cab_h, 0.5f * s.z - 0.5f * cab_l},
         {s.x + 0.04f, 0.28f * cab_h, 0.6f * cab_l}, pick(accent, glass));
    const float back_l = s.z - cab_l - 0.2f;
    const float back_z = -0.5f * s.z + 0.5f * back_l;
    const float back_bottom = chassis_y + 0.12f * d;
    if (tank) {
        const float r = std::min(s.x, s.y - (back_bottom + 0.5f * s.y));
        glm::mat4 t = glm::translate(m, glm::vec3(0, back_bottom + 0.5f * r, back_z));
        t = glm::rotate(t, glm::half_pi<float>(), glm::vec3(1, 0, 0));
        out.add(Prim::capsule, t, {r, back_l, r}, {0.86f, 0.87f, 0.88f, color.w});
        glm::mat4 band = glm::translate(m, glm::vec3(0, back_bottom + 0.5f * r, back_z));
        band = glm::rotate(band, glm::half_pi<float>(), glm::vec3(1, 0, 0));
        out.add(Prim::cylinder, band, {r * 1.02f, 0.25f * back_l, r * 1.02f}, color);
    } else {
        const float h = 0.5f * s.y - back_bottom;
        part(out, Prim::box, m, {0, back_bottom + 0.5f * h, back_z}, {s.x, h, back_l}, shade(color, 1.0f));
        part(out, Prim::box, m, {0, back_bottom + 0.5f * h, back_z}, {s.x + 0.03f, 0.18f * h, back_l * 0.98f},
             {0.95f, 0.93f, 0.88f, color.w});
    }
    wheels(out, m, s, d, 3);
}

void aircraft(InstanceLists& out, const glm::mat4& m, const glm::vec3& s, const glm::vec4& color,
              const glm::vec4& accent) {
    const float r = std::min(0.38f * s.y, 0.12f * s.z);
    glm::mat4 body = glm::rotate(glm::translate(m, glm::vec3(0, -0.5f * s.y + 0.45f * s.y, 0)),
                                 glm::half_pi<float>(), glm::vec3(1, 0, 0));
    out.add(Prim::capsule, body, {r, s.z, r}, color);
    const float fy = -0.5f * s.y + 0.45f * s.y;
    const glm::vec4 trim = pick(accent, glm::vec4(0.16f, 0.35f, 0.7f, color.w));
    // Window rows along both sides, a stripe below them.
    for (float side : {-1.0f, 1.0f}) {
        part(out, Prim::box, m, {side * 0.49f * r, fy + 0.12f * r, 0.05f * s.z},
             {0.04f, 0.12f * r, 0.7f * s.z}, {0.2f, 0.28f, 0.38f, color.w});
        part(out, Prim::box, m, {side * 0.49f * r, fy - 0.08f * r, 0.0f}, {0.03f, 0.08f * r, 0.8f * s.z},
             trim);
    }
    // Swept wings and engines.
    for (float side : {-1.0f, 1.0f}) {
        glm::mat4 wing = glm::translate(m, glm::vec3(side * 0.26f * s.x, fy - 0.25f * r, -0.02f * s.z));
        wing = glm::rotate(wing, side * 0.35f, glm::vec3(0, 1, 0));
        out.add(Prim::box, wing, {0.5f * s.x, 0.05f * r + 0.08f, 0.16f * s.z}, color);
        glm::mat4 engine = glm::translate(m, glm::vec3(side * 0.2f * s.x, fy - 0.6f * r, 0.06f * s.z));
        engine = glm::rotate(engine, glm::half_pi<float>(), glm::vec3(1, 0, 0));
        out.add(Prim::cylinder, engine, {0.35f * r, 0.1f * s.z, 0.35f * r}, shade(color, 0.8f));
        glm::mat4 tail = glm::translate(m, glm::vec3(side * 0.08f * s.x, fy + 0.1f * r, -0.45f * s.z));
        tail = glm::rotate(tail, side * 0.4f, glm::vec3(0, 1, 0));
        out.add(Prim::box, tail, {0.16f * s.x, 0.05f * r + 0.05f, 0.07f * s.z}, color);
    }
    part(out, Prim::box, m, {0, fy + 0.5f * r + 0.22f * s.y * 0.5f, -0.44f * s.z},
         {0.04f * r + 0.08f, 0.5f * s.y, 0.1f * s.z}, trim);
}

void building(InstanceLists& out, const glm::mat4& m, const glm::vec3& s, const glm::vec4& color,
              const glm::vec4& accent) {
    out.add(Prim::box, m, s, color, Surface::building);
    const glm::vec4 trim = pick(accent, shade(color, 0.78f));
    part(out, Prim::box, m, {0, 0.5f * s.y + 0.2f, 0}, {s.x + 0.5f, 0.4f, s.z + 0.5f}, trim);
    part(out, Prim::box, m, {0, 0.5f * s.y + 0.45f, 0}, {s.x - 0.6f, 0.1f, s.z - 0.6f}, shade(color, 0.7f));
    // A door in the middle of the front (+z) and a small canopy over it.
    const float door_w = std::min(2.2f, 0.3f * s.x);
    part(out, Prim::box, m, {0, -0.5f * s.y + 1.2f, 0.5f * s.z + 0.03f}, {door_w, 2.4f, 0.1f},
         {0.36f, 0.27f, 0.22f, 1.0f});
    part(out, Prim::box, m, {0, -0.5f * s.y + 2.6f, 0.5f * s.z + 0.5f}, {door_w + 0.8f, 0.15f, 1.0f}, trim);
    if (s.y > 30.0f) // a rooftop box on the towers
        part(out, Prim::box, m, {0.15f * s.x, 0.5f * s.y + 1.5f, -0.1f * s.z}, {0.3f * s.x, 2.2f, 0.3f * s.z},
             shade(color, 0.85f));
}

void tree(InstanceLists& out, const glm::mat4& m, const glm::vec3& s, const glm::vec4& color,
          const glm::vec4& accent) {
    const glm::vec4 bark = pick(accent, glm::vec4(0.45f, 0.31f, 0.2f, 1.0f));
    const float trunk_h = 0.5f * s.y;
    part(out, Prim::cylinder, m, {0, -0.5f * s.y + 0.5f * trunk_h, 0}, {0.12f * s.x, trunk_h, 0.12f * s.z},
         bark);
    const float c = 0.62f * std::min(s.x, s.z);
    part(out, Prim::sphere, m, {0, 0.5f * s.y - 0.55f * c, 0}, {c, 0.9f * c, c}, color);
    part(out, Prim::sphere, m, {0.22f * s.x, 0.5f * s.y - 0.85f * c, 0.1f * s.z}, glm::vec3(0.7f * c),
         shade(color, 0.92f));
    part(out, Prim::sphere, m, {-0.2f * s.x, 0.5f * s.y - 0.8f * c, -0.12f * s.z}, glm::vec3(0.66f * c),
         shade(color, 1.06f));
}

} // namespace

void add_figure(InstanceLists& out, Mesh::Shape shape, const glm::mat4& m, const glm::vec3& s,
                const glm::vec4& color, const glm::vec4& accent, const FigurePose& pose) {
    switch (shape) {
    case Mesh::Shape::box:
        out.add(Prim::box, m, s, color);
        break;
    case Mesh::Shape::sphere:
        out.add(Prim::sphere, m, s, color);
        break;
    case Mesh::Shape::capsule:
        out.add(Prim::capsule, m, s, color);
        break;
    case Mesh::Shape::cylinder:
        out.add(Prim::cylinder, m, s, color);
        break;
    case Mesh::Shape::plane:
        out.add(Prim::plane, m, s, color);
        break;
    case Mesh::Shape::ring:
        out.add(Prim::torus, m, s, color);
        break;
    case Mesh::Shape::person:
        person(out, m, s, color, accent, pose);
        break;
    case Mesh::Shape::car:
        car(out, m, s, color, accent);
        break;
    case Mesh::Shape::bus:
        bus(out, m, s, color, accent);
        break;
    case Mesh::Shape::truck:
        truck(out, m, s, color, accent, false);
        break;
    case Mesh::Shape::tanker:
        truck(out, m, s, color, accent, true);
        break;
    case Mesh::Shape::aircraft:
        aircraft(out, m, s, color, accent);
        break;
    case Mesh::Shape::building:
        building(out, m, s, color, accent);
        break;
    case Mesh::Shape::tree:
        tree(out, m, s, color, accent);
        break;
    }
}

} // namespace vantor::world
