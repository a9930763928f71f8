#include "platform/core/scene_loader.hpp"

#include "platform/core/components.hpp"
#include "platform/core/engine.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

namespace vantor {

bool valid_scene_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

namespace {

// An included file's name: a scene name, or names of folders of the scenes folder and the file's,
// joined by '/' ("levels/level3"). Nothing can lead out of the scenes folder.
bool valid_include_name(std::string_view name) {
    if (name.size() > 256) return false;
    for (;;) {
        const auto slash = name.find('/');
        if (!valid_scene_name(name.substr(0, slash))) return false;
        if (slash == std::string_view::npos) return true;
        name.remove_prefix(slash + 1);
    }
}

constexpr std::size_t max_errors = 25;
// Bounds that only a broken file reaches. A template that uses itself is caught as such; these stop
// long chains of templates and files, and templates that each use the next many times over (their
// copies multiply), before they exhaust the stack or the memory.
constexpr std::size_t max_use_depth = 16;     // templates used inside each other
constexpr std::size_t max_object_depth = 128; // objects inside each other, through instances too
constexpr std::size_t max_include_depth = 8;  // files included by included files
constexpr std::size_t max_built = 100000;     // objects, components and set values of one load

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
        slot_ = &(*open_.back())[k];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::json::exception& e) {
        if (e.id == 406) { // a number out of range: the parser stands just past it
            const std::size_t start = position >= token.size() ? position - token.size() : 0;
            problem_ = line_column(text_, start) + ": number out of range (" + token + ")";
        } else {
            std::string what = e.what();
            if (auto pos = what.find("syntax error"); pos != std::string::npos) what = what.substr(pos);
            problem_ =
                line_column(text_, position == 0 ? 0 : position - 1) + ": not valid JSON (" + what + ")";
        }
        return false;
    }

private:
    bool fail(std::string message) {
        problem_ = std::move(message);
        return false;
    }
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
    constexpr std::size_t kept = 32; // the scenes and the files they include (the city, each level)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = recent.begin(); it != recent.end(); ++it)
            if (it->text == text) {
                std::rotate(recent.begin(), it, it + 1);
                return recent.front().doc;
            }
    }
    auto doc = std::make_shared<Json>();
    DocumentReader reader(text, *doc);
    if (!Json::sax_parse(text, &reader, Json::input_format_t::json, true, true)) {
        problem = reader.problem().value_or("not valid JSON");
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(lock);
    recent.insert(recent.begin(), Entry{text, doc});
    if (recent.size() > kept) recent.pop_back();
    return doc;
}

// The whole text of a file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// How the names written in one part of a file resolve, and the file that messages about it name.
struct Scope {
    std::string file;
    // Inside a template: its root's own name, under which paths name the copy's own objects
    // ("/City/Lights"), and that copy's root once it is built.
    std::string root_name;
    GameObject* root = nullptr;
};
using ScopePtr = std::shared_ptr<Scope>;

// Where the JSON being built stands: its scope, the templates being expanded around it (outermost
// first), the component classes that instances around it leave out, and the objects above it.
struct Place {
    ScopePtr scope;
    std::vector<const Template*> uses;
    std::vector<const ClassInfo*> without;
    std::size_t depth = 0;
};

// A field value that waits for every object to exist. A value that an instance sets says where it
// was written; the component's own values are where the component is.
struct FieldSource {
    const FieldInfo* field;
    const Json* value;
    const Scope* scope = nullptr; // set values: the scope they were written in
    std::string path;             // set values: the instance's path and template
    std::string label;            // set values: the key in "set" ("Body/Mesh.color")
};

// A component whose fields are loaded once every object of the file exists.
struct PendingComponent {
    Component* component;
    const ClassInfo* info;
    ScopePtr scope;
    std::string path; // of its field values, for the class's check
    std::vector<FieldSource> fields;
};

// The templates a file offers: its own, then those its includes bring, each name once.
struct TemplateTable {
    std::vector<std::shared_ptr<Template>> order;
    std::map<std::string, std::shared_ptr<Template>, std::less<>> by_name;
};

// The template names that `use` nodes of the object tree `j` name.
void uses_in(const Json& j, std::vector<std::string>& out) {
    if (!j.is_object()) return;
    if (auto u = j.find("use"); u != j.end() && u->is_string()) out.push_back(u->get<std::string>());
    if (auto ch = j.find("children"); ch != j.end() && ch->is_array())
        for (const auto& c : *ch)
            uses_in(c, out);
}

// The root's own name in a template's tree (an object or an instance), "" when it has none.
std::string root_name_of(const Json& j) {
    if (!j.is_object()) return {};
    auto n = j.find("name");
    return n != j.end() && n->is_string() ? n->get<std::string>() : std::string();
}

// What a good build did, step by step, written down so that the same files build the same scene
// again without walking and checking their JSON: the objects made and named, their tags, switches,
// transform values and components, where each was placed, and each component's field values (in the
// table's order, with the scope whose paths they resolve in). Values are the documents' own, read
// again at each build: a reused build loads every field from the file just as the first one did.
struct BuildPlan {
    struct Step {
        enum class Kind : std::uint8_t { object, tag, active, transform, component, enabled, child, root };
        Kind kind = Kind::object;
        bool flag = false;   // active, enabled
        std::uint32_t a = 0; // the object (a parent for child; a component for enabled)
        std::uint32_t b = 0; // child: the child
        const FieldInfo* field = nullptr;
        const ClassInfo* info = nullptr;
        const Json* value = nullptr;
        std::string text; // object: its name; tag: the tag
    };
    struct Source {
        const FieldInfo* field;
        const Json* value;
        std::int32_t scope; // -1: paths of the whole scene
    };
    struct Link {
        std::uint32_t component;
        const ClassInfo* info;
        std::vector<Source> sources;
    };
    struct PlanScope {
        std::uint32_t root;
        std::string root_name;
    };

    // What it was built from: the scene, its file and the scenes folder its includes are read from,
    // the classes, the documents (the scene's own, then the files it includes, each with its file)
    // and what the game added.
    std::string name, file_label;
    std::filesystem::path scenes_dir;
    std::uint64_t classes = 0;
    std::vector<std::shared_ptr<const Json>> documents;
    std::vector<std::string> document_files;
    SceneAdditions added;

    const Json* materials = nullptr;
    std::vector<std::shared_ptr<Template>> templates;
    std::vector<Step> steps;
    std::vector<Link> links;
    std::vector<PlanScope> scopes;
    std::uint32_t objects = 0, components = 0;
    // A template's copy: the template, its root, and the templates its instances found by name.
    TemplateRef copied;
    std::uint32_t root = 0;
    std::vector<std::pair<std::string, TemplateRef>> uses;
};

bool same_additions(const SceneAdditions& x, const SceneAdditions& y) {
    auto same_include = [](const SceneAdditions::Include& a, const SceneAdditions::Include& b) {
        return a.name == b.name && a.file == b.file && a.path == b.path;
    };
    auto same_instance = [](const SceneAdditions::Instance& a, const SceneAdditions::Instance& b) {
        return a.parent == b.parent && a.use == b.use && a.name == b.name && a.file == b.file &&
               a.path == b.path;
    };
    return std::equal(x.includes.begin(), x.includes.end(), y.includes.begin(), y.includes.end(),
                      same_include) &&
           std::equal(x.instances.begin(), x.instances.end(), y.instances.begin(), y.instances.end(),
                      same_instance);
}

