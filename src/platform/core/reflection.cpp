/*
 * Turns JSON values into component fields and fields back into printable text, and keeps the list
 * of component classes this works from. write_field() looks a field up in the component's
 * ClassInfo and runs that field's loader, with a SceneLookup that resolves paths and names against
 * the component's own scene. The loaders return nullopt on success, or a message that tells what
 * was expected and what was found. Values read back travel as FieldValue, which to_string() makes
 * printable. Class indexes and registry serials come from counters shared by the whole process.
 */
#include "platform/core/reflection.hpp"

#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/ui.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

namespace vantor {

// Counts from 1, so 0 is not handed out as an index. The counter is atomic, so calls from several
// threads still get different numbers.
std::uint32_t next_class_index() {
    static std::atomic<std::uint32_t> last{0};
    return ++last;
}


std::string to_string(const FieldValue& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "none"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const {
            // The shortest text that reads back as the same double, so 0.1 gives "0.1" rather than
            // the "0.100000" of std::to_string. It fits easily in 64 characters; the fallback only
            // covers a reported error.
            char buf[64];
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
            return ec == std::errc() ? std::string(buf, end) : std::to_string(d);
        }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, v);
}

std::string describe_json(const Json& j) {
    // With the replace handler, a string that is not valid UTF-8 gets replacement characters; the
    // default handler would throw while an error message is being built.
    std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Keeps messages to one short line: 61 bytes or more become the first 57 and three dots, 60 in
    // all.
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

std::string object_label(const GameObject* o) {
    return o ? o->path() : std::string("none");
}

namespace {

std::string expected(const std::string& label, const Json& j) {
    return "expected " + label + ", found " + describe_json(j);
}

// A number that a float holds (a double past the float range would turn into infinity).
bool read_float(const Json& j, float& out) {
    // The range is checked as a double, before narrowing: 1e39 is a fine double but is refused
    // here. is_number() must come first, since get<double>() throws for a string or an array.
    if (!j.is_number() || std::abs(j.get<double>()) > std::numeric_limits<float>::max()) return false;
    out = j.get<float>();
    return true;
}

// Reads an array of exactly N numbers into N consecutive floats at `out`. They are gathered in a
// local array first, so a bad third entry does not leave the first two changed.
template <int N> LoadError load_numbers(const Json& j, const std::string& label, float* out) {
    if (!j.is_array() || j.size() != N) return expected(label, j);
    float v[N];
    for (int i = 0; i < N; ++i)
        if (!read_float(j[static_cast<std::size_t>(i)], v[i])) return expected(label, j);
    std::copy(v, v + N, out);
    return std::nullopt;
}

// The g format keeps six significant digits, so the text is for reading and is not exact: 1234567
// comes out as 1.23457e+06.
std::string numbers_text(const float* v, int n) {
    std::string s = "[";
    for (int i = 0; i < n; ++i)
        s += fmt::format("{}{:g}", i ? ", " : "", v[i]);
    return s + "]";
}

} // namespace

LoadError FieldTraits<float>::load(const Json& j, LoadContext&, float& v) {
    if (!read_float(j, v)) return expected(label(), j);
    return std::nullopt;
}

LoadError FieldTraits<std::int32_t>::load(const Json& j, LoadContext&, std::int32_t& v) {
    // Unsigned first: is_number_integer() holds for unsigned values too, which read as int64 would wrap.
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        // 2147483647 passes; 2147483648 skips the assignment and ends at the error below, leaving
        // `v` as it was.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            v = static_cast<std::int32_t>(u);
            return std::nullopt;
        }
    } else if (j.is_number_integer()) {
        // Parsed text gets here with negative numbers, as the parser stores the others as
        // unsigned; a Json built in code from a signed int may hold any sign. A number written as
        // 3.0 is a float to the library and matches neither branch.
        const auto i = j.get<std::int64_t>();
        if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max()) {
            v = static_cast<std::int32_t>(i);
            return std::nullopt;
        }
    }
    return "expected " + label() + " (32-bit), found " + describe_json(j);
}

LoadError FieldTraits<bool>::load(const Json& j, LoadContext&, bool& v) {
    if (!j.is_boolean()) return expected(label(), j);
    v = j.get<bool>();
    return std::nullopt;
}

