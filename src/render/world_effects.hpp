#pragma once
// The fight's effects in the 3D view, read from the fighting kit's state (Fighter) and the scene's
// Effect components:
// - a struck fighter's figure flashes white-hot with a spark on the side it was hit from
//   (Fighter::hit_flash);
// - a standing enemy near the camera shows a health bar over its head (Fighter::health_fraction),
//   turned to the camera, green to red as it empties;
// - a knock-out bursts (a flash and a ring spreading on the ground) and then stars circle over the
//   fallen figure for a few seconds;
// - the electric bolt (Effect "bolt"): a white-hot core in a cyan glow with jagged arcs crackling
//   round it, and a fading trail behind it while it travels;
// - the laser (Effect "beam"): a white core in a red glow along the object's z extent, a flare at
//   each end; it ends on the struck fighter it reaches and lights it;
// - after a heavy blow (Fighter::shake) the view shakes: an offset of the eye only, the scene's camera
//   object is not moved.
// Everything kept from frame to frame (the bolts' trails) or gathered over a frame (fighters, beams)
// lives in fixed tables: a steady frame allocates nothing.

#include "world_figures.hpp"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>

namespace vantor {
class Fighter;
class GameObject;
} // namespace vantor

namespace vantor::world {

class WorldEffects {
public:
    // Where each instance list stood before a figure went in.
    struct Mark {
        std::array<std::uint32_t, prim_count> opaque{};
        std::array<std::uint32_t, prim_count> blended{};
    };

    // A new frame at `time` (unscaled seconds, as the renderer's time).
    void begin(double time);
    Mark mark(const InstanceLists& lists) const;
    // After the figure of `f`'s object went into `lists` (since `since`): its flash now; its bar,
    // burst or stars when the eye is known (finish).
    void fighter(InstanceLists& lists, const Mark& since, const Fighter& f);
    // The electric bolt on `o`, centred on `m`'s origin, `size` across.
    void bolt(InstanceLists& lists, const GameObject& o, const glm::mat4& m, const glm::vec3& size,
              const glm::vec4& color);
    // The laser's beam along `m`'s z axis, `size.z` long, centred on `m`'s origin (drawn at finish).
    void beam(const glm::mat4& m, const glm::vec3& size, const glm::vec4& color);
    // After the walk over the scene, with the camera's eye and axes: the bars, knock-outs and beams,
    // and the view's shake, an offset to add to the eye.
    glm::vec3 finish(InstanceLists& lists, const glm::vec3& eye, const glm::vec3& right, const glm::vec3& up);

    // Shown over standing enemies within this many metres of the eye, and not nearer than bar_near:
    // an enemy passing beside or before the camera would put a bar across much of the view.
    static constexpr float bar_distance = 35.0f;
    static constexpr float bar_near = 3.0f;
    // Seconds of game time the stars circle over a knocked-out fighter, and the knock-out's burst.
    static constexpr float stars_time = 4.0f;
    static constexpr float burst_time = 0.4f;

private:
    struct Seen {
        glm::vec3 centre{0.0f}; // the middle of its figure
        float top = 0.0f;       // the height of its highest part
        float health = 1.0f;    // Fighter::health_fraction
        float since = 0.0f;     // game seconds since its last hit
        float flash = 0.0f;
        float shake = 0.0f;
        bool enemy = false;
        bool down = false;
        bool down_by_last_hit = false;
        std::uint64_t id = 0;
    };
    struct Beam {
        glm::vec3 start{0.0f}, dir{0.0f, 0.0f, 1.0f};
        float length = 0.0f;
        glm::vec4 color{1.0f};
    };
    struct Trail {
        static constexpr int samples = 14;
        std::uint64_t id = 0;
        double seen = -1.0e9;
        int count = 0, head = 0;
        std::array<glm::vec3, samples> at{};
        std::array<double, samples> when{};
    };

    Trail& trail_of(std::uint64_t id);
    void draw_fighter(InstanceLists& lists, const Seen& s, const glm::vec3& eye, const glm::vec3& right);
    void draw_beam(InstanceLists& lists, const Beam& b);

    double time_ = 0.0;
    std::array<Seen, 96> seen_{};
    int seen_count_ = 0;
    std::array<Beam, 4> beams_{};
    int beam_count_ = 0;
    std::array<Trail, 8> trails_{};
};

} // namespace vantor::world
