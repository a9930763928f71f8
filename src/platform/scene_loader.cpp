#include "scene_loader.hpp"

#include "components.hpp"
#include "engine.hpp"
#include "ui.hpp"

#include <fstream>
#include <functional>
#include <initializer_list>
#include <limits>
#include <set>
#include <sstream>

namespace vantor {

bool valid_scene_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

namespace {

constexpr std::size_t max_errors = 25;

class Builder : public LoadContext {
public:
    Builder(Engine& engine, Scene& scene, std::string file)
        : engine_(engine), scene_(scene), file_(std::move(file)) {}

    std::shared_ptr<GameObject> find_object(std::string_view path) const override {
        // Inside a template being built, its own objects come first, under the template root's name.
        for (const auto& r : local_roots_) {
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
            if (cur) return cur->shared_from_this();
        }
        GameObject* o = scene_.find_path(path);
        return o ? o->shared_from_this() : nullptr;
    }
    MaterialRef find_material(std::string_view name) const override { return scene_.material(name); }
    TemplateRef find_template(std::string_view name) const override { return scene_.find_template(name); }

    void error(const std::string& path, const std::string& what) {
        if (errors_.size() < max_errors)
            errors_.push_back(file_ + ": " + (path.empty() ? "/" : path) + ": " + what);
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
    void build_templates(const Json& j, const std::string& path);
    std::shared_ptr<GameObject> build_object(const Json& j, const std::string& path);
    void run_links() {
        auto links = std::move(links_);
        links_.clear();
        for (auto& l : links)
            l();
    }
    void set_local_root(std::shared_ptr<GameObject> r) { local_roots_ = {std::move(r)}; }
    // An object left out of the tree (its name is taken) lives on until its links have run.
    void keep(std::shared_ptr<GameObject> o) { rejected_.push_back(std::move(o)); }

private:
    bool expect_object(const Json& j, const std::string& path, std::initializer_list<std::string_view> keys);
    bool read_vec(const Json& j, const std::string& path, int n, float* out);
    template <class T>
    bool read_number(const Json& j, const std::string& key, const std::string& path, T& out);
    bool read_bool(const Json& j, const std::string& key, const std::string& path, bool& out);
    bool read_string(const Json& j, const std::string& key, const std::string& path, std::string& out);
    void build_component(GameObject& o, const Json& j, const std::string& path);
    void build_behaviour(GameObject& o, const ClassInfo& info, const Json& j, const std::string& path);
    void build_bindings(Button& b, const Json& j, const std::string& path, std::vector<ButtonBinding>& out);

    Engine& engine_;
    Scene& scene_;
    std::string file_;
    std::vector<std::string> errors_;
    std::size_t dropped_ = 0;
    std::vector<std::function<void()>> links_;
    std::vector<std::shared_ptr<GameObject>> local_roots_;
    std::vector<std::shared_ptr<GameObject>> rejected_;
};

bool Builder::expect_object(const Json& j, const std::string& path,
                            std::initializer_list<std::string_view> keys) {
    if (!j.is_object()) {
        error(path, "expected an object, found " + describe_json(j));
        return false;
    }
    bool good = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (auto k : keys)
            if (it.key() == k) known = true;
        if (!known) {
            std::string list;
            for (auto k : keys)
                list += (list.empty() ? "" : ", ") + std::string(k);
            error(path + "/" + it.key(), "unknown key; expected one of " + list);
            good = false;
        }
    }
    return good;
}

bool Builder::read_vec(const Json& j, const std::string& path, int n, float* out) {
    if (!j.is_array() || static_cast<int>(j.size()) != n) {
        error(path, "expected a list of " + std::to_string(n) + " numbers, found " + describe_json(j));
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (!j[static_cast<std::size_t>(i)].is_number()) {
            error(path + "/" + std::to_string(i),
                  "expected a number, found " + describe_json(j[static_cast<std::size_t>(i)]));
            return false;
        }
        out[i] = j[static_cast<std::size_t>(i)].get<float>();
    }
    return true;
}

template <class T>
bool Builder::read_number(const Json& j, const std::string& key, const std::string& path, T& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    bool fits = it->is_number() && (!std::is_integral_v<T> || it->is_number_integer());
    if constexpr (std::is_integral_v<T>) {
        // A whole number that does not fit would wrap into a wrong value.
        if (fits && it->is_number_unsigned())
            fits = it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
        else if (fits)
            fits = it->get<std::int64_t>() >= std::numeric_limits<T>::min() &&
                   it->get<std::int64_t>() <= std::numeric_limits<T>::max();
    }
    if (!fits) {
        error(path + "/" + key, std::string("expected ") +
                                    (std::is_integral_v<T> ? "a whole number" : "a number") + ", found " +
                                    describe_json(*it));
        return false;
    }
    out = it->get<T>();
    return true;
}

bool Builder::read_bool(const Json& j, const std::string& key, const std::string& path, bool& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_boolean()) {
        error(path + "/" + key, "expected true or false, found " + describe_json(*it));
        return false;
    }
    out = it->get<bool>();
    return true;
}

bool Builder::read_string(const Json& j, const std::string& key, const std::string& path, std::string& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_string()) {
        error(path + "/" + key, "expected a text, found " + describe_json(*it));
        return false;
    }
    out = it->get<std::string>();
    return true;
}

