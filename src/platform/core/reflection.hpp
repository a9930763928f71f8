#pragma once
// One table per class: behaviours and built-in components alike (and the transform and materials,
// which are not components). A table holds the class's name, its configured fields in declaration
// order, its private state worth inspecting, its static fields and its public handlers. The scene
// loader, button bindings, play scripts and the inspector all go through these tables; nothing else
// in the code knows a field or handler by its string name. How to write one: docs/component-tables.md.

#include "platform/core/assets.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/component.hpp"
#include "platform/core/engine_system.hpp"
#include "platform/core/game_hooks.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/object_ref.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json_fwd.hpp>

#include <typeinfo>

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vantor {

using Json = nlohmann::json;
// An error text, or nothing. A field's error that starts with a JSON path ("/0/call: ...") names a
// place inside the field's value; the loader appends that path to the field's own.
using LoadError = std::optional<std::string>;
// A readable value of a field: nothing, a bool, an integer, a number or a text (vectors, colours,
// enums and bindings read as the text a scene file would hold).
using FieldValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;
std::string to_string(const FieldValue& v);

class ClassInfo;

// What a field loader may ask of the scene being built.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    virtual std::shared_ptr<GameObject> find_object(std::string_view path) const = 0;
    virtual MaterialRef find_material(std::string_view name) const = 0;
    virtual TemplateRef find_template(std::string_view name) const = 0;
    virtual const ClassInfo* find_class(std::string_view name) const = 0;
    // Every component of that class in the scene, in scene order.
    virtual std::vector<std::shared_ptr<Component>> components_of(const ClassInfo& info) const = 0;
};

std::string describe_json(const Json& j);      // short text of a JSON value for messages
std::string object_label(const GameObject* o); // its path, or "none"

// The scene-file name of a component class.
template <class T> std::string_view component_kind();

// ---------------------------------------------------------------------------------------------------
// Field kinds: how a value is read from a scene file and shown to scripts and inspectors. A kind has
//   std::string label() const                          what a scene file must give ("a number")
//   LoadError load(const Json&, LoadContext&, T&) const
//   FieldValue value(const T&) const
// and optionally std::vector<GameObject*> objects(const T&) const (the objects a reference holds).
// FieldTraits<T> is the kind a field of type T gets when the table names none.

template <class K, class T>
concept FieldKind = requires(const K k, const Json& j, LoadContext& ctx, T& v, const T& cv) {
    { k.label() } -> std::convertible_to<std::string>;
    { k.load(j, ctx, v) } -> std::same_as<LoadError>;
    { k.value(cv) } -> std::same_as<FieldValue>;
};

template <class T> struct FieldTraits;