// While a build is written down: the numbers of its objects, components and scopes.
struct PlanRecorder {
    BuildPlan plan;
    std::unordered_map<const GameObject*, std::uint32_t> objects;
    std::unordered_map<const Component*, std::uint32_t> components;
    std::unordered_map<const Scope*, std::int32_t> scopes;
    bool broken = false; // something was met that the plan cannot say: it is not kept

    std::uint32_t index_of(const GameObject* o) {
        auto it = objects.find(o);
        if (it != objects.end()) return it->second;
        broken = true;
        return 0;
    }
    BuildPlan::Step& step(BuildPlan::Step::Kind kind, const GameObject& o) {
        BuildPlan::Step& s = plan.steps.emplace_back();
        s.kind = kind;
        s.a = index_of(&o);
        return s;
    }
    void object(const GameObject& o) {
        objects.emplace(&o, plan.objects++);
        step(BuildPlan::Step::Kind::object, o).text = o.name();
    }
    void tag(const GameObject& o, const std::string& tag) { step(BuildPlan::Step::Kind::tag, o).text = tag; }
    void active(const GameObject& o, bool active) { step(BuildPlan::Step::Kind::active, o).flag = active; }
    void transform(const GameObject& o, const FieldInfo& f, const Json& v) {
        BuildPlan::Step& s = step(BuildPlan::Step::Kind::transform, o);
        s.field = &f;
        s.value = &v;
    }
    void component(const GameObject& o, const Component& c, const ClassInfo& info, bool enabled) {
        components.emplace(&c, plan.components++);
        BuildPlan::Step& s = step(BuildPlan::Step::Kind::component, o);
        s.info = &info;
        s.flag = enabled;
    }
    void enabled(const Component& c, bool enabled) {
        BuildPlan::Step& s = plan.steps.emplace_back();
        s.kind = BuildPlan::Step::Kind::enabled;
        auto it = components.find(&c);
        if (it == components.end())
            broken = true;
        else
            s.a = it->second;
        s.flag = enabled;
    }
    void child(const GameObject& parent, const GameObject& child) {
        step(BuildPlan::Step::Kind::child, parent).b = index_of(&child);
    }
    void root(const GameObject& o) { step(BuildPlan::Step::Kind::root, o); }
    std::int32_t scope(const Scope* s) {
        if (!s || !s->root || s->root_name.empty()) return -1;
        auto [it, added] = scopes.emplace(s, static_cast<std::int32_t>(plan.scopes.size()));
        if (added) plan.scopes.push_back({index_of(s->root), s->root_name});
        return it->second;
    }
};

const std::vector<std::string_view> object_keys = {"name", "tag", "active", "components", "children"};
const std::vector<std::string_view> instance_keys = {"use", "name",    "tag",        "active",
                                                     "set", "without", "components", "children"};
// Keys of an object below an instance's root that "set" may change besides component fields.
const std::vector<std::string_view> settable_object_keys = {"position", "rotation", "scale", "active", "tag"};

// Builds objects from their JSON. Every component (and the transform, and materials) is read through
// its class table; fields that name other objects are loaded once every object of the file exists.
// An instance ({"use": TEMPLATE, ...}) is the template's tree built in its place, renamed, placed,
// with the values its "set" gives and the parts it adds, as though it were written out there.
class Builder : public SceneLookup {
public:
    Builder(Scene& scene, std::string file) : SceneLookup(scene), file_(std::move(file)) {}

    std::shared_ptr<GameObject> find_object(std::string_view path) const override {
        // Inside a template, its own objects come first, under the template root's name.
        if (const Scope* s = current_; s && s->root && !s->root_name.empty()) {
            const std::string prefix = "/" + s->root_name;
            if (path == prefix) return s->root->shared_from_this();
            if (path.starts_with(prefix + "/")) {
                GameObject* cur = s->root;
                std::string_view rest = path.substr(prefix.size() + 1);
                while (cur && !rest.empty()) {
                    const auto slash = rest.find('/');
                    cur = cur->find_child(rest.substr(0, slash));
                    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
                }
                if (cur) return cur->shared_from_this();
            }
        }
        return SceneLookup::find_object(path);
    }

    // One problem: "FILE: PATH: LABEL: WHAT" (LABEL for a value an instance sets). A message that
    // starts with a JSON path names a place inside the value. The same line twice is one problem.
    void error(const std::string& file, std::string path, std::string what, std::string label = {}) {
        if (what.starts_with("/")) {
            const auto colon = what.find(": ");
            (label.empty() ? path : label) += what.substr(0, colon);
            what = colon == std::string::npos ? std::string() : what.substr(colon + 2);
        }
        note(file + ": " + (path.empty() ? "/" : path) + ": " + (label.empty() ? "" : label + ": ") + what);
    }
    void error(std::string path, std::string what) { error(file_, std::move(path), std::move(what)); }
    void note(std::string line) {
        if (!seen_.insert(line).second) return;
        if (errors_.size() < max_errors)
            errors_.push_back(std::move(line));
        else
            ++dropped_;
    }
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
    // The templates of the file whose document is `doc` (the scene's own file, or an included one):
    // `files` are the files whose includes lead here, the scene's own first.
    void collect_templates(const std::shared_ptr<const Json>& doc, const std::string& file,
                           std::vector<std::string>& files, TemplateTable& out);
    // An include that the game adds (GameHooks::scene_additions), after the file's own.
    void include_added(const SceneAdditions::Include& added, std::vector<std::string>& files,
                       TemplateTable& out) {
        include(Json(added.name), added.path, added.file, files, out);
    }
    // An object, or an instance of a template; `rename` names the root instead of its own name.
    std::shared_ptr<GameObject> build_object(const Json& j, const std::string& path, const Place& place,
                                             const std::string* rename = nullptr);
    // A copy of a template on its own (to check it, or made at run time).
    std::shared_ptr<GameObject> build_template(const Template& t);
    void run_links();
    // The scene that `plan` wrote down, built again into this builder's (empty) scene; false when a
    // value did not load as it did then (the caller then builds from the documents).
    bool replay(const BuildPlan& plan, std::shared_ptr<GameObject>* root = nullptr);
    // Every component of the class in scene order; while links run, from one walk of the scene.
    std::vector<std::shared_ptr<Component>> components_of(const ClassInfo& info) const override;
    // While set, the build is written down as it goes (the scene's own build, not template checks).
    PlanRecorder* recorder = nullptr;
    // An object left out of the tree (its name is taken) lives on until its links have run.
    void keep(std::shared_ptr<GameObject> o) { rejected_.push_back(std::move(o)); }

private:
    using LoadOne = std::function<LoadError(const FieldInfo&, const Json&)>;
    // Checks that `j` is an object whose keys are `extra` or configured fields of `info`.
    bool check_keys(const Json& j, const std::string& file, const std::string& path,
                    const std::vector<std::string_view>& extra, const ClassInfo* info);
    // Loads the fields of `info` found in `values`, in the table's order; false after an error.
    bool load_fields(const ClassInfo& info, const Json& values, const std::string& file,
                     const std::string& path, const LoadOne& load);
    void build_component(GameObject& o, const Json& j, const std::string& path, const Place& place);
    // A transform value of `o`, written down when it loads.
    LoadError load_transform(GameObject& o, const FieldInfo& f, const Json& v) {
        auto err = f.load_at(&o.transform(), v, *this);
        if (!err && recorder) recorder->transform(o, f, v);
        return err;
    }
    void build_children(GameObject& o, const Json& j, const std::string& path, const Place& place);
    std::shared_ptr<GameObject> build_instance(const Json& j, const std::string& path, const Place& place,
                                               const std::string* rename);
    void apply_set(GameObject& root, const Json& set, const std::string& where, const Place& place);
    // Counts what one load builds; false (and one error) past the bound.
    bool spend(const std::string& file, const std::string& path);
    void add_template(TemplateTable& table, std::shared_ptr<Template> t, const std::string& file,
                      const std::string& path);
    void include(const Json& entry, const std::string& path, const std::string& file,
                 std::vector<std::string>& files, TemplateTable& out);
    // The templates of the file NAME in the scenes folder, read once per load (null when it is bad).
    const TemplateTable* included_file(const std::string& name, std::vector<std::string>& files);