LoadError FieldTraits<std::string>::load(const Json& j, LoadContext&, std::string& v) {
    if (!j.is_string()) return expected(label(), j);
    v = j.get<std::string>();
    return std::nullopt;
}

LoadError FieldTraits<glm::vec2>::load(const Json& j, LoadContext&, glm::vec2& v) {
    // Passing the address of x relies on the vector's components lying next to each other as plain
    // floats; the vec3 and vec4 versions and the value() functions do the same.
    return load_numbers<2>(j, label(), &v.x);
}
FieldValue FieldTraits<glm::vec2>::value(const glm::vec2& v) {
    return numbers_text(&v.x, 2);
}
LoadError FieldTraits<glm::vec3>::load(const Json& j, LoadContext&, glm::vec3& v) {
    return load_numbers<3>(j, label(), &v.x);
}
FieldValue FieldTraits<glm::vec3>::value(const glm::vec3& v) {
    return numbers_text(&v.x, 3);
}
LoadError FieldTraits<glm::vec4>::load(const Json& j, LoadContext&, glm::vec4& v) {
    return load_numbers<4>(j, label(), &v.x);
}
FieldValue FieldTraits<glm::vec4>::value(const glm::vec4& v) {
    return numbers_text(&v.x, 4);
}

// A rotation is written as three Euler angles in degrees, not as four quaternion numbers. Only the
// quaternion is stored, so value() works the angles out again and may show a different triple for
// the same rotation.
LoadError FieldTraits<glm::quat>::load(const Json& j, LoadContext&, glm::quat& v) {
    glm::vec3 euler;
    if (auto err = load_numbers<3>(j, label(), &euler.x)) return err;
    v = quat_from_euler_deg(euler);
    return std::nullopt;
}
FieldValue FieldTraits<glm::quat>::value(const glm::quat& v) {
    const glm::vec3 euler = euler_deg_from_quat(v);
    return numbers_text(&euler.x, 3);
}

// Accepts three or four numbers, each from 0 to 1 inclusive. The fourth starts at 1, so [1, 0.5,
// 0] loads as (1, 0.5, 0, 1), and value() then shows all four. `v` is assigned only after every
// entry has passed.
LoadError ColourKind::load(const Json& j, LoadContext&, glm::vec4& v) const {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return expected(label(), j);
    glm::vec4 c{1.0f};
    for (std::size_t i = 0; i < j.size(); ++i) {
        float x = 0;
        if (!read_float(j[i], x) || x < 0.0f || x > 1.0f) return expected(label(), j);
        c[static_cast<glm::length_t>(i)] = x;
    }
    v = c;
    return std::nullopt;
}
FieldValue ColourKind::value(const glm::vec4& v) const {
    return numbers_text(&v.x, 4);
}

// null clears the reference and counts as success. A value that is not a string, or a path that
// names no object, is an error and leaves the old reference in place.
LoadError FieldTraits<ObjRef>::load(const Json& j, LoadContext& ctx, ObjRef& v) {
    if (j.is_null()) {
        v.reset();
        return std::nullopt;
    }
    if (!j.is_string()) return expected(label(), j);
    auto o = ctx.find_object(j.get<std::string>());
    if (!o) return expected(label(), j) + ", which names no object";
    v = o;
    return std::nullopt;
}

// Shared loader for references to a component: the JSON names the object, and `find` picks the
// component on it. `kind` serves only the error text.
LoadError load_component_ref(const Json& j, LoadContext& ctx, std::string_view kind,
                             const std::function<std::shared_ptr<Component>(GameObject&)>& find,
                             std::shared_ptr<Component>& out) {
    const std::string what = "the path of an object with a " + std::string(kind);
    if (j.is_null()) {
        out.reset();
        return std::nullopt;
    }
    if (!j.is_string()) return expected(what, j);
    auto o = ctx.find_object(j.get<std::string>());
    if (!o) return expected(what, j) + ", which names no object";
    // Assigned before the test, so an object without such a component leaves `out` empty, while
    // the earlier errors leave it unchanged.
    out = find(*o);
    if (!out) return expected(what, j) + ", which has none";
    return std::nullopt;
}

LoadError FieldTraits<MaterialRef>::load(const Json& j, LoadContext& ctx, MaterialRef& v) {
    if (j.is_null()) {
        v.reset();
        return std::nullopt;
    }
    if (!j.is_string()) return expected(label(), j);
    // An unknown name also empties `v`, since the lookup result is stored before it is tested; the
    // template loader below works the same way.
    v = ctx.find_material(j.get<std::string>());
    if (!v) return "expected " + label() + " of the scene's materials, found " + describe_json(j);
    return std::nullopt;
}