template <> struct FieldTraits<float> {
    static std::string label() { return "a number"; }
    static LoadError load(const Json& j, LoadContext&, float& v);
    static FieldValue value(const float& v) { return static_cast<double>(v); }
};
template <> struct FieldTraits<std::int32_t> {
    static std::string label() { return "a whole number"; }
    static LoadError load(const Json& j, LoadContext&, std::int32_t& v);
    static FieldValue value(const std::int32_t& v) { return static_cast<std::int64_t>(v); }
};
template <> struct FieldTraits<bool> {
    static std::string label() { return "true or false"; }
    static LoadError load(const Json& j, LoadContext&, bool& v);
    static FieldValue value(const bool& v) { return v; }
};
template <> struct FieldTraits<std::string> {
    static std::string label() { return "a text"; }
    static LoadError load(const Json& j, LoadContext&, std::string& v);
    static FieldValue value(const std::string& v) { return v; }
};
// Vectors: a list of 2, 3 or 4 numbers.
template <> struct FieldTraits<glm::vec2> {
    static std::string label() { return "a list of 2 numbers"; }
    static LoadError load(const Json& j, LoadContext&, glm::vec2& v);
    static FieldValue value(const glm::vec2& v);
};
template <> struct FieldTraits<glm::vec3> {
    static std::string label() { return "a list of 3 numbers"; }
    static LoadError load(const Json& j, LoadContext&, glm::vec3& v);
    static FieldValue value(const glm::vec3& v);
};
template <> struct FieldTraits<glm::vec4> {
    static std::string label() { return "a list of 4 numbers"; }
    static LoadError load(const Json& j, LoadContext&, glm::vec4& v);
    static FieldValue value(const glm::vec4& v);
};
// A rotation, written as Euler angles in degrees [x, y, z] (applied z, x, y).
template <> struct FieldTraits<glm::quat> {
    static std::string label() { return "a list of 3 angles in degrees"; }
    static LoadError load(const Json& j, LoadContext&, glm::quat& v);
    static FieldValue value(const glm::quat& v);
};
template <> struct FieldTraits<ObjRef> {
    static std::string label() { return "an object path"; }
    static LoadError load(const Json& j, LoadContext& ctx, ObjRef& v);
    static FieldValue value(const ObjRef& v) { return object_label(v.get()); }
    static std::vector<GameObject*> objects(const ObjRef& v) { return {v.get()}; }
};
template <> struct FieldTraits<MaterialRef> {
    static std::string label() { return "a material name"; }
    static LoadError load(const Json& j, LoadContext& ctx, MaterialRef& v);
    static FieldValue value(const MaterialRef& v) { return v ? v->name : std::string("none"); }
};
template <> struct FieldTraits<TemplateRef> {
    static std::string label() { return "a template name"; }
    static LoadError load(const Json& j, LoadContext& ctx, TemplateRef& v);
    static FieldValue value(const TemplateRef& v) { return v ? v->name : std::string("none"); }
};

// A colour: [r, g, b] or [r, g, b, a], each from 0 to 1 (alpha 1 when left out). The one colour
// format of scene files: materials, meshes, texts and images all read it here.
struct ColourKind {
    std::string label() const { return "a colour: [r, g, b] or [r, g, b, a], each from 0 to 1"; }
    LoadError load(const Json& j, LoadContext&, glm::vec4& v) const;
    FieldValue value(const glm::vec4& v) const;
};
inline constexpr ColourKind colour{};

// An enum written as one of a table of names.
template <class E> struct EnumKind {
    std::vector<std::pair<std::string, E>> names;
    std::string label() const {
        std::string s = "one of";
        for (std::size_t i = 0; i < names.size(); ++i)
            s += (i == 0 ? " " : ", ") + names[i].first;
        return s;
    }
    LoadError load(const Json& j, LoadContext&, E& v) const;
    FieldValue value(const E& v) const {
        for (const auto& [n, e] : names)
            if (e == v) return n;
        return std::string("?");
    }
};
template <class E> EnumKind<E> enum_kind(std::vector<std::pair<std::string, E>> names) {
    return EnumKind<E>{std::move(names)};
}

// Helpers of the kinds above that need the JSON library itself (kept out of this header).
LoadError load_enum_name(const Json& j, const std::string& label, const std::vector<std::string>& names,
                         std::size_t& index);
// The text `j` holds, or nullptr when it is not a text.
const std::string* json_text(const Json& j);
// Checks that `j` is a list, then loads each entry; "entry i: ..." on the first that fails.
LoadError load_list(const Json& j, const std::string& label, const std::function<void(std::size_t)>& size,
                    const std::function<LoadError(std::size_t, const Json&)>& entry);
// Finds a component on the object at the path `j`.
LoadError load_component_ref(const Json& j, LoadContext& ctx, std::string_view kind,
                             const std::function<std::shared_ptr<Component>(GameObject&)>& find,
                             std::shared_ptr<Component>& out);

template <class E> LoadError EnumKind<E>::load(const Json& j, LoadContext&, E& v) const {
    // A good value is found without building the list of names and the label for a message.
    if (const std::string* text = json_text(j))
        for (const auto& [name, e] : names)
            if (name == *text) {
                v = e;
                return std::nullopt;
            }
    std::vector<std::string> n;
    for (const auto& entry : names)
        n.push_back(entry.first);
    std::size_t index = 0;
    auto err = load_enum_name(j, label(), n, index);
    if (!err) v = names[index].second;
    return err;
}

