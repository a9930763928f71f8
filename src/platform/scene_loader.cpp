/*
 * Turns the text of a scene file into a Scene, or into a list of messages that say where the file
 * is wrong. The text is parsed into a cached JSON document; a Builder then registers materials and
 * templates, creates the object tree, and last runs the queued links that fill component fields.
 * That order lets a field name an object that appears later in the file. Errors are gathered
 * rather than thrown, so one load reports many of them, and a scene is handed out only when there
 * are none. Template copies made during play go through the same Builder.
 */
#include "scene_loader.hpp"

#include "components.hpp"
#include "engine.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>

namespace vantor {

// Neither '/' nor '.' is accepted, so the name stays a single path element when the file name is
// made from it.
bool valid_scene_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    // std::isalnum is undefined for negative values, which a plain char may hold for bytes above
    // 127; hence the cast.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

namespace {

// Errors past this count are only counted, and message() adds the number as a last line.
constexpr std::size_t max_errors = 25;

// Builds objects from their JSON. Every component (and the transform, and materials) is read through
// its class table; fields that name other objects are loaded once every object of the file exists.
class Builder : public SceneLookup {
public:
    Builder(Scene& scene, std::string file) : SceneLookup(scene), file_(std::move(file)) {}

    std::shared_ptr<GameObject> find_object(std::string_view path) const override {
        // Inside a template being built, its own objects come first, under the template root's name.
        for (const auto& r : local_roots_) {
            // For a root named Enemy, "/Enemy/Body/Eye" leaves "Body/Eye" to walk, one child per
            // step. The '/' added to the prefix below keeps "/Enemy2" from being taken for
            // something inside Enemy.
            const std::string prefix = "/" + r->name();
            if (path == prefix) return r;
            if (!path.starts_with(prefix + "/")) continue;
            GameObject* cur = r.get();
            std::string_view rest = path.substr(prefix.size() + 1);
            while (cur && !rest.empty()) {
                const auto slash = rest.find('/');
                cur = cur->find_child(rest.substr(0, slash));
                rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
            }
            // A path that breaks off inside the template is not an error yet: the loop goes on and
            // the scene's own lookup gets the last word.
            if (cur) return cur->shared_from_this();
        }
        return SceneLookup::find_object(path);
    }

    // A message that starts with a JSON path names a place inside the value at `path`.
    void error(std::string path, std::string what) {
        // With path "/objects/0" and what "/speeds: too short", the place becomes
        // "/objects/0/speeds" and the message "too short". Text without ": " is taken as path
        // entirely.
        if (what.starts_with("/")) {
            const auto colon = what.find(": ");
            path += what.substr(0, colon);
            what = colon == std::string::npos ? std::string() : what.substr(colon + 2);
        }
        if (errors_.size() < max_errors)
            errors_.push_back(file_ + ": " + (path.empty() ? "/" : path) + ": " + what);
        else
            ++dropped_;
    }
    // Looking at errors_ alone is enough, since dropped_ grows only once errors_ is full.
    bool ok() const { return errors_.empty(); }
    std::string message() const {
        std::string m;
        for (const auto& e : errors_) {
            if (!m.empty()) m += '\n';
            m += e;
        }
        if (dropped_) m += "\n" + file_ + ": (" + std::to_string(dropped_) + " more errors)";
        return m;
    }

