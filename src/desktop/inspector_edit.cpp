/*
 * Turns typed text into JSON and feeds it to the loaders of the class tables. The label a field's
 * table gives picks its editor, and the editor decides how the text becomes JSON. The field's
 * loader then takes or refuses that JSON; for a component, the class check follows on the changed
 * object. Store keys skip JSON and are parsed as integers. A refusal returns false with the reason
 * in `error`, which success clears.
 */
#include "inspector_edit.hpp"

#include "platform/core/components.hpp"
#include "platform/core/progress_store.hpp"
#include "platform/core/scene.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>

namespace vantor {

namespace {

// Blank text has to leave early: substr starting at npos would throw std::out_of_range.
std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// The JSON value a scene file would hold for `text` typed into a field shown as `editor`. Text that
// is not JSON goes through as a string, so that the field's own loader says what it expected.
Json edit_json(FieldEditor editor, std::string_view typed) {
    const std::string text = trimmed(typed);
    switch (editor) {
    case FieldEditor::text:
    case FieldEditor::enumeration:
        // Neither trimmed nor parsed: spaces at the ends are kept, and 12 stays the text "12".
        return Json(std::string(typed));
    case FieldEditor::reference:
        return text.empty() || text == "none" ? Json(nullptr) : Json(text);
    case FieldEditor::vector:
    case FieldEditor::rgba:
        if (!text.starts_with('[')) { // "1, 2, 3" or "1 2 3"
            std::string list = "[";
            bool gap = false;
            for (char ch : text) {
                const bool sep = ch == ',' || ch == ' ' || ch == '\t';
                if (sep) {
                    // A separator is only remembered, then written before the next character, so
                    // repeated ones count once and those at either end vanish: "1, 2 3," becomes
                    // "[1, 2, 3]".
                    gap = list.size() > 1;
                    continue;
                }
                if (gap) list += ", ";
                gap = false;
                list += ch;
            }
            Json j = Json::parse(list + "]", nullptr, false);
            return j.is_discarded() ? Json(text) : j;
        }
        [[fallthrough]];
    default: {
        Json j = Json::parse(text, nullptr, false);
        return j.is_discarded() ? Json(text) : j;
    }
    }
}

// The JSON of a value as the field reads it, to put a refused edit back.
Json value_json(FieldEditor editor, const FieldValue& v) {
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    // Text goes back through the same editor, so a vector or reference held as text becomes a list
    // or null again, not a plain string.
    if (const auto* s = std::get_if<std::string>(&v)) return edit_json(editor, *s);
    return nullptr;
}

bool refuse(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

} // namespace

// Labels are matched by their exact or opening words, so one reworded in the class tables drops
// its field to fixed.
FieldEditor editor_for(const FieldInfo& field) {
    if (field.is_list) return FieldEditor::fixed;
    const std::string label = field.label();
    if (label == "a number") return FieldEditor::number;
    if (label == "a whole number") return FieldEditor::whole;
    if (label == "true or false") return FieldEditor::boolean;
    if (label == "a text" || label == "a material name" || label == "a template name")
        return FieldEditor::text;
    if (label.starts_with("a colour")) return FieldEditor::rgba;
    if (label == "a list of 2 numbers" || label == "a list of 3 numbers" || label == "a list of 4 numbers" ||
        label == "a list of 3 angles in degrees")
        return FieldEditor::vector;
    if (label.starts_with("one of ")) return FieldEditor::enumeration;
    if (label == "an object path" || label.starts_with("the path of an object with a"))
        return FieldEditor::reference;
    return FieldEditor::fixed;
}

std::vector<std::string> enum_choices(const FieldInfo& field) {
    std::vector<std::string> out;
    const std::string label = field.label();
    if (!label.starts_with("one of ")) return out;
    // Skips the 7 characters of "one of ". From "one of low, high" the loop takes "low", steps
    // over the comma and space, takes "high" and stops.
    std::string_view rest = std::string_view(label).substr(7);
    while (!rest.empty()) {
        const auto comma = rest.find(", ");
        out.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 2);
    }
    return out;
}

// Matches the same labels as editor_for, so a new vector label belongs in both.
int vector_size(const FieldInfo& field) {
    const std::string label = field.label();
    if (label.starts_with("a colour")) return 4;
    if (label == "a list of 2 numbers") return 2;
    if (label == "a list of 3 numbers" || label == "a list of 3 angles in degrees") return 3;
    if (label == "a list of 4 numbers") return 4;
    return 0;
}

std::string field_text(const FieldValue& value) {
    return to_string(value);
}

bool apply_field_edit(Component& c, std::string_view field, std::string_view text, std::string& error) {
    const ClassInfo& info = c.class_info();
    const FieldInfo* f = info.field(field);
    if (!f) return refuse(error, info.name + " has no field \"" + std::string(field) + "\"");
    const FieldEditor editor = editor_for(*f);
    if (editor == FieldEditor::fixed) return refuse(error, f->name + ": " + f->label() + ", not edited here");
    // Read before the write, because the class check runs only once the new value is in place and
    // may still refuse it.
    const FieldValue before = f->value(c);
    if (auto err = write_field(c, field, edit_json(editor, text)))
        return refuse(error, f->name + ": " + *err);
    if (info.check)
        if (auto err = info.check(c)) {
            write_field(c, field, value_json(editor, before));
            return refuse(error, *err);
        }
    error.clear();
    return true;
}

bool apply_transform_edit(GameObject& object, std::string_view field, std::string_view text,
                          std::string& error) {
    const ClassInfo& info = transform_info();
    const FieldInfo* f = info.field(field);
    if (!f) return refuse(error, "Transform has no field \"" + std::string(field) + "\"");
    // The loader writes straight into the transform instead of going through write_field, and
    // info.check is not consulted here.
    SceneLookup lookup(object.scene());
    if (auto err = f->load_at(&object.transform(), edit_json(editor_for(*f), text), lookup))
        return refuse(error, f->name + ": " + *err);
    error.clear();
    return true;
}

bool apply_store_edit(ProgressStore& store, std::string_view key, std::string_view text, std::string& error) {
    const std::string t = trimmed(text);
    if (key.empty()) return refuse(error, "a key needs a name");
    // Parsed as 64 bits so that 3000000000 is read whole and refused below with the allowed range
    // in the message.
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The end test refuses leftovers: "12abc" and "1.5" both stop before the end of the text.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        return refuse(error, "expected a whole number, found \"" + t + "\"");
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return refuse(error, "expected a whole number from -2147483648 to 2147483647, found " + t);
    store.set_int(key, static_cast<std::int32_t>(v));
    error.clear();
    return true;
}

} // namespace vantor