// A reference to a component (a widget, a camera, another behaviour): the path of the object carrying it.
template <class T> struct FieldTraits<Ref<T>> {
    static std::string label() { return "the path of an object with a " + std::string(component_kind<T>()); }
    static LoadError load(const Json& j, LoadContext& ctx, Ref<T>& v) {
        std::shared_ptr<Component> c;
        auto err = load_component_ref(
            j, ctx, component_kind<T>(),
            [](GameObject& o) -> std::shared_ptr<Component> { return o.get_component_shared<T>(); }, c);
        if (!err) v = std::dynamic_pointer_cast<T>(c);
        return err;
    }
    static FieldValue value(const Ref<T>& v) { return object_label(v ? &v->game_object() : nullptr); }
    static std::vector<GameObject*> objects(const Ref<T>& v) { return {v ? &v->game_object() : nullptr}; }
};

// A list, each entry of kind K.
template <class E, class K> struct ListKind {
    K entry;
    std::string label() const {
        // "a number" becomes "a list of numbers"; a label without an article is kept whole.
        const std::string e = entry.label();
        if (e.starts_with("a ")) return "a list of " + e.substr(2) + "s";
        if (e.starts_with("an ")) return "a list of " + e.substr(3) + "s";
        return "a list, each entry " + e;
    }
    LoadError load(const Json& j, LoadContext& ctx, std::vector<E>& v) const {
        std::vector<E> out;
        auto err = load_list(
            j, label(), [&](std::size_t n) { out.resize(n); },
            [&](std::size_t i, const Json& e) { return entry.load(e, ctx, out[i]); });
        if (!err) v = std::move(out);
        return err;
    }
    FieldValue value(const std::vector<E>& v) const { return static_cast<std::int64_t>(v.size()); }
    std::vector<GameObject*> objects(const std::vector<E>& v) const {
        std::vector<GameObject*> out;
        if constexpr (requires(const K& k, const E& e) { k.objects(e); })
            for (const auto& e : v) {
                auto o = entry.objects(e);
                out.push_back(o.empty() ? nullptr : o.front());
            }
        return out;
    }
};
template <class E> struct FieldTraits<std::vector<E>> : ListKind<E, FieldTraits<E>> {};

// ---------------------------------------------------------------------------------------------------
// The table.

struct FieldInfo {
    std::string name;
    // What a scene file must give, for messages. Asked for when needed: a class whose fields refer to
    // its own kind cannot name that kind while its table is still being built.
    std::function<std::string()> label;
    bool configured = true; // set by scene files; otherwise private state shown to inspectors
    bool is_list = false;
    bool dumped = false; // shown beside its component in a play script's `dump`

    // On a component of the table's class.
    LoadError load(Component& c, const Json& j, LoadContext& ctx) const {
        return load_at(subject(c), j, ctx);
    }
    FieldValue value(const Component& c) const { return value_at(subject(c)); }
    std::vector<GameObject*> objects(const Component& c) const { return objects_at(subject(c)); }

    // On an object of the table's class itself: for tables of classes that are not components (the
    // transform, materials), or a component already cast to its class.
    std::function<LoadError(void*, const Json&, LoadContext&)> load_at;
    std::function<FieldValue(const void*)> value_at;
    std::function<std::vector<GameObject*>(const void*)> objects_at;
    // Where `address` lies in this field of `self`: -1 the field itself, i >= 0 entry i of a list,
    // nullopt elsewhere. Fields read through accessors hold no address.
    std::function<std::optional<std::ptrdiff_t>(const void* self, const void* address)> locate;

    void* (*cast)(Component&) = nullptr; // a component to its class (null for other classes)

private:
    void* subject(Component& c) const { return cast(c); }
    const void* subject(const Component& c) const { return cast(const_cast<Component&>(c)); }
};