void Builder::build_materials(const Json& j, const std::string& path) {
    if (!j.is_object()) {
        error(path, "expected an object of materials by name, found " + describe_json(j));
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string p = path + "/" + it.key();
        if (!expect_object(*it, p, {"color"})) continue;
        auto m = std::make_shared<Material>();
        m->name = it.key();
        if (auto c = it->find("color"); c != it->end()) {
            float v[4] = {1, 1, 1, 1};
            if (c->is_array() && c->size() == 3) {
                if (!read_vec(*c, p + "/color", 3, v)) continue;
            } else if (!read_vec(*c, p + "/color", 4, v)) {
                continue;
            }
            m->color = {v[0], v[1], v[2], v[3]};
        }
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
        t->data = *it;
        t->location = path + "/" + it.key();
        scene_.add_template(std::move(t));
    }
}

std::shared_ptr<GameObject> Builder::build_object(const Json& j, const std::string& path) {
    if (!expect_object(j, path,
                       {"name", "tag", "active", "position", "rotation", "scale", "components", "children"}))
        return nullptr;
    auto name = j.find("name");
    if (name == j.end() || !name->is_string() || name->get<std::string>().empty() ||
        name->get<std::string>().find('/') != std::string::npos) {
        error(path + "/name", "expected a name without '/', found " +
                                  (name == j.end() ? std::string("nothing") : describe_json(*name)));
        return nullptr;
    }
    auto o = scene_.make_object(name->get<std::string>());
    std::string tag = "Untagged";
    bool active = true;
    read_string(j, "tag", path, tag);
    read_bool(j, "active", path, active);
    o->set_tag(tag);
    o->set_active(active);
    float v[3];
    if (auto p = j.find("position"); p != j.end() && read_vec(*p, path + "/position", 3, v))
        o->transform().set_local_position({v[0], v[1], v[2]});
    if (auto r = j.find("rotation"); r != j.end() && read_vec(*r, path + "/rotation", 3, v))
        o->transform().set_local_rotation(quat_from_euler_deg({v[0], v[1], v[2]}));
    if (auto s = j.find("scale"); s != j.end() && read_vec(*s, path + "/scale", 3, v))
        o->transform().set_local_scale({v[0], v[1], v[2]});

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
                if (!names.insert(c->name()).second) {
                    error(cp + "/name", "another child of " + o->name() + " is named \"" + c->name() +
                                            "\"; siblings need different names so that paths are unique");
                    keep(std::move(c));
                    continue;
                }
                o->add_child(std::move(c));
            }
        }
    }
    return o;
}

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
    const std::string& p = path;

    if (type == "Camera") {
        if (!expect_object(j, p, {"type", "enabled", "fov"})) return;
        auto c = std::make_shared<Camera>();
        bool enabled = true;
        read_bool(j, "enabled", p, enabled);
        read_number(j, "fov", p, c->field_of_view);
        c->set_enabled(enabled);
        o.add_component(c);
    } else if (type == "Animator") {
        if (!expect_object(j, p, {"type", "bools", "triggers"})) return;
        auto a = std::make_shared<Animator>();
        for (const char* key : {"bools", "triggers"}) {
            auto it = j.find(key);
            if (it == j.end()) continue;
            if (!it->is_array()) {
                error(p + "/" + key, "expected a list of parameter names, found " + describe_json(*it));
                continue;
            }
            for (std::size_t i = 0; i < it->size(); ++i) {
                if (!(*it)[i].is_string()) {
                    error(p + "/" + key + "/" + std::to_string(i), "expected a parameter name");
                    continue;
                }
                a->declare((*it)[i].get<std::string>(), std::string(key) == "bools"
                                                            ? Animator::ParamType::boolean
                                                            : Animator::ParamType::trigger);
            }
        }
        o.add_component(a);
    } else if (type == "AudioSource") {
        if (!expect_object(j, p, {"type", "clip", "volume", "loop"})) return;
        auto a = std::make_shared<AudioSource>();
        read_string(j, "clip", p, a->clip);
        read_number(j, "volume", p, a->volume);
        read_bool(j, "loop", p, a->loop);
        o.add_component(a);
    } else if (type == "SkinnedMesh") {
        if (!expect_object(j, p, {"type", "material"})) return;
        auto m = std::make_shared<SkinnedMesh>();
        if (auto it = j.find("material"); it != j.end())
            if (auto err = FieldTraits<MaterialRef>::load(*it, *this, m->material))
                error(p + "/material", *err);
        o.add_component(m);
    } else if (type == "Mesh") {
        if (!expect_object(j, p, {"type", "shape", "size", "color"})) return;
        auto m = std::make_shared<Mesh>();
        std::string shape = "box";
        read_string(j, "shape", p, shape);
        static const std::pair<const char*, Mesh::Shape> shapes[] = {{"box", Mesh::Shape::box},
                                                                     {"sphere", Mesh::Shape::sphere},
                                                                     {"capsule", Mesh::Shape::capsule},
                                                                     {"cylinder", Mesh::Shape::cylinder},
                                                                     {"plane", Mesh::Shape::plane}};
        bool found = false;
        for (const auto& [n, s] : shapes)
            if (shape == n) {
                m->shape = s;
                found = true;
            }
        if (!found)
            error(p + "/shape", "expected box, sphere, capsule, cylinder or plane, found \"" + shape + "\"");
        float v[4] = {1, 1, 1, 1};
        if (auto it = j.find("size"); it != j.end() && read_vec(*it, p + "/size", 3, v))
            m->size = {v[0], v[1], v[2]};
        if (auto it = j.find("color"); it != j.end()) {
            v[3] = 1.0f;
            if (read_vec(*it, p + "/color", it->is_array() && it->size() == 4 ? 4 : 3, v))
                m->color = {v[0], v[1], v[2], v[3]};
        }
        o.add_component(m);
    } else if (type == "Canvas") {
        if (!expect_object(j, p, {"type", "sort"})) return;
        auto c = std::make_shared<Canvas>();
        read_number(j, "sort", p, c->sort_order);
        o.add_component(c);
    } else if (type == "Rect") {
        if (!expect_object(j, p, {"type", "anchor", "position", "size"})) return;
        auto r = std::make_shared<RectTransform>();
        float v[2];
        if (auto it = j.find("anchor"); it != j.end() && read_vec(*it, p + "/anchor", 2, v))
            r->anchor = {v[0], v[1]};
        if (auto it = j.find("position"); it != j.end() && read_vec(*it, p + "/position", 2, v))
            r->anchored_position = {v[0], v[1]};
        if (auto it = j.find("size"); it != j.end() && read_vec(*it, p + "/size", 2, v))
            r->size = {v[0], v[1]};
        o.add_component(r);
    } else if (type == "Text") {
        if (!expect_object(j, p, {"type", "text", "size", "color", "enabled"})) return;
        auto t = std::make_shared<Text>();
        bool enabled = true;
        read_string(j, "text", p, t->text);
        read_number(j, "size", p, t->font_size);
        read_bool(j, "enabled", p, enabled);
        float v[4] = {1, 1, 1, 1};
        if (auto it = j.find("color");
            it != j.end() && read_vec(*it, p + "/color", it->is_array() && it->size() == 4 ? 4 : 3, v))
            t->color = {v[0], v[1], v[2], v[3]};
        t->set_enabled(enabled);
        o.add_component(t);
    } else if (type == "Image") {
        if (!expect_object(j, p, {"type", "enabled", "color"})) return;
        auto im = std::make_shared<Image>();
        bool enabled = true;
        read_bool(j, "enabled", p, enabled);
        float v[4] = {1, 1, 1, 1};
        if (auto it = j.find("color");
            it != j.end() && read_vec(*it, p + "/color", it->is_array() && it->size() == 4 ? 4 : 3, v))
            im->color = {v[0], v[1], v[2], v[3]};
        im->set_enabled(enabled);
        o.add_component(im);
    } else if (type == "Slider") {
        if (!expect_object(j, p, {"type", "min", "max", "value"})) return;
        auto s = std::make_shared<Slider>();
        float value = 0.0f;
        read_number(j, "min", p, s->min_value);
        read_number(j, "max", p, s->max_value);
        read_number(j, "value", p, value);
        s->set_value(value);
        o.add_component(s);
    } else if (type == "Button") {
        if (!expect_object(j, p, {"type", "interactable", "click", "press", "release"})) return;
        auto b = std::make_shared<Button>();
        read_bool(j, "interactable", p, b->interactable);
        o.add_component(b);
        Button* raw = b.get();
        // Bindings name objects anywhere in the scene: link them once every object exists.
        links_.push_back([this, raw, j, p] {
            if (auto it = j.find("click"); it != j.end())
                build_bindings(*raw, *it, p + "/click", raw->on_click);
            if (auto it = j.find("press"); it != j.end())
                build_bindings(*raw, *it, p + "/press", raw->on_press);
            if (auto it = j.find("release"); it != j.end())
                build_bindings(*raw, *it, p + "/release", raw->on_release);
        });
    } else if (const ClassInfo* info = engine_.classes().find(type)) {
        build_behaviour(o, *info, j, p);
    } else {
        error(p + "/type", "unknown component type \"" + type + "\"");
    }
}