    std::string file_;
    std::vector<std::string> errors_;
    std::set<std::string> seen_;
    std::size_t dropped_ = 0;
    std::size_t built_ = 0;
    std::deque<PendingComponent> pending_;
    std::unordered_map<const Component*, PendingComponent*> pending_of_;
    std::vector<ScopePtr> set_scopes_; // the scopes of set values, until their links have run
    const Scope* current_ = nullptr;
    // The scene's components by class while links run (the scene does not change then).
    bool linking_ = false;
    mutable bool by_class_ready_ = false;
    mutable std::unordered_map<const ClassInfo*, std::vector<std::shared_ptr<Component>>> by_class_;
    std::map<std::string, std::unique_ptr<TemplateTable>> included_;

public:
    // The parsed documents the build read, the scene's own first, then its includes as first met,
    // and the files they were read from.
    std::vector<std::shared_ptr<const Json>> documents;
    std::vector<std::string> document_files;

private:
    std::vector<std::shared_ptr<GameObject>> rejected_;
};

bool Builder::spend(const std::string& file, const std::string& path) {
    if (++built_ <= max_built) return true;
    if (built_ == max_built + 1)
        error(file, path,
              "the file builds more than " + std::to_string(max_built) +
                  " objects, components and set values: templates use each other too many times over");
    return false;
}

bool Builder::check_keys(const Json& j, const std::string& file, const std::string& path,
                         const std::vector<std::string_view>& extra, const ClassInfo* info) {
    if (!j.is_object()) {
        error(file, path, "expected an object, found " + describe_json(j));
        return false;
    }
    bool good = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (std::find(extra.begin(), extra.end(), it.key()) != extra.end()) continue;
        const FieldInfo* f = info ? info->field(it.key()) : nullptr;
        if (f && f->configured) continue;
        good = false;
        if (f) {
            error(file, path + "/" + it.key(), "field of " + info->name + " is not set by scenes");
            continue;
        }
        std::string list;
        for (auto k : extra)
            list += (list.empty() ? "" : ", ") + std::string(k);
        if (info)
            for (const auto& field : info->fields)
                if (field.configured) list += (list.empty() ? "" : ", ") + field.name;
        error(file, path + "/" + it.key(), "unknown key; expected one of " + list);
    }
    return good;
}

bool Builder::load_fields(const ClassInfo& info, const Json& values, const std::string& file,
                          const std::string& path, const LoadOne& load) {
    // The table's order (a slider's bounds before its value); errors reported in the file's order.
    std::vector<std::pair<std::string, std::string>> problems;
    for (const auto& f : info.fields) {
        if (!f.configured) continue;
        auto it = values.find(f.name);
        if (it == values.end()) continue;
        if (auto err = load(f, *it)) problems.emplace_back(f.name, *err);
    }
    std::sort(problems.begin(), problems.end());
    for (auto& [key, what] : problems)
        error(file, path + "/" + key, what);
    return problems.empty();
}

void Builder::build_materials(const Json& j, const std::string& path) {
    if (!j.is_object()) {
        error(path, "expected an object of materials by name, found " + describe_json(j));
        return;
    }
    const ClassInfo& info = material_info();
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string p = path + "/" + it.key();
        if (!check_keys(*it, file_, p, {}, &info)) continue;
        auto m = std::make_shared<Material>();
        m->name = it.key();
        if (!load_fields(info, *it, file_, p,
                         [&](const FieldInfo& f, const Json& v) { return f.load_at(m.get(), v, *this); }))
            continue;
        scene_.add_material(std::move(m));
    }
}

void Builder::add_template(TemplateTable& table, std::shared_ptr<Template> t, const std::string& file,
                           const std::string& path) {
    auto [it, added] = table.by_name.emplace(t->name, t);
    if (added) {
        table.order.push_back(std::move(t));
    } else if (it->second != t) { // the same template reached through two includes is one
        error(file, path,
              "template \"" + t->name + "\" is defined twice: at " + it->second->file + ": " +
                  it->second->location + " and at " + t->file + ": " + t->location);
    }
}

void Builder::collect_templates(const std::shared_ptr<const Json>& doc, const std::string& file,
                                std::vector<std::string>& files, TemplateTable& out) {
    if (auto t = doc->find("templates"); t != doc->end()) {
        if (!t->is_object()) {
            error(file, "/templates", "expected an object of templates by name, found " + describe_json(*t));
        } else {
            for (auto it = t->begin(); it != t->end(); ++it) {
                auto tp = std::make_shared<Template>();
                tp->name = it.key();
                tp->data = std::shared_ptr<const Json>(doc, &*it); // shares the parsed document
                tp->location = "/templates/" + it.key();
                tp->file = file;
                add_template(out, std::move(tp), file, "/templates/" + it.key());
            }
        }
    }
    if (auto inc = doc->find("include"); inc != doc->end()) {
        if (!inc->is_array()) {
            error(file, "/include", "expected a list of included files, found " + describe_json(*inc));
            return;
        }
        for (std::size_t i = 0; i < inc->size(); ++i)
            include((*inc)[i], "/include/" + std::to_string(i), file, files, out);
    }
}