    void build_materials(const Json& j, const std::string& path);
    void build_templates(const Json& j, const std::string& path);
    std::shared_ptr<GameObject> build_object(const Json& j, const std::string& path);
    void run_links() {
        // The list is moved out first, so a link that queued another would not disturb the loop;
        // such a link would wait for the next call. The links hold raw component pointers, so
        // their objects must still be alive here.
        auto links = std::move(links_);
        links_.clear();
        for (auto& l : links)
            l();
    }
    // Replaces the previous root, so only one template's objects are visible to find_object at a
    // time.
    void set_local_root(std::shared_ptr<GameObject> r) { local_roots_ = {std::move(r)}; }
    // An object left out of the tree (its name is taken) lives on until its links have run.
    void keep(std::shared_ptr<GameObject> o) { rejected_.push_back(std::move(o)); }

private:
    using LoadOne = std::function<LoadError(const FieldInfo&, const Json&)>;
    // Checks that `j` is an object whose keys are `extra` or configured fields of `info`.
    bool check_keys(const Json& j, const std::string& path, const std::vector<std::string_view>& extra,
                    const ClassInfo* info);
    // Loads the fields of `info` found in `values`, in the table's order; false after an error.
    bool load_fields(const ClassInfo& info, const Json& values, const std::string& path, const LoadOne& load);
    void build_component(GameObject& o, const Json& j, const std::string& path);

    std::string file_;
    std::vector<std::string> errors_;
    std::size_t dropped_ = 0;
    std::vector<std::function<void()>> links_;
    std::vector<std::shared_ptr<GameObject>> local_roots_;
    std::vector<std::shared_ptr<GameObject>> rejected_;
};

// Reports every bad key instead of stopping at the first. A key that matches a private state field
// gets its own message, because the name is known but scenes may not set it.
bool Builder::check_keys(const Json& j, const std::string& path, const std::vector<std::string_view>& extra,
                         const ClassInfo* info) {
    if (!j.is_object()) {
        error(path, "expected an object, found " + describe_json(j));
        return false;
    }
    bool good = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (std::find(extra.begin(), extra.end(), it.key()) != extra.end()) continue;
        const FieldInfo* f = info ? info->field(it.key()) : nullptr;
        if (f && f->configured) continue;
        good = false;
        if (f) {
            error(path + "/" + it.key(), "field of " + info->name + " is not set by scenes");
            continue;
        }
        std::string list;
        for (auto k : extra)
            list += (list.empty() ? "" : ", ") + std::string(k);
        if (info)
            for (const auto& field : info->fields)
                if (field.configured) list += (list.empty() ? "" : ", ") + field.name;
        error(path + "/" + it.key(), "unknown key; expected one of " + list);
    }
    return good;
}

bool Builder::load_fields(const ClassInfo& info, const Json& values, const std::string& path,
                          const LoadOne& load) {
    // The table's order (a slider's bounds before its value); errors reported in the file's order.
    std::vector<std::pair<std::string, std::string>> problems;
    for (const auto& f : info.fields) {
        if (!f.configured) continue;
        // A key that is absent is no error; the field keeps the value its object was created with.
        auto it = values.find(f.name);
        if (it == values.end()) continue;
        if (auto err = load(f, *it)) problems.emplace_back(f.name, *err);
    }
    // Json keeps the keys of an object sorted, so sorting by field name gives the order in which
    // its other loops meet them.
    std::sort(problems.begin(), problems.end());
    for (auto& [key, what] : problems)
        error(path + "/" + key, what);
    return problems.empty();
}

// Runs before any object is built, so that every lookup by name finds the finished set. A material
// with a bad key or value is left out, and a field that names it then reports an error too.
void Builder::build_materials(const Json& j, const std::string& path) {
    if (!j.is_object()) {
        error(path, "expected an object of materials by name, found " + describe_json(j));
        return;
    }
    const ClassInfo& info = material_info();
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string p = path + "/" + it.key();
        if (!check_keys(*it, p, {}, &info)) continue;
        auto m = std::make_shared<Material>();
        m->name = it.key();
        if (!load_fields(info, *it, p,
                         [&](const FieldInfo& f, const Json& v) { return f.load_at(m.get(), v, *this); }))
            continue;
        scene_.add_material(std::move(m));
    }
}

void Builder::build_templates(const Json& j, const std::string& path) {
    if (!j.is_object()) {
        error(path, "expected an object of templates by name, found " + describe_json(j));
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        auto t = std::make_shared<Template>();
        t->name = it.key();
        // The template gets its own copy of its JSON, so later copies do not depend on the parsed
        // document, which may drop out of the cache.
        t->data = std::make_shared<const Json>(*it);
        // Kept so that errors in a later copy name the same place in the file as errors during
        // loading.
        t->location = path + "/" + it.key();
        scene_.add_template(std::move(t));
    }
}

