#pragma once
// Built-in components: camera, animator parameters, skinned mesh material slot, audio source and a
// drawable primitive mesh. Each describes itself in a class table (reflection.hpp), as behaviours do.

#include "platform/core/assets.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/services.hpp"

#include <glm/glm.hpp>

#include <map>
#include <string>
#include <string_view>

namespace vantor {

class ClassRegistry;

// The core's component classes (these and the widgets of ui.hpp), added to every new registry; the
// libraries above the core register their own (kit_register.hpp).
void register_builtin_components(ClassRegistry& registry);
// Tables of the two classes a scene file describes that are not components: an object's transform
// (written as the object's "position", "rotation" and "scale") and a material.
const ClassInfo& transform_info();
const ClassInfo& material_info();

class Camera : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    float field_of_view = 60.0f;
};

// Named boolean parameters and triggers. A trigger stays set until something consumes it (a drawn
// animation does; the headless runner never does), and counts how often it was fired.
class Animator : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    enum class ParamType { boolean, trigger };
    struct Param {
        ParamType type = ParamType::boolean;
        bool value = false;
        int fired = 0;
    };
    using Params = std::map<std::string, Param, std::less<>>;

    void declare(const std::string& name, ParamType type) { params_[name] = Param{type, false, 0}; }
    bool has(std::string_view name) const { return params_.find(name) != params_.end(); }
    // Unknown names log one error line each and change nothing.
    void set_bool(std::string_view name, bool value);
    bool get_bool(std::string_view name) const;
    void set_trigger(std::string_view name);
    void reset_trigger(std::string_view name);
    const Param* param(std::string_view name) const;
    const Params& params() const { return params_; }

private:
    Param* find_or_report(std::string_view name, ParamType type);
    Params params_;
};

class SkinnedMesh : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    MaterialRef material;
};

// A shape with a colour, for the desktop renderer. The first five are primitives of `size` metres;
// the rest are composed figures the renderer builds from primitives inside a box of `size` (a person,
// the hero, road vehicles and the three cars of the garage, the airliner, a building with windows,
// roof ledge and door, a tree, a ring, the markers over a person to rescue and a drop point). `accent`
// is the figure's second colour (trousers, the hero's emblem, windows, stripes); alpha 0 lets the
// renderer pick one. `pose` is what a person is doing when nothing else moves it (waving for help,
// lying injured, in the water); `variant` picks one of a figure's looks (the hero's four skins, 0-3).
class Mesh : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    enum class Shape {
        box,
        sphere,
        capsule,
        cylinder,
        plane,
        person,
        car,
        bus,
        truck,
        tanker,
        aircraft,
        building,
        tree,
        ring,
        hero,
        taxi,
        coupe,
        interceptor,
        marker,
        drop_marker
    };
    enum class Pose { stand, wave, injured, drowning };
    static constexpr std::int32_t variants = 4;
    Shape shape = Shape::box;
    glm::vec3 size{1.0f};
    glm::vec4 color{0.7f, 0.7f, 0.7f, 1.0f};
    glm::vec4 accent{0.0f};
    Pose pose = Pose::stand;
    std::int32_t variant = 0;
};

// A drawn effect on its object, for the desktop renderer, in the box of the object's Mesh (or of
// `size` when it has none), drawn instead of the mesh: flickering flames and drifting smoke rising
// from the object's origin (the box stands on it), a soft pulsing glow, a burst that flashes, grows
// and fades over `duration` seconds once shown; or, for water, the mesh itself with a moving surface.
class Effect : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    enum class Kind { flames, smoke, glow, burst, water, bolt, beam };
    Kind kind = Kind::glow;
    glm::vec3 size{1.0f};
    float duration = 1.0f;
};

// How the light falls where its object is switched on, for the desktop renderer: the last active,
// enabled Lighting in scene order lights the whole view (none: the city's own light, ambient 1 and
// fill 0). `ambient` scales the sky's and the ground's light on every surface; `fill` is the share of
// the sun's light that still reaches a surface in the shade (what sunlit walls throw back into a
// narrow street). A level switches its own on with its objects.
//
//   { "type": "Lighting", "ambient": 1.4, "fill": 0.3 }
class Lighting : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    float ambient = 1.0f;
    float fill = 0.0f;
};

// Turns its object about the world's up axis at a steady rate, in unscaled time (a paused game
// keeps turning): a slow camera drift round a set, a turning sign.
//
//   { "type": "Spin", "fields": { "degrees_per_second": 2 } }
class Spin : public Behaviour {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    float degrees_per_second = 10.0f;
    void update() override;
};

class AudioSource : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }
    std::string clip;
    float volume = 1.0f;
    bool loop = false;
    // Plays the clip (ending this source's earlier play); a loop plays until stop().
    SoundHandle play();
    SoundHandle play_one_shot(const std::string& other_clip, float volume_scale);
    void stop();
    bool playing() const;

private:
    SoundHandle sound_ = 0; // the last play()
};

} // namespace vantor
