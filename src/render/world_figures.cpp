/*
 * Turns one scene object into a handful of scaled primitives and appends them to per-primitive
 * instance lists. add_figure chooses a builder by shape. A builder works in the object's own
 * frame, with y up and +z as the front, and takes its proportions from the object's box so that
 * any size gives a complete figure. People take a longer path: rig_for turns the pose into joint
 * angles, and person hangs the parts on nested joint frames built from them. Nothing is kept
 * between calls: motion comes from the times and phases passed in, so equal inputs give an equal
 * figure. The lists only grow until InstanceLists::clear empties them.
 */
#include "world_figures.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace vantor::world {

// Both lists of a primitive have to be emptied together, because add chooses between them by alpha
// and a figure may move from one to the other as it fades.
void InstanceLists::clear() {
    for (int i = 0; i < prim_count; ++i) {
        opaque[i].clear();
        blended[i].clear();
    }
}

// Counts instances, not figures: one person adds some twenty or more. The sum is kept in size_t
// and narrowed to int only at the end.
int InstanceLists::total() const {
    std::size_t n = 0;
    for (int i = 0; i < prim_count; ++i)
        n += opaque[i].size() + blended[i].size();
    return static_cast<int>(n);
}

// Appends one instance. The size travels beside the matrix instead of being scaled into it, so a
// caller can go on using the same frame for child parts without their inheriting a parent's size.
void InstanceLists::add(Prim p, const glm::mat4& model, const glm::vec3& size, const glm::vec4& color,
                        Surface surface) {
    // Alpha alone decides the list. The limit is a little under 1 so that a full alpha that lost a
    // bit in arithmetic still counts as opaque, while a glow of 0.24 goes to the blended list.
    auto& list = color.w < 0.999f ? blended[static_cast<int>(p)] : opaque[static_cast<int>(p)];
    // The surface kind rides as a float in the size's fourth component; small whole numbers
    // survive that conversion exactly.
    list.push_back({model, color, glm::vec4(size, static_cast<float>(surface))});
}