struct StaticInfo {
    std::string name;
    std::function<FieldValue()> value;
    std::function<void()> reset; // back to the value it has at program start
};

enum class ArgKind { none, integer, text, boolean };
using HandlerArg = std::variant<std::monostate, std::int32_t, std::string, bool>;
std::string_view arg_kind_label(ArgKind kind);
// Reads an argument of `kind` from a script word or a scene value; nullopt when it does not fit.
std::optional<HandlerArg> parse_handler_arg(ArgKind kind, std::string_view text);
std::optional<HandlerArg> json_handler_arg(ArgKind kind, const Json& j);

struct HandlerInfo {
    std::string name;
    ArgKind arg = ArgKind::none;
    std::function<void(Component&, const HandlerArg&)> call;
};

// A number for each class table as it is built (from 1): get_component keeps what it learnt of a
// class under it.
std::uint32_t next_class_index();

class ClassInfo {
public:
    std::string name;
    std::uint32_t index = 0; // the class's number (next_class_index); 0 for a table built by hand
    // A new component of the class; empty for classes that are not components.
    std::function<std::shared_ptr<Component>()> create;
    // Behaviours write their field values inside "fields"; built-in components beside "type".
    bool is_behaviour = false;
    // Behaviour classes: the class itself, and how the frame calls its update() (a direct call of
    // the class's own, no virtual lookup); null when it keeps Behaviour's empty one, and the
    // frame's update phase passes its behaviours by. Both hold for behaviours of exactly this class
    // (a subclass that gives the same table is called through the virtual update). A table built
    // by hand has neither.
    const std::type_info* type = nullptr;
    void (*update_call)(Behaviour&) = nullptr;
    std::vector<FieldInfo> fields;
    std::vector<StaticInfo> statics;
    std::vector<HandlerInfo> handlers;
    // What the class needs of its configured fields beyond their types (list lengths, say).
    std::function<LoadError(const Component&)> check;

    const FieldInfo* field(std::string_view n) const;
    const StaticInfo* static_field(std::string_view n) const;
    const HandlerInfo* handler(std::string_view n) const;
    // The name of the field of `c` (a component of this class) at `address`: "time", "CutScene[3]";
    // empty when no field lives there.
    std::string field_name_at(const Component& c, const void* address) const;
};

template <class T> std::string_view component_kind() {
    return T::info().name;
}