void Builder::build_behaviour(GameObject& o, const ClassInfo& info, const Json& j, const std::string& p) {
    if (!expect_object(j, p, {"type", "enabled", "fields"})) return;
    std::shared_ptr<Behaviour> b = info.create();
    bool enabled = true;
    read_bool(j, "enabled", p, enabled);
    b->set_enabled(enabled);
    o.add_component(b);
    const Json fields = j.value("fields", Json::object());
    if (!fields.is_object()) {
        error(p + "/fields", "expected an object of field values, found " + describe_json(fields));
        return;
    }
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const FieldInfo* f = info.field(it.key());
        if (!f) {
            error(p + "/fields/" + it.key(), "unknown field of " + info.name);
        } else if (!f->configured) {
            error(p + "/fields/" + it.key(), "field of " + info.name + " is not set by scenes");
        }
    }
    Behaviour* raw = b.get();
    links_.push_back([this, raw, &info, fields, p] {
        bool good = true;
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const FieldInfo* f = info.field(it.key());
            if (!f || !f->configured) continue;
            if (auto err = f->load(*raw, *it, *this)) {
                error(p + "/fields/" + it.key(), *err);
                good = false;
            }
        }
        if (good && info.check)
            if (auto err = info.check(*raw)) error(p + "/fields", *err);
    });
}

