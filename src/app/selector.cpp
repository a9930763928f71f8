/*
 * Turns the text of a selector into a pointer into the running scene, or into null (or false) with
 * a message in `error`. object() checks that a scene runs, cuts off trailing /N steps, lets base()
 * pick a resolver by prefix, and then walks those steps child by child. Class forms narrow down
 * through by_class(), field() and component(), each passing the inner error on unchanged. base(),
 * by_path() and by_button() use the scene pointer without testing it, so they rely on object()
 * having done so. Nothing is cached: each call looks the scene up afresh.
 */
#include "selector.hpp"

#include "platform/core/ui.hpp"

#include <charconv>
#include <vector>

namespace vantor {

namespace {

// The whole text must be one unsigned decimal number: "12" passes, while "", "-1", " 1" and "2x"
// fail, as does a number too large for size_t. `out` may already be written when this returns
// false ("2x" leaves 2), so use it only on true.
bool parse_index(std::string_view s, std::size_t& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Every component of that class in the scene, on or off, in scene order.
std::vector<Component*> components_of(Scene& scene, const ClassInfo& info) {
    std::vector<Component*> out;
    scene.for_each([&](GameObject& o) {
        // Class tables are compared by address, so only components of exactly this class count,
        // not those of a class derived from it. The order gathered here is what gives k its
        // meaning in Class#k.
        for (const auto& c : o.components())
            if (&c->class_info() == &info) out.push_back(c.get());
        return true;
    });
    return out;
}

// Splits "Class#k" into the class and k (nullopt when there is no #k).
bool split_class(std::string_view text, std::string_view& cls, std::optional<std::size_t>& k,
                 std::string& error) {
    // "Door#2" gives cls "Door" and k 2; "Door#" is an error, as the number is empty. Without a
    // '#', hash is npos, substr takes the whole text and k is left as the caller passed it, so it
    // must come in empty. cls is a view into `text` and lives no longer than it.
    const auto hash = text.find('#');
    cls = text.substr(0, hash);
    if (hash == std::string_view::npos) return true;
    std::size_t index = 0;
    if (!parse_index(text.substr(hash + 1), index)) {
        error = "expected Class#k with a number k, found \"" + std::string(text) + "\"";
        return false;
    }
    k = index;
    return true;
}

} // namespace

Component* Selectors::component(std::string_view text, std::string& error) const {
    Scene* scene = engine_.scene();
    if (!scene) {
        error = "no scene is running";
        return nullptr;
    }
    std::string_view cls;
    std::optional<std::size_t> k;
    if (!split_class(text, cls, k, error)) return nullptr;
    const ClassInfo* info = engine_.classes().find(cls);
    if (!info) {
        error = "no behaviour class \"" + std::string(cls) + "\" (nor a component class of that name)";
        return nullptr;
    }
    const auto all = components_of(*scene, *info);
    if (all.empty()) {
        error = "scene " + scene->name() + " has no " + info->name;
        return nullptr;
    }
    // An explicit k is settled before the test for several matches, so Class#0 also works when
    // there is just one.
    if (k) {
        if (*k >= all.size()) {
            error = info->name + "#" + std::to_string(*k) + ": scene " + scene->name() + " has " +
                    std::to_string(all.size()) + " " + info->name;
            return nullptr;
        }
        return all[*k];
    }
    // A bare class name is refused when it is ambiguous instead of taking the first. The message
    // lists each candidate's path with the number to write after '#'.
    if (all.size() > 1) {
        error = "scene " + scene->name() + " has " + std::to_string(all.size()) + " " + info->name +
                "; name one with " + info->name + "#k:";
        for (std::size_t i = 0; i < all.size(); ++i)
            error += " #" + std::to_string(i) + " " + all[i]->game_object().path();
        return nullptr;
    }
    return all.front();
}

Behaviour* Selectors::behaviour(std::string_view text, std::string& error) const {
    Component* c = component(text, error);
    if (!c) return nullptr;
    // component() also finds built-in components; the cast gives null for those, which becomes an
    // error of its own.
    auto* b = dynamic_cast<Behaviour*>(c);
    if (!b) error = std::string(c->type_name()) + " is a component class, not a behaviour class";
    return b;
}

bool Selectors::field(std::string_view text, Component*& owner, const FieldInfo*& info,
                      std::string& error) const {
    // The first dot splits the text, so "Door#1.target" looks up component "Door#1" and then field
    // "target". When the field name is unknown, `owner` is already set, so callers may use the two
    // results only on true.
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) {
        error = "expected Class.field, found \"" + std::string(text) + "\"";
        return false;
    }
    owner = component(text.substr(0, dot), error);
    if (!owner) return false;
    const std::string_view name = text.substr(dot + 1);
    info = owner->class_info().field(name);
    if (!info) {
        error = owner->class_info().name + " has no field \"" + std::string(name) + "\"";
        return false;
    }
    return true;
}

GameObject* Selectors::by_class(std::string_view text, std::string& error) const {
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) {
        Component* c = component(text, error);
        return c ? &c->game_object() : nullptr;
    }
    std::string_view field_part = text.substr(dot + 1);
    std::optional<std::size_t> index;
    if (auto open = field_part.find('['); open != std::string_view::npos) {
        std::size_t i = 0;
        // For "items[12]" the size is 9 and open is 5, so the number is the 9 - 5 - 2 = 2
        // characters from position 6. Testing for the closing ']' first guarantees at least two
        // characters from '[' on, so the subtraction cannot wrap. "items[]" yields an empty number
        // and is refused.
        if (field_part.back() != ']' ||
            !parse_index(field_part.substr(open + 1, field_part.size() - open - 2), i)) {
            error = "expected Class.field[i] with a number i, found \"" + std::string(text) + "\"";
            return nullptr;
        }
        index = i;
        field_part = field_part.substr(0, open);
    }
    Component* owner = nullptr;
    const FieldInfo* info = nullptr;
    // The selector is rebuilt without its [i], because field() would take the brackets as part of
    // the field name. Any #k stays in the part before the dot.
    const std::string head = std::string(text.substr(0, dot)) + "." + std::string(field_part);
    if (!field(head, owner, info, error)) return nullptr;
    const auto objects = info->objects(*owner);
    // Index and field kind must agree: a list needs [i] and a single field must not have one. Past
    // this point, no index means a single field, whose object is the first entry.
    if (info->is_list != index.has_value()) {
        error = head + (info->is_list ? " is a list: name an entry with [i]" : " is not a list");
        return nullptr;
    }
    if (index) {
        if (*index >= objects.size()) {
            error = head + "[" + std::to_string(*index) + "]: the list has " +
                    std::to_string(objects.size()) + " entries";
            return nullptr;
        }
        // An entry may exist and still be null; the error is set so that a null result always
        // carries a reason.
        if (!objects[*index]) error = head + "[" + std::to_string(*index) + "] is not set";
        return objects[*index];
    }
    if (objects.empty()) {
        error = head + " holds no object";
        return nullptr;
    }
    if (!objects.front()) error = head + " is not set";
    return objects.front();
}