template <class C> class ClassBuilder {
public:
    explicit ClassBuilder(std::string name) {
        info_.name = std::move(name);
        if constexpr (std::is_base_of_v<Component, C>) {
            info_.create = [] { return std::make_shared<C>(); };
            info_.is_behaviour = std::is_base_of_v<Behaviour, C>;
            if constexpr (std::is_base_of_v<Behaviour, C>) {
                info_.type = &typeid(C);
                if constexpr (!std::is_same_v<decltype(&C::update), void (Behaviour::*)()>)
                    info_.update_call = [](Behaviour& b) { static_cast<C&>(b).C::update(); };
            }
        }
    }

    // A configured field, read as its type reads (FieldTraits) or as `kind` says.
    template <class T> ClassBuilder& field(std::string name, T C::*member) {
        return field(std::move(name), member, FieldTraits<T>{});
    }
    template <class T, class K>
    requires FieldKind<K, T> ClassBuilder& field(std::string name, T C::*member, K kind) {
        add_member<T>(std::move(name), member, std::move(kind), true);
        return *this;
    }
    // Private state: not in scene files, shown to play scripts and the inspector.
    template <class T> ClassBuilder& state(std::string name, T C::*member) {
        add_member<T>(std::move(name), member, FieldTraits<T>{}, false);
        return *this;
    }
    // A configured field reached through accessors (a value the class keeps in range, say).
    template <class G, class S> ClassBuilder& property(std::string name, G getter, S setter) {
        using T = std::decay_t<std::invoke_result_t<G, const C&>>;
        return property(std::move(name), getter, setter, FieldTraits<T>{});
    }
    template <class G, class S, class K>
    ClassBuilder& property(std::string name, G getter, S setter, K kind) {
        using T = std::decay_t<std::invoke_result_t<G, const C&>>;
        static_assert(FieldKind<K, T>);
        FieldInfo f = base_field<T>(std::move(name), kind, true);
        f.load_at = [getter, setter, kind](void* self, const Json& j, LoadContext& ctx) {
            C& c = *static_cast<C*>(self);
            T v = std::invoke(getter, std::as_const(c));
            auto err = kind.load(j, ctx, v);
            if (!err) std::invoke(setter, c, v);
            return err;
        };
        f.value_at = [getter, kind](const void* self) {
            return kind.value(std::invoke(getter, *static_cast<const C*>(self)));
        };
        f.objects_at = [getter, kind](const void* self) {
            return objects_of(kind, std::invoke(getter, *static_cast<const C*>(self)));
        };
        f.locate = [](const void*, const void*) { return std::optional<std::ptrdiff_t>{}; };
        info_.fields.push_back(std::move(f));
        return *this;
    }
    // The last field added is shown beside its component in `dump`.
    ClassBuilder& dumped() {
        info_.fields.back().dumped = true;
        return *this;
    }

    template <class T> ClassBuilder& static_field(std::string name, T* var, T initial) {
        info_.statics.push_back(StaticInfo{std::move(name),
                                           [var] {
                                               if constexpr (requires { FieldTraits<T>::value(*var); })
                                                   return FieldTraits<T>::value(*var);
                                               else
                                                   return FieldValue(var->set() ? std::string("set")
                                                                                : std::string("none"));
                                           },
                                           [var, initial] { *var = initial; }});
        return *this;
    }

    ClassBuilder& handler(std::string name, void (C::*fn)()) {
        info_.handlers.push_back({std::move(name), ArgKind::none,
                                  [fn](Component& b, const HandlerArg&) { (static_cast<C&>(b).*fn)(); }});
        return *this;
    }
    ClassBuilder& handler(std::string name, void (C::*fn)(int)) {
        info_.handlers.push_back({std::move(name), ArgKind::integer, [fn](Component& b, const HandlerArg& a) {
                                      (static_cast<C&>(b).*fn)(std::get<std::int32_t>(a));
                                  }});
        return *this;
    }
    ClassBuilder& handler(std::string name, void (C::*fn)(const std::string&)) {
        info_.handlers.push_back({std::move(name), ArgKind::text, [fn](Component& b, const HandlerArg& a) {
                                      (static_cast<C&>(b).*fn)(std::get<std::string>(a));
                                  }});
        return *this;
    }
    ClassBuilder& handler(std::string name, void (C::*fn)(bool)) {
        info_.handlers.push_back({std::move(name), ArgKind::boolean, [fn](Component& b, const HandlerArg& a) {
                                      (static_cast<C&>(b).*fn)(std::get<bool>(a));
                                  }});
        return *this;
    }

    ClassBuilder& check(std::function<LoadError(const C&)> fn) {
        info_.check = [fn = std::move(fn)](const Component& b) { return fn(static_cast<const C&>(b)); };
        return *this;
    }

    ClassInfo build() {
        info_.index = next_class_index();
        return std::move(info_);
    }

private:
    template <class K, class T> static std::vector<GameObject*> objects_of(const K& kind, const T& v) {
        if constexpr (requires { kind.objects(v); })
            return kind.objects(v);
        else
            return {};
    }

    template <class T, class K> FieldInfo base_field(std::string name, const K& kind, bool configured) {
        FieldInfo f;
        f.name = std::move(name);
        f.label = [kind] { return std::string(kind.label()); };
        f.configured = configured;
        f.is_list = requires(const T& t) {
            t.size();
            t[std::size_t{0}];
        }
        &&!std::is_same_v<T, std::string>;
        if constexpr (std::is_base_of_v<Component, C>)
            f.cast = [](Component& c) -> void* { return static_cast<C*>(&c); };
        return f;
    }

    template <class T, class K> void add_member(std::string name, T C::*member, K kind, bool configured) {
        FieldInfo f = base_field<T>(std::move(name), kind, configured);
        f.load_at = [member, kind](void* self, const Json& j, LoadContext& ctx) {
            return kind.load(j, ctx, static_cast<C*>(self)->*member);
        };
        f.value_at = [member, kind](const void* self) {
            return kind.value(static_cast<const C*>(self)->*member);
        };
        f.objects_at = [member, kind](const void* self) {
            return objects_of(kind, static_cast<const C*>(self)->*member);
        };
        f.locate = [member](const void* self, const void* address) -> std::optional<std::ptrdiff_t> {
            const T& m = static_cast<const C*>(self)->*member;
            if (static_cast<const void*>(&m) == address) return -1;
            if constexpr (requires {
                              m[0];
                              m.size();
                          } &&
                          !std::is_same_v<T, std::string>)
                for (std::size_t i = 0; i < m.size(); ++i)
                    if (static_cast<const void*>(&m[i]) == address) return static_cast<std::ptrdiff_t>(i);
            return std::nullopt;
        };
        info_.fields.push_back(std::move(f));
    }

    ClassInfo info_;
};