// Creates the object, its components and, by recursion, its children, but only queues the
// component fields. Null comes back only for bad keys or a bad name, before anything has been
// created; later errors are recorded and the object is still returned, so that the rest of its
// subtree is checked as well.
std::shared_ptr<GameObject> Builder::build_object(const Json& j, const std::string& path) {
    // The object's transform is written on the object itself: "position", "rotation", "scale".
    const ClassInfo& transform = transform_info();
    if (!check_keys(j, path, {"name", "tag", "active", "components", "children"}, &transform)) return nullptr;
    auto name = j.find("name");
    // '/' separates the steps of an object path, so a name containing it could not be found again.
    if (name == j.end() || !name->is_string() || name->get<std::string>().empty() ||
        name->get<std::string>().find('/') != std::string::npos) {
        error(path + "/name", "expected a name without '/', found " +
                                  (name == j.end() ? std::string("nothing") : describe_json(*name)));
        return nullptr;
    }
    auto o = scene_.make_object(name->get<std::string>());
    std::string tag = "Untagged";
    bool active = true;
    if (auto t = j.find("tag"); t != j.end())
        if (auto err = FieldTraits<std::string>::load(*t, *this, tag)) error(path + "/tag", *err);
    if (auto a = j.find("active"); a != j.end())
        if (auto err = FieldTraits<bool>::load(*a, *this, active)) error(path + "/active", *err);
    // A failed load leaves the defaults in place, so these calls get "Untagged" and true after an
    // error.
    o->set_tag(tag);
    o->set_active(active);
    // The transform is filled at once, not through a link. Its result can be ignored because
    // load_fields has already recorded each error.
    load_fields(transform, j, path,
                [&](const FieldInfo& f, const Json& v) { return f.load_at(&o->transform(), v, *this); });

    if (auto cs = j.find("components"); cs != j.end()) {
        if (!cs->is_array()) {
            error(path + "/components", "expected a list of components, found " + describe_json(*cs));
        } else {
            for (std::size_t i = 0; i < cs->size(); ++i)
                build_component(*o, (*cs)[i], path + "/components/" + std::to_string(i));
        }
    }
    if (auto ch = j.find("children"); ch != j.end()) {
        if (!ch->is_array()) {
            error(path + "/children", "expected a list of objects, found " + describe_json(*ch));
        } else {
            std::set<std::string> names;
            for (std::size_t i = 0; i < ch->size(); ++i) {
                const std::string cp = path + "/children/" + std::to_string(i);
                auto c = build_object((*ch)[i], cp);
                if (!c) continue;
                // The name set belongs to this parent only: two objects may both be named Eye if
                // their parents differ.
                if (!names.insert(c->name()).second) {
                    error(cp + "/name", "another child of " + o->name() + " is named \"" + c->name() +
                                            "\"; siblings need different names so that paths are unique");
                    // The child's components have already queued links with raw pointers to them,
                    // so dropping it now would leave those dangling.
                    keep(std::move(c));
                    continue;
                }
                o->add_child(std::move(c));
            }
        }
    }
    return o;
}

