#pragma once
// The inspector's edits, apart from its drawing: a field's text as typed, read as a scene file would
// give it and written through the class table, then checked by the table; a refused edit leaves the
// field as it was and says why. Also used without a window (tests).

#include "platform/core/reflection.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

class ProgressStore;

// How a field is shown and typed, from what its table says it takes.
enum class FieldEditor {
    number,      // a number
    whole,       // a whole number
    boolean,     // true or false
    text,        // a text, a material or template name
    vector,      // a list of 2, 3 or 4 numbers, or of 3 angles
    rgba,        // a colour, [r, g, b, a] from 0 to 1
    enumeration, // one of a table of names
    reference,   // an object path
    fixed,       // shown only (lists, bindings, anything else)
};

FieldEditor editor_for(const FieldInfo& field);
// The names an enum field takes, in the table's order; empty for other fields.
std::vector<std::string> enum_choices(const FieldInfo& field);
// How many numbers a vector or colour field holds (2, 3 or 4); 0 for other fields.
int vector_size(const FieldInfo& field);
// The text a field shows: its value as a scene file would hold it.
std::string field_text(const FieldValue& value);

// Sets `field` of `c` from `text`. False with `error` when the text does not fit the field or the
// class's check refuses the result; the field then keeps its value.
bool apply_field_edit(Component& c, std::string_view field, std::string_view text, std::string& error);
// The same for the object's transform (position, rotation, scale).
bool apply_transform_edit(GameObject& object, std::string_view field, std::string_view text,
                          std::string& error);
// Sets a store key to the whole number in `text` (int32).
bool apply_store_edit(ProgressStore& store, std::string_view key, std::string_view text, std::string& error);

} // namespace vantor