void Builder::build_bindings(Button& b, const Json& j, const std::string& path,
                             std::vector<ButtonBinding>& out) {
    (void)b;
    if (!j.is_array()) {
        error(path, "expected a list of bindings, found " + describe_json(j));
        return;
    }
    for (std::size_t i = 0; i < j.size(); ++i) {
        const Json& e = j[i];
        const std::string p = path + "/" + std::to_string(i);
        if (!e.is_object()) {
            error(p, "expected a binding object, found " + describe_json(e));
            continue;
        }
        ButtonBinding bind;
        if (e.contains("set_active")) {
            if (!expect_object(e, p, {"set_active", "value"})) continue;
            bind.kind = ButtonBinding::Kind::set_active;
            if (auto err = FieldTraits<ObjRef>::load(e["set_active"], *this, bind.object)) {
                error(p + "/set_active", *err);
                continue;
            }
            if (!bind.object) {
                error(p + "/set_active", "expected an object path");
                continue;
            }
            read_bool(e, "value", p, bind.value);
            out.push_back(std::move(bind));
            continue;
        }
        if (!expect_object(e, p, {"call", "target", "arg"})) continue;
        auto call = e.find("call");
        if (call == e.end() || !call->is_string()) {
            error(p, "expected \"call\": \"Class.Handler\" or \"set_active\": \"/Path\"");
            continue;
        }
        const std::string text = call->get<std::string>();
        const auto dot = text.find('.');
        const ClassInfo* info =
            dot == std::string::npos ? nullptr : engine_.classes().find(text.substr(0, dot));
        if (!info) {
            error(p + "/call", "expected Class.Handler of a known behaviour class, found \"" + text + "\"");
            continue;
        }
        const HandlerInfo* h = info->handler(text.substr(dot + 1));
        if (!h) {
            error(p + "/call", info->name + " has no handler \"" + text.substr(dot + 1) + "\"");
            continue;
        }
        const Json arg = e.value("arg", Json());
        auto parsed = json_handler_arg(h->arg, arg);
        if (!parsed) {
            error(p + "/arg", std::string("expected ") + std::string(arg_kind_label(h->arg)) + " for " +
                                  text + ", found " + describe_json(arg));
            continue;
        }
        // The target: the named object's behaviour of that class, or the scene's only one.
        std::shared_ptr<Behaviour> target;
        if (auto t = e.find("target"); t != e.end()) {
            std::shared_ptr<Component> c;
            if (auto err = load_component_ref(
                    *t, *this, info->name,
                    [info](GameObject& g) -> std::shared_ptr<Component> {
                        for (const auto& comp : g.components())
                            if (auto* bh = dynamic_cast<Behaviour*>(comp.get());
                                bh && &bh->class_info() == info)
                                return comp;
                        return nullptr;
                    },
                    c)) {
                error(p + "/target", *err);
                continue;
            }
            target = std::static_pointer_cast<Behaviour>(c);
        } else {
            int count = 0;
            scene_.for_each([&](GameObject& g) {
                for (const auto& comp : g.components())
                    if (auto* bh = dynamic_cast<Behaviour*>(comp.get()); bh && &bh->class_info() == info) {
                        ++count;
                        target = std::static_pointer_cast<Behaviour>(comp);
                    }
                return true;
            });
            if (count != 1) {
                error(p, "expected \"target\": the scene has " + std::to_string(count) + " " + info->name +
                             " behaviours, so the binding must name one");
                continue;
            }
        }
        bind.kind = ButtonBinding::Kind::call;
        bind.target = target;
        bind.handler = h;
        bind.arg = *parsed;
        bind.class_name = info->name;
        if (h->arg != ArgKind::none) bind.arg_text = arg.is_string() ? arg.get<std::string>() : arg.dump();
        out.push_back(std::move(bind));
    }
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

} // namespace