GameObject* Selectors::by_path(std::string_view path, std::string& error) const {
    Scene* scene = engine_.scene();
    GameObject* current = nullptr;
    // Drops the leading '/', which the caller has already checked for; substr(1) would throw on an
    // empty path.
    std::string_view rest = path.substr(1);
    std::string walked;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        GameObject* next = nullptr;
        // A null `current` marks the first step, which is matched against the scene's roots by
        // name only, with no fallback to a number.
        if (!current) {
            for (const auto& r : scene->roots())
                if (r->name() == part) {
                    next = r.get(); // the first of that name, as for children
                    break;
                }
        } else {
            next = current->find_child(part);
            std::size_t i = 0;
            // The name is tried first, so a child named "2" wins over the child at index 2.
            if (!next && parse_index(part, i)) next = current->child(i);
        }
        if (!next) {
            error = "no object " + walked + "/" + std::string(part) + " in scene " + scene->name();
            return nullptr;
        }
        walked += "/" + std::string(part);
        current = next;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    // Reached with null only when the path was "/" alone and the loop never ran.
    if (!current) error = "\"/\" names no object";
    return current;
}

GameObject* Selectors::by_button(std::string_view text, std::string& error) const {
    std::string_view call = text;
    std::optional<std::string> arg;
    if (auto open = text.find('('); open != std::string_view::npos) {
        if (text.back() != ')') {
            error = "expected button:Class.Handler(ARG), found \"button:" + std::string(text) + "\"";
            return nullptr;
        }
        // For "Menu.Open(3)" the size is 12 and open is 9, so the argument is the one character at
        // position 10. "Menu.Open()" gives an empty string, which is kept apart from no
        // parentheses at all, where `arg` stays unset and bound_to() gets a null pointer.
        arg = std::string(text.substr(open + 1, text.size() - open - 2));
        call = text.substr(0, open);
    }
    const auto dot = call.find('.');
    if (dot == std::string_view::npos) {
        error = "expected button:Class.Handler, found \"button:" + std::string(text) + "\"";
        return nullptr;
    }
    const std::string_view cls = call.substr(0, dot);
    const std::string_view handler = call.substr(dot + 1);
    GameObject* found = nullptr;
    // Returning false ends the walk, so the first matching button in scene order wins; inactive
    // ones are passed over.
    engine_.scene()->for_each([&](GameObject& o) {
        if (auto* b = o.get_component<Button>();
            b && o.active_in_hierarchy() && b->bound_to(cls, handler, arg ? &*arg : nullptr)) {
            found = &o;
            return false;
        }
        return true;
    });
    if (!found) error = "no active button bound to " + std::string(text);
    return found;
}