// Every component and behaviour class the scenes may use, by name, and the systems an engine on it
// steps. A new registry already holds the core's components (components.hpp, ui.hpp); each library
// above the core adds its own (register_physics, register_interface, register_kit, or all of them
// with register_engine_libraries), and games add their behaviour classes.
class ClassRegistry {
public:
    ClassRegistry();
    template <class C> void add() { add_info(&C::info()); }
    void add_info(const ClassInfo* info);
    const ClassInfo* find(std::string_view name) const;
    const std::vector<const ClassInfo*>& all() const { return order_; }
    // A system every engine on this registry makes and steps (engine_system.hpp), in the order added;
    // adding the same factory again does nothing.
    void add_system(EngineSystemFactory factory);
    const std::vector<EngineSystemFactory>& systems() const { return systems_; }
    // Program start: every static field back to its initial value.
    void reset_statics() const;
    // A number no other registry's classes had (a new one after each change): what the scene loader
    // remembers a file's checks under.
    std::uint64_t serial() const { return serial_; }

    // What the game changes in the platform's packages; set while registering its classes.
    GameHooks hooks;

private:
    std::map<std::string, const ClassInfo*, std::less<>> by_name_;
    std::vector<const ClassInfo*> order_;
    std::vector<EngineSystemFactory> systems_;
    std::uint64_t serial_;
};

// What a loader asks of a running scene: its objects by path, its materials and templates, the
// engine's classes.
class SceneLookup : public LoadContext {
public:
    explicit SceneLookup(Scene& scene) : scene_(scene) {}
    std::shared_ptr<GameObject> find_object(std::string_view path) const override;
    MaterialRef find_material(std::string_view name) const override;
    TemplateRef find_template(std::string_view name) const override;
    const ClassInfo* find_class(std::string_view name) const override;
    std::vector<std::shared_ptr<Component>> components_of(const ClassInfo& info) const override;

protected:
    Scene& scene_;
};

// ---------------------------------------------------------------------------------------------------
// Reading and writing fields by name, for play scripts and the inspector.

// The first component of `object` whose class is `info`.
Component* find_component(const GameObject& object, const ClassInfo& info);
// The value of field `field` of `c`, through its class table; nullopt when the class has no such field.
std::optional<FieldValue> read_field(const Component& c, std::string_view field);
// Sets field `field` of `c` (state included, for scripts and the inspector) from a scene-file value,
// read as the loader reads it; paths name objects of the component's scene.
LoadError write_field(Component& c, std::string_view field, const Json& value);

} // namespace vantor