// An include: "NAME" (every template of scenes/NAME.json) or {"file": NAME, "templates": [...]}
// (those, and the templates they use).
void Builder::include(const Json& entry, const std::string& path, const std::string& file,
                      std::vector<std::string>& files, TemplateTable& out) {
    const Json* name = &entry;
    const Json* chosen = nullptr;
    std::string name_path = path;
    if (entry.is_object()) {
        if (!check_keys(entry, file, path, {"file", "templates"}, nullptr)) return;
        auto f = entry.find("file");
        if (f == entry.end()) {
            error(file, path + "/file", "expected the included file's name");
            return;
        }
        name = &*f;
        name_path += "/file";
        if (auto t = entry.find("templates"); t != entry.end()) {
            if (!t->is_array() || t->empty()) {
                error(file, path + "/templates",
                      "expected a list of template names, found " + describe_json(*t));
                return;
            }
            chosen = &*t;
        }
    }
    if (!name->is_string() || !valid_include_name(name->get<std::string>())) {
        error(file, name_path,
              "expected the name of a file in the scenes folder (letters, digits and '_', without "
              "\".json\"; in a folder of it, FOLDER/NAME), or {\"file\": NAME, \"templates\": [...]}, "
              "found " +
                  describe_json(*name));
        return;
    }
    const std::string included = name->get<std::string>();
    if (std::find(files.begin(), files.end(), included) != files.end()) {
        std::string chain;
        for (const auto& f : files)
            chain += f + " -> ";
        error(file, name_path, "the files include each other: " + chain + included);
        return;
    }
    if (files.size() > max_include_depth) {
        error(file, name_path,
              "files included inside each other more than " + std::to_string(max_include_depth) + " deep");
        return;
    }
    files.push_back(included);
    const TemplateTable* table = included_file(included, files);
    files.pop_back();
    if (!table) return; // its problem is reported with its own file's name
    if (!chosen) {
        for (const auto& t : table->order)
            add_template(out, t, file, name_path);
        return;
    }
    // The chosen templates, then every template they use, in the order first met.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < chosen->size(); ++i) {
        const Json& n = (*chosen)[i];
        const std::string p = path + "/templates/" + std::to_string(i);
        if (!n.is_string()) {
            error(file, p, "expected a template name, found " + describe_json(n));
        } else if (!table->by_name.contains(n.get<std::string>())) {
            error(file, p, included + ".json has no template \"" + n.get<std::string>() + "\"");
        } else {
            names.push_back(n.get<std::string>());
        }
    }
    std::set<std::string> met;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!met.insert(names[i]).second) continue;
        auto it = table->by_name.find(names[i]);
        if (it == table->by_name.end()) continue; // an unknown template is reported where it is used
        add_template(out, it->second, file, name_path);
        uses_in(*it->second->data, names);
    }
}

const TemplateTable* Builder::included_file(const std::string& name, std::vector<std::string>& files) {
    if (auto it = included_.find(name); it != included_.end()) return it->second.get();
    std::unique_ptr<TemplateTable>& slot = included_[name];
    const std::filesystem::path path = scene_.engine().scenes_dir() / (name + ".json");
    const std::string label = path.string();
    auto text = read_file(path);
    if (!text) {
        note(label + ": cannot be read (included by " + files[files.size() - 2] + ")");
        return nullptr;
    }
    std::string problem;
    auto doc = parse_document(*text, problem);
    if (!doc) {
        note(label + ": " + problem);
        return nullptr;
    }
    documents.push_back(doc);
    document_files.push_back(label);
    if (!doc->is_object()) {
        note(label + ": /: expected an object with \"templates\"");
        return nullptr;
    }
    // Only its templates are used here; the rest of it is checked when it is loaded as a scene.
    for (auto it = doc->begin(); it != doc->end(); ++it)
        if (it.key() != "scene" && it.key() != "include" && it.key() != "materials" &&
            it.key() != "templates" && it.key() != "objects")
            error(label, "/" + it.key(),
                  "unknown key; expected one of scene, include, materials, templates, objects");
    auto table = std::make_unique<TemplateTable>();
    collect_templates(doc, label, files, *table);
    slot = std::move(table);
    return slot.get();
}

std::shared_ptr<GameObject> Builder::build_object(const Json& j, const std::string& path, const Place& place,
                                                  const std::string* rename) {
    const std::string& file = place.scope->file;
    if (j.is_object() && j.contains("use")) return build_instance(j, path, place, rename);
    if (place.depth >= max_object_depth) {
        error(file, path, "objects nested deeper than " + std::to_string(max_object_depth) + " levels");
        return nullptr;
    }
    // The object's transform is written on the object itself: "position", "rotation", "scale".
    const ClassInfo& transform = transform_info();
    if (!check_keys(j, file, path, object_keys, &transform)) return nullptr;
    auto name = j.find("name");
    if (name == j.end() || !name->is_string() || name->get<std::string>().empty() ||
        name->get<std::string>().find('/') != std::string::npos) {
        error(file, path + "/name",
              "expected a name without '/', found " +
                  (name == j.end() ? std::string("nothing") : describe_json(*name)));
        return nullptr;
    }
    if (!spend(file, path)) return nullptr;
    auto o = scene_.make_object(rename ? *rename : name->get<std::string>());
    if (recorder) recorder->object(*o);
    std::string tag = "Untagged";
    bool active = true;
    if (auto t = j.find("tag"); t != j.end())
        if (auto err = FieldTraits<std::string>::load(*t, *this, tag)) error(file, path + "/tag", *err);
    if (auto a = j.find("active"); a != j.end())
        if (auto err = FieldTraits<bool>::load(*a, *this, active)) error(file, path + "/active", *err);
    o->set_tag(tag);
    o->set_active(active);
    if (recorder) {
        recorder->tag(*o, tag);
        recorder->active(*o, active);
    }
    load_fields(transform, j, file, path,
                [&](const FieldInfo& f, const Json& v) { return load_transform(*o, f, v); });

    if (auto cs = j.find("components"); cs != j.end()) {
        if (!cs->is_array()) {
            error(file, path + "/components", "expected a list of components, found " + describe_json(*cs));
        } else {
            for (std::size_t i = 0; i < cs->size(); ++i)
                build_component(*o, (*cs)[i], path + "/components/" + std::to_string(i), place);
        }
    }
    build_children(*o, j, path, place);
    return o;
}

void Builder::build_children(GameObject& o, const Json& j, const std::string& path, const Place& place) {
    auto ch = j.find("children");
    if (ch == j.end()) return;
    const std::string& file = place.scope->file;
    if (!ch->is_array()) {
        error(file, path + "/children", "expected a list of objects, found " + describe_json(*ch));
        return;
    }
    Place below = place;
    ++below.depth;
    for (std::size_t i = 0; i < ch->size(); ++i) {
        const std::string cp = path + "/children/" + std::to_string(i);
        auto c = build_object((*ch)[i], cp, below);
        if (!c) continue;
        if (o.find_child(c->name())) {
            error(file, cp + "/name",
                  "another child of " + o.name() + " is named \"" + c->name() +
                      "\"; siblings need different names so that paths are unique");
            keep(std::move(c));
            continue;
        }
        if (recorder) recorder->child(o, *c);
        o.add_child(std::move(c));
    }
}