// Every component, built in or a behaviour: {"type": CLASS, "enabled": BOOL, ...its fields}, where a
// behaviour's fields sit inside "fields" and a built-in component's beside "type".
void Builder::build_component(GameObject& o, const Json& j, const std::string& path) {
    if (!j.is_object()) {
        error(path, "expected a component object, found " + describe_json(j));
        return;
    }
    auto type_it = j.find("type");
    if (type_it == j.end() || !type_it->is_string()) {
        error(path + "/type", "expected the component's type name");
        return;
    }
    const std::string type = type_it->get<std::string>();
    const ClassInfo* found = find_class(type);
    // A class that is known but has no `create` is refused like an unknown one, since no component
    // can be made from it.
    if (!found || !found->create) {
        error(path + "/type", "unknown component type \"" + type + "\"");
        return;
    }
    const ClassInfo& info = *found;
    // Static because the queued link keeps a pointer to it after this method has returned.
    static const Json no_fields = Json::object();
    std::string values_path = path;
    // The document outlives the links: they run before the loader returns.
    const Json* values = &j;
    if (info.is_behaviour) {
        if (!check_keys(j, path, {"type", "enabled", "fields"}, nullptr)) return;
        auto fields = j.find("fields");
        values = fields == j.end() ? &no_fields : &*fields;
        values_path += "/fields";
        if (!values->is_object()) {
            error(values_path, "expected an object of field values, found " + describe_json(*values));
            return;
        }
        // Unknown fields are recorded without returning, so the component is still created and its
        // remaining values are checked by the link.
        for (auto it = values->begin(); it != values->end(); ++it) {
            const FieldInfo* f = info.field(it.key());
            if (!f)
                error(values_path + "/" + it.key(), "unknown field of " + info.name);
            else if (!f->configured)
                error(values_path + "/" + it.key(), "field of " + info.name + " is not set by scenes");
        }
    } else {
        // The field values sit beside "type" and "enabled" here, and `values` stays at the whole
        // object. load_fields asks only for the table's names, so the two extra keys do no harm.
        if (!check_keys(j, path, {"type", "enabled"}, &info)) return;
    }
    std::shared_ptr<Component> c = info.create();
    bool enabled = true;
    if (auto e = j.find("enabled"); e != j.end())
        if (auto err = FieldTraits<bool>::load(*e, *this, enabled)) error(path + "/enabled", *err);
    c->set_enabled(enabled);
    o.add_component(c);
    // Fields may name objects anywhere in the scene: load them once every object exists.
    Component* raw = c.get();
    // The link captures the builder, the class table and a place in the document by address, so
    // all three must stay put until run_links. values_path is copied because it is a local.
    links_.push_back([this, raw, &info, values, values_path] {
        const bool good = load_fields(info, *values, values_path, [&](const FieldInfo& f, const Json& v) {
            return f.load(*raw, v, *this);
        });
        // The class's own check sees the fields together, so it runs only when each of them
        // loaded; otherwise it would judge values that were never set.
        if (good && info.check)
            if (auto err = info.check(*raw)) error(values_path, *err);
    });
}

