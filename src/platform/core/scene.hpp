#pragma once
// A running scene: its object tree, materials and templates, the behaviours in scene order, and the
// objects waiting to be destroyed at the end of the frame.

#include "platform/core/assets.hpp"
#include "platform/core/game_object.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

class Behaviour;
class Engine;

class Scene {
public:
    Scene(Engine& engine, std::string name);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    const std::string& name() const { return name_; }
    Engine& engine() const { return *engine_; }
    // A number no other scene of the process has had: tells one load of a scene from the next.
    std::uint64_t serial() const { return serial_; }

    // Building. A new object has no parent; add it as a root or as a child of another.
    std::shared_ptr<GameObject> make_object(std::string name);
    void add_root(std::shared_ptr<GameObject> object);
    const std::vector<std::shared_ptr<GameObject>>& roots() const { return roots_; }
    void add_material(std::shared_ptr<Material> material);
    MaterialRef material(std::string_view name) const;
    const std::map<std::string, MaterialRef, std::less<>>& materials() const { return materials_; }
    void add_template(std::shared_ptr<Template> t);
    TemplateRef find_template(std::string_view name) const;

    // Queries. Tags and names look at active objects only, first in scene order.
    GameObject* find_path(std::string_view path) const;
    GameObject* find_with_tag(std::string_view tag) const;
    GameObject* find_by_name(std::string_view name) const;
    GameObject* find_active(const std::function<bool(const GameObject&)>& match) const;
    // Depth-first, in scene order; return false from `fn` to stop.
    void for_each(const std::function<bool(GameObject&)>& fn) const;

    // A copy of a template at a position and rotation, as a new root (or child of `parent`).
    GameObject* instantiate(const Template& t, const glm::vec3& position, const glm::quat& rotation,
                            GameObject* parent = nullptr);
    // A copy at the template's own position and rotation.
    GameObject* instantiate(const Template& t);
    // Destroyed at the end of this frame, or after `delay` seconds of scaled time.
    void destroy(GameObject& object, double delay = 0.0);

    // Runs once the scene is the engine's running scene: awake and on_enable of its active objects.
    void activate();
    bool live() const { return live_; }
    // Live and not leaving: objects switched on now get their awake and on_enable.
    bool can_switch_on() const { return live_ && !leaving_; }
    // Leaves: on_disable for active behaviours, their delayed actions end.
    void shutdown();

    // Every behaviour of the scene's objects, in scene order (active or not). Walks the whole scene
    // after a change of its structure: for tools and queries, not for frames.
    const std::vector<Behaviour*>& behaviours();
    void structure_changed() { order_dirty_ = true; }

    // The behaviours that got on_enable and no on_disable since, in scene order: what a frame runs.
    // Kept by the switch hooks, so that a frame's cost follows what runs. Beside each, whether its
    // update runs in a frame: it has started, its object is not waiting to be destroyed (a
    // behaviour on the list is enabled and its object active, or it would have left it) and its
    // class has an update of its own: then the entry holds the call of that update
    // (ClassInfo::update_call), else null. The update phase reads the list alone and calls, without
    // going to the behaviour, its object or its class's virtual table first.
    struct Running {
        Behaviour* behaviour;
        void (*update)(Behaviour&);
    };
    const std::vector<Running>& running_behaviours() const { return running_; }
    void add_running(Behaviour& b);
    void remove_running(Behaviour& b);
    // Grows whenever a behaviour joins or leaves the list: a walk that sees it change finds its
    // place again.
    std::uint64_t running_changes() const { return running_changes_; }
    // The engine starts the behaviour at `index` of the list: from now on it updates.
    void mark_started(std::size_t index);
    // How many of them have not started yet: a frame's start phase walks the list only when some
    // have not. The engine tells the scene as it starts one.
    std::size_t unstarted_running() const { return unstarted_running_; }
    void running_started() { --unstarted_running_; }
    // Scene order of behaviours: their objects' order, then their order on the object.
    static bool runs_before(const Behaviour* x, const Behaviour* y);
    // Where the walk goes on after `b` (its place, or where it would be): the first entry that runs
    // after it.
    std::size_t running_after(const Behaviour* b) const;
    // Objects are numbered as they are made; a frame phase leaves out those made while it runs.
    std::uint64_t next_object_number() { return ++objects_made_; }
    std::uint64_t objects_made() const { return objects_made_; }

    // End of frame: destroys what is due; timed destroys count `scaled_delta`.
    void process_destroys(double scaled_delta);

private:
    void destroy_now(GameObject& object);
    // The behaviours of `object` on the running list update no more (it waits to be destroyed).
    void stop_updates(const GameObject& object);
    std::vector<Running>::iterator find_running(const Behaviour& b);
    // Marks the objects as destroyed, then sends on_destroyed to their components.
    static void send_destroyed(const std::vector<std::shared_ptr<GameObject>>& objects);

    Engine* engine_;
    std::string name_;
    std::uint64_t serial_;
    std::vector<std::shared_ptr<GameObject>> roots_;
    std::map<std::string, MaterialRef, std::less<>> materials_;
    std::map<std::string, TemplateRef, std::less<>> templates_;
    std::vector<Behaviour*> order_;
    bool order_dirty_ = true;
    std::vector<Running> running_;
    std::uint64_t running_changes_ = 0;
    std::size_t unstarted_running_ = 0;
    std::uint64_t next_root_label_ = 0;
    std::uint64_t objects_made_ = 0;
    bool live_ = false;
    bool leaving_ = false;
    struct PendingDestroy {
        std::weak_ptr<GameObject> object;
        double delay;
        double remaining;
        std::uint64_t asked_in; // frame of the request; time counts from the next frame, as for a wait
    };
    std::vector<PendingDestroy> destroys_;
};

} // namespace vantor