LoadError FieldTraits<TemplateRef>::load(const Json& j, LoadContext& ctx, TemplateRef& v) {
    if (j.is_null()) {
        v.reset();
        return std::nullopt;
    }
    if (!j.is_string()) return expected(label(), j);
    v = ctx.find_template(j.get<std::string>());
    if (!v) return "expected " + label() + " of the scene's templates, found " + describe_json(j);
    return std::nullopt;
}

// Gives the position of the name in `names`, so that list must be in the order the caller maps
// indexes back to values. The match is exact, including case, and `index` is untouched on failure.
LoadError load_enum_name(const Json& j, const std::string& label, const std::vector<std::string>& names,
                         std::size_t& index) {
    if (j.is_string())
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == j.get<std::string>()) {
                index = i;
                return std::nullopt;
            }
    return expected(label, j);
}

// The pointer refers to the string inside `j`, without a copy, so it must not be used after `j` is
// changed or destroyed.
const std::string* json_text(const Json& j) {
    return j.is_string() ? &j.get_ref<const std::string&>() : nullptr;
}

// `size` runs once before any entry, also with 0 for an empty array, so that `entry` can write
// into slots that already exist. The first bad entry stops the loop with its index in front, as in
// "entry 2: expected ...", and entries before it stay loaded.
LoadError load_list(const Json& j, const std::string& label, const std::function<void(std::size_t)>& size,
                    const std::function<LoadError(std::size_t, const Json&)>& entry) {
    if (!j.is_array()) return expected(label, j);
    size(j.size());
    for (std::size_t i = 0; i < j.size(); ++i)
        if (auto err = entry(i, j[i])) return "entry " + std::to_string(i) + ": " + *err;
    return std::nullopt;
}