GameObject* Selectors::base(std::string_view s, std::string& error) const {
    Scene* scene = engine_.scene();
    if (s.starts_with("/")) return by_path(s, error);
    // The prefixes are tested before the class form, which takes whatever is left. The substr
    // offsets are the prefix lengths and must change along with them.
    if (s.starts_with("name:")) {
        GameObject* o = scene->find_by_name(s.substr(5));
        if (!o) error = "no active object named \"" + std::string(s.substr(5)) + "\"";
        return o;
    }
    if (s.starts_with("tag:")) {
        GameObject* o = scene->find_with_tag(s.substr(4));
        if (!o) error = "no active object tagged \"" + std::string(s.substr(4)) + "\"";
        return o;
    }
    if (s.starts_with("button:")) return by_button(s.substr(7), error);
    return by_class(s, error);
}

GameObject* Selectors::object(std::string_view s, std::string& error) const {
    if (!engine_.scene()) {
        error = "no scene is running";
        return nullptr;
    }
    if (s.empty()) {
        error = "empty selector";
        return nullptr;
    }
    if (s.front() == '/') return by_path(s, error); // paths take numeric child steps themselves
    // Split off the /N child steps; a button's argument may hold a '/', so look past its ')'.
    std::size_t head_end = s.size();
    // In "button:Menu.Open(a/b)/1" the search starts at the ')', so the head is
    // "button:Menu.Open(a/b)" and only "1" is a child step. In the other forms the first '/' ends
    // the head, so a name or tag containing '/' cannot be selected.
    const std::size_t search_from =
        s.starts_with("button:") && s.find(')') != std::string_view::npos ? s.find(')') : 0;
    if (auto slash = s.find('/', search_from); slash != std::string_view::npos) head_end = slash;
    GameObject* o = base(s.substr(0, head_end), error);
    if (!o) return nullptr;
    std::string_view rest = head_end < s.size() ? s.substr(head_end + 1) : std::string_view{};
    // "tag:Enemy/0/2" takes child 0 of the tagged object and then child 2 of that one. Unlike in
    // paths, steps here must be numbers. A single trailing '/' leaves nothing to walk and gives
    // the head's object.
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        std::size_t i = 0;
        if (!parse_index(rest.substr(0, slash), i)) {
            error = "expected /N child steps after " + std::string(s.substr(0, head_end)) + ", found \"" +
                    std::string(rest) + "\"";
            return nullptr;
        }
        GameObject* next = o->child(i);
        if (!next) {
            error = o->path() + " has " + std::to_string(o->children().size()) + " children, no child " +
                    std::to_string(i);
            return nullptr;
        }
        o = next;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    return o;
}

} // namespace vantor