namespace {

// Scales the colour but leaves alpha alone, so a fading figure's darker parts fade with it.
// Nothing is clamped: a factor over 1 brightens, as tree does with 1.06.
glm::vec4 shade(const glm::vec4& c, float f) {
    return {glm::vec3(c) * f, c.w};
}

// An accent with zero alpha means that none was set. A set accent is returned with its own alpha,
// so callers that want the figure's fade rebuild the colour with the figure's alpha.
glm::vec4 pick(const glm::vec4& accent, const glm::vec4& fallback) {
    return accent.w > 0.0f ? accent : fallback;
}

// A part at `centre` (in the figure's box, metres) of `size`.
void part(InstanceLists& out, Prim p, const glm::mat4& m, const glm::vec3& centre, const glm::vec3& size,
          const glm::vec4& color, Surface s = Surface::lit) {
    // The offset is taken along m's own axes, so a part given a joint's frame swings with that
    // joint.
    out.add(p, glm::translate(m, centre), size, color, s);
}

// ---- People ----------------------------------------------------------------------------------
//
// A person is a small rig: the body pitches about the hips (flight), the torso leans on the pelvis,
// and each arm and leg is two segments swung at the shoulder or hip and bent at the elbow or knee.
// Lengths are fractions of the figure's height; widths follow the box's width a little.

struct Rig {
    float pitch = 0.0f; // whole body forward about the hips
    float lean = 0.0f;  // torso forward (+) or back (-)
    float bob = 0.0f;   // metres up
    float head = 0.0f;  // head forward (+) or back (-)
    // Angles are in radians. A positive shoulder or elbow moves the arm forward (+z), a positive
    // hip moves the leg forward, and a positive knee folds the shin back. The outward angles are
    // the same sign for both sides; person mirrors them.
    float shoulder[2]{}, arm_out[2]{}, elbow[2]{}; // [0] left (-x), [1] right (+x)
    float hip[2]{}, leg_out[2]{}, knee[2]{};
    float cape = 0.08f;      // the cape's angle back from hanging
    float cape_wave = 0.03f; // how much it ripples
    float cape_rate = 1.6f;  // ripples a second
};

constexpr float pi = 3.14159265f;

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Mixes two rigs field by field, k = 0 giving a and k = 1 giving b. A field added to Rig must be
// added here too, or a blended rig falls back to that field's default.
Rig blend(const Rig& a, const Rig& b, float k) {
    // The early returns hand back an exact copy and also keep a k outside 0 to 1 from pushing
    // joints past either pose.
    if (k <= 0.0f) return a;
    if (k >= 1.0f) return b;
    Rig r;
    const auto mix = [k](float x, float y) { return x + (y - x) * k; };
    r.pitch = mix(a.pitch, b.pitch);
    r.lean = mix(a.lean, b.lean);
    r.bob = mix(a.bob, b.bob);
    r.head = mix(a.head, b.head);
    for (int i = 0; i < 2; ++i) {
        r.shoulder[i] = mix(a.shoulder[i], b.shoulder[i]);
        r.arm_out[i] = mix(a.arm_out[i], b.arm_out[i]);
        r.elbow[i] = mix(a.elbow[i], b.elbow[i]);
        r.hip[i] = mix(a.hip[i], b.hip[i]);
        r.leg_out[i] = mix(a.leg_out[i], b.leg_out[i]);
        r.knee[i] = mix(a.knee[i], b.knee[i]);
    }
    r.cape = mix(a.cape, b.cape);
    r.cape_wave = mix(a.cape_wave, b.cape_wave);
    r.cape_rate = mix(a.cape_rate, b.cape_rate);
    return r;
}

// Fists up by the chin, knees soft, one foot forward.
void guard_arms(Rig& r, float t) {
    // These are assignments, not additions: whatever the gait or mode set for the arms, legs, lean
    // and bob is replaced, while head and cape are kept. An attack calls this first and then moves
    // only the limbs it strikes with.
    for (int i = 0; i < 2; ++i) {
        r.shoulder[i] = 0.95f;
        r.elbow[i] = 2.05f;
        r.arm_out[i] = 0.28f;
    }
    r.hip[1] = 0.25f;
    r.hip[0] = -0.15f;
    r.knee[0] = r.knee[1] = 0.35f;
    r.leg_out[0] = r.leg_out[1] = 0.1f;
    r.lean = 0.12f;
    // In plain metres, not scaled by height: the body rides between 0.032 and 0.008 below its
    // standing height, which goes with the bent knees.
    r.bob = -0.02f + 0.012f * std::sin(t * 6.0f);
}

// Builds the pose in layers, and their order matters: idle breathing, gait, mode, lying, carrying
// or guard, flight, action, then the hit and the fall. Up to the action a later layer overwrites
// the joints it names and leaves the others. The hit adds to the result and the fall blends away
// from it, so these two must stay last. `h` is the figure's height, used for movements in metres.
Rig rig_for(const FigurePose& p, float h) {
    Rig r;
    const float t = p.time;
    const float breathe = std::sin(t * 1.7f);
    r.bob = 0.004f * h * breathe;
    r.head = 0.02f * breathe;
    for (int i = 0; i < 2; ++i) {
        r.arm_out[i] = 0.1f + 0.015f * breathe;
        r.elbow[i] = 0.18f;
        // Using the index as a phase puts the two arms one radian apart, so they don't drift in
        // step.
        r.shoulder[i] = 0.03f * std::sin(t * 0.9f + static_cast<float>(i));
    }
    r.cape = 0.08f + 0.03f * std::sin(t * 1.3f);

    // Walk and run: legs swing against the arms, the knee bends as the leg comes through.
    const float walk = clamp01(p.gait);
    // Gait from 0 to 1 fades in the walk, and from 1 to 2 adds the run on top. A gait of 1.5 gives
    // walk 1 and run 0.5, so the legs swing by 0.45 + 0.225 = 0.675 radians and the arms by 0.6.
    const float run = clamp01(p.gait - 1.0f);
    if (walk > 0.0f && !p.flying) {
        const float s = std::sin(p.stride);
        const float c = std::cos(p.stride);
        const float legs = walk * (0.45f + 0.45f * run);
        const float arms = walk * (0.35f + 0.5f * run);
        r.hip[1] = legs * s;
        r.hip[0] = -legs * s;
        const float bend = 0.45f + 0.9f * run;
        // The hip follows the sine of the stride, so a positive cosine means that the right leg is
        // moving forward. Only then does its knee fold to lift the foot; the left knee takes the
        // other half of the cycle. The constant 0.08 keeps the standing leg from locking straight.
        r.knee[1] = walk * (0.08f + bend * std::max(0.0f, c));
        r.knee[0] = walk * (0.08f + bend * std::max(0.0f, -c));
        // Each arm takes the opposite sign to the leg on its own side.
        r.shoulder[1] = -arms * s;
        r.shoulder[0] = arms * s;
        r.elbow[0] = r.elbow[1] = 0.18f + walk * (0.15f + 1.2f * run);
        r.lean = walk * (0.05f + 0.2f * run);
        // The absolute cosine peaks twice a cycle, once a step: the body is highest as the legs
        // pass each other and lowest when they are spread. It is added to the breathing bob, not
        // put in its place.
        r.bob += walk * h * (0.012f + 0.025f * run) * (std::abs(c) - 0.5f);
        r.cape = 0.08f + walk * (0.3f + 0.55f * run);
        r.cape_wave = 0.03f + walk * (0.05f + 0.08f * run);
        r.cape_rate = 2.0f + 4.0f * walk + 4.0f * run;
    }

    // A mode overwrites just the joints it names, so a waving figure keeps the legs that the gait
    // gave it.
    switch (p.mode) {
    case Mesh::Pose::stand:
        break;
    case Mesh::Pose::wave: { // both arms crossing over the head, a little hop
        const float w = std::sin(t * 6.0f);
        for (int i = 0; i < 2; ++i) {
            r.shoulder[i] = 2.75f;
            // The arm points up here, and for a raised arm the outward turn tips the hand inwards
            // over the head. With w running from -1 to 1 the angle goes from 0.05 to 0.85, so the
            // hands cross and part.
            r.arm_out[i] = 0.45f + 0.4f * w;
            r.elbow[i] = 0.25f;
        }
        // Cutting off the negative half of the sine gives a hop followed by an equal rest on the
        // ground.
        r.bob = 0.02f * h * std::max(0.0f, std::sin(t * 3.0f));
        r.head = -0.2f;
        break;
    }
    case Mesh::Pose::drowning: { // arms thrashing in turn, head up, treading water
        for (int i = 0; i < 2; ++i) {
            // Half a cycle between the two sides makes one arm rise while the other falls; the
            // legs below use the same offset at a slower rate.
            const float w = std::sin(t * 5.0f + pi * static_cast<float>(i));
            r.shoulder[i] = 2.5f + 0.45f * w;
            r.arm_out[i] = 0.55f + 0.3f * w;
            r.elbow[i] = 0.35f + 0.25f * w;
            r.hip[i] = 0.3f * std::sin(t * 4.0f + pi * static_cast<float>(i));
            r.knee[i] = 0.5f;
        }
        r.bob = 0.035f * h * std::sin(t * 2.1f);
        r.head = -0.35f;
        break;
    }
    case Mesh::Pose::injured: { // on her back, a knee up, an arm lifting now and then
        r.hip[1] = 0.75f;
        r.knee[1] = 1.4f;
        r.hip[0] = 0.05f;
        r.knee[0] = 0.15f;
        r.shoulder[0] = 0.35f + 0.35f * std::max(0.0f, std::sin(t * 0.9f));
        r.elbow[0] = 0.9f;
        r.arm_out[0] = 0.2f;
        r.shoulder[1] = 0.1f;
        r.arm_out[1] = 0.45f;
        r.elbow[1] = 0.3f;
        r.head = -0.15f + 0.1f * std::sin(t * 0.7f);
        // Clears the breathing bob. In the laid-down frame that person builds for this mode the
        // body's up axis runs along the floor, so a bob would slide her back and forth instead of
        // lifting her.
        r.bob = 0.0f;
        break;
    }
    }

    if (p.lying) { // laid down by its object: limbs slack
        for (int i = 0; i < 2; ++i) {
            r.shoulder[i] = 0.35f;
            r.arm_out[i] = 0.25f;
            r.elbow[i] = 0.6f;
            r.hip[i] = 0.25f;
            r.knee[i] = 0.5f + 0.1f * static_cast<float>(i);
        }
        r.head = -0.2f;
        r.lean = 0.0f;
    }

    // Carrying wins over the guard. It sets only the arms and the lean, so the legs go on walking
    // under the load.
    if (p.carrying) {
        for (int i = 0; i < 2; ++i) {
            r.shoulder[i] = 1.2f;
            r.elbow[i] = 0.55f;
            r.arm_out[i] = 0.12f;
        }
        r.lean = -0.06f;
    } else if (p.guard && p.action == Action::none) {
        // Reached only with no action running, because kick and punch start from guard_arms
        // themselves and bolt and laser place the arms their own way.
        guard_arms(r, t);
    }

    if (p.flying) {
        Rig air = r;
        // Up to a gait of 0.3 the figure purely hovers, from 0.8 it is in full flight, and 0.55 is
        // halfway between.
        const float moving = clamp01((p.gait - 0.3f) * 2.0f);
        // Hovering: upright, legs hanging apart at different bends, arms a little out.
        Rig hover;
        hover.pitch = 0.08f;
        hover.bob = 0.03f * h * std::sin(t * 2.0f);
        hover.hip[0] = 0.15f;
        hover.hip[1] = -0.05f;
        hover.knee[0] = 0.55f;
        hover.knee[1] = 0.25f;
        for (int i = 0; i < 2; ++i) {
            hover.arm_out[i] = 0.4f;
            hover.elbow[i] = 0.35f;
            hover.shoulder[i] = 0.15f;
        }
        hover.cape = 0.45f + 0.1f * std::sin(t * 1.7f);
        hover.cape_wave = 0.14f;
        hover.cape_rate = 3.0f;
        // Flying: body level, right fist ahead, left arm along the side, the cape streaming.
        Rig fly;
        // About 77 degrees forward. The head is turned back by 1.05 radians, some 60 degrees, so
        // that the face looks ahead and not at the ground, and the right shoulder at 3.0 lays the
        // arm along the line of the body past the head.
        fly.pitch = 1.35f;
        fly.head = -1.05f;
        fly.shoulder[1] = 3.0f;
        fly.elbow[1] = 0.05f;
        fly.arm_out[1] = 0.05f;
        fly.shoulder[0] = -0.25f;
        fly.arm_out[0] = 0.12f;
        fly.elbow[0] = 0.1f;
        fly.hip[0] = -0.05f;
        fly.hip[1] = -0.12f;
        fly.knee[0] = 0.1f + 0.06f * std::sin(t * 3.0f);
        fly.knee[1] = 0.3f;
        fly.cape = 0.2f;
        fly.cape_wave = 0.16f;
        fly.cape_rate = 9.0f;
        // Both rigs start from defaults and not from the layers before, so in the air neither the
        // gait's leg swing nor the carrying or guard arms remain. The actions come after this and
        // can still place the arms.
        air = blend(hover, fly, moving);
        air.shoulder[1] = p.action == Action::none ? air.shoulder[1] : r.shoulder[1];
        r = air;
    }

    // Runs after flight so that an attack made in the air keeps the body's pitch and cape from the
    // flight rig.
    switch (p.action) {
    case Action::none:
        break;
    case Action::kick: { // a front kick with the right leg, then a left punch, round and round
        // Position within a cycle of 0.7 seconds: the first half is the kick and the second the
        // punch. The remainder makes it repeat for as long as the action lasts.
        const float u = std::fmod(p.action_time, 0.7f) / 0.7f;
        guard_arms(r, t);
        if (u < 0.5f) {
            const float k = std::sin(pi * u * 2.0f);
            r.hip[1] = 1.55f * k;
            // The product is zero at both ends and largest at k = 0.5, so the knee folds to 0.5 on
            // the way up and is nearly straight, at 0.1, when the hip is highest. At 0.175 seconds
            // u is 0.25 and k is 1: hip 1.55, knee 0.1, and the torso leaning back by 0.23.
            r.knee[1] = 1.6f * k * (1.0f - k) + 0.1f;
            r.hip[0] = -0.1f;
            r.knee[0] = 0.25f;
            r.lean = 0.12f - 0.35f * k;
        } else {
            // Maps the second half of the cycle to another rise and fall from 0 to 1 and back, so
            // the fist starts and ends at the guard with no jump. At k = 1 the elbow opens from
            // about 2.1 to 0.05.
            const float k = std::sin(pi * (u * 2.0f - 1.0f));
            r.shoulder[0] = 0.95f + 0.65f * k;
            r.elbow[0] = 2.05f * (1.0f - k) + 0.05f;
            r.arm_out[0] = 0.28f - 0.2f * k;
            r.lean = 0.12f + 0.15f * k;
        }
        break;
    }
    case Action::punch: {
        // A single punch: fully out at 0.175 seconds and back in guard at 0.35. The clamp holds it
        // there if the action lasts longer, where the sine would otherwise go negative and pull
        // the arm behind the guard.
        const float k = std::sin(pi * clamp01(p.action_time / 0.35f));
        guard_arms(r, t);
        r.shoulder[1] = 0.95f + 0.65f * k;
        r.elbow[1] = 2.05f * (1.0f - k) + 0.05f;
        r.arm_out[1] = 0.28f - 0.2f * k;
        r.lean = 0.12f + 0.18f * k;
        break;
    }
    case Action::bolt: { // both palms thrust forward, legs braced, a shake of effort
        const float shake = 0.05f * std::sin(t * 31.0f);
        for (int i = 0; i < 2; ++i) {
            r.shoulder[i] = 1.45f + shake;
            r.elbow[i] = 0.1f;
            r.arm_out[i] = 0.12f;
        }
        // In the air the legs and lean stay as the flight rig set them, since a braced stance
        // makes sense only on the ground.
        if (!p.flying) {
            r.hip[1] = 0.4f;
            r.knee[1] = 0.3f;
            r.hip[0] = -0.35f;
            r.knee[0] = 0.2f;
            r.lean = 0.12f;
        }
        break;
    }
    case Action::laser: { // fists clenched at the sides, chin down, staring the beam out
        for (int i = 0; i < 2; ++i) {
            r.shoulder[i] = -0.15f;
            r.arm_out[i] = 0.35f;
            r.elbow[i] = 0.55f;
        }
        if (!p.flying) {
            r.leg_out[0] = r.leg_out[1] = 0.16f;
            r.knee[0] = r.knee[1] = 0.15f;
            r.hip[0] = r.hip[1] = 0.0f;
            r.lean = 0.08f;
        }
        // A flier keeps the head angle that makes up for the body's pitch; 0.08 would point the
        // face at the ground.
        r.head = p.flying ? r.head : 0.08f;
        break;
    }
    }

    // A hit: thrown back, arms flung out, then recovered.
    if (p.stagger > 0.0f) {
        // The sine is zero at stagger 0 and 1 and largest at 0.5, so the jolt comes and goes
        // without a jump at either end. Being added, it shows on top of whatever the figure is
        // doing: at its height a guard's lean of 0.12 becomes -0.33.
        const float e = std::sin(pi * clamp01(p.stagger));
        r.lean -= 0.45f * e;
        r.head -= 0.4f * e;
        for (int i = 0; i < 2; ++i) {
            r.arm_out[i] += 0.75f * e;
            r.shoulder[i] += 0.5f * e;
            r.knee[i] += 0.3f * e;
        }
        r.hip[0] -= 0.3f * e;
        r.bob -= 0.02f * h * e;
    }

    // Knocked out: the renderer lays the figure down; its arms and legs fall open.
    if (p.fall > 0.0f) {
        // Starts as a copy so that the cape's fields go through the blend unchanged.
        Rig down = r;
        for (int i = 0; i < 2; ++i) {
            down.shoulder[i] = 0.25f;
            down.arm_out[i] = 1.25f;
            down.elbow[i] = 0.4f;
            down.hip[i] = 0.1f;
            down.leg_out[i] = 0.2f;
            down.knee[i] = 0.25f * static_cast<float>(i);
        }
        down.lean = 0.0f;
        down.head = -0.25f;
        down.bob = 0.0f;
        // Takes out the flight's pitch as the fall goes on; otherwise a fighter knocked out of the
        // air would keep that tilt on top of the one that lays the figure down.
        down.pitch = 0.0f;
        r = blend(r, down, p.fall);
    }
    return r;
}

enum class Hair : std::uint8_t { short_cut, long_hair, ponytail, cap, swept, helmet, none };

// The hero's four skins: what sets each apart besides the suit and emblem colours.
struct HeroLook {
    Hair hair;
    glm::vec3 hair_colour;
    bool cape_in_emblem_colour; // else a deeper shade of the suit
    bool trim_in_emblem_colour; // gloves, boots and belt; else a deep shade of the suit
    bool mask;
    bool glow_emblem;
};

// Indexed by the pose's variant, which person clamps into range. A row missing at the end would be
// filled with zeros, a short black haircut, without a compile error, so the rows must keep pace
// with Mesh::variants.
constexpr HeroLook hero_looks[Mesh::variants] = {
    {Hair::short_cut, {0.22f, 0.14f, 0.09f}, false, true, false, false}, // red suit, gold trim
    {Hair::swept, {0.92f, 0.78f, 0.42f}, true, true, false, false},      // blue suit, white cape
    {Hair::long_hair, {0.55f, 0.2f, 0.08f}, false, false, true, false},  // green suit, dark mask
    {Hair::helmet, {0.1f, 0.1f, 0.12f}, false, false, false, true},      // dark suit, cyan visor
};

constexpr glm::vec3 skin_tones[] = {
    {0.94f, 0.78f, 0.62f}, {0.82f, 0.6f, 0.43f}, {0.6f, 0.4f, 0.27f}, {0.98f, 0.84f, 0.72f}};
constexpr glm::vec3 hair_colours[] = {{0.16f, 0.11f, 0.07f}, {0.42f, 0.26f, 0.12f}, {0.86f, 0.72f, 0.4f},
                                      {0.1f, 0.09f, 0.09f},  {0.62f, 0.3f, 0.12f}};
// The short cut stands twice and so comes up for two of every five values. The lengths of these
// three tables are repeated as plain numbers where person picks from them; change both together.
constexpr Hair civilian_hair[] = {Hair::short_cut, Hair::long_hair, Hair::ponytail, Hair::cap, Hair::short_cut};

// The colours one person ends up with, once hero, civilian and enemy rules are settled, so that
// most of the drawing code needn't ask which it is. `hair` is also the colour of a cap.
struct Clothes {
    glm::vec4 top, legs, skin, hands, feet, belt, hair;
    Hair style = Hair::short_cut;
    bool band = false; // a red band round the arm and the head
    glm::vec4 band_colour{0.0f};
};

// A segment hanging from the frame `at` (its joint), `length` long.
void segment(InstanceLists& out, const glm::mat4& at, float length, float thickness, const glm::vec4& colour) {
    // The joint is at the top, so the centre lies half a length below it. The capsule is longer
    // than the segment by its thickness, half at each end, so neighbours overlap and a bent elbow
    // or knee shows no gap: a thigh of 0.22 h that is 0.08 h thick is drawn 0.30 h long.
    out.add(Prim::capsule, glm::translate(at, glm::vec3(0, -0.5f * length, 0)),
            {thickness, length + thickness, thickness}, colour);
}

// A joint's frame: moved to `pivot`, swung out sideways by `out` (about z) and forward by `swing`.
glm::mat4 joint(const glm::mat4& parent, const glm::vec3& pivot, float swing, float out) {
    glm::mat4 t = glm::translate(parent, pivot);
    // The outward turn is applied before the swing in the matrix, so the limb first swings in its
    // own plane and that plane is then tilted. A limb pointing straight ahead is therefore not
    // moved sideways by `out`, and one raised overhead tips the other way.
    if (out != 0.0f) t = glm::rotate(t, out, glm::vec3(0, 0, 1));
    // The sign is turned round because a positive turn about x would carry a hanging limb
    // backwards.
    if (swing != 0.0f) t = glm::rotate(t, -swing, glm::vec3(1, 0, 0));
    return t;
}

void diamond(InstanceLists& out, const glm::mat4& at, float size, float depth, const glm::vec4& colour,
             Surface s = Surface::lit) {
    // `size` is the side of the square, not its span: on its corner it measures about 1.41 times
    // as much from tip to tip.
    out.add(Prim::box, glm::rotate(at, 0.25f * pi, glm::vec3(0, 0, 1)), {size, size, depth}, colour, s);
}

// Draws a whole person into a box centred on the matrix's origin. The frames nest: legs and torso
// hang from the body at the hips, arms, head and cape from the torso. A lean therefore carries the
// upper body and leaves the legs, while a pitch carries it all. The height must be above zero, as
// the build factor divides by it.
void person(InstanceLists& out, const glm::mat4& box, const glm::vec3& s, const glm::vec4& color,
            const glm::vec4& accent, const FigurePose& pose, bool hero) {
    const float h = s.y;
    // A box that is wide but shallow, such as one with arms spread, doesn't make a fat figure: the
    // width used is at most 1.6 times the depth.
    const float w = std::min(s.x, s.z * 1.6f);
    // Build factor for widths only, held within 0.85 and 1.12 so that an odd box can't distort the
    // person. A box 0.6 wide and deep and 1.8 high gives 0.6 / 0.612, about 0.98; one 0.9 wide and
    // deep stops at 1.12.
    const float f = std::clamp(w / (0.34f * h), 0.85f, 1.12f);
    const float a = color.w;
    const Rig r = rig_for(pose, h);

    Clothes c;
    // Clamped for civilians as well, since the reference is bound before the hero test; only the
    // hero's branches read it.
    const HeroLook& look = hero_looks[static_cast<std::size_t>(std::clamp(pose.variant, 0, Mesh::variants - 1))];
    if (hero) {
        const glm::vec4 emblem = pick(accent, glm::vec4(1.0f, 0.82f, 0.1f, 1.0f));
        const glm::vec4 deep = shade(color, 0.55f);
        // The emblem's colour gets the figure's alpha in place of the accent's own, so gloves and
        // boots fade with the body.
        const glm::vec4 trim = look.trim_in_emblem_colour ? glm::vec4(glm::vec3(emblem), a) : deep;
        c.top = c.legs = color;
        c.skin = {0.93f, 0.76f, 0.6f, a};
        c.hands = c.feet = c.belt = trim;
        c.hair = {look.hair_colour, a};
        c.style = look.hair;
    } else {
        // One number gives three independent choices by taking it apart: 47 gives skin 47 % 4 = 3,
        // hair colour 11 % 5 = 1 and style 2 % 5 = 2, the ponytail. The looks repeat after 100
        // values.
        const std::uint32_t k = pose.look;
        c.top = color;
        c.legs = pick(accent, shade(color, 0.55f));
        c.skin = {skin_tones[k % 4], a};
        c.hands = c.skin;
        c.feet = {0.2f, 0.17f, 0.15f, a};
        c.belt = shade(c.legs, 0.7f);
        c.hair = {hair_colours[(k / 4) % 5], a};
        c.style = civilian_hair[(k / 20) % 5];
        // Runs after the civilian choices and overwrites some of them, so an enemy keeps the
        // varied skin but always has the cap and band.
        if (pose.enemy) {
            c.legs = shade(color, 0.85f);
            c.style = Hair::cap;
            c.hair = shade(color, 0.8f);
            c.band = true;
            c.band_colour = pick(accent, glm::vec4(0.75f, 0.22f, 0.17f, a));
            c.belt = c.band_colour;
        }
    }

    // Lying injured: the figure lies on its back on its box's floor, head towards -z.
    glm::mat4 m = box;
    // Lifted 0.075 h off the floor, about half the chest's depth of 0.145 h, so that the back
    // rests on the floor and doesn't sink into it.
    if (pose.mode == Mesh::Pose::injured)
        m = glm::rotate(glm::translate(box, glm::vec3(0, -0.5f * h + 0.075f * h, 0)), -0.5f * pi,
                        glm::vec3(1, 0, 0));

    const float bottom = -0.5f * h;
    const float thigh = 0.22f * h, shin = 0.21f * h;
    // Worked up from the floor: 0.045 h for the foot, then shin and thigh, which puts the hips at
    // -0.025 h, just under the box's centre. Changing a leg length moves the whole upper body with
    // it.
    const float hip_y = bottom + 0.045f * h + thigh + shin;
    // The bob is applied before the pitch, in the box's frame, so a flier lying level still bobs
    // up and down and not along the body.
    const glm::mat4 body = glm::rotate(glm::translate(m, glm::vec3(0, hip_y + r.bob, 0)), r.pitch,
                                       glm::vec3(1, 0, 0));
    // Legs.
    for (int i = 0; i < 2; ++i) {
        const float side = i == 0 ? -1.0f : 1.0f;
        // The side mirrors both the pivot and the outward angle, so one positive leg_out spreads
        // both legs.
        const glm::mat4 hip = joint(body, {side * 0.058f * h * f, 0, 0}, r.hip[i], side * r.leg_out[i]);
        segment(out, hip, thigh, 0.08f * h * f, c.legs);
        // Positive about x, so the shin folds backwards; the elbow below uses the opposite sign to
        // fold forwards.
        const glm::mat4 knee =
            glm::rotate(glm::translate(hip, glm::vec3(0, -thigh, 0)), r.knee[i], glm::vec3(1, 0, 0));
        segment(out, knee, shin, 0.068f * h * f, hero ? c.feet : c.legs);
        // Set forward of the shin so that the toes point to +z. It hangs from the knee's frame and
        // so keeps a right angle to the shin in any pose.
        out.add(Prim::box, glm::translate(knee, glm::vec3(0, -shin - 0.01f * h, 0.022f * h)),
                {0.06f * h * f, 0.045f * h, 0.115f * h}, c.feet);
    }
    // The pelvis hangs from the body and not the torso, so it stays over the legs and covers the
    // bend when the torso leans.
    part(out, Prim::capsule, body, {0, 0.02f * h, 0}, {0.21f * h * f, 0.11f * h, 0.13f * h * f}, c.legs);

    const glm::mat4 torso = glm::rotate(body, r.lean, glm::vec3(1, 0, 0));
    const float torso_h = 0.3f * h;
    part(out, Prim::capsule, torso, {0, 0.1f * h, 0}, {0.2f * h * f, 0.2f * h, 0.13f * h * f}, c.top);
    part(out, Prim::capsule, torso, {0, 0.215f * h, 0.004f * h}, {0.25f * h * f, 0.15f * h, 0.145f * h * f}, c.top);
    part(out, Prim::cylinder, torso, {0, 0.045f * h, 0}, {0.205f * h * f, 0.035f * h, 0.135f * h * f}, c.belt);
    const float chest_z = 0.075f * h * f;
    if (hero) { // the emblem on the chest: a diamond with a diamond of the suit inside
        const glm::vec4 emblem = pick(accent, glm::vec4(1.0f, 0.82f, 0.1f, 1.0f));
        const Surface es = look.glow_emblem ? Surface::glow : Surface::lit;
        const glm::mat4 at = glm::translate(torso, glm::vec3(0, 0.2f * h, chest_z));
        diamond(out, at, 0.085f * h * f, 0.02f, {glm::vec3(emblem), a}, es);
        // Both diamonds are 0.02 thick; the inner one is 6 mm further out so that it isn't buried
        // in the outer one's face.
        diamond(out, glm::translate(at, glm::vec3(0, 0, 0.006f)), 0.04f * h * f, 0.02f, color);
    }

    // Arms.
    for (int i = 0; i < 2; ++i) {
        const float side = i == 0 ? -1.0f : 1.0f;
        const glm::mat4 shoulder =
            joint(torso, {side * 0.145f * h * f, torso_h - 0.025f * h, 0}, r.shoulder[i], side * r.arm_out[i]);
        // The upper arm and forearm are fractions of height alone, so a broad figure gets thicker
        // arms but not longer ones.
        const float upper = 0.17f * h, fore = 0.155f * h;
        segment(out, shoulder, upper, 0.062f * h * f, c.top);
        if (c.band && i == 0)
            part(out, Prim::cylinder, shoulder, {0, -0.45f * upper, 0}, glm::vec3(0.07f * h * f, 0.03f * h, 0.07f * h * f),
                 c.band_colour);
        const glm::mat4 elbow =
            glm::rotate(glm::translate(shoulder, glm::vec3(0, -upper, 0)), -r.elbow[i], glm::vec3(1, 0, 0));
        segment(out, elbow, fore, 0.052f * h * f, hero ? c.hands : (pose.enemy ? c.top : c.top));
        const glm::mat4 hand = glm::translate(elbow, glm::vec3(0, -fore - 0.02f * h, 0));
        out.add(Prim::sphere, hand, glm::vec3(0.06f * h * f), c.hands);
        if (pose.action == Action::bolt) // the bolt gathering in the palms
            out.add(Prim::sphere, hand, glm::vec3(0.16f * h), {0.31f, 0.89f, 1.0f, 0.55f}, Surface::glow);
    }

    // Neck, head, face and hair.
    part(out, Prim::capsule, torso, {0, torso_h + 0.015f * h, 0}, {0.06f * h, 0.06f * h, 0.06f * h}, c.skin);
    // The pivot is at the top of the neck, not the middle of the head, so a nod carries the head
    // forward as well as turning it.
    const glm::mat4 head = glm::rotate(glm::translate(torso, glm::vec3(0, torso_h + 0.035f * h, 0)), r.head,
                                       glm::vec3(1, 0, 0));
    const float hr = 0.068f * h; // head radius
    // The skull's centre, a little over one radius above the pivot. The eyes, mask and hair are
    // placed from it in units of the head's radius, so they scale with it.
    const glm::vec3 hc{0, hr + 0.005f * h, 0.005f * h};
    out.add(Prim::sphere, glm::translate(head, hc), {2.0f * hr * 0.92f, 2.0f * hr, 2.0f * hr * 0.95f}, c.skin);
    const glm::vec4 eye_colour = pose.action == Action::laser ? glm::vec4(1.0f, 0.55f, 0.5f, a)
                                                              : glm::vec4(0.12f, 0.1f, 0.1f, a);
    for (float side : {-1.0f, 1.0f}) {
        const glm::mat4 eye = glm::translate(head, hc + glm::vec3(side * 0.33f * hr, 0.12f * hr, 0.86f * hr));
        out.add(Prim::sphere, eye, glm::vec3(0.22f * hr), eye_colour,
                pose.action == Action::laser ? Surface::glow : Surface::lit);
        if (pose.action == Action::laser)
            out.add(Prim::sphere, eye, glm::vec3(0.7f * hr), {1.0f, 0.35f, 0.3f, 0.6f}, Surface::glow);
    }
    // The mask's front lies 0.92 radii ahead of the skull's centre and the eyes reach 0.97, so
    // they still show through it.
    if (hero && look.mask)
        part(out, Prim::box, head, hc + glm::vec3(0, 0.12f * hr, 0.72f * hr), {1.85f * hr, 0.42f * hr, 0.4f * hr},
             shade(pick(accent, color), 1.0f));
    // The main hair shapes are larger than the skull and shifted up and back, which covers the
    // crown and leaves the face clear.
    switch (c.style) {
    case Hair::short_cut:
        part(out, Prim::sphere, head, hc + glm::vec3(0, 0.28f * hr, -0.12f * hr),
             {2.05f * hr, 1.55f * hr, 2.05f * hr}, c.hair);
        break;
    case Hair::swept:
        part(out, Prim::sphere, head, hc + glm::vec3(0, 0.4f * hr, -0.15f * hr), {2.1f * hr, 1.4f * hr, 2.2f * hr},
             c.hair);
        part(out, Prim::capsule, head, hc + glm::vec3(0.2f * hr, 0.85f * hr, 0.3f * hr), {1.4f * hr, 0.5f * hr, 0.6f * hr},
             c.hair);
        break;
    case Hair::long_hair:
        part(out, Prim::sphere, head, hc + glm::vec3(0, 0.25f * hr, -0.12f * hr), {2.1f * hr, 1.65f * hr, 2.1f * hr},
             c.hair);
        part(out, Prim::capsule, head, hc + glm::vec3(0, -0.75f * hr, -0.65f * hr), {1.9f * hr, 2.2f * hr, 0.9f * hr},
             c.hair);
        break;
    case Hair::ponytail:
        part(out, Prim::sphere, head, hc + glm::vec3(0, 0.28f * hr, -0.12f * hr), {2.05f * hr, 1.55f * hr, 2.05f * hr},
             c.hair);
        part(out, Prim::capsule, head, hc + glm::vec3(0, -0.2f * hr, -1.15f * hr), {0.6f * hr, 1.7f * hr, 0.6f * hr},
             c.hair);
        break;
    case Hair::cap:
        part(out, Prim::sphere, head, hc + glm::vec3(0, 0.35f * hr, -0.05f * hr), {2.1f * hr, 1.4f * hr, 2.1f * hr},
             c.hair);
        // The band takes the place of the peak, so an enemy's cap can be told from a civilian's by
        // its outline as well as its colour.
        if (c.band)
            part(out, Prim::cylinder, head, hc + glm::vec3(0, 0.25f * hr, 0), {2.12f * hr, 0.32f * hr, 2.12f * hr},
                 c.band_colour);
        else
            part(out, Prim::box, head, hc + glm::vec3(0, 0.35f * hr, 1.0f * hr), {1.6f * hr, 0.12f * hr, 0.9f * hr},
                 c.hair);
        break;
    case Hair::helmet:
        // Takes the suit's colour and not the hair colour of the look. Its radius of 1.15 head
        // radii closes over the whole skull and the eyes; the glowing visor stands in for them.
        part(out, Prim::sphere, head, hc + glm::vec3(0, 0.1f * hr, -0.04f * hr), {2.3f * hr, 2.3f * hr, 2.3f * hr},
             shade(color, 0.8f));
        part(out, Prim::box, head, hc + glm::vec3(0, 0.12f * hr, 1.02f * hr), {1.7f * hr, 0.4f * hr, 0.2f * hr},
             {glm::vec3(pick(accent, glm::vec4(0.31f, 0.89f, 1.0f, 1.0f))), a}, Surface::glow);
        part(out, Prim::box, head, hc + glm::vec3(0, 1.05f * hr, -0.1f * hr), {0.3f * hr, 0.5f * hr, 1.9f * hr},
             {glm::vec3(pick(accent, color)), a});
        break;
    case Hair::none:
        break;
    }

    // What follows is for the hero alone: another person in flight gets the flying pose but no
    // cape and no glow.
    if (!hero) return;
    // The cape: three panels from the shoulders, each turned a little more, rippling from the top.
    const glm::vec4 emblem = pick(accent, glm::vec4(1.0f, 0.82f, 0.1f, 1.0f));
    const glm::vec4 cape_colour = look.cape_in_emblem_colour ? glm::vec4(glm::vec3(emblem), a) : shade(color, 0.62f);
    // The reverse of the cape's own choice, so that the mark always stands out against the cloth.
    const glm::vec4 cape_mark = look.cape_in_emblem_colour ? color : glm::vec4(glm::vec3(emblem), a);
    glm::mat4 cape = glm::translate(torso, glm::vec3(0, torso_h - 0.015f * h, -0.08f * h * f));
    const float panel = 0.2f * h;
    for (int i = 0; i < 3; ++i) {
        const float fi = static_cast<float>(i);
        // The first panel takes the full cape angle and each later one only 0.12 of it more, since
        // the turns add up down the chain: 0.38 at a walk becomes about 0.47 at the hem. The
        // ripple lags 1.2 radians a panel, so it runs downwards, and its strength grows from 0.5
        // to 1 to 1.5 towards the loose end.
        const float angle = (i == 0 ? r.cape : 0.12f * r.cape) +
                            r.cape_wave * std::sin(pose.time * r.cape_rate - 1.2f * fi) * (0.5f + 0.5f * fi);
        cape = glm::rotate(cape, angle, glm::vec3(1, 0, 0));
        const float width = (0.24f + 0.035f * fi) * h * f;
        out.add(Prim::box, glm::translate(cape, glm::vec3(0, -0.5f * panel, 0)), {width, panel, 0.02f}, cape_colour);
        // The offset to -z must clear the panel's half thickness of 0.01: the mark reaches 0.02
        // behind the cape's middle and so shows from the back.
        if (i == 1) // the emblem on the cape's back, seen from behind
            diamond(out, glm::translate(cape, glm::vec3(0, -0.45f * panel, -0.014f)), 0.1f * h * f, 0.012f,
                    cape_mark, look.glow_emblem ? Surface::glow : Surface::lit);
        // Moves the frame to the panel's lower edge, turn included, so the next panel hangs from
        // there and the cape stays joined.
        cape = glm::translate(cape, glm::vec3(0, -panel, 0));
    }
    if (pose.flying) { // a glow round him and a short trail so that flight reads at a glance
        const glm::vec3 tint = glm::mix(glm::vec3(0.75f, 0.9f, 1.0f), glm::vec3(emblem), 0.25f);
        out.add(Prim::sphere, glm::translate(body, glm::vec3(0, 0.15f * h, 0)), {0.9f * h, 1.25f * h, 0.9f * h},
                {tint, 0.24f}, Surface::glow);
        if (pose.gait > 0.5f)
            for (int i = 1; i <= 3; ++i) {
                const float fi = static_cast<float>(i);
                // Placed down the body's own axis, past the feet, which lies behind the hero once
                // the body is pitched level. The puffs shrink from 0.45 h to 0.25 h across and
                // fade from 0.15 to 0.05.
                out.add(Prim::sphere, glm::translate(body, glm::vec3(0, -0.35f * h * fi, 0)),
                        glm::vec3((0.55f - 0.1f * fi) * h), {tint, 0.2f - 0.05f * fi}, Surface::glow);
            }
    }
}

// ---- Cars ------------------------------------------------------------------------------------

void wheel(InstanceLists& out, const glm::mat4& m, const glm::vec3& at, float d, float width, float side) {
    const glm::vec4 tyre{0.12f, 0.12f, 0.13f, 1.0f};
    const glm::vec4 rim{0.78f, 0.79f, 0.81f, 1.0f};
    // The cylinder primitive stands along y, so a quarter turn about z lays its axle across the
    // car.
    glm::mat4 t = glm::rotate(glm::translate(m, at), 0.5f * pi, glm::vec3(0, 0, 1));
    out.add(Prim::cylinder, t, {d, width, d}, tyre);
    out.add(Prim::cylinder, glm::translate(t, glm::vec3(0, side * 0.02f, 0)), {0.6f * d, width + 0.02f, 0.6f * d}, rim);
    out.add(Prim::cylinder, glm::translate(t, glm::vec3(0, side * 0.03f, 0)), {0.22f * d, width + 0.04f, 0.22f * d},
            {0.3f, 0.3f, 0.33f, 1.0f});
}

enum class CarModel { taxi, coupe, interceptor };

// A car of the garage, front towards +z, filling its box: body, a cabin of glass under a roof of
// the body's colour, bumpers and lights, and four round wheels on rims.
void garage_car(InstanceLists& out, const glm::mat4& m, const glm::vec3& s, const glm::vec4& color,
                const glm::vec4& accent, CarModel model) {
    const bool low = model != CarModel::taxi;
    // The cap keeps the wheels of a tall box plausible. The interceptor's extra 6 per cent comes
    // after the cap, so its wheels may reach about 0.83. A taxi 1.5 high gets 0.675.
    const float d = std::min((low ? 0.46f : 0.45f) * s.y, 0.78f) * (model == CarModel::interceptor ? 1.06f : 1.0f);
    const float bottom = -0.5f * s.y;
    const float sill = bottom + 0.32f * d;
    const float body_h = (low ? 0.36f : 0.38f) * s.y;
    const float body_y = sill + 0.5f * body_h;
    const float top = body_y + 0.5f * body_h;
    const glm::vec4 dark{0.16f, 0.17f, 0.19f, 1.0f};
    const glm::vec4 window{0.3f, 0.42f, 0.52f, 1.0f};
    // Stops 0.05 short of the box at each end; the nose and tail capsules cover the rest and reach
    // 0.03 past it.
    part(out, Prim::box, m, {0, body_y, 0}, {s.x, body_h, s.z - 0.1f}, color);
    // Rounded nose and tail: a capsule lying across each end.
    for (float end : {1.0f, -1.0f}) {
        glm::mat4 t = glm::rotate(glm::translate(m, glm::vec3(0, body_y, end * (0.5f * s.z - 0.12f))), 0.5f * pi,
                                  glm::vec3(0, 0, 1));
        out.add(Prim::capsule, t, {body_h, s.x, 0.3f}, color);
        part(out, Prim::box, m, {0, sill + 0.12f * body_h, end * 0.5f * s.z}, {s.x * 0.96f, 0.22f * body_h, 0.14f},
             dark);
        for (float side : {-1.0f, 1.0f})
            part(out, Prim::box, m, {side * 0.34f * s.x, body_y + 0.2f * body_h, end * (0.5f * s.z + 0.01f)},
                 {0.22f * s.x, 0.16f * body_h, 0.05f},
                 end > 0 ? glm::vec4(1.0f, 0.97f, 0.85f, 1.0f) : glm::vec4(0.9f, 0.12f, 0.1f, 1.0f), Surface::glow);
    }
    // The cabin: glass all round under the roof, set back on the coupes.
    const float cab_h = 0.5f * s.y - top - 0.06f * s.y;
    const float cab_len = (low ? 0.42f : 0.5f) * s.z;
    const float cab_z = low ? -0.1f * s.z : -0.04f * s.z;
    const float cab_y = top + 0.5f * cab_h;
    part(out, Prim::box, m, {0, cab_y, cab_z}, {0.84f * s.x, cab_h, cab_len}, window);
    // Sloping screens before and behind the cabin, and the roof.
    const float rake = low ? 0.95f : 0.6f;
    for (float end : {1.0f, -1.0f}) {
        const float lean = end > 0 ? rake : 0.8f * rake;
        // Half the distance the slanted pane covers along the car. Moving its centre out by this
        // much puts its upper edge on the cabin's edge and its foot a full cab_h * tan(lean) away.
        const float run = 0.5f * cab_h * std::tan(lean);
        glm::mat4 t = glm::translate(m, glm::vec3(0, cab_y, cab_z + end * (0.5f * cab_len + run)));
        t = glm::rotate(t, -end * lean, glm::vec3(1, 0, 0));
        // Lengthened by the cosine so that the tilted pane still spans the cabin's height. With
        // cab_h 0.3 and a lean of 0.6 the run is about 0.10 and the pane about 0.36 long.
        out.add(Prim::box, t, {0.84f * s.x, cab_h / std::cos(lean), 0.05f}, window);
        // The body's colour under the screen's foot, so that no gap shows between bonnet and glass.
        glm::mat4 w = glm::translate(m, glm::vec3(0, top + 0.25f * cab_h, cab_z + end * (0.5f * cab_len + 0.5f * run)));
        // Reaches out by one run and up to half the cabin's height, which is just where the middle
        // of the pane is, so the block fills the corner without coming through the glass.
        out.add(Prim::box, w, {0.84f * s.x, 0.5f * cab_h, run}, window);
    }
    // Centred on the cabin's top at 0.44 of the height above the middle and a tenth of it thick,
    // so the roof ends at 0.49, just inside the box.
    part(out, Prim::box, m, {0, top + cab_h, cab_z}, {0.86f * s.x, 0.1f * s.y, cab_len * 0.92f}, color);
    // Pillars between the side windows.
    for (float side : {-1.0f, 1.0f})
        part(out, Prim::box, m, {side * 0.425f * s.x, cab_y, cab_z}, {0.03f, cab_h, 0.07f}, color);

    switch (model) {
    case CarModel::taxi: {
        // A lit sign on the roof and a chequered band along each side.
        part(out, Prim::box, m, {0, top + cab_h + 0.12f * s.y, cab_z}, {0.4f * s.x, 0.14f * s.y, 0.18f * s.z},
             {1.0f, 0.96f, 0.75f, 1.0f}, Surface::glow);
        for (float side : {-1.0f, 1.0f})
            for (int i = 0; i < 8; ++i) {
                // Eight columns from -0.42 to 0.42 of the length, evenly about the middle. A tile
                // is as high as the step between the rows, so the two rows touch, and the parity
                // test below leaves every other one out.
                const float z = -0.42f * s.z + static_cast<float>(i) * 0.12f * s.z;
                for (int row = 0; row < 2; ++row)
                    if ((i + row) % 2 == 0)
                        part(out, Prim::box, m,
                             {side * (0.5f * s.x + 0.005f), body_y + (0.15f - 0.12f * static_cast<float>(row)) * body_h, z},
                             {0.02f, 0.12f * body_h, 0.06f * s.z}, {0.1f, 0.1f, 0.11f, 1.0f});
            }
        break;
    }
    case CarModel::coupe: {
        // Twin stripes over the bonnet and roof.
        const glm::vec4 stripe = pick(accent, glm::vec4(0.95f, 0.95f, 0.93f, 1.0f));
        // These values are offsets as fractions of the width, not signs, which is why they are
        // used without a further factor.
        for (float side : {-0.1f, 0.1f}) {
            part(out, Prim::box, m, {side * s.x, top + 0.005f, 0.3f * s.z}, {0.08f * s.x, 0.02f, 0.38f * s.z}, stripe);
            part(out, Prim::box, m, {side * s.x, top + cab_h + 0.05f * s.y + 0.01f, cab_z},
                 {0.08f * s.x, 0.02f, cab_len * 0.9f}, stripe);
        }
        break;
    }
    case CarModel::interceptor: {
        // A wing on two struts at the tail, a scoop on the bonnet, skirts along the sills.
        const glm::vec4 trim = pick(accent, glm::vec4(0.12f, 0.13f, 0.17f, 1.0f));
        for (float side : {-0.3f, 0.3f})
            part(out, Prim::box, m, {side * s.x, top + 0.1f * s.y, -0.44f * s.z}, {0.05f, 0.2f * s.y, 0.06f * s.z}, trim);
        // At the height where the struts end: they are 0.2 of the car's height long and stand on
        // the body's top.
        part(out, Prim::box, m, {0, top + 0.2f * s.y, -0.45f * s.z}, {1.0f * s.x, 0.035f * s.y, 0.11f * s.z}, trim);
        part(out, Prim::box, m, {0, top + 0.03f * s.y, 0.28f * s.z}, {0.3f * s.x, 0.06f * s.y, 0.16f * s.z}, trim);
        for (float side : {-1.0f, 1.0f})
            part(out, Prim::box, m, {side * 0.5f * s.x, sill + 0.03f * s.y, 0}, {0.05f, 0.07f * s.y, 0.55f * s.z}, trim);
        break;
    }
    }
    const float wz = 0.5f * s.z - 0.9f * d;
    // The wheel's centre is 0.1 d inside the body's side and the tyre 0.32 d wide, so it stands
    // 0.06 d proud and isn't hidden by the body.
    const float wx = 0.5f * s.x - 0.1f * d;
    for (float z : {wz, -wz})
        for (float side : {-1.0f, 1.0f})
            wheel(out, m, {side * wx, bottom + 0.5f * d, z}, d, 0.32f * d, side);
}

// ---- Markers ---------------------------------------------------------------------------------

void pickup_marker(InstanceLists& out, const glm::mat4& m, const glm::vec3& s, const glm::vec4& color, float t,
                   float grow) {
    // The lower limit keeps the marker of a very small object visible; `grow` enlarges the result
    // after that limit.
    const float k = std::max(s.x, 0.4f) * grow;
    const float bob = 0.25f * k * std::sin(t * 2.6f);
    // The matrix's origin is the point marked. The gem's half height is 0.53 k stretched by 1.7,
    // about 0.9 k, so with no bob its tip just touches that point.
    const glm::mat4 at = glm::rotate(glm::translate(m, glm::vec3(0, 0.9f * k + bob, 0)), t * 1.8f, glm::vec3(0, 1, 0));
    const glm::vec3 rgb{color};
    // A gem pointing down at the person: two crossed diamonds drawn long below.
    for (float turn : {0.0f, 0.5f * pi}) {
        const glm::mat4 g = glm::rotate(at, turn, glm::vec3(0, 1, 0));
        // The stretch is written before the 45 degree turn, so it acts on the box already turned
        // and gives a long diamond. The other way round it would lengthen one side of the square.
        glm::mat4 d = glm::scale(g, glm::vec3(1.0f, 1.7f, 1.0f));
        d = glm::rotate(d, 0.25f * pi, glm::vec3(0, 0, 1));
        out.add(Prim::box, d, {0.75f * k, 0.75f * k, 0.16f * k}, {rgb, 1.0f}, Surface::glow);
    }
    out.add(Prim::sphere, at, glm::vec3(2.6f * k), {rgb, 0.22f + 0.06f * std::sin(t * 5.0f)}, Surface::glow);
    // A column of light above, seen over the roofs.
    out.add(Prim::cylinder, glm::translate(m, glm::vec3(0, 1.6f * k + 12.0f, 0)), {0.22f * k, 24.0f, 0.22f * k},
            {rgb, 0.3f}, Surface::glow);
}

// Only the rgb of `color` is used, as each layer sets its own alpha. `grow` enlarges the parts
// overhead without limit, but the ground rings and the light column at most twofold, so that they
// don't flood the area.
void drop_marker(InstanceLists& out, const glm::mat4& m, const glm::vec3& s, const glm::vec4& color, float t,
                 float grow) {
    const glm::vec3 rgb{color};
    const float r = std::max(s.x, 1.2f);
    const float k = grow;
    // Rings on the ground that spread and fade, over and over.
    for (int i = 0; i < 2; ++i) {
        // Two rings half a cycle apart. A ring's alpha reaches zero just as its phase wraps, so
        // the jump from 2.8 r back to 1.2 r isn't seen.
        const float u = std::fmod(t * 0.6f + 0.5f * static_cast<float>(i), 1.0f);
        const float d = r * (1.2f + 1.6f * u) * std::min(k, 2.0f);
        out.add(Prim::torus, glm::translate(m, glm::vec3(0, 0.08f, 0)), {d, 0.08f, d}, {rgb, 0.75f * (1.0f - u)},
                Surface::glow);
    }
    out.add(Prim::cylinder, glm::translate(m, glm::vec3(0, 0.03f, 0)), {2.2f * r, 0.02f, 2.2f * r}, {rgb, 0.35f},
            Surface::glow);
    // A ring turning at head height and an arrow pointing down into it.
    const float bob = 0.2f * std::sin(t * 2.2f);
    // An enlarged ring needs more room, so the group rises by 0.6 for each unit of growth over 1.
    const glm::mat4 top = glm::translate(m, glm::vec3(0, 2.6f + bob + 0.6f * (k - 1.0f), 0));
    glm::mat4 ring = glm::rotate(top, t * 1.5f, glm::vec3(0, 1, 0));
    // The torus lies flat by default, as the ground rings show. Standing it up makes its turn
    // about the vertical visible.
    ring = glm::rotate(ring, 0.5f * pi, glm::vec3(1, 0, 0));
    out.add(Prim::torus, ring, {r * k, 0.3f * k, r * k}, {rgb, 1.0f}, Surface::glow);
    glm::mat4 arrow = glm::translate(top, glm::vec3(0, 0.2f * k, 0));
    arrow = glm::rotate(arrow, t * 1.5f, glm::vec3(0, 1, 0));
    arrow = glm::scale(arrow, glm::vec3(1.0f, 1.5f, 1.0f));
    arrow = glm::rotate(arrow, 0.25f * pi, glm::vec3(0, 0, 1));
    out.add(Prim::box, arrow, {0.45f * k, 0.45f * k, 0.12f * k}, {rgb, 1.0f}, Surface::glow);
    // Centred at half its length of 28, so the column starts at the ground.
    out.add(Prim::cylinder, glm::translate(m, glm::vec3(0, 14.0f, 0)), {0.5f * r * std::min(k, 2.0f), 28.0f,
                                                                       0.5f * r * std::min(k, 2.0f)},
            {rgb, 0.22f}, Surface::glow);
}

// In the water up to the shoulders: drops thrown up round her and rings spreading on the surface.
void splashes(InstanceLists& out, const glm::mat4& m, float h, float t) {
    const glm::vec4 foam{0.95f, 0.97f, 1.0f, 1.0f};
    // A quarter of the height above the box's centre, which is where person puts the shoulders of
    // an upright figure.
    const float water = 0.25f * h;
    for (int i = 0; i < 8; ++i) {
        const float fi = static_cast<float>(i);
        // One throw lasts two thirds of a second; the 0.37 offset spreads the eight drops over the
        // cycle so that they don't leap together.
        const float u = std::fmod(t * 1.5f + fi * 0.37f, 1.0f);
        // The spacing of 0.785 is an eighth of a turn. The floor counts finished throws and shifts
        // a drop by 0.6 radians for its next one, and since it changes only when the drop has
        // faded out, the move isn't seen.
        const float angle = fi * 0.785f + 0.6f * std::floor(t * 1.5f + fi * 0.37f);
        const float reach = (0.22f + 0.3f * u) * h;
        // The sine starts and ends the drop at the water's surface, with a peak 0.4 h above it
        // halfway.
        const glm::vec3 at{std::cos(angle) * reach, water + std::sin(pi * u) * 0.4f * h, std::sin(angle) * reach};
        out.add(Prim::sphere, glm::translate(m, at), glm::vec3((0.11f - 0.05f * u) * h),
                {glm::vec3(foam), 0.85f * (1.0f - u)});
    }
    for (int i = 0; i < 2; ++i) {
        const float u = std::fmod(t * 0.7f + 0.5f * static_cast<float>(i), 1.0f);
        const float d = (0.5f + 1.3f * u) * h;
        out.add(Prim::torus, glm::translate(m, glm::vec3(0, water, 0)), {d, 0.03f * h, d},
                {glm::vec3(foam), 0.7f * (1.0f - u)});
    }
    out.add(Prim::cylinder, glm::translate(m, glm::vec3(0, water, 0)), {0.55f * h, 0.01f, 0.55f * h},
            {glm::vec3(foam), 0.55f});
    // A lifted sheet of spray where the arms beat the water.
    const float beat = 0.5f + 0.5f * std::sin(t * 5.0f);
    // The spray swells at 5 radians a second, the same rate as the thrashing arms in rig_for;
    // change both together. The constant 0.05 h keeps it from going quite flat.
    out.add(Prim::sphere, glm::translate(m, glm::vec3(0, water + 0.05f * h, 0.05f * h)),
            {0.8f * h, 0.25f * h * beat + 0.05f * h, 0.6f * h}, {glm::vec3(foam), 0.35f});
}

void wheels(InstanceLists& out, const glm::mat4& m, const glm::vec3& s, float d, int axles) {
    const glm::vec4 tyre{0.13f, 0.13f, 0.15f, 1.0f};
    const glm::vec4 hub{0.75f, 0.76f, 0.78f, 1.0f};
    const float y = -0.5f * s.y + 0.5f * d;
    for (int i = 0; i < axles; ++i) {
        // A single axle sits in the middle, which also avoids dividing by axles - 1 = 0. Otherwise
        // they are spread evenly: a length of 8 with d = 0.9 and three axles gives 3.28, 0 and
        // -3.28.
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

// The window colour for vehicles whose accent isn't set.
const glm::vec4 glass{0.42f, 0.58f, 0.7f, 1.0f};

void car(InstanceLists& out, const glm::mat4& m, const glm::vec3& s, const glm::vec4& color,
         const glm::vec4& accent) {
    const float d = std::min(0.42f * s.y, 0.75f);
    const float body_h = 0.42f * s.y;
    const float body_y = -0.5f * s.y + 0.3f * d + 0.5f * body_h;
    part(out, Prim::box, m, {0, body_y, 0}, {s.x, body_h, s.z}, color);
    // What is left between the body's top and the box's top. A height of 1.5 gives wheels and body
    // of 0.63 each, a body top 0.819 above the ground and so a cabin of 0.681.
    const float cab_h = s.y - (body_y + 0.5f * body_h + 0.5f * s.y);
    const float cab_y = body_y + 0.5f * body_h + 0.5f * cab_h;
    // Shifted down by 0.04 to sit on the body while leaving 0.08 of its height free above; the
    // roof panel fills that and overlaps the glass slightly.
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
    // One box goes right through the bus, wider by 0.04, so just 0.02 of it shows on each side as
    // a window band.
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
    // Leaves a gap of 0.2 between cab and load. The length must exceed the cab's by more than
    // that, or the load has no length left.
    const float back_l = s.z - cab_l - 0.2f;
    const float back_z = -0.5f * s.z + 0.5f * back_l;
    const float back_bottom = chassis_y + 0.12f * d;
    if (tank) {
        // Used as a diameter: the tank is as wide as the truck unless the height left above the
        // chassis is smaller.
        const float r = std::min(s.x, s.y - (back_bottom + 0.5f * s.y));
        glm::mat4 t = glm::translate(m, glm::vec3(0, back_bottom + 0.5f * r, back_z));
        t = glm::rotate(t, glm::half_pi<float>(), glm::vec3(1, 0, 0));
        out.add(Prim::capsule, t, {r, back_l, r}, {0.86f, 0.87f, 0.88f, color.w});
        glm::mat4 band = glm::translate(m, glm::vec3(0, back_bottom + 0.5f * r, back_z));
        band = glm::rotate(band, glm::half_pi<float>(), glm::vec3(1, 0, 0));
        // Two per cent thicker than the tank, so that the band in the truck's colour lies just
        // over its surface.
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
    // Used as the fuselage's diameter, which is why the side strips sit at 0.49 r. The limit by
    // length keeps a short, tall box from giving a bloated hull.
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
        // Turned about y with the side's sign, which carries both wing tips back towards -z.
        // Without the sign one wing would sweep forwards.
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
    // The walls are one box with their own surface kind; the parts added after it use plain lit
    // surfaces.
    out.add(Prim::box, m, s, color, Surface::building);
    const glm::vec4 trim = pick(accent, shade(color, 0.78f));
    part(out, Prim::box, m, {0, 0.5f * s.y + 0.2f, 0}, {s.x + 0.5f, 0.4f, s.z + 0.5f}, trim);
    // Starts where the 0.4 high trim ends and is inset 0.3 from the walls. The footprint must be
    // more than 0.6 each way for it to have a size.
    part(out, Prim::box, m, {0, 0.5f * s.y + 0.45f, 0}, {s.x - 0.6f, 0.1f, s.z - 0.6f}, shade(color, 0.7f));
    // A door in the middle of the front (+z) and a small canopy over it.
    const float door_w = std::min(2.2f, 0.3f * s.x);
    // Half its 2.4 height above the base, so the door stands on the ground whatever the building's
    // height.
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
    // The crown's width follows the narrower side of the box, so it stays round in a long one.
    const float c = 0.62f * std::min(s.x, s.z);
    // Its top ends 0.1 c below the box's top, 0.55 c less the half height of 0.45 c. The two
    // smaller spheres are set lower and to opposite sides, with slightly different shades to break
    // up the outline.
    part(out, Prim::sphere, m, {0, 0.5f * s.y - 0.55f * c, 0}, {c, 0.9f * c, c}, color);
    part(out, Prim::sphere, m, {0.22f * s.x, 0.5f * s.y - 0.85f * c, 0.1f * s.z}, glm::vec3(0.7f * c),
         shade(color, 0.92f));
    part(out, Prim::sphere, m, {-0.2f * s.x, 0.5f * s.y - 0.8f * c, -0.12f * s.z}, glm::vec3(0.66f * c),
         shade(color, 1.06f));
}

} // namespace

// Lets a caller choose the growth, which add_figure fixes at 1. Any shape other than drop_marker
// is drawn as a pickup marker.
void add_marker(InstanceLists& out, Mesh::Shape shape, const glm::mat4& model, const glm::vec3& size,
                const glm::vec4& color, float time, float grow) {
    if (shape == Mesh::Shape::drop_marker)
        drop_marker(out, model, size, color, time, grow);
    else
        pickup_marker(out, model, size, color, time, grow);
}

// The matrix carries only position and rotation, with the size beside it. The plain primitives
// ignore both accent and pose. There is no default case, so a shape added to the enum draws
// nothing until it has a case here.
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
    case Mesh::Shape::hero:
        person(out, m, s, color, accent, pose, shape == Mesh::Shape::hero);
        // Given the object's frame and not the body's, so the water stays level while the figure
        // moves in it.
        if (pose.mode == Mesh::Pose::drowning) splashes(out, m, s.y, pose.time);
        break;
    case Mesh::Shape::taxi:
        garage_car(out, m, s, color, accent, CarModel::taxi);
        break;
    case Mesh::Shape::coupe:
        garage_car(out, m, s, color, accent, CarModel::coupe);
        break;
    case Mesh::Shape::interceptor:
        garage_car(out, m, s, color, accent, CarModel::interceptor);
        break;
    case Mesh::Shape::marker:
    case Mesh::Shape::drop_marker:
        add_marker(out, shape, m, s, color, pose.time, 1.0f);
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