// {"use": TEMPLATE, "name": N, ...}: the template's tree, its root named N. Its own keys, "set", its
// components and children apply after the template's tree is built (and an instance inside the
// template has applied its own), so the outermost instance has the last word.
std::shared_ptr<GameObject> Builder::build_instance(const Json& j, const std::string& path,
                                                    const Place& place, const std::string* rename) {
    const std::string& file = place.scope->file;
    const ClassInfo& transform = transform_info();
    if (!check_keys(j, file, path, instance_keys, &transform)) return nullptr;
    auto use = j.find("use");
    if (!use->is_string()) {
        error(file, path + "/use", "expected a template's name, found " + describe_json(*use));
        return nullptr;
    }
    const std::string used = use->get<std::string>();
    auto name = j.find("name");
    if (name == j.end() || !name->is_string() || name->get<std::string>().empty() ||
        name->get<std::string>().find('/') != std::string::npos) {
        error(file, path + "/name",
              "expected the instance's name, without '/', found " +
                  (name == j.end() ? std::string("nothing") : describe_json(*name)));
        return nullptr;
    }
    TemplateRef found = scene_.find_template(used);
    if (!found) {
        error(file, path + "/use", "unknown template \"" + used + "\"");
        return nullptr;
    }
    if (recorder) recorder->plan.uses.emplace_back(used, found);
    const Template& t = *found;
    const std::string where = path + " (use \"" + used + "\")";
    if (auto self = std::find(place.uses.begin(), place.uses.end(), &t); self != place.uses.end()) {
        std::string chain;
        for (auto it = self; it != place.uses.end(); ++it)
            chain += (*it)->name + " -> ";
        error(file, where, "template \"" + used + "\" uses itself: " + chain + used);
        return nullptr;
    }
    if (place.uses.size() >= max_use_depth) {
        error(file, where,
              "templates used inside each other more than " + std::to_string(max_use_depth) + " deep");
        return nullptr;
    }
    std::vector<const ClassInfo*> without = place.without;
    if (auto w = j.find("without"); w != j.end()) {
        if (!w->is_array()) {
            error(file, path + "/without",
                  "expected a list of component classes, found " + describe_json(*w));
        } else {
            for (std::size_t i = 0; i < w->size(); ++i) {
                const Json& c = (*w)[i];
                const ClassInfo* info = c.is_string() ? find_class(c.get<std::string>()) : nullptr;
                if (!info || !info->create)
                    error(file, path + "/without/" + std::to_string(i),
                          "expected a component class, found " + describe_json(c));
                else
                    without.push_back(info);
            }
        }
    }

    // The template's tree, written in the template's file and resolving its paths in the copy.
    Place body{std::make_shared<Scope>(Scope{t.file, root_name_of(*t.data), nullptr}), place.uses, without,
               place.depth};
    body.uses.push_back(&t);
    auto root =
        build_object(*t.data, t.location, body, rename ? rename : &name->get_ref<const std::string&>());
    if (!root) return nullptr;
    body.scope->root = root.get();

    // What the instance adds and changes is written where the instance is.
    Place here = place;
    here.without = without;
    if (auto tg = j.find("tag"); tg != j.end()) {
        std::string tag;
        if (auto err = FieldTraits<std::string>::load(*tg, *this, tag)) {
            error(file, path + "/tag", *err);
        } else {
            root->set_tag(tag);
            if (recorder) recorder->tag(*root, tag);
        }
    }
    if (auto a = j.find("active"); a != j.end()) {
        bool active = true;
        if (auto err = FieldTraits<bool>::load(*a, *this, active)) {
            error(file, path + "/active", *err);
        } else {
            root->set_active(active);
            if (recorder) recorder->active(*root, active);
        }
    }
    load_fields(transform, j, file, path,
                [&](const FieldInfo& f, const Json& v) { return load_transform(*root, f, v); });
    if (auto cs = j.find("components"); cs != j.end()) {
        if (!cs->is_array()) {
            error(file, path + "/components", "expected a list of components, found " + describe_json(*cs));
        } else {
            for (std::size_t i = 0; i < cs->size(); ++i)
                build_component(*root, (*cs)[i], path + "/components/" + std::to_string(i), here);
        }
    }
    build_children(*root, j, path, here);
    if (auto s = j.find("set"); s != j.end()) {
        if (!s->is_object())
            error(file, path + "/set",
                  "expected an object of values by \"CLASS.FIELD\" or \"PATH/CLASS.FIELD\", found " +
                      describe_json(*s));
        else
            apply_set(*root, *s, where, here);
    }
    return root;
}

// "set": {"CLASS.FIELD": value} for a component of the instance's root, "PATH/CLASS.FIELD" for one of
// the object PATH below it (names of children joined by '/'), "PATH/KEY" for that object's position,
// rotation, scale, active or tag. "CLASS.enabled" switches the component. The values are read as the
// template's own are, through the class's table, once every object exists.
void Builder::apply_set(GameObject& root, const Json& set, const std::string& where, const Place& place) {
    const std::string& file = place.scope->file;
    for (auto it = set.begin(); it != set.end(); ++it) {
        const std::string& key = it.key();
        const Json& value = *it;
        if (!spend(file, where)) return;
        const auto slash = key.rfind('/');
        const bool below = slash != std::string::npos;
        const std::string object = below ? key.substr(0, slash) : std::string();
        const std::string leaf = slash == std::string::npos ? key : key.substr(slash + 1);
        const auto dot = leaf.find('.');
        const bool object_key = dot == std::string::npos &&
                                std::find(settable_object_keys.begin(), settable_object_keys.end(), leaf) !=
                                    settable_object_keys.end();
        if (!object_key && (dot == std::string::npos || dot == 0 || dot + 1 == leaf.size())) {
            error(file, where,
                  "\"" + key +
                      "\": expected CLASS.FIELD, PATH/CLASS.FIELD or PATH/KEY (KEY one of position, "
                      "rotation, scale, active, tag)");
            continue;
        }
        if (object_key && !below) {
            error(file, where, "\"" + key + "\" is written on the instance itself, not in \"set\"");
            continue;
        }
        GameObject* target = &root;
        for (std::size_t start = 0; target && below && start <= object.size();) {
            const auto end = std::min(object.find('/', start), object.size());
            const std::string_view part = std::string_view(object).substr(start, end - start);
            target = part.empty() ? nullptr : target->find_child(part);
            start = end + 1;
        }
        if (!target) {
            error(file, where, root.name() + " has no object \"" + object + "\"");
            continue;
        }
        const std::string target_name = object.empty() ? root.name() : root.name() + "/" + object;
        current_ = place.scope.get();
        if (object_key) {
            LoadError err;
            if (leaf == "active") {
                bool active = true;
                if (!(err = FieldTraits<bool>::load(value, *this, active))) {
                    target->set_active(active);
                    if (recorder) recorder->active(*target, active);
                }
            } else if (leaf == "tag") {
                std::string tag;
                if (!(err = FieldTraits<std::string>::load(value, *this, tag))) {
                    target->set_tag(tag);
                    if (recorder) recorder->tag(*target, tag);
                }
            } else {
                err = load_transform(*target, *transform_info().field(leaf), value);
            }
            if (err) error(file, where, *err, key);
            continue;
        }
        const std::string cls = leaf.substr(0, dot);
        const std::string field = leaf.substr(dot + 1);
        const ClassInfo* info = find_class(cls);
        if (!info || !info->create) {
            error(file, where, "unknown component type \"" + cls + "\"", key);
            continue;
        }
        Component* component = nullptr;
        std::size_t count = 0;
        for (const auto& c : target->components())
            if (&c->class_info() == info) {
                component = c.get();
                ++count;
            }
        if (count != 1) {
            const bool left_out =
                std::find(place.without.begin(), place.without.end(), info) != place.without.end();
            error(file, where,
                  count == 0 ? target_name + " has no " + cls +
                                   (left_out ? " (the instance leaves " + cls + " out)" : "")
                             : target_name + " has " + std::to_string(count) + " " + cls +
                                   " components; \"set\" cannot tell which one");
            continue;
        }
        if (field == "enabled") {
            bool enabled = true;
            if (auto err = FieldTraits<bool>::load(value, *this, enabled)) {
                error(file, where, *err, key);
            } else {
                component->set_enabled(enabled);
                if (recorder) recorder->enabled(*component, enabled);
            }
            continue;
        }
        const FieldInfo* f = info->field(field);
        if (!f) {
            error(file, where, cls + " has no field \"" + field + "\"");
            continue;
        }
        if (!f->configured) {
            error(file, where, "field \"" + field + "\" of " + cls + " is not set by scenes");
            continue;
        }
        auto pending = pending_of_.find(component);
        if (pending == pending_of_.end()) continue; // every component built here waits for its links
        if (set_scopes_.empty() || set_scopes_.back() != place.scope) set_scopes_.push_back(place.scope);
        FieldSource source{f, &value, place.scope.get(), where, key};
        auto& fields = pending->second->fields;
        auto same =
            std::find_if(fields.begin(), fields.end(), [f](const FieldSource& s) { return s.field == f; });
        if (same != fields.end())
            *same = std::move(source);
        else
            fields.push_back(std::move(source));
    }
}

