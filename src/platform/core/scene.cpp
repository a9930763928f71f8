/*
 * Keeps a scene's object tree and the sorted list of behaviours a frame runs, and carries objects
 * through switching on, running and destruction. An object joins through add_root() or a parent's
 * add_child(), and is switched on at once if the scene is live, otherwise by activate(). Running
 * behaviours sit in running_ with the update call to make, null while they must not update.
 * destroy() only queues; process_destroys() later takes the object out of the tree and sends its
 * last hooks. Hooks can call back into the scene at nearly every step, so lists are copied and
 * flags set before hooks run.
 */
#include "platform/core/scene.hpp"

#include "platform/core/behaviour.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/scene_loader.hpp"

#include <algorithm>
#include <atomic>
#include <typeinfo>
#include <utility>

namespace vantor {

namespace {
std::atomic<std::uint64_t> scenes_made{0};

void call_virtual_update(Behaviour& b) {
    b.update();
}

// How a frame calls the update of `b`: its class's own update directly, nothing for a class that
// has none, and the virtual call for a behaviour whose class table is not its own (a subclass
// giving its base's table) or was built by hand.
void (*update_call(const Behaviour& b))(Behaviour&) {
    // The direct call is right only when the object's dynamic type is exactly the one its class
    // table describes. A null info.update_call is passed on as it is and means that a frame has
    // nothing to call.
    const ClassInfo& info = b.class_info();
    if (info.type && typeid(b) == *info.type) return info.update_call;
    return &call_virtual_update;
}
} // namespace

Scene::Scene(Engine& engine, std::string name)
    : engine_(&engine), name_(std::move(name)), serial_(++scenes_made) {}

// After an earlier shutdown(), or when the scene was never activated, live_ is false and this
// sends no hooks.
Scene::~Scene() {
    shutdown();
}

std::shared_ptr<GameObject> Scene::make_object(std::string name) {
    return std::make_shared<GameObject>(*this, std::move(name));
}

// Labels grow with each root and are not given out again after a removal, so they follow the order
// of roots_. Switching on comes last: hooks that run then find the object already in the tree.
void Scene::add_root(std::shared_ptr<GameObject> object) {
    GameObject& o = *object;
    o.order_label_ = next_root_label_++;
    o.transform().parent_changed();
    roots_.push_back(std::move(object));
    order_dirty_ = true;
    if (can_switch_on() && o.active_self()) o.set_hierarchy_active(true);
}

// A material whose name is already in the table takes the place of the earlier one.
void Scene::add_material(std::shared_ptr<Material> material) {
    const std::string key = material->name;
    materials_[key] = std::move(material);
}

MaterialRef Scene::material(std::string_view name) const {
    auto it = materials_.find(name);
    return it == materials_.end() ? nullptr : it->second;
}

void Scene::add_template(std::shared_ptr<Template> t) {
    const std::string key = t->name;
    templates_[key] = std::move(t);
}

TemplateRef Scene::find_template(std::string_view name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : it->second;
}

// Finds inactive objects too. "/City/Lights" looks for the root City, then its child Lights; a
// path without the leading '/' and "/" alone give null, while "/City/" gives City.
GameObject* Scene::find_path(std::string_view path) const {
    if (path.empty() || path.front() != '/') return nullptr;
    path.remove_prefix(1);
    GameObject* current = nullptr;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        GameObject* next = nullptr;
        if (!current) {
            for (const auto& r : roots_)
                if (r->name() == part) {
                    next = r.get();
                    break;
                }
        } else {
            next = current->find_child(part);
        }
        if (!next) return nullptr;
        current = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return current;
}

namespace {
bool walk(GameObject& o, const std::function<bool(GameObject&)>& fn) {
    if (!fn(o)) return false;
    for (const auto& c : o.children())
        if (!walk(*c, fn)) return false;
    return true;
}
} // namespace

// Goes over roots_ itself, not a copy, so `fn` must not add or remove roots.
void Scene::for_each(const std::function<bool(GameObject&)>& fn) const {
    for (const auto& r : roots_)
        if (!walk(*r, fn)) return;
}

GameObject* Scene::find_active(const std::function<bool(const GameObject&)>& match) const {
    GameObject* found = nullptr;
    for_each([&](GameObject& o) {
        if (o.active_in_hierarchy() && !o.destroy_pending() && match(o)) {
            found = &o;
            return false;
        }
        return true;
    });
    return found;
}

GameObject* Scene::find_with_tag(std::string_view tag) const {
    return find_active([tag](const GameObject& o) { return o.tag() == tag; });
}

GameObject* Scene::find_by_name(std::string_view name) const {
    return find_active([name](const GameObject& o) { return o.name() == name; });
}

GameObject* Scene::instantiate(const Template& t, const glm::vec3& position, const glm::quat& rotation,
                               GameObject* parent) {
    std::shared_ptr<GameObject> copy = build_template_copy(*this, t);
    if (!copy) return nullptr;
    GameObject* raw = copy.get();
    // Placed before it joins the scene, so that its awake and on_enable see where it is.
    raw->set_parent_only(parent);
    raw->transform().set_position(position);
    raw->transform().set_rotation(rotation);
    // The parent link was there only while position and rotation were set; the real join is made
    // below by add_child() or add_root().
    raw->set_parent_only(nullptr);
    if (parent) {
        parent->add_child(std::move(copy));
    } else {
        add_root(std::move(copy));
    }
    return raw;
}

GameObject* Scene::instantiate(const Template& t) {
    std::shared_ptr<GameObject> copy = build_template_copy(*this, t);
    if (!copy) return nullptr;
    GameObject* raw = copy.get();
    add_root(std::move(copy));
    return raw;
}

// Without a delay the object is marked and its updates stop at once, but it stays in the tree
// until process_destroys(). A second call for a marked object does nothing.
void Scene::destroy(GameObject& object, double delay) {
    if (object.destroy_pending_) return;
    if (delay <= 0.0) {
        object.destroy_pending_ = true;
        stop_updates(object);
    }
    destroys_.push_back({object.weak_from_this(), delay, delay, engine_->time().frame()});
}

// Works in three passes, because hooks run by destroy_now() may call destroy() and grow destroys_,
// which must not happen while it is being walked. Such new requests wait for the next call.
void Scene::process_destroys(double scaled_delta) {
    std::vector<std::shared_ptr<GameObject>> due;
    for (auto& d : destroys_) {
        auto o = d.object.lock();
        if (!o) {
            d.remaining = -1.0;
            continue;
        }
        if (!o->destroy_pending_) {
            // The frame of the request does not count. A delay of 0.5 asked for in frame 10 with
            // deltas of 0.25 has 0.25 left after frame 11 and is due in frame 12.
            if (d.asked_in >= engine_->time().frame()) continue;
            d.remaining -= scaled_delta;
            // A little slack so that a sum of frame deltas meets a delay of the same total.
            if (d.remaining > 1e-7 * std::max(1.0, d.delay)) continue;
        }
        due.push_back(o);
        d.object.reset();
    }
    // Drops the entries reset above as well as those whose object is already gone.
    std::erase_if(destroys_, [](const PendingDestroy& d) { return d.object.expired(); });
    for (auto& o : due)
        destroy_now(*o);
}

namespace {
void collect(const std::shared_ptr<GameObject>& o, std::vector<std::shared_ptr<GameObject>>& out) {
    out.push_back(o);
    for (const auto& c : o->children())
        collect(c, out);
}

// Takes `object` out of `list`, looking from the end: what goes is most often what came last.
void remove_from(std::vector<std::shared_ptr<GameObject>>& list, const GameObject& object) {
    auto it = std::find_if(list.rbegin(), list.rend(), [&](const auto& c) { return c.get() == &object; });
    // A reverse iterator's base() is one place past its element, so it is stepped once to erase
    // the element found.
    if (it != list.rend()) list.erase(std::next(it).base());
}
} // namespace

void Scene::send_destroyed(const std::vector<std::shared_ptr<GameObject>>& objects) {
    for (const auto& o : objects)
        o->destroy_pending_ = true;
    for (const auto& o : objects) {
        // A copy, since a hook may change the object's components while they are walked.
        const auto components = o->components_;
        for (const auto& c : components) {
            c->send_destroyed();
            // Whatever hooks did on the way, nothing of it runs again: not in frames, not as an action.
            if (c->is_behaviour()) {
                auto* b = static_cast<Behaviour*>(c.get());
                if (std::exchange(b->enable_sent_, false)) o->scene().remove_running(*b);
                b->end_actions();
            }
        }
    }
}

// The order matters: on_disable runs while the object still has its parent, then the object is cut
// out, then on_destroyed is sent. `tree` holds the objects alive after their owning list lets go
// of them.
void Scene::destroy_now(GameObject& object) {
    std::vector<std::shared_ptr<GameObject>> tree;
    collect(object.shared_from_this(), tree);
    // Marked first, so that its on_disable hooks already see it as going.
    for (const auto& o : tree)
        o->destroy_pending_ = true;
    if (object.active_in_hierarchy()) object.set_hierarchy_active(false);
    if (GameObject* p = object.parent()) {
        remove_from(p->children_, object);
        object.parent_ = nullptr;
        object.transform().parent_changed();
    } else {
        remove_from(roots_, object);
    }
    order_dirty_ = true;
    send_destroyed(tree);
}

bool Scene::runs_before(const Behaviour* x, const Behaviour* y) {
    if (&x->game_object() == &y->game_object()) return x->slot() < y->slot();
    return GameObject::scene_before(x->game_object(), y->game_object());
}

// Relies on running_ being sorted by runs_before(); `b` itself need not be on the list.
std::size_t Scene::running_after(const Behaviour* b) const {
    const auto it = std::upper_bound(running_.begin(), running_.end(), b,
                                     [](const Behaviour* x, const Running& y) { return runs_before(x, y.behaviour); });
    return static_cast<std::size_t>(it - running_.begin());
}

// The binary search misses when the behaviour's place in scene order no longer matches its place
// in the list, so a full scan follows before it is taken as absent.
std::vector<Scene::Running>::iterator Scene::find_running(const Behaviour& b) {
    auto it = std::lower_bound(running_.begin(), running_.end(), &b,
                               [](const Running& x, const Behaviour* y) { return runs_before(x.behaviour, y); });
    if (it == running_.end() || it->behaviour != &b)
        it = std::find_if(running_.begin(), running_.end(), [&](const Running& r) { return r.behaviour == &b; });
    return it;
}

// Does not look for `b` on the list first: adding it twice would make two entries. One that has
// not started gets a null update, which mark_started() fills in later.
void Scene::add_running(Behaviour& b) {
    running_.insert(running_.begin() + static_cast<std::ptrdiff_t>(running_after(&b)),
                    Running{&b, b.started_ && !b.game_object().destroy_pending() ? update_call(b) : nullptr});
    ++running_changes_;
    if (!b.started_) ++unstarted_running_;
}

void Scene::remove_running(Behaviour& b) {
    auto it = find_running(b);
    if (it == running_.end()) return;
    running_.erase(it);
    ++running_changes_;
    // One that has started was already taken off this count through running_started().
    if (!b.started_) --unstarted_running_;
}

// `index` must be current: any add_running() or remove_running() before it shifts the entries.
void Scene::mark_started(std::size_t index) {
    running_[index].update = update_call(*running_[index].behaviour);
}

// Clears the call but keeps the entry, so indexes held by a walk of the list stay right. Only the
// object's own components are touched, not its children's.
void Scene::stop_updates(const GameObject& object) {
    for (const auto& c : object.components_)
        if (c->is_behaviour()) {
            auto* b = static_cast<Behaviour*>(c.get());
            if (!b->enable_sent_) continue;
            if (auto it = find_running(*b); it != running_.end()) it->update = nullptr;
        }
}

void Scene::activate() {
    if (live_) return;
    // Set before any hook runs, so that roots added by hooks are switched on by add_root(); the
    // loop goes over a copy that does not contain them.
    live_ = true;
    order_dirty_ = true;
    const auto roots = roots_;
    for (const auto& r : roots)
        if (r->active_self() && !r->active_in_hierarchy()) r->set_hierarchy_active(true);
}

void Scene::shutdown() {
    if (!live_ || leaving_) return;
    // While the scene is leaving, objects made by on_disable hooks join it switched off.
    leaving_ = true;
    const auto roots = roots_;
    for (const auto& r : roots)
        if (r->active_in_hierarchy()) r->set_hierarchy_active(false);
    // Collected from roots_ afresh, so that roots added by on_disable hooks get on_destroyed too.
    std::vector<std::shared_ptr<GameObject>> all;
    for (const auto& r : roots_)
        collect(r, all);
    send_destroyed(all);
    live_ = false;
    leaving_ = false;
    // Goes over the tree as it is now, which also reaches behaviours on roots that on_destroyed
    // hooks added after `all` was collected.
    for (Behaviour* b : behaviours())
        if (b->running_actions() > 0) engine_->scheduler().end_owned_by(*b);
}

// The reference is to a cached list that a later call may rebuild, so its pointers should not be
// kept across a change of the tree.
const std::vector<Behaviour*>& Scene::behaviours() {
    if (order_dirty_) {
        order_.clear();
        for_each([&](GameObject& o) {
            for (const auto& c : o.components())
                if (c->is_behaviour()) order_.push_back(static_cast<Behaviour*>(c.get()));
            return true;
        });
        order_dirty_ = false;
    }
    return order_;
}

} // namespace vantor
