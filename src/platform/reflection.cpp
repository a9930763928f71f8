/*
 * Converts JSON values into typed C++ fields and field values back into text, and looks up entries
 * of the class tables. Each loader returns nullopt on success and otherwise a message of the form
 * "expected ..., found ...", built from its label and a shortened dump of the value. References
 * resolve through the LoadContext passed in, so whatever a field names must be findable there
 * before its loader runs. Handler arguments follow the same idea, with nullopt meaning that the
 * word or value does not fit.
 */
#include "reflection.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace vantor {

std::string to_string(const FieldValue& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "none"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const {
            char buf[64];
            // Without a precision, to_chars writes the shortest digits that read back as the same
            // double: 0.1 gives "0.1". A float field is widened first, so 0.1f shows as
            // 0.10000000149011612.
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
            return ec == std::errc() ? std::string(buf, end) : std::to_string(d);
        }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, v);
}

std::string describe_json(const Json& j) {
    std::string s = j.dump();
    // The limit counts bytes: 60 stay whole, while 61 become the first 57 plus three dots, 60
    // again.
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

std::string object_label(const GameObject* o) {
    return o ? o->path() : std::string("none");
}

LoadError FieldTraits<float>::load(const Json& j, LoadContext&, float& v) {
    // A double beyond the float range would turn into infinity (or worse, undefined behaviour).
    if (!j.is_number() || std::abs(j.get<double>()) > std::numeric_limits<float>::max())
        return "expected " + label() + ", found " + describe_json(j);
    // Nothing is written to v before this point, so a refused value leaves the field as it was.
    v = j.get<float>();
    return std::nullopt;
}

LoadError FieldTraits<std::int32_t>::load(const Json& j, LoadContext&, std::int32_t& v) {
    // Unsigned first: is_number_integer() holds for unsigned values too, which read as int64 would wrap.
    if (j.is_number_unsigned()) {
        // 3000000000 arrives here, exceeds 2147483647 and drops past the signed branch to the
        // message at the end.
        const auto u = j.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            v = static_cast<std::int32_t>(u);
            return std::nullopt;
        }
    } else if (j.is_number_integer()) {
        // Parsed negatives such as -5 take this branch. A number written 2.0 is a float to the
        // library, so it is refused although it is whole.
        const auto i = j.get<std::int64_t>();
        if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max()) {
            v = static_cast<std::int32_t>(i);
            return std::nullopt;
        }
    }
    return "expected " + label() + " (32-bit), found " + describe_json(j);
}

// There is no conversion from other types: 0, 1 and "true" in quotes are all refused.
LoadError FieldTraits<bool>::load(const Json& j, LoadContext&, bool& v) {
    if (!j.is_boolean()) return "expected " + label() + ", found " + describe_json(j);
    v = j.get<bool>();
    return std::nullopt;
}

LoadError FieldTraits<std::string>::load(const Json& j, LoadContext&, std::string& v) {
    if (!j.is_string()) return "expected " + label() + ", found " + describe_json(j);
    v = j.get<std::string>();
    return std::nullopt;
}

LoadError FieldTraits<ObjRef>::load(const Json& j, LoadContext& ctx, ObjRef& v) {
    if (j.is_null()) {
        // An explicit null clears the reference and counts as success; it is not the same as
        // leaving the key out, which never gets here.
        v.reset();
        return std::nullopt;
    }
    if (!j.is_string()) return "expected " + label() + ", found " + describe_json(j);
    auto o = ctx.find_object(j.get<std::string>());
    if (!o) return "expected " + label() + ", found " + describe_json(j) + ", which names no object";
    // Assigned only once the object is found, so a bad path keeps the earlier reference.
    v = o;
    return std::nullopt;
}

// The untyped half of loading a Ref<T>: `find` hides T behind Component, and the template that
// calls this casts `out` back. That caller copies `out` only when no error comes back, because a
// failed `find` leaves it null.
LoadError load_component_ref(const Json& j, LoadContext& ctx, std::string_view kind,
                             const std::function<std::shared_ptr<Component>(GameObject&)>& find,
                             std::shared_ptr<Component>& out) {
    const std::string what = "the path of an object with a " + std::string(kind);
    if (j.is_null()) {
        out.reset();
        return std::nullopt;
    }
    if (!j.is_string()) return "expected " + what + ", found " + describe_json(j);
    auto o = ctx.find_object(j.get<std::string>());
    if (!o) return "expected " + what + ", found " + describe_json(j) + ", which names no object";
    out = find(*o);
    if (!out) return "expected " + what + ", found " + describe_json(j) + ", which has none";
    return std::nullopt;
}

LoadError FieldTraits<MaterialRef>::load(const Json& j, LoadContext& ctx, MaterialRef& v) {
    if (j.is_null()) {
        v.reset();
        return std::nullopt;
    }
    if (!j.is_string()) return "expected " + label() + ", found " + describe_json(j);
    // The lookup result goes straight into v, so an unknown name empties the reference instead of
    // keeping the old one as the ObjRef loader does.
    v = ctx.find_material(j.get<std::string>());
    if (!v) return "expected " + label() + " of the scene's materials, found " + describe_json(j);
    return std::nullopt;
}

LoadError FieldTraits<TemplateRef>::load(const Json& j, LoadContext& ctx, TemplateRef& v) {
    if (j.is_null()) {
        v.reset();
        return std::nullopt;
    }
    if (!j.is_string()) return "expected " + label() + ", found " + describe_json(j);
    v = ctx.find_template(j.get<std::string>());
    if (!v) return "expected " + label() + " of the scene's templates, found " + describe_json(j);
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
    return "?";
}

std::optional<HandlerArg> parse_handler_arg(ArgKind kind, std::string_view text) {
    switch (kind) {
    case ArgKind::none:
        if (text.empty()) return HandlerArg{};
        return std::nullopt;
    case ArgKind::integer: {
        std::int32_t v = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // The whole word must be consumed: "-7" passes, while "12x", "+7", " 7" and 99999999999
        // are refused.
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

// Unlike the script version, this one goes by the JSON type: the text "7" is no whole number here,
// and a missing argument is null, not an empty text.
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

// A linear search in declaration order; the first match wins. The result points into the vector,
// so it holds only while the table is neither changed nor destroyed.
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

// Stores the pointer, not a copy, so the table must outlive the registry. A name already present
// is ignored in both containers, which keeps the first table and leaves order_ without repeats.
void ClassRegistry::add_info(const ClassInfo* info) {
    if (by_name_.emplace(info->name, info).second) order_.push_back(info);
}

const ClassInfo* ClassRegistry::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

// Each `reset` is the function stored in the table entry, which writes the initial value through
// the captured pointer; the entry itself stays usable. That is also why the method can be const
// while the classes' statics change.
void ClassRegistry::reset_statics() const {
    for (const ClassInfo* c : order_)
        for (const auto& s : c->statics)
            s.reset();
}

} // namespace vantor