SceneLoadResult load_scene_text(Engine& engine, const std::string& name, const std::string& text,
                                const std::string& file_label) {
    SceneLoadResult result;
    Json doc;
    DocumentReader reader(text, doc);
    // Comments are allowed: scene files are content that people edit.
    if (!Json::sax_parse(text, &reader, Json::input_format_t::json, true, true)) {
        result.error = file_label + ": " + reader.problem().value_or("not valid JSON");
        return result;
    }
    auto scene = std::make_unique<Scene>(engine, name);
    Builder b(engine, *scene, file_label);
    if (!doc.is_object()) {
        result.error = file_label +
                       ": /: expected an object with \"scene\", \"materials\", \"templates\" and \"objects\"";
        return result;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "scene" && it.key() != "materials" && it.key() != "templates" &&
            it.key() != "objects")
            b.error("/" + it.key(), "unknown key; expected one of scene, materials, templates, objects");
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
    b.run_links();
    // Templates are built once here, to check them; copies are built again when the game asks.
    if (auto t = doc.find("templates"); t != doc.end() && t->is_object())
        for (auto it = t->begin(); it != t->end(); ++it) {
            auto copy = b.build_object(*it, "/templates/" + it.key());
            if (copy) b.set_local_root(copy);
            b.run_links();
        }
    if (!b.ok()) {
        result.error = b.message();
        return result;
    }
    result.scene = std::move(scene);
    return result;
}

SceneLoadResult load_scene_file(Engine& engine, const std::string& name) {
    SceneLoadResult result;
    if (!valid_scene_name(name)) {
        result.error = "scene \"" + name + "\": a scene name is letters, digits and '_' only";
        return result;
    }
    const std::filesystem::path file = engine.scenes_dir() / (name + ".json");
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        result.error = file.string() + ": cannot be read (scene \"" + name + "\")";
        return result;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return load_scene_text(engine, name, ss.str(), file.string());
}

std::shared_ptr<GameObject> build_template_copy(Scene& scene, const Template& t) {
    Builder b(scene.engine(), scene, "template " + t.name);
    auto copy = b.build_object(t.data, t.location);
    if (copy) b.set_local_root(copy);
    b.run_links();
    if (!b.ok()) {
        scene.engine().log().error(b.message());
        return nullptr;
    }
    return copy;
}

} // namespace vantor