std::shared_ptr<GameObject> Builder::build_template(const Template& t) {
    Place place{std::make_shared<Scope>(Scope{t.file, root_name_of(*t.data), nullptr}), {&t}, {}, 0};
    auto copy = build_object(*t.data, t.location, place);
    if (copy) place.scope->root = copy.get();
    return copy;
}

// Every component, built in or a behaviour: {"type": CLASS, "enabled": BOOL, ...its fields}, where a
// behaviour's fields sit inside "fields" and a built-in component's beside "type".
void Builder::build_component(GameObject& o, const Json& j, const std::string& path, const Place& place) {
    const std::string& file = place.scope->file;
    if (!j.is_object()) {
        error(file, path, "expected a component object, found " + describe_json(j));
        return;
    }
    auto type_it = j.find("type");
    if (type_it == j.end() || !type_it->is_string()) {
        error(file, path + "/type", "expected the component's type name");
        return;
    }
    const std::string type = type_it->get<std::string>();
    const ClassInfo* found = find_class(type);
    if (!found || !found->create) {
        error(file, path + "/type", "unknown component type \"" + type + "\"");
        return;
    }
    // An instance that leaves the class out (the template's own check reads the rest).
    if (std::find(place.without.begin(), place.without.end(), found) != place.without.end()) return;
    const ClassInfo& info = *found;
    static const Json no_fields = Json::object();
    std::string values_path = path;
    // The document outlives the links: they run before the loader returns.
    const Json* values = &j;
    if (info.is_behaviour) {
        if (!check_keys(j, file, path, {"type", "enabled", "fields"}, nullptr)) return;
        auto fields = j.find("fields");
        values = fields == j.end() ? &no_fields : &*fields;
        values_path += "/fields";
        if (!values->is_object()) {
            error(file, values_path, "expected an object of field values, found " + describe_json(*values));
            return;
        }
        for (auto it = values->begin(); it != values->end(); ++it) {
            const FieldInfo* f = info.field(it.key());
            if (!f)
                error(file, values_path + "/" + it.key(), "unknown field of " + info.name);
            else if (!f->configured)
                error(file, values_path + "/" + it.key(), "field of " + info.name + " is not set by scenes");
        }
    } else {
        if (!check_keys(j, file, path, {"type", "enabled"}, &info)) return;
    }
    if (!spend(file, path)) return;
    std::shared_ptr<Component> c = info.create();
    bool enabled = true;
    if (auto e = j.find("enabled"); e != j.end())
        if (auto err = FieldTraits<bool>::load(*e, *this, enabled)) error(file, path + "/enabled", *err);
    c->set_enabled(enabled);
    o.add_component(c);
    if (recorder) recorder->component(o, *c, info, enabled);
    // Fields may name objects anywhere in the scene: they are loaded once every object exists.
    PendingComponent& p =
        pending_.emplace_back(PendingComponent{c.get(), &info, place.scope, values_path, {}});
    for (const auto& f : info.fields) {
        if (!f.configured) continue;
        auto it = values->find(f.name);
        if (it != values->end()) p.fields.push_back({&f, &*it, nullptr, {}, {}});
    }
    pending_of_[c.get()] = &p;
}

std::vector<std::shared_ptr<Component>> Builder::components_of(const ClassInfo& info) const {
    if (!linking_) return SceneLookup::components_of(info);
    if (!by_class_ready_) {
        by_class_ready_ = true;
        scene_.for_each([this](GameObject& g) {
            for (const auto& c : g.components())
                by_class_[&c->class_info()].push_back(c);
            return true;
        });
    }
    auto it = by_class_.find(&info);
    return it == by_class_.end() ? std::vector<std::shared_ptr<Component>>{} : it->second;
}

void Builder::run_links() {
    auto pending = std::move(pending_);
    pending_.clear();
    pending_of_.clear();
    auto set_scopes = std::move(set_scopes_);
    set_scopes_.clear();
    linking_ = true;
    by_class_ready_ = false;
    by_class_.clear();
    for (auto& p : pending) {
        BuildPlan::Link* link = nullptr;
        if (recorder) {
            auto c = recorder->components.find(p.component);
            if (c == recorder->components.end()) {
                recorder->broken = true;
            } else {
                link = &recorder->plan.links.emplace_back();
                link->component = c->second;
                link->info = p.info;
            }
        }
        // The table's order (a slider's bounds before its value); errors reported by field name.
        std::vector<std::pair<const FieldSource*, std::string>> problems;
        const FieldSource* set_here = nullptr; // the first value an instance sets, for the class check
        for (const auto& f : p.info->fields) {
            auto s = std::find_if(p.fields.begin(), p.fields.end(),
                                  [&f](const FieldSource& src) { return src.field == &f; });
            if (s == p.fields.end()) continue;
            if (!set_here && !s->label.empty()) set_here = &*s;
            current_ = s->scope ? s->scope : p.scope.get();
            if (link) link->sources.push_back({&f, s->value, recorder->scope(current_)});
            if (auto err = f.load(*p.component, *s->value, *this)) problems.emplace_back(&*s, *err);
        }
        current_ = nullptr;
        std::sort(problems.begin(), problems.end(),
                  [](const auto& a, const auto& b) { return a.first->field->name < b.first->field->name; });
        for (auto& [s, what] : problems) {
            if (s->scope)
                error(s->scope->file, s->path, what, s->label);
            else
                error(p.scope->file, p.path + "/" + s->field->name, what);
        }
        if (problems.empty() && p.info->check)
            if (auto err = p.info->check(*p.component)) {
                if (set_here)
                    error(set_here->scope->file, set_here->path, *err, set_here->label);
                else
                    error(p.scope->file, p.path, *err);
            }
    }
    linking_ = false;
    by_class_.clear();
}