// Line and column (from 1) of the byte at `offset` of `text`.
std::string line_column(const std::string& text, std::size_t offset) {
    std::size_t line = 1, col = 1;
    const std::size_t end = std::min(offset, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// Builds the document from the parser's events, so that every problem the parser meets (bad syntax,
// a number no double can hold, nesting too deep for the checks) comes back as a message with its
// line and column instead of an exception.
class DocumentReader {
public:
    // Far deeper than any real scene; deeper nesting would only exhaust the stack of the checks.
    static constexpr std::size_t max_depth = 256;

    // Holds references only, so the text and the root must outlive the reader.
    DocumentReader(const std::string& text, Json& root) : text_(text), root_(root) {}
    const std::optional<std::string>& problem() const { return problem_; }

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    bool number_float(Json::number_float_t v, const std::string&) { return put(v); }
    bool string(std::string& v) { return put(std::move(v)); }
    bool binary(Json::binary_t&) { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(std::string& k) {
        // Repeated keys reuse the same slot, so the last value in the file wins.
        slot_ = &(*open_.back())[k];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::json::exception& e) {
        if (e.id == 406) { // a number out of range: the parser stands just past it
            // With position 12 and the token 1e999, five characters long, the number starts at
            // offset 7.
            const std::size_t start = position >= token.size() ? position - token.size() : 0;
            problem_ = line_column(text_, start) + ": number out of range (" + token + ")";
        } else {
            std::string what = e.what();
            // Cuts off the library's prefix, which carries its own position, so the message has
            // just the one computed here.
            if (auto pos = what.find("syntax error"); pos != std::string::npos) what = what.substr(pos);
            // The position counts the characters read, so the last one read is at position - 1;
            // zero is kept from wrapping around.
            problem_ =
                line_column(text_, position == 0 ? 0 : position - 1) + ": not valid JSON (" + what + ")";
        }
        return false;
    }

private:
    // Returning false tells the parser to stop, so the first problem is the one kept.
    bool fail(std::string message) {
        problem_ = std::move(message);
        return false;
    }
    // Puts a value where the parser stands: at the root when nothing is open, at the end of an
    // open array, or in the slot of the last key. The returned address stays good while the
    // container is open, because an array grows only when it is the innermost one, and objects do
    // not move their entries.
    template <class V> Json* place(V&& v) {
        if (open_.empty()) {
            root_ = Json(std::forward<V>(v));
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.emplace_back(std::forward<V>(v));
            return &parent.back();
        }
        *slot_ = Json(std::forward<V>(v));
        return slot_;
    }
    template <class V> bool put(V&& v) {
        place(std::forward<V>(v));
        return true;
    }
    bool open(Json container) {
        // 256 containers may be open at once; the 257th is refused before it is stored.
        if (open_.size() >= max_depth)
            return fail("nested deeper than " + std::to_string(max_depth) + " levels");
        open_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    const std::string& text_;
    Json& root_;
    std::vector<Json*> open_;
    Json* slot_ = nullptr;
    std::optional<std::string> problem_;
};

// The parsed document of a scene file's text. A scene is loaded again and again (every level start
// reloads Gameplay), so the last few documents are kept by their exact text: the same text gives the
// same document, and only a changed file is parsed again. Comments are allowed: scene files are
// content that people edit.
std::shared_ptr<const Json> parse_document(const std::string& text, std::string& problem) {
    struct Entry {
        std::string text;
        std::shared_ptr<const Json> doc;
    };
    static std::mutex lock;
    static std::vector<Entry> recent; // most recent first
    constexpr std::size_t kept = 4;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Compares whole texts, not names or file times. A hit moves to the front: with A, B, C, D
        // kept, asking for C gives C, A, B, D.
        for (auto it = recent.begin(); it != recent.end(); ++it)
            if (it->text == text) {
                std::rotate(recent.begin(), it, it + 1);
                return recent.front().doc;
            }
    }
    // The lock is not held while parsing, so a long parse does not keep other threads from the
    // cache. A text that fails is not kept and is parsed again next time.
    auto doc = std::make_shared<Json>();
    DocumentReader reader(text, *doc);
    if (!Json::sax_parse(text, &reader, Json::input_format_t::json, true, true)) {
        problem = reader.problem().value_or("not valid JSON");
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(lock);
    recent.insert(recent.begin(), Entry{text, doc});
    // Dropping an entry only gives up the cache's share; a load still using that document keeps it
    // alive through its own pointer.
    if (recent.size() > kept) recent.pop_back();
    return doc;
}

SceneLoadResult build_scene(Engine& engine, const std::string& name, const std::string& text,
                            const std::string& file_label) {
    SceneLoadResult result;
    std::string problem;
    // This shared pointer keeps the document alive for the whole function, as the links point into
    // it.
    const std::shared_ptr<const Json> parsed = parse_document(text, problem);
    if (!parsed) {
        result.error = file_label + ": " + problem;
        return result;
    }
    const Json& doc = *parsed;
    if (!doc.is_object()) {
        result.error = file_label +
                       ": /: expected an object with \"scene\", \"materials\", \"templates\" and \"objects\"";
        return result;
    }
    auto scene = std::make_unique<Scene>(engine, name);
    // Declared after the scene, so it is destroyed first; it refers to the scene and may still
    // hold objects made by it.
    Builder b(*scene, file_label);
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "scene" && it.key() != "materials" && it.key() != "templates" &&
            it.key() != "objects")
            b.error("/" + it.key(), "unknown key; expected one of scene, materials, templates, objects");
    // The name inside the file must match the one asked for, which catches a file copied or
    // renamed without its "scene" entry being changed.
    if (auto s = doc.find("scene"); s == doc.end() || !s->is_string() || s->get<std::string>() != name)
        b.error("/scene", "expected \"" + name + "\", the scene's name, found " +
                              (s == doc.end() ? std::string("nothing") : describe_json(*s)));
    if (auto m = doc.find("materials"); m != doc.end()) b.build_materials(*m, "/materials");
    if (auto t = doc.find("templates"); t != doc.end()) b.build_templates(*t, "/templates");

    auto objects = doc.find("objects");
    if (objects == doc.end() || !objects->is_array()) {
        b.error("/objects", "expected a list of objects");
    } else {
        std::set<std::string> names;
        for (std::size_t i = 0; i < objects->size(); ++i) {
            const std::string p = "/objects/" + std::to_string(i);
            auto o = b.build_object((*objects)[i], p);
            if (!o) continue;
            if (!names.insert(o->name()).second) {
                b.error(p + "/name", "another top-level object is named \"" + o->name() +
                                         "\"; siblings need different names so that paths are unique");
                b.keep(std::move(o));
                continue;
            }
            scene->add_root(std::move(o));
        }
    }
    // Must come after the last root is added and before a template sets a local root, or a scene
    // object's path could resolve to a template's object.
    b.run_links();
    // Templates are built once here, to check them; copies are built again when the game asks.
    if (auto t = doc.find("templates"); t != doc.end() && t->is_object())
        for (auto it = t->begin(); it != t->end(); ++it) {
            // The copy is never added to the scene. It lives as a local root while its links run,
            // until the next template replaces it or the builder goes away.
            auto copy = b.build_object(*it, "/templates/" + it.key());
            if (copy) b.set_local_root(copy);
            b.run_links();
        }
    // The unfinished scene is destroyed on return, so the caller gets either a complete scene or
    // the messages.
    if (!b.ok()) {
        result.error = b.message();
        return result;
    }
    result.scene = std::move(scene);
    return result;
}

} // namespace

SceneLoadResult load_scene_text(Engine& engine, const std::string& name, const std::string& text,
                                const std::string& file_label) {
    // The checks read the document only where they have made sure of its shape; should one still
    // miss, the file is reported as bad rather than the program stopped.
    try {
        return build_scene(engine, name, text, file_label);
    } catch (const nlohmann::json::exception& e) {
        SceneLoadResult result;
        result.error = file_label + ": could not be read (" + e.what() + ")";
        return result;
    }
}

SceneLoadResult load_scene_file(Engine& engine, const std::string& name) {
    SceneLoadResult result;
    // Checked before the path is put together, so a refused name never reaches the file system.
    if (!valid_scene_name(name)) {
        result.error = "scene \"" + name + "\": a scene name is letters, digits and '_' only";
        return result;
    }
    const std::filesystem::path file = engine.scenes_dir() / (name + ".json");
    // Binary mode keeps the bytes as they are in the file, so the offsets behind line and column
    // match it.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        result.error = file.string() + ": cannot be read (scene \"" + name + "\")";
        return result;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return load_scene_text(engine, name, ss.str(), file.string());
}

// Builds one new copy and leaves it to the caller to place in the tree. Errors go to the engine's
// log and give null; a template without data gives null with nothing logged.
std::shared_ptr<GameObject> build_template_copy(Scene& scene, const Template& t) {
    Builder b(scene, "template " + t.name);
    auto copy = t.data ? b.build_object(*t.data, t.location) : nullptr;
    // Set before the links run, so paths starting with the template root's name reach this copy
    // and not a scene object of the same name.
    if (copy) b.set_local_root(copy);
    b.run_links();
    if (!b.ok()) {
        scene.engine().log().error(b.message());
        return nullptr;
    }
    return copy;
}

} // namespace vantor
