#pragma once
// One table per behaviour class: its name, its configured fields in declaration order, its private
// state worth inspecting, its static fields and its public handlers. The scene loader, button
// bindings, play scripts and the inspector all go through this table; nothing else in the code
// knows a field or handler by its string name.

#include "assets.hpp"
#include "behaviour.hpp"
#include "game_object.hpp"
#include "object_ref.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantor {

using Json = nlohmann::json;
using LoadError = std::optional<std::string>;
// A readable value of a field: nothing, a bool, an integer, a number or a text.
using FieldValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;
std::string to_string(const FieldValue& v);

// What a field loader may ask of the scene being built.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    virtual std::shared_ptr<GameObject> find_object(std::string_view path) const = 0;
    virtual MaterialRef find_material(std::string_view name) const = 0;
    virtual TemplateRef find_template(std::string_view name) const = 0;
};

std::string describe_json(const Json& j);      // short text of a JSON value for messages
std::string object_label(const GameObject* o); // its path, or "none"

// The kind name of a component class, as scene files write it.
template <class T> std::string_view component_kind() {
    if constexpr (requires { T::info(); })
        return T::info().name;
    else
        return T::kind;
}

// Field traits: how a C++ type is read from a scene file and shown to inspectors.
template <class T> struct FieldTraits;

template <> struct FieldTraits<float> {
    static std::string label() { return "a number"; }
    static LoadError load(const Json& j, LoadContext&, float& v);
    static FieldValue value(const float& v) { return static_cast<double>(v); }
    static std::vector<GameObject*> objects(const float&) { return {}; }
};
template <> struct FieldTraits<std::int32_t> {
    static std::string label() { return "a whole number"; }
    static LoadError load(const Json& j, LoadContext&, std::int32_t& v);
    static FieldValue value(const std::int32_t& v) { return static_cast<std::int64_t>(v); }
    static std::vector<GameObject*> objects(const std::int32_t&) { return {}; }
};
template <> struct FieldTraits<bool> {
    static std::string label() { return "true or false"; }
    static LoadError load(const Json& j, LoadContext&, bool& v);
    static FieldValue value(const bool& v) { return v; }
    static std::vector<GameObject*> objects(const bool&) { return {}; }
};
template <> struct FieldTraits<std::string> {
    static std::string label() { return "a text"; }
    static LoadError load(const Json& j, LoadContext&, std::string& v);
    static FieldValue value(const std::string& v) { return v; }
    static std::vector<GameObject*> objects(const std::string&) { return {}; }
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
    static std::vector<GameObject*> objects(const MaterialRef&) { return {}; }
};
template <> struct FieldTraits<TemplateRef> {
    static std::string label() { return "a template name"; }
    static LoadError load(const Json& j, LoadContext& ctx, TemplateRef& v);
    static FieldValue value(const TemplateRef& v) { return v ? v->name : std::string("none"); }
    static std::vector<GameObject*> objects(const TemplateRef&) { return {}; }
};

// Finds a component of kind `kind` on the object at the path `j`.
LoadError load_component_ref(const Json& j, LoadContext& ctx, std::string_view kind,
                             const std::function<std::shared_ptr<Component>(GameObject&)>& find,
                             std::shared_ptr<Component>& out);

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

template <class E> struct FieldTraits<std::vector<E>> {
    static std::string label() {
        // "a number" becomes "a list of numbers"; a label without an article is kept whole.
        const std::string e = FieldTraits<E>::label();
        if (e.starts_with("a ")) return "a list of " + e.substr(2) + "s";
        if (e.starts_with("an ")) return "a list of " + e.substr(3) + "s";
        return "a list, each entry " + e;
    }
    static LoadError load(const Json& j, LoadContext& ctx, std::vector<E>& v) {
        if (!j.is_array()) return "expected " + label() + ", found " + describe_json(j);
        std::vector<E> out(j.size());
        for (std::size_t i = 0; i < j.size(); ++i)
            if (auto err = FieldTraits<E>::load(j[i], ctx, out[i]))
                return "entry " + std::to_string(i) + ": " + *err;
        v = std::move(out);
        return std::nullopt;
    }
    static FieldValue value(const std::vector<E>& v) { return static_cast<std::int64_t>(v.size()); }
    static std::vector<GameObject*> objects(const std::vector<E>& v) {
        std::vector<GameObject*> out;
        for (const auto& e : v) {
            auto o = FieldTraits<E>::objects(e);
            out.push_back(o.empty() ? nullptr : o.front());
        }
        return out;
    }
};

