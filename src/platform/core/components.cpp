/*
 * Builds the tables through which scene files fill the built-in components, and holds the runtime
 * bodies of Animator, AudioSource and Spin. Each info() keeps its table in a function-local
 * static, so it is built on the first call and later calls return the same object. A table ties a
 * scene-file name to a member, names a kind such as colour or enum_kind where the default reading
 * will not do, and may carry a check that returns an error text or nullopt. Animator's setters
 * work on the same map its table loads, while AudioSource reaches its sounds through
 * engine().audio() and a stored handle.
 */
#include "platform/core/components.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/ui.hpp"

#include <nlohmann/json.hpp>

namespace vantor {

// A core component class missing from this list is not registered here, so a new one needs a line
// in it as well as its info() table. Spin is a Behaviour and is added the same way as the plain
// components.
void register_builtin_components(ClassRegistry& registry) {
    registry.add<Camera>();
    registry.add<Animator>();
    registry.add<SkinnedMesh>();
    registry.add<Mesh>();
    registry.add<Effect>();
    registry.add<Lighting>();
    registry.add<Spin>();
    registry.add<AudioSource>();
    registry.add<Canvas>();
    registry.add<RectTransform>();
    registry.add<Text>();
    registry.add<Image>();
    registry.add<Button>();
    registry.add<Slider>();
}

// Uses property() with getter and setter pairs instead of field(), so a loaded value goes through
// Transform's setters rather than straight into a member.
const ClassInfo& transform_info() {
    static const ClassInfo table =
        ClassBuilder<Transform>("Transform")
            .property("position", &Transform::local_position, &Transform::set_local_position)
            .property("rotation", &Transform::local_rotation, &Transform::set_local_rotation)
            .property("scale", &Transform::local_scale, &Transform::set_local_scale)
            .build();
    return table;
}

const ClassInfo& material_info() {
    static const ClassInfo table =
        ClassBuilder<Material>("Material").field("color", &Material::color, colour).build();
    return table;
}

// The scene name "fov" is separate from the member name, so the member can be renamed without
// touching scene files, but the text cannot.
const ClassInfo& Camera::info() {
    static const ClassInfo table =
        ClassBuilder<Camera>("Camera").field("fov", &Camera::field_of_view).build();
    return table;
}

namespace {

// The names of an animator's parameters of one type: a list of texts in the scene file.
struct ParamNamesKind {
    // The one type this instance reads and prints; parameters of the other type in the shared map
    // are left as they are.
    Animator::ParamType type;
    std::string label() const { return "a list of parameter names"; }
    // Works on a copy and moves it into place at the end, so a bad entry returns its error with
    // params unchanged. An empty list is valid and leaves no parameter of this type.
    LoadError load(const Json& j, LoadContext&, Animator::Params& params) const {
        if (!j.is_array()) return "expected " + label() + ", found " + describe_json(j);
        Animator::Params out = params;
        // Makes the list replace the earlier names of this type instead of adding to them: with
        // bool run and trigger jump in the map, loading the bools ["walk"] leaves jump and walk.
        std::erase_if(out, [this](const auto& p) { return p.second.type == type; });
        for (std::size_t i = 0; i < j.size(); ++i) {
            const std::string entry = "entry " + std::to_string(i) + ": ";
            if (!j[i].is_string()) return entry + "expected a parameter name, found " + describe_json(j[i]);
            const std::string name = j[i].get<std::string>();
            // count() comes first because operator[] would insert a missing name. If run is
            // already a bool, the triggers ["jump", "run"] fail at entry 1. A name repeated within
            // one list passes and is just set again.
            if (out.count(name) && out[name].type != type)
                return entry + "\"" + name + "\" is declared both as a bool and as a trigger";
            out[name] = Animator::Param{type, false, 0};
        }
        params = std::move(out);
        return std::nullopt;
    }
    // Prints the current values, not only the names, in the map's sorted order: bools run (true)
    // and crouch (false) give [crouch=false, run=true], and no bools give [].
    FieldValue value(const Animator::Params& params) const {
        std::string s;
        for (const auto& [name, p] : params)
            if (p.type == type) s += (s.empty() ? "" : ", ") + name + "=" + (p.value ? "true" : "false");
        return "[" + s + "]";
    }
};

} // namespace

// Both fields point at the same params_ map and differ only in the type they filter by. That is
// why loading one list must keep the other's entries, and why a name cannot appear in both.
const ClassInfo& Animator::info() {
    static const ClassInfo table =
        ClassBuilder<Animator>("Animator")
            .field("bools", &Animator::params_, ParamNamesKind{ParamType::boolean})
            .field("triggers", &Animator::params_, ParamNamesKind{ParamType::trigger})
            .build();
    return table;
}

const ClassInfo& SkinnedMesh::info() {
    static const ClassInfo table =
        ClassBuilder<SkinnedMesh>("SkinnedMesh").field("material", &SkinnedMesh::material).build();
    return table;
}

// The quoted words are what scene files contain, so a new Shape or Pose can be named in a scene
// only once it has an entry here.
const ClassInfo& Mesh::info() {
    static const ClassInfo table = ClassBuilder<Mesh>("Mesh")
                                       .field("shape", &Mesh::shape,
                                              enum_kind<Shape>({{"box", Shape::box},
                                                                {"sphere", Shape::sphere},
                                                                {"capsule", Shape::capsule},
                                                                {"cylinder", Shape::cylinder},
                                                                {"plane", Shape::plane},
                                                                {"person", Shape::person},
                                                                {"car", Shape::car},
                                                                {"bus", Shape::bus},
                                                                {"truck", Shape::truck},
                                                                {"tanker", Shape::tanker},
                                                                {"aircraft", Shape::aircraft},
                                                                {"building", Shape::building},
                                                                {"tree", Shape::tree},
                                                                {"ring", Shape::ring},
                                                                {"hero", Shape::hero},
                                                                {"taxi", Shape::taxi},
                                                                {"coupe", Shape::coupe},
                                                                {"interceptor", Shape::interceptor},
                                                                {"marker", Shape::marker},
                                                                {"drop_marker", Shape::drop_marker}}))
                                       .field("size", &Mesh::size)
                                       .field("color", &Mesh::color, colour)
                                       .field("accent", &Mesh::accent, colour)
                                       .field("pose", &Mesh::pose,
                                              enum_kind<Pose>({{"stand", Pose::stand},
                                                               {"wave", Pose::wave},
                                                               {"injured", Pose::injured},
                                                               {"drowning", Pose::drowning}}))
                                       .field("variant", &Mesh::variant)
                                       .check([](const Mesh& m) -> LoadError {
                                           // With variants at 4, the values 0 to 3 pass while -1
                                           // and 4 are refused. Building the message dereferences
                                           // the owner, so the component must already be attached
                                           // to its object when the check runs.
                                           if (m.variant < 0 || m.variant >= Mesh::variants)
                                               return "Mesh variant " + std::to_string(m.variant) +
                                                      " is out of range 0 to " +
                                                      std::to_string(Mesh::variants - 1) + " on " +
                                                      m.game_object().path();
                                           return std::nullopt;
                                       })
                                       .build();
    return table;
}

const ClassInfo& Effect::info() {
    static const ClassInfo table = ClassBuilder<Effect>("Effect")
                                       .field("kind", &Effect::kind,
                                              enum_kind<Kind>({{"flames", Kind::flames},
                                                               {"smoke", Kind::smoke},
                                                               {"glow", Kind::glow},
                                                               {"burst", Kind::burst},
                                                               {"water", Kind::water},
                                                               {"bolt", Kind::bolt},
                                                               {"beam", Kind::beam}}))
                                       .field("size", &Effect::size)
                                       .field("duration", &Effect::duration)
                                       .build();
    return table;
}

const ClassInfo& Lighting::info() {
    static const ClassInfo table = ClassBuilder<Lighting>("Lighting")
                                       .field("ambient", &Lighting::ambient)
                                       .field("fill", &Lighting::fill)
                                       .check([](const Lighting& l) -> LoadError {
                                           // Written as a negated range test so that NaN, for
                                           // which every comparison is false, is refused too;
                                           // testing for ambient < 0 or ambient > 4 would let it
                                           // through.
                                           if (!(l.ambient >= 0.0f && l.ambient <= 4.0f)) return "ambient must be 0 to 4";
                                           if (!(l.fill >= 0.0f && l.fill <= 1.0f)) return "fill must be 0 to 1";
                                           return std::nullopt;
                                       })
                                       .build();
    return table;
}

const ClassInfo& Spin::info() {
    static const ClassInfo table =
        ClassBuilder<Spin>("Spin").field("degrees_per_second", &Spin::degrees_per_second).build();
    return table;
}

// Scales by the frame's time, so the speed does not depend on the frame rate: at 10 degrees per
// second, a frame of 0.1 seconds turns the object by 1 degree. Space::world keeps the axis upright
// even when the object is tilted.
void Spin::update() {
    transform().rotate({0.0f, degrees_per_second * engine().time().unscaled_delta_time(), 0.0f},
                       Space::world);
}

const ClassInfo& AudioSource::info() {
    static const ClassInfo table = ClassBuilder<AudioSource>("AudioSource")
                                       .field("clip", &AudioSource::clip)
                                       .field("volume", &AudioSource::volume)
                                       .field("loop", &AudioSource::loop)
                                       .build();
    return table;
}

// Shared by the two setters. A name declared with the other type is reported just like an unknown
// one. The pointer leads into params_, so use it at once: erasing the entry or reloading the lists
// makes it dangle.
Animator::Param* Animator::find_or_report(std::string_view name, ParamType type) {
    // The map's std::less<> comparator lets a string_view be looked up without first building a
    // std::string.
    auto it = params_.find(name);
    if (it == params_.end() || it->second.type != type) {
        engine().log().error("Animator on " + game_object().path() + ": no " +
                             (type == ParamType::boolean ? "boolean" : "trigger") + " parameter " +
                             std::string(name));
        return nullptr;
    }
    return &it->second;
}

void Animator::set_bool(std::string_view name, bool value) {
    if (Param* p = find_or_report(name, ParamType::boolean)) p->value = value;
}

// Goes through param(), which does not look at the type, so a missing name reads as false without
// a log line and a trigger's name gives its current state.
bool Animator::get_bool(std::string_view name) const {
    const Param* p = param(name);
    return p && p->value;
}

// Setting a trigger that is still set leaves value true but counts again: two calls without a
// reset give fired 2.
void Animator::set_trigger(std::string_view name) {
    if (Param* p = find_or_report(name, ParamType::trigger)) {
        p->value = true;
        ++p->fired;
    }
}

// Clears only the set state; fired keeps its count. A missing name or a bool is passed over
// silently.
void Animator::reset_trigger(std::string_view name) {
    auto it = params_.find(name);
    if (it != params_.end() && it->second.type == ParamType::trigger) it->second.value = false;
}

// Returns null for a missing name, which callers must test before use.
const Animator::Param* Animator::param(std::string_view name) const {
    auto it = params_.find(name);
    return it == params_.end() ? nullptr : &it->second;
}

SoundHandle AudioSource::play() {
    // The old sound has to be stopped before sound_ is overwritten, since afterwards this source
    // no longer holds its handle.
    engine().audio().stop(sound_);
    sound_ = engine().audio().play(*this, clip, volume, loop, engine().time().frame());
    return sound_;
}

// The handle goes only to the caller and not into sound_, so one-shots can overlap, and stop() and
// playing() do not cover them. The volumes multiply: a source at 0.5 with a scale of 0.5 plays at
// 0.25.
SoundHandle AudioSource::play_one_shot(const std::string& other_clip, float volume_scale) {
    return engine().audio().play(*this, other_clip, volume * volume_scale, false, engine().time().frame());
}

void AudioSource::stop() {
    engine().audio().stop(sound_);
    // Back to the initial value, so a later play() or playing() does not refer to the stopped
    // sound.
    sound_ = 0;
}

bool AudioSource::playing() const {
    return engine().audio().playing(sound_);
}

} // namespace vantor