bool Builder::replay(const BuildPlan& plan, std::shared_ptr<GameObject>* root) {
    using Kind = BuildPlan::Step::Kind;
    std::vector<std::shared_ptr<GameObject>> objects;
    std::vector<Component*> components;
    objects.reserve(plan.objects);
    components.reserve(plan.components);
    for (const BuildPlan::Step& s : plan.steps) {
        switch (s.kind) {
        case Kind::object:
            objects.push_back(scene_.make_object(s.text));
            break;
        case Kind::tag:
            objects[s.a]->set_tag(s.text);
            break;
        case Kind::active:
            objects[s.a]->set_active(s.flag);
            break;
        case Kind::transform:
            if (s.field->load_at(&objects[s.a]->transform(), *s.value, *this)) return false;
            break;
        case Kind::component: {
            std::shared_ptr<Component> c = s.info->create();
            c->set_enabled(s.flag);
            objects[s.a]->add_component(c);
            components.push_back(c.get());
            break;
        }
        case Kind::enabled:
            components[s.a]->set_enabled(s.flag);
            break;
        case Kind::child:
            objects[s.a]->add_child(objects[s.b]);
            break;
        case Kind::root:
            scene_.add_root(objects[s.a]);
            break;
        }
    }
    // The links, with each template copy's paths resolving in that copy as they did.
    std::vector<Scope> scopes;
    scopes.reserve(plan.scopes.size());
    for (const auto& sc : plan.scopes)
        scopes.push_back(Scope{std::string(), sc.root_name, objects[sc.root].get()});
    linking_ = true;
    by_class_ready_ = false;
    by_class_.clear();
    bool good = true;
    for (const BuildPlan::Link& link : plan.links) {
        Component& c = *components[link.component];
        for (const BuildPlan::Source& src : link.sources) {
            current_ = src.scope < 0 ? nullptr : &scopes[static_cast<std::size_t>(src.scope)];
            if (src.field->load(c, *src.value, *this)) good = false;
        }
        current_ = nullptr;
        if (good && link.info->check && link.info->check(c)) good = false;
        if (!good) break;
    }
    linking_ = false;
    by_class_.clear();
    if (good && root) *root = plan.root < objects.size() ? objects[plan.root] : nullptr;
    return good;
}

// Scenes whose templates were all checked and found good, by the documents they were built from
// (the same text gives the same document) and the classes they were checked against: a reload of
// the same files (every level start reloads Gameplay) builds its objects but does not check every
// template again. A changed file gives a new document and so a full check.
class CheckedScenes {
public:
    using Documents = std::vector<std::shared_ptr<const Json>>;
    bool contains(std::uint64_t classes, const Documents& docs) {
        std::lock_guard<std::mutex> guard(lock_);
        return std::any_of(recent_.begin(), recent_.end(),
                           [&](const Entry& e) { return e.classes == classes && e.docs == docs; });
    }
    void add(std::uint64_t classes, Documents docs) {
        std::lock_guard<std::mutex> guard(lock_);
        recent_.insert(recent_.begin(), Entry{classes, std::move(docs)});
        if (recent_.size() > kept) recent_.pop_back();
    }

private:
    struct Entry {
        std::uint64_t classes;
        Documents docs;
    };
    static constexpr std::size_t kept = 8;
    std::mutex lock_;
    std::vector<Entry> recent_; // most recent first
};

CheckedScenes& checked_scenes() {
    static CheckedScenes checked;
    return checked;
}

// The most recently used plans, newest first, at most Kept of them (a lock of its own: scenes may be
// loaded on several threads, as tests do).
template <std::size_t Kept>
class RecentPlans {
public:
    // The first plan `fits` takes; it moves to the front.
    template <class Fits>
    std::shared_ptr<const BuildPlan> find(Fits fits) {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = recent_.begin(); it != recent_.end(); ++it) {
            if (!fits(**it)) continue;
            std::rotate(recent_.begin(), it, it + 1);
            return recent_.front();
        }
        return nullptr;
    }
    // PLAN at the front, in the place of the plans `replaces` takes.
    template <class Replaces>
    void add(std::shared_ptr<const BuildPlan> plan, Replaces replaces) {
        std::lock_guard<std::mutex> guard(lock_);
        std::erase_if(recent_, [&](const auto& p) { return replaces(*p); });
        recent_.insert(recent_.begin(), std::move(plan));
        if (recent_.size() > Kept) recent_.pop_back();
    }
    void clear() {
        std::lock_guard<std::mutex> guard(lock_);
        recent_.clear();
    }

private:
    std::mutex lock_;
    std::vector<std::shared_ptr<const BuildPlan>> recent_;
};

// The plans of the last few good builds (every level start reloads the level scene, and the menu comes
// between). A plan is used only when everything it was built from is as it was: the same classes,
// scene, file, additions, and the same documents, every included file read again and found to have
// the same text. Anything else builds from the documents (and writes a new plan, in the place of the
// one for the same scene and file).
RecentPlans<8>& build_plans() {
    static RecentPlans<8> plans;
    return plans;
}

std::atomic<std::uint64_t> reused_builds{0};

// The plans of template copies made at run time (a level's city, each thrown bolt), by the template
// and the templates its instances found by name in the scene (each one the same template still).
RecentPlans<64>& copy_plans() {
    static RecentPlans<64> plans;
    return plans;
}

// Whether the files `plan` included still hold the text it was built from (their documents, which
// the parsed-document cache gives back for the same text).
bool includes_unchanged(const BuildPlan& plan) {
    for (std::size_t i = 1; i < plan.documents.size(); ++i) {
        auto text = read_file(plan.document_files[i]);
        if (!text) return false;
        std::string problem;
        if (parse_document(*text, problem) != plan.documents[i]) return false;
    }
    return true;
}

