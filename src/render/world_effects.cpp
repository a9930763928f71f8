/*
 * Adds glowing effects to a frame's instance lists: hit flashes and sparks, bolts with trails,
 * beams, health bars and knock-out bursts. begin() starts the frame; mark() is taken before a
 * figure's parts are added and fighter() called after, so that it can tint those parts and measure
 * them. bolt() draws at once, while beam() only stores its line, because where a beam ends depends
 * on the fighters recorded that frame. finish() therefore comes last: it draws what hangs on the
 * records, then the beams, and returns a shake offset.
 */
#include "world_effects.hpp"

#include "platform/core/game_object.hpp"
#include "platform/kit/fighter.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace vantor::world {

namespace {

// A repeatable value from 0 to 1, both included, for a pair of integers. The same pair gives the
// same value each frame, so jitter needs no stored state. The low 24 bits are used because a float
// holds them exactly.
float hash01(std::uint64_t n, std::uint64_t i) {
    std::uint64_t x = n * 0x9E3779B97F4A7C15ull + i * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    return static_cast<float>(x & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// A frame whose y axis runs along `along` (normalised), placed at `at`.
glm::mat4 along_axis(const glm::vec3& at, const glm::vec3& along) {
    // `along` must have unit length. The helper changes when y is nearly vertical, since crossing
    // two parallel vectors gives zero and normalising that gives NaN. For y = (0, 1, 0) the helper
    // is (1, 0, 0), x becomes (0, 0, 1) and z (-1, 0, 0).
    const glm::vec3 y = along;
    const glm::vec3 helper = std::abs(y.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::vec3 x = glm::normalize(glm::cross(helper, y));
    const glm::vec3 z = glm::cross(x, y);
    return {glm::vec4(x, 0), glm::vec4(y, 0), glm::vec4(z, 0), glm::vec4(at, 1)};
}

// A glowing capsule from a to b, `thickness` across.
void segment(InstanceLists& lists, const glm::vec3& a, const glm::vec3& b, float thickness,
             const glm::vec4& color) {
    const glm::vec3 d = b - a;
    const float length = glm::length(d);
    // Also keeps the division by length below away from zero.
    if (length < 1e-4f) return;
    // The frame sits at the midpoint, so the added thickness lengthens the capsule by half of it
    // at each end and joined segments overlap at their corners.
    lists.add(Prim::capsule, along_axis(0.5f * (a + b), d / length), {thickness, length + thickness, thickness},
              color, Surface::glow);
}

glm::mat4 at(const glm::vec3& p) {
    return glm::translate(glm::mat4(1.0f), p);
}

const glm::vec4 hot_white{1.0f, 0.97f, 0.9f, 1.0f};
const glm::vec3 bolt_cyan{0.31f, 0.89f, 1.0f}; // #4fe3ff

} // namespace

// Only the per-frame records are reset. Trails carry over, as they are built from positions of
// earlier frames.
void WorldEffects::begin(double time) {
    time_ = time;
    seen_count_ = 0;
    beam_count_ = 0;
}

// Remembers how long each list is, so that whatever is appended later can be told apart by index.
// The lists must only grow between this and the fighter() call that uses the mark.
WorldEffects::Mark WorldEffects::mark(const InstanceLists& lists) const {
    Mark m;
    for (int i = 0; i < prim_count; ++i) {
        m.opaque[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(lists.opaque[i].size());
        m.blended[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(lists.blended[i].size());
    }
    return m;
}

void WorldEffects::fighter(InstanceLists& lists, const Mark& since, const Fighter& f) {
    Seen s;
    s.flash = f.hit_flash();
    // The figure's middle and top, from the parts it was drawn with (whatever its pose).
    glm::vec3 sum{0.0f};
    float top = -1.0e9f;
    int parts = 0;
    const glm::vec3 white{hot_white};
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < prim_count; ++i) {
            auto& list = pass == 0 ? lists.opaque[i] : lists.blended[i];
            const std::size_t from = pass == 0 ? since.opaque[static_cast<std::size_t>(i)]
                                               : since.blended[static_cast<std::size_t>(i)];
            for (std::size_t k = from; k < list.size(); ++k) {
                // A reference, because the tint below changes the instance already in the list.
                Instance& inst = list[k];
                const glm::vec3 p{inst.model[3]};
                sum += p;
                // The part's height is its y size times the length of its y axis, taken as upright
                // whatever its tilt. A part at y 1.5 with height 0.4 reaches 1.7.
                top = std::max(top, p.y + 0.5f * inst.params.y * glm::length(glm::vec3(inst.model[1])));
                ++parts;
                // At full flash the colour goes 80% of the way to white. Alpha is kept, so
                // translucent parts stay translucent.
                if (s.flash > 0.0f)
                    inst.color = glm::vec4(glm::mix(glm::vec3(inst.color), white, 0.8f * s.flash), inst.color.w);
            }
        }
    const glm::vec3 origin = f.game_object().transform().position();
    // With no parts since the mark there is nothing to average, so a point 0.9 above the object's
    // origin stands in, and 1.8 for the top.
    s.centre = parts ? sum / static_cast<float>(parts) : origin + glm::vec3(0, 0.9f, 0);
    s.top = parts ? top : origin.y + 1.8f;
    s.health = f.health_fraction();
    // Capped before narrowing, so that a huge time since the last hit stays an ordinary float.
    s.since = static_cast<float>(std::min(f.since_hit(), 1.0e6));
    s.shake = f.shake();
    s.enemy = f.team() == Fighter::Team::enemy;
    s.down = f.knocked_out();
    s.down_by_last_hit = f.knocked_out_by_last_hit();
    s.id = f.game_object().number();
    // The spark on the side the blow came from.
    if (s.flash > 0.0f) {
        const glm::vec3 from = f.hit_direction();
        const glm::vec3 spot = s.centre + glm::vec3(0, 0.25f, 0) - from * 0.35f;
        // The spark swells as it fades: radius value 0.25 at flash 1, 0.7 as the flash nears 0.
        const float r = 0.25f + 0.45f * (1.0f - s.flash);
        lists.add(Prim::sphere, at(spot), glm::vec3(r), {1.0f, 0.95f, 0.7f, 0.75f * s.flash}, Surface::glow);
        // Four rays about 45 degrees apart from sideways to up, each turned by up to 0.4 radians.
        // The turn depends on the fighter's number and the ray, so it holds still from frame to
        // frame.
        for (int k = 0; k < 4; ++k) {
            const float a = static_cast<float>(k) * 0.785f + hash01(s.id, static_cast<std::uint64_t>(k)) * 0.4f;
            const glm::vec3 ray{std::cos(a), std::sin(a), 0.0f};
            // Horizontal and square to the blow. The tiny z term keeps normalize from dividing by
            // zero when the hit direction is zero or vertical.
            const glm::vec3 sideways = glm::normalize(glm::vec3(from.z, 0.0f, -from.x) + glm::vec3(0, 0, 1e-4f));
            const glm::vec3 d = sideways * ray.x + glm::vec3(0, 1, 0) * ray.y;
            segment(lists, spot + d * (0.1f * r), spot + d * (1.6f * r), 0.05f,
                    {1.0f, 0.9f, 0.55f, 0.9f * s.flash});
        }
    }
    // Once seen_ is full, a further fighter still gets its tint and spark, but no bar or burst, no
    // part in the shake, and beams pass it by.
    if (seen_count_ < static_cast<int>(seen_.size())) seen_[static_cast<std::size_t>(seen_count_++)] = s;
}

// Finds the trail with this id, or wipes the one seen longest ago and hands it over. With more
// bolts than slots, trails are taken from one another.
WorldEffects::Trail& WorldEffects::trail_of(std::uint64_t id) {
    Trail* oldest = &trails_[0];
    for (Trail& t : trails_) {
        if (t.id == id) return t;
        if (t.seen < oldest->seen) oldest = &t;
    }
    *oldest = Trail{};
    oldest->id = id;
    return *oldest;
}

void WorldEffects::bolt(InstanceLists& lists, const GameObject& o, const glm::mat4& m, const glm::vec3& size,
                        const glm::vec4& color) {
    // Colours with zero alpha count as unset and give the default cyan. The pulse is shifted by
    // the object's number so that bolts do not throb in step.
    const std::uint64_t id = o.number();
    const glm::vec3 centre{m[3]};
    const float across = std::max({size.x, size.y, size.z, 0.05f});
    const float t = static_cast<float>(time_);
    const glm::vec3 cyan = color.w > 0.0f ? glm::vec3(color) : bolt_cyan;
    const float pulse = 1.0f + 0.15f * std::sin(t * 23.0f + hash01(id, 1) * 6.0f);

    // The trail: where it was over the last quarter second, while it travels.
    Trail& trail = trail_of(id);
    if (time_ - trail.seen > 0.5) trail.count = 0; // not drawn for a while: no trail from back then
    trail.seen = time_;
    // head is the slot to write next, so the newest sample lies just before it, wrapping at the
    // ring's start. A new one is stored only after 5 cm of travel; otherwise a resting bolt would
    // fill the ring with one point.
    const int last = (trail.head + Trail::samples - 1) % Trail::samples;
    if (trail.count == 0 || glm::distance(trail.at[static_cast<std::size_t>(last)], centre) > 0.05f) {
        trail.at[static_cast<std::size_t>(trail.head)] = centre;
        trail.when[static_cast<std::size_t>(trail.head)] = time_;
        trail.head = (trail.head + 1) % Trail::samples;
        trail.count = std::min(trail.count + 1, Trail::samples);
    }
    glm::vec3 newer = centre;
    // Starts at k = 1: the newest sample is within 5 cm of the centre, so the first segment runs
    // from the centre to the one before it.
    for (int k = 1; k < trail.count; ++k) {
        const auto i = static_cast<std::size_t>((trail.head + Trail::samples - 1 - k) % Trail::samples);
        const float age = static_cast<float>(time_ - trail.when[i]);
        if (age > 0.3f) break;
        // Halfway through the 0.3 seconds, at age 0.15, fade is 0.5: the segment is half of
        // `across` thick with alpha 0.275.
        const float fade = 1.0f - age / 0.3f;
        segment(lists, newer, trail.at[i], across * (0.25f + 0.5f * fade), {cyan, 0.55f * fade});
        newer = trail.at[i];
    }

    // Glow, halo and a white-hot core.
    lists.add(Prim::sphere, at(centre), glm::vec3(across * 2.2f * pulse), {cyan, 0.22f}, Surface::glow);
    lists.add(Prim::sphere, at(centre), glm::vec3(across * 1.2f * pulse), {glm::mix(cyan, glm::vec3(1), 0.3f), 0.5f},
              Surface::glow);
    lists.add(Prim::sphere, at(centre), glm::vec3(across * 0.55f), {0.9f, 1.0f, 1.0f, 1.0f}, Surface::glow);
    // Jagged arcs crackling out of it, new ones 20 times a second.
    const auto tick = static_cast<std::uint64_t>(std::max(0.0, time_ * 20.0));
    // Each arc has its own seed, steady within a tick. At time 2.03 the tick is 40 and the seeds
    // are 320 to 323, so the shape holds until tick 41.
    for (int a = 0; a < 4; ++a) {
        const std::uint64_t seed = tick * 8 + static_cast<std::uint64_t>(a);
        glm::vec3 dir{hash01(id, seed * 3) - 0.5f, hash01(id, seed * 3 + 1) - 0.5f, hash01(id, seed * 3 + 2) - 0.5f};
        // Random components can nearly cancel to zero length, which cannot be normalised.
        if (glm::dot(dir, dir) < 1e-4f) dir = glm::vec3(0, 1, 0);
        dir = glm::normalize(dir);
        glm::vec3 p = centre + dir * (across * 0.3f);
        const float reach = across * (1.3f + 0.9f * hash01(id, seed + 77));
        for (int k = 1; k <= 4; ++k) {
            const glm::vec3 jitter{hash01(id, seed * 11 + static_cast<std::uint64_t>(k)) - 0.5f,
                                   hash01(id, seed * 13 + static_cast<std::uint64_t>(k)) - 0.5f,
                                   hash01(id, seed * 17 + static_cast<std::uint64_t>(k)) - 0.5f};
            // Points advance along dir in four equal steps, each pushed off the line by at most
            // 0.225 of `across` per axis. Starting each segment at the previous q keeps the arc
            // unbroken.
            const glm::vec3 q = centre + dir * (across * 0.3f + reach * static_cast<float>(k) / 4.0f) +
                                jitter * (across * 0.45f);
            segment(lists, p, q, across * 0.07f, {0.85f, 1.0f, 1.0f, 0.95f});
            segment(lists, p, q, across * 0.22f, {cyan, 0.35f});
            p = q;
        }
    }
}

// The beam runs along the matrix's z axis and is centred on its position. With size.z 10, scale 1
// and centre z 5 it starts at z 0. Beams beyond the array's capacity are dropped.
void WorldEffects::beam(const glm::mat4& m, const glm::vec3& size, const glm::vec4& color) {
    if (beam_count_ >= static_cast<int>(beams_.size())) return;
    glm::vec3 z{m[2]};
    const float scale = glm::length(z);
    // Checked before a slot is taken, so a collapsed matrix uses none up.
    if (scale < 1e-6f) return;
    z /= scale;
    Beam& b = beams_[static_cast<std::size_t>(beam_count_++)];
    b.length = size.z * scale;
    b.start = glm::vec3(m[3]) - z * (0.5f * b.length);
    b.dir = z;
    b.color = color;
}

void WorldEffects::draw_beam(InstanceLists& lists, const Beam& b) {
    // It ends on the first struck fighter it reaches (one flashing within a metre of its line).
    float length = b.length;
    bool on_someone = false;
    for (int i = 0; i < seen_count_; ++i) {
        const Seen& s = seen_[static_cast<std::size_t>(i)];
        if (s.flash <= 0.0f || !s.enemy) continue;
        const glm::vec3 d = s.centre - b.start;
        const float along = glm::dot(d, b.dir);
        // Skips fighters behind the start or past the current end. Since length shrinks with each
        // match, the nearest wins in either order: struck at 6 then 4, it is cut twice; at 4 then
        // 6, the second is skipped.
        if (along <= 0.0f || along >= length) continue;
        // What is left of d after removing its part along the beam is the sideways distance to the
        // line.
        if (glm::length(d - b.dir * along) > 1.0f) continue;
        length = along;
        on_someone = true;
    }
    const float t = static_cast<float>(time_);
    const float flicker = 1.0f + 0.12f * std::sin(t * 41.0f) + 0.06f * std::sin(t * 97.0f);
    const glm::vec3 red = b.color.w > 0.0f ? glm::vec3(b.color) : glm::vec3(1.0f, 0.3f, 0.25f);
    const glm::vec3 end = b.start + b.dir * length;
    // Three nested capsules, wide and faint to thin and nearly white. The core does not flicker,
    // so the beam keeps a steady centre.
    segment(lists, b.start, end, 0.5f * flicker, {red, 0.16f});
    segment(lists, b.start, end, 0.2f * flicker, {glm::mix(red, glm::vec3(1), 0.25f), 0.45f});
    segment(lists, b.start, end, 0.06f, {1.0f, 0.95f, 0.92f, 1.0f});
    // A flare where it leaves the hero and a bigger one where it ends, lighting what it reaches.
    lists.add(Prim::sphere, at(b.start), glm::vec3(0.3f * flicker), {1.0f, 0.8f, 0.75f, 0.7f}, Surface::glow);
    const float flare = (on_someone ? 0.9f : 0.55f) * flicker;
    lists.add(Prim::sphere, at(end), glm::vec3(flare * 2.2f), {red, 0.22f}, Surface::glow);
    lists.add(Prim::sphere, at(end), glm::vec3(flare), {1.0f, 0.85f, 0.7f, 0.75f}, Surface::glow);
}

// A fallen fighter leaves through the first branch and gets no health bar; a standing one gets a
// bar only if it is an enemy.
void WorldEffects::draw_fighter(InstanceLists& lists, const Seen& s, const glm::vec3& eye, const glm::vec3& right) {
    const float t = static_cast<float>(time_);
    if (s.down) {
        if (!s.down_by_last_hit) return;
        // The burst: a white flash and a ring spreading over the ground round the fallen figure.
        if (s.since < burst_time) {
            const float k = s.since / burst_time;
            // Fast at first, then slowing: halfway through the burst grow is already 0.75 and the
            // ring 2.6 across, of a final 3.2.
            const float grow = 1.0f - (1.0f - k) * (1.0f - k);
            lists.add(Prim::sphere, at(s.centre), glm::vec3(0.6f + 1.6f * grow),
                      {glm::mix(glm::vec3(1.0f, 0.97f, 0.8f), glm::vec3(1.0f, 0.75f, 0.3f), k), 0.6f * (1.0f - k)},
                      Surface::glow);
            lists.add(Prim::torus, at({s.centre.x, s.centre.y - 0.2f, s.centre.z}),
                      {0.8f + 2.4f * grow, 0.12f, 0.8f + 2.4f * grow}, {1.0f, 0.85f, 0.4f, 0.8f * (1.0f - k)},
                      Surface::glow);
        }
        // Stars circling over it, fading out at the end.
        if (s.since < stars_time) {
            // Full strength until the last 0.8 seconds, then a linear fade. The stars also grow in
            // over their first quarter second.
            const float fade = std::min(1.0f, (stars_time - s.since) / 0.8f);
            const float grow = std::min(1.0f, s.since / 0.25f);
            const glm::vec3 over{s.centre.x, s.top + 0.35f, s.centre.z};
            for (int k = 0; k < 5; ++k) {
                // 1.2566 is a fifth of a full turn, which spaces the five stars evenly; at 3.2
                // radians a second a lap takes about two seconds.
                const float a = t * 3.2f + static_cast<float>(k) * 1.2566f;
                const glm::vec3 p = over + glm::vec3(std::cos(a) * 0.5f, 0.08f * std::sin(a * 2.0f), std::sin(a) * 0.5f);
                const float r = 0.2f * grow;
                const glm::vec4 gold{1.0f, 0.86f, 0.25f, fade < 1.0f ? 0.98f * fade : 1.0f};
                const glm::mat4 spin = glm::rotate(at(p), t * 5.0f + static_cast<float>(k), glm::vec3(0, 1, 0));
                // Two flat squares, one turned 45 degrees about its own z axis, together make an
                // eight-pointed star.
                lists.add(Prim::box, glm::rotate(spin, 0.785f, glm::vec3(0, 0, 1)), {r, r, 0.04f}, gold, Surface::glow);
                lists.add(Prim::box, spin, {r * 0.8f, r * 0.8f, 0.04f}, gold, Surface::glow);
            }
        }
        return;
    }
    if (!s.enemy) return;
    const glm::vec3 over{s.centre.x, s.top + 0.35f, s.centre.z};
    const float from_eye = glm::distance(over, eye);
    if (from_eye > bar_distance || from_eye < bar_near) return;
    // The bar faces the camera: its length along the view's right axis, upright.
    glm::vec3 across{right.x, 0.0f, right.z};
    // A right axis with no horizontal part would normalise to NaN, so a fixed direction takes its
    // place.
    if (glm::dot(across, across) < 1e-6f) across = glm::vec3(1, 0, 0);
    across = glm::normalize(across);
    const glm::vec3 facing = glm::cross(across, glm::vec3(0, 1, 0));
    const glm::mat4 frame{glm::vec4(across, 0), glm::vec4(0, 1, 0, 0), glm::vec4(facing, 0), glm::vec4(over, 1)};
    const float width = 0.9f, height = 0.13f;
    lists.add(Prim::box, frame, {width + 0.06f, height + 0.06f, 0.02f}, {0.11f, 0.13f, 0.19f, 1.0f}, Surface::glow);
    const float fill = std::clamp(s.health, 0.0f, 1.0f);
    const glm::vec3 full{0.3f, 0.85f, 0.35f}, half{0.98f, 0.8f, 0.2f}, low{0.9f, 0.22f, 0.16f};
    // Two blends meeting at half health: 0.75 is midway between yellow and green, 0.25 midway
    // between red and yellow.
    const glm::vec3 c = fill > 0.5f ? glm::mix(half, full, (fill - 0.5f) * 2.0f) : glm::mix(low, half, fill * 2.0f);
    const glm::vec3 lit = glm::mix(c, glm::vec3(1), 0.6f * s.flash); // the bar flashes with the hit
    // Shifting by half the missing width keeps the left end fixed: at fill 0.5 the bar is 0.45
    // wide, centred at -0.225, and still begins at -0.45. The small z shift keeps its faces out of
    // the backing's planes.
    if (fill > 0.0f)
        lists.add(Prim::box, glm::translate(frame, glm::vec3(-0.5f * width * (1.0f - fill), 0, -0.015f)),
                  {width * fill, height, 0.02f}, {lit, 1.0f}, Surface::glow);
}

// Call it once, after all of the frame's fighters and beams are in. The strongest shake counts
// rather than the sum, so a crowd being hit shakes no harder than one fighter.
glm::vec3 WorldEffects::finish(InstanceLists& lists, const glm::vec3& eye, const glm::vec3& right, const glm::vec3& up) {
    float shake = 0.0f;
    for (int i = 0; i < seen_count_; ++i) {
        const Seen& s = seen_[static_cast<std::size_t>(i)];
        draw_fighter(lists, s, eye, right);
        shake = std::max(shake, s.shake);
    }
    for (int i = 0; i < beam_count_; ++i)
        draw_beam(lists, beams_[static_cast<std::size_t>(i)]);
    if (shake <= 0.0f) return glm::vec3(0.0f);
    // A few centimetres, quick and dying away.
    const float t = static_cast<float>(time_);
    // Squaring makes it die away quickly: shake 1 gives 0.09 units, 0.5 only 0.0225. The different
    // sine rates below keep the motion from running along one straight line.
    const float amount = 0.09f * shake * shake;
    return right * (amount * std::sin(t * 61.0f)) + up * (amount * 0.8f * std::sin(t * 47.0f + 1.3f));
}

} // namespace vantor::world