struct FieldInfo {
    std::string name;
    // What a scene file must give, for messages. Asked for when needed: a class whose fields refer to
    // its own kind cannot name that kind while its table is still being built.
    std::function<std::string()> label;
    bool configured; // set by scene files; otherwise private state shown to inspectors
    bool is_list;
    std::function<LoadError(Behaviour&, const Json&, LoadContext&)> load;
    std::function<FieldValue(const Behaviour&)> value;
    std::function<std::vector<GameObject*>(const Behaviour&)> objects;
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
    std::function<void(Behaviour&, const HandlerArg&)> call;
};

class ClassInfo {
public:
    std::string name;
    std::function<std::shared_ptr<Behaviour>()> create;
    std::vector<FieldInfo> fields;
    std::vector<StaticInfo> statics;
    std::vector<HandlerInfo> handlers;
    // What the class needs of its configured fields beyond their types (list lengths, say).
    std::function<LoadError(const Behaviour&)> check;

    const FieldInfo* field(std::string_view n) const;
    const StaticInfo* static_field(std::string_view n) const;
    const HandlerInfo* handler(std::string_view n) const;
};

template <class C> class ClassBuilder {
public:
    explicit ClassBuilder(std::string name) {
        info_.name = std::move(name);
        info_.create = [] { return std::make_shared<C>(); };
    }

    template <class T> ClassBuilder& field(std::string name, T C::*member) {
        add_field<T>(std::move(name), member, true);
        return *this;
    }
    // Private state: not in scene files, shown to play scripts and the inspector.
    template <class T> ClassBuilder& state(std::string name, T C::*member) {
        add_field<T>(std::move(name), member, false);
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
                                  [fn](Behaviour& b, const HandlerArg&) { (static_cast<C&>(b).*fn)(); }});
        return *this;
    }
    ClassBuilder& handler(std::string name, void (C::*fn)(int)) {
        info_.handlers.push_back({std::move(name), ArgKind::integer, [fn](Behaviour& b, const HandlerArg& a) {
                                      (static_cast<C&>(b).*fn)(std::get<std::int32_t>(a));
                                  }});
        return *this;
    }
    ClassBuilder& handler(std::string name, void (C::*fn)(const std::string&)) {
        info_.handlers.push_back({std::move(name), ArgKind::text, [fn](Behaviour& b, const HandlerArg& a) {
                                      (static_cast<C&>(b).*fn)(std::get<std::string>(a));
                                  }});
        return *this;
    }
    ClassBuilder& handler(std::string name, void (C::*fn)(bool)) {
        info_.handlers.push_back({std::move(name), ArgKind::boolean, [fn](Behaviour& b, const HandlerArg& a) {
                                      (static_cast<C&>(b).*fn)(std::get<bool>(a));
                                  }});
        return *this;
    }

    ClassBuilder& check(std::function<LoadError(const C&)> fn) {
        info_.check = [fn = std::move(fn)](const Behaviour& b) { return fn(static_cast<const C&>(b)); };
        return *this;
    }

    ClassInfo build() { return std::move(info_); }

private:
    template <class T> void add_field(std::string name, T C::*member, bool configured) {
        using Tr = FieldTraits<T>;
        FieldInfo f;
        f.name = std::move(name);
        f.label = [] { return Tr::label(); };
        f.configured = configured;
        f.is_list = requires(T t) {
            t.size();
        }
        &&!std::is_same_v<T, std::string>;
        f.load = [member](Behaviour& b, const Json& j, LoadContext& ctx) {
            return Tr::load(j, ctx, static_cast<C&>(b).*member);
        };
        f.value = [member](const Behaviour& b) { return Tr::value(static_cast<const C&>(b).*member); };
        f.objects = [member](const Behaviour& b) { return Tr::objects(static_cast<const C&>(b).*member); };
        info_.fields.push_back(std::move(f));
    }

    ClassInfo info_;
};

// Every behaviour class the scenes may use, by name.
class ClassRegistry {
public:
    template <class C> void add() { add_info(&C::info()); }
    void add_info(const ClassInfo* info);
    const ClassInfo* find(std::string_view name) const;
    const std::vector<const ClassInfo*>& all() const { return order_; }
    // Program start: every static field back to its initial value.
    void reset_statics() const;

private:
    std::map<std::string, const ClassInfo*, std::less<>> by_name_;
    std::vector<const ClassInfo*> order_;
};

} // namespace vantor