SceneLoadResult build_scene(Engine& engine, const std::string& name, const std::string& text,
                            const std::string& file_label, const SceneAdditions& added) {
    SceneLoadResult result;
    std::string problem;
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
    const std::uint64_t classes = engine.classes().serial();
    // The same files as a build before: that build's steps again.
    if (auto plan = build_plans().find([&](const BuildPlan& p) {
            return p.classes == classes && p.documents.front() == parsed && p.name == name &&
                   p.file_label == file_label && p.scenes_dir == engine.scenes_dir() &&
                   same_additions(p.added, added);
        });
        plan && includes_unchanged(*plan)) {
        auto again = std::make_unique<Scene>(engine, name);
        Builder b(*again, file_label);
        if (plan->materials) b.build_materials(*plan->materials, "/materials");
        for (const auto& t : plan->templates)
            again->add_template(t);
        if (b.replay(*plan) && b.ok()) {
            ++reused_builds;
            result.scene = std::move(again);
            return result;
        }
    }
    auto scene = std::make_unique<Scene>(engine, name);
    Builder b(*scene, file_label);
    PlanRecorder recorder;
    b.recorder = &recorder;
    b.documents.push_back(parsed);
    b.document_files.push_back(file_label);
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "scene" && it.key() != "include" && it.key() != "materials" &&
            it.key() != "templates" && it.key() != "objects")
            b.error("/" + it.key(),
                    "unknown key; expected one of scene, include, materials, templates, objects");
    if (auto s = doc.find("scene"); s == doc.end() || !s->is_string() || s->get<std::string>() != name)
        b.error("/scene", "expected \"" + name + "\", the scene's name, found " +
                              (s == doc.end() ? std::string("nothing") : describe_json(*s)));
    if (auto m = doc.find("materials"); m != doc.end()) {
        b.build_materials(*m, "/materials");
        recorder.plan.materials = &*m;
    }
    // The scene's templates: its own, then those its includes bring (their run-time table too).
    TemplateTable templates;
    std::vector<std::string> files{name};
    b.collect_templates(parsed, file_label, files, templates);
    for (const auto& inc : added.includes)
        b.include_added(inc, files, templates);
    for (const auto& t : templates.order)
        scene->add_template(t);
    recorder.plan.templates = templates.order;

    const Place top{std::make_shared<Scope>(Scope{file_label, {}, nullptr}), {}, {}, 0};
    auto objects = doc.find("objects");
    if (objects == doc.end() || !objects->is_array()) {
        b.error("/objects", "expected a list of objects");
    } else {
        std::set<std::string> names;
        for (std::size_t i = 0; i < objects->size(); ++i) {
            const std::string p = "/objects/" + std::to_string(i);
            auto o = b.build_object((*objects)[i], p, top);
            if (!o) continue;
            if (!names.insert(o->name()).second) {
                b.error(p + "/name", "another top-level object is named \"" + o->name() +
                                         "\"; siblings need different names so that paths are unique");
                b.keep(std::move(o));
                continue;
            }
            if (b.recorder) b.recorder->root(*o);
            scene->add_root(std::move(o));
        }
    }
    // The game's instances, each the last child of its parent as though the file wrote it there. Their
    // documents live until the links have run.
    std::deque<Json> added_docs;
    for (const auto& inst : added.instances) {
        const std::string& file = inst.file;
        const std::string& path = inst.path;
        GameObject* parent = scene->find_path(inst.parent);
        if (!parent) {
            b.error(file, path, "the scene has no object \"" + inst.parent + "\" to place \"" + inst.name + "\" in");
            continue;
        }
        const Json& j = added_docs.emplace_back(Json{{"use", inst.use}, {"name", inst.name}});
        const Place there{std::make_shared<Scope>(Scope{file, {}, nullptr}), {}, {}, 1};
        auto o = b.build_object(j, path, there);
        if (!o) continue;
        if (parent->find_child(o->name())) {
            b.error(file, path, "another child of " + parent->name() + " is named \"" + o->name() +
                                    "\"; siblings need different names so that paths are unique");
            b.keep(std::move(o));
            continue;
        }
        if (b.recorder) b.recorder->child(*parent, *o);
        parent->add_child(std::move(o));
    }
    b.run_links();
    b.recorder = nullptr;
    // Every template is built once here, on its own, to check it; copies are built again when the
    // game asks. A mistake inside a template is reported once, at its place in the template. Files
    // checked so before, unchanged, against the same classes, are not checked again.
    const bool checked = b.ok() && checked_scenes().contains(classes, b.documents);
    if (!checked)
        for (const auto& t : templates.order) {
            auto copy = b.build_template(*t);
            b.run_links();
        }
    if (!b.ok()) {
        result.error = b.message();
        return result;
    }
    if (!recorder.broken) {
        BuildPlan& plan = recorder.plan;
        plan.name = name;
        plan.file_label = file_label;
        plan.scenes_dir = engine.scenes_dir();
        plan.classes = classes;
        plan.documents = b.documents;
        plan.document_files = b.document_files;
        plan.added = added;
        auto kept = std::make_shared<const BuildPlan>(std::move(plan));
        const BuildPlan& k = *kept;
        build_plans().add(std::move(kept), [&](const BuildPlan& p) {
            return p.classes == k.classes && p.name == k.name && p.file_label == k.file_label &&
                   p.scenes_dir == k.scenes_dir;
        });
    }
    if (!checked) checked_scenes().add(classes, std::move(b.documents));
    result.scene = std::move(scene);
    return result;
}

} // namespace

SceneLoadResult load_scene_text(Engine& engine, const std::string& name, const std::string& text,
                                const std::string& file_label, const SceneAdditions& added) {
    // The checks read the document only where they have made sure of its shape; should one still
    // miss, the file is reported as bad rather than the program stopped.
    try {
        return build_scene(engine, name, text, file_label, added);
    } catch (const nlohmann::json::exception& e) {
        SceneLoadResult result;
        result.error = file_label + ": could not be read (" + e.what() + ")";
        return result;
    }
}

SceneLoadResult load_scene_file(Engine& engine, const std::string& name) {
    SceneLoadResult result;
    if (!valid_scene_name(name)) {
        result.error = "scene \"" + name + "\": a scene name is letters, digits and '_' only";
        return result;
    }
    const std::filesystem::path file = engine.scenes_dir() / (name + ".json");
    auto text = read_file(file);
    if (!text) {
        result.error = file.string() + ": cannot be read (scene \"" + name + "\")";
        return result;
    }
    const GameHooks& hooks = engine.classes().hooks;
    SceneAdditions added;
    if (hooks.scene_additions)
        if (auto err = hooks.scene_additions(engine, name, added)) {
            result.error = std::move(err);
            return result;
        }
    result = load_scene_text(engine, name, *text, file.string(), added);
    if (result.scene && hooks.check_scene)
        if (auto err = hooks.check_scene(engine, *result.scene)) {
            result.scene.reset();
            result.error = std::move(err);
        }
    return result;
}

std::shared_ptr<const Json> parse_json_document(const std::string& text, std::string& problem) {
    return parse_document(text, problem);
}

std::optional<std::string> read_scenes_file(const std::filesystem::path& file) {
    return read_file(file);
}

void forget_scene_builds() {
    build_plans().clear();
    copy_plans().clear();
}

std::uint64_t reused_scene_builds() {
    return reused_builds.load();
}

std::shared_ptr<GameObject> build_template_copy(Scene& scene, const Template& t) {
    const std::uint64_t classes = scene.engine().classes().serial();
    if (auto plan = copy_plans().find([&](const BuildPlan& p) {
            return p.copied.get() == &t && p.classes == classes &&
                   std::all_of(p.uses.begin(), p.uses.end(),
                               [&](const auto& use) { return scene.find_template(use.first) == use.second; });
        })) {
        Builder b(scene, std::string());
        std::shared_ptr<GameObject> copy;
        if (b.replay(*plan, &copy) && b.ok() && copy) {
            ++reused_builds;
            return copy;
        }
    }
    Builder b(scene, t.file.empty() ? "template " + t.name : t.file);
    PlanRecorder recorder;
    // Only a template of the scene's own table is written down: the plan holds it, so that no other
    // template can come to stand at its address.
    TemplateRef own = scene.find_template(t.name);
    if (own.get() == &t) b.recorder = &recorder;
    auto copy = t.data ? b.build_template(t) : nullptr;
    b.run_links();
    if (!b.ok()) {
        scene.engine().log().error(b.message());
        return nullptr;
    }
    if (copy && b.recorder && !recorder.broken) {
        BuildPlan& plan = recorder.plan;
        plan.classes = classes;
        plan.copied = std::move(own);
        plan.root = recorder.index_of(copy.get());
        if (!recorder.broken)
            copy_plans().add(std::make_shared<const BuildPlan>(std::move(plan)), [](const BuildPlan&) { return false; });
    }
    return copy;
}

} // namespace vantor