std::string_view arg_kind_label(ArgKind kind) {
    switch (kind) {
    case ArgKind::none:
        return "no argument";
    case ArgKind::integer:
        return "a whole number";
    case ArgKind::text:
        return "a text";
    case ArgKind::boolean:
        return "true or false";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

// nullopt means the text does not fit the kind; an empty HandlerArg is a success that carries no
// argument. Callers must keep the two apart.
std::optional<HandlerArg> parse_handler_arg(ArgKind kind, std::string_view text) {
    switch (kind) {
    case ArgKind::none:
        if (text.empty()) return HandlerArg{};
        return std::nullopt;
    case ArgKind::integer: {
        std::int32_t v = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // from_chars stops at the first character it cannot use and still reports success, so
        // "12px" is caught only by comparing `end`. 2147483648 fails through `ec`, and a leading
        // space or plus sign is not accepted.
        if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
        return HandlerArg{v};
    }
    case ArgKind::text:
        return HandlerArg{std::string(text)};
    case ArgKind::boolean:
        if (text == "true") return HandlerArg{true};
        if (text == "false") return HandlerArg{false};
        return std::nullopt;
    }
    return std::nullopt;
}

// The JSON counterpart of parse_handler_arg(), with the same meaning of nullopt. Nothing is
// converted between types: the string "5" is not an integer, and 1 is not a boolean.
std::optional<HandlerArg> json_handler_arg(ArgKind kind, const Json& j) {
    switch (kind) {
    case ArgKind::none:
        if (j.is_null()) return HandlerArg{};
        return std::nullopt;
    case ArgKind::integer:
        if (j.is_number_unsigned()) { // also an "integer" to the library; as int64 it would wrap
            const auto u = j.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                return HandlerArg{static_cast<std::int32_t>(u)};
        } else if (j.is_number_integer()) {
            const auto i = j.get<std::int64_t>();
            if (i >= std::numeric_limits<std::int32_t>::min() &&
                i <= std::numeric_limits<std::int32_t>::max())
                return HandlerArg{static_cast<std::int32_t>(i)};
        }
        return std::nullopt;
    case ArgKind::text:
        if (j.is_string()) return HandlerArg{j.get<std::string>()};
        return std::nullopt;
    case ArgKind::boolean:
        if (j.is_boolean()) return HandlerArg{j.get<bool>()};
        return std::nullopt;
    }
    return std::nullopt;
}

// A linear search; the result points into `fields`, so it holds only while that list is unchanged.
// static_field() and handler() work alike.
const FieldInfo* ClassInfo::field(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const StaticInfo* ClassInfo::static_field(std::string_view n) const {
    for (const auto& s : statics)
        if (s.name == n) return &s;
    return nullptr;
}

const HandlerInfo* ClassInfo::handler(std::string_view n) const {
    for (const auto& h : handlers)
        if (h.name == n) return &h;
    return nullptr;
}

// Finds which field of `c` lies at an address. `locate` gives nullopt when the address is not the
// field's, a negative number for the field itself, or an entry's index, so index 2 in a field
// named doors gives "doors[2]". Fields without a `cast` are skipped, and an empty string means
// that no field matched.
std::string ClassInfo::field_name_at(const Component& c, const void* address) const {
    for (const auto& f : fields) {
        if (!f.cast) continue;
        const void* self = f.cast(const_cast<Component&>(c));
        if (auto at = f.locate(self, address))
            return *at < 0 ? f.name : f.name + "[" + std::to_string(*at) + "]";
    }
    return {};
}

std::string_view Component::type_name() const {
    return class_info().name;
}

namespace {
// One counter serves all registries, so two registries do not share a serial, and one that has
// changed does not return to an earlier value.
std::uint64_t next_registry_serial() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}
} // namespace

ClassRegistry::ClassRegistry() : serial_(next_registry_serial()) {
    register_builtin_components(*this);
}

// The first class registered under a name wins; a later one with that name is dropped from both
// the map and the order. Only the pointer is kept, so `info` must outlive the registry. The serial
// changes even when nothing was added.
void ClassRegistry::add_info(const ClassInfo* info) {
    if (by_name_.emplace(info->name, info).second) order_.push_back(info);
    serial_ = next_registry_serial();
}

void ClassRegistry::add_system(EngineSystemFactory factory) {
    // The same factory is kept once, however many classes ask for it.
    if (std::find(systems_.begin(), systems_.end(), factory) == systems_.end()) systems_.push_back(factory);
    serial_ = next_registry_serial();
}

const ClassInfo* ClassRegistry::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

// Runs in registration order. It can be const because the registry's own lists do not change, only
// the statics they describe.
void ClassRegistry::reset_statics() const {
    for (const ClassInfo* c : order_)
        for (const auto& s : c->statics)
            s.reset();
}

std::shared_ptr<GameObject> SceneLookup::find_object(std::string_view path) const {
    GameObject* o = scene_.find_path(path);
    // shared_from_this() needs the object to be owned by a shared_ptr already.
    return o ? o->shared_from_this() : nullptr;
}

MaterialRef SceneLookup::find_material(std::string_view name) const {
    return scene_.material(name);
}

TemplateRef SceneLookup::find_template(std::string_view name) const {
    return scene_.find_template(name);
}

const ClassInfo* SceneLookup::find_class(std::string_view name) const {
    return scene_.engine().classes().find(name);
}

std::vector<std::shared_ptr<Component>> SceneLookup::components_of(const ClassInfo& info) const {
    std::vector<std::shared_ptr<Component>> out;
    scene_.for_each([&](GameObject& g) {
        for (const auto& c : g.components())
            if (&c->class_info() == &info) out.push_back(c);
        return true;
    });
    return out;
}

// Returns the first match in the object's component order, or null. The pointer does not own the
// component, which must stay on the object while it is used.
Component* find_component(const GameObject& object, const ClassInfo& info) {
    for (const auto& c : object.components())
        if (&c->class_info() == &info) return c.get();
    return nullptr;
}

// nullopt means the class has no such field, which differs from a field whose value prints as
// "none".
std::optional<FieldValue> read_field(const Component& c, std::string_view field) {
    const FieldInfo* f = c.class_info().field(field);
    if (!f) return std::nullopt;
    return f->value(c);
}

LoadError write_field(Component& c, std::string_view field, const Json& value) {
    const ClassInfo& info = c.class_info();
    const FieldInfo* f = info.field(field);
    if (!f) return info.name + " has no field \"" + std::string(field) + "\"";
    // References in `value` are resolved in the scene that `c` belongs to, so the component must
    // be in its scene before its fields are written by this call.
    SceneLookup lookup(c.scene());
    return f->load(c, value, lookup);
}

} // namespace vantor
