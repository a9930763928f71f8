// The scene's physics step: moves written to bodies, one world step, poses copied back, contacts
// delivered to behaviours. Navigation: physics_navigation.cpp.

#include "platform/physics/physics_system.hpp"

#include "platform/core/behaviour.hpp"
#include "platform/physics/collider.hpp"
#include "platform/core/game_object.hpp"
#include "platform/physics/nav_agent.hpp"
#include "platform/core/reflection.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vantor {

namespace {

bool by_body(const Collider* x, const Collider* y) {
    return x->body() < y->body();
}

void insert_by_body(std::vector<Collider*>& list, Collider* c) {
    auto it = std::lower_bound(list.begin(), list.end(), c, by_body);
    if (it == list.end() || *it != c) list.insert(it, c);
}

void erase_by_body(std::vector<Collider*>& list, Collider* c) {
    auto it = std::lower_bound(list.begin(), list.end(), c, by_body);
    if (it != list.end() && *it == c) list.erase(it);
}

// Neither switched off, disabled nor on its way out: it may be passed to a hook.
bool usable(const Collider& c) {
    return !c.destroyed() && !c.game_object().destroy_pending();
}

} // namespace

PhysicsSystem::PhysicsSystem(Engine& engine, NavMeshCache& nav_cache, PhysicsWorld& world)
    : engine_(engine), nav_cache_(nav_cache), world_(world) {}

PhysicsSystem::~PhysicsSystem() = default;

BodyId PhysicsSystem::add_collider(Collider& c, const BodyDesc& desc) {
    BodyDesc d = desc;
    d.enabled = true;
    const BodyId id = world_.add_body(d);
    if (!id) return id;
    // Ids only grow: the new one goes last.
    colliders_.emplace_back(id, &c);
    // Room for a delivered enter for each collider, taken as they come (not in a step's delivery).
    if (entered_.capacity() < colliders_.size()) entered_.reserve(2 * colliders_.size());
    if (desc.kind == BodyKind::static_body) {
        statics_.push_back(&c);
        // Every static collider may move between two steps: room for all of them ahead.
        if (moved_statics_.capacity() < statics_.size()) moved_statics_.reserve(2 * statics_.size());
        follow(c);
    } else {
        moving_.push_back(&c);
    }
    return id;
}

void PhysicsSystem::enable_collider(Collider& c) {
    world_.set_enabled(c.body(), true);
    if (c.is_static()) {
        insert_by_body(statics_, &c);
        follow(c);
    } else {
        insert_by_body(moving_, &c);
    }
}

void PhysicsSystem::disable_collider(Collider& c) {
    world_.set_enabled(c.body(), false);
    unfollow(c);
    erase_by_body(statics_, &c);
    erase_by_body(moving_, &c);
}

void PhysicsSystem::remove_collider(Collider& c) {
    const BodyId id = c.body();
    world_.remove_body(id);
    unfollow(c);
    erase_by_body(statics_, &c);
    erase_by_body(moving_, &c);
    auto it = std::lower_bound(colliders_.begin(), colliders_.end(), id,
                               [](const auto& entry, BodyId v) { return entry.first < v; });
    if (it != colliders_.end() && it->first == id) colliders_.erase(it);
    // Its pairs end with it; no exit names a collider that is gone.
    std::erase_if(entered_, [id](const auto& p) { return p.first == id || p.second == id; });
}

void PhysicsSystem::follow(Collider& c) {
    if (c.following_) return;
    c.following_ = true;
    c.transform().add_watcher(c);
    // The collider has just read where its object stands (Collider::join): the next move tells it.
}

void PhysicsSystem::unfollow(Collider& c) {
    if (!c.following_) return;
    c.following_ = false;
    c.transform().remove_watcher(c);
    if (c.queued_) {
        c.queued_ = false;
        std::erase_if(moved_statics_, [&c](const auto& entry) { return entry.second == &c; });
    }
}

void PhysicsSystem::static_collider_moved(Collider& c) {
    moved_statics_.emplace_back(c.body(), &c);
}

void Collider::transform_changed() {
    if (queued_) return;
    queued_ = true;
    system_->static_collider_moved(*this);
}

// The static colliders whose objects moved since they were last looked at, in body order (the
// order in which the bodies' bounds then go to the broadphase, so the same scene steps the same way).
void PhysicsSystem::push_moved_statics() {
    if (moved_statics_.empty()) return;
    std::sort(moved_statics_.begin(), moved_statics_.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [body, c] : moved_statics_) {
        c->queued_ = false;
        c->push_transform();
    }
    moved_statics_.clear();
}

void PhysicsSystem::add_mover(FixedMover& m) {
    auto it =
        std::lower_bound(movers_.begin(), movers_.end(), &m, [](const FixedMover* x, const FixedMover* y) {
            return x->mover_order() < y->mover_order();
        });
    if (it != movers_.end() && *it == &m) return;
    movers_.insert(it, &m);
}

void PhysicsSystem::remove_mover(FixedMover& m) {
    std::erase(movers_, &m);
}

Collider* PhysicsSystem::collider(BodyId id) const {
    auto it = std::lower_bound(colliders_.begin(), colliders_.end(), id,
                               [](const auto& entry, BodyId v) { return entry.first < v; });
    return it != colliders_.end() && it->first == id ? it->second : nullptr;
}

void PhysicsSystem::step(double fixed_delta) {
    if (delivering_) {
        // The delivery walks this step's events, which a step would replace under it.
        engine_.log().error("a physics step asked for from a contact hook is ignored");
        return;
    }
    const float dt = static_cast<float>(fixed_delta);
    // Nothing runs game code between here and the delivery: the lists hold still. Static geometry
    // first, so that agents walk on a mesh that knows where it went; then the agents, whose moves
    // their kinematic bodies carry.
    push_moved_statics();
    if (!agents_.empty()) {
        step_agents(dt);
        // Volumes and parts on the agents' objects go with them in this step.
        push_moved_statics();
    }
    for (FixedMover* m : movers_)
        m->fixed_step(dt);
    for (Collider* c : moving_)
        c->push_transform();
    world_.step(dt);
    world_.awake_bodies(awake_);
    for (BodyId id : awake_)
        if (Collider* c = collider(id)) c->pull_pose();
    delivering_ = true;
    deliver();
    delivering_ = false;
}

void PhysicsSystem::collect_receivers(const Collider& c) {
    scratch_.clear();
    auto add_from = [this](const GameObject& o) {
        for (const auto& comp : o.components())
            if (comp->is_behaviour()) scratch_.push_back(static_cast<Behaviour*>(comp.get()));
    };
    add_from(c.game_object());
    if (const GameObject* owner = c.body_owner()) add_from(*owner);
}

// An event is looked at once, before its first hook: a begin or a stay of a pair one of whose
// colliders is no longer active is left out (an end follows with the next step). Then both sides
// hear it, each receiver checked for itself and the other collider for being still there, so a
// pair whose enter reached one side reaches the other as well, and its exit later reaches both.
void PhysicsSystem::deliver_trigger(const ContactEvent& e, Collider& a, Collider& b) {
    const auto pair = std::make_pair(e.a, e.b);
    auto at = std::lower_bound(entered_.begin(), entered_.end(), pair);
    const bool was_entered = at != entered_.end() && *at == pair;
    const bool both_active = a.is_active_and_enabled() && b.is_active_and_enabled();
    void (Behaviour::*hook)(Collider&) = nullptr;
    switch (e.kind) {
    case ContactKind::trigger_begin:
        if (was_entered || !both_active) return;
        entered_.insert(at, pair);
        hook = &Behaviour::on_trigger_enter;
        break;
    case ContactKind::trigger_stay:
        if (!was_entered || !both_active) return;
        hook = &Behaviour::on_trigger_stay;
        break;
    case ContactKind::trigger_end:
        if (!was_entered) return;
        entered_.erase(at);
        hook = &Behaviour::on_trigger_exit;
        break;
    default:
        return;
    }
    tell(a, b, [hook](Behaviour& r, Collider& other) { (r.*hook)(other); });
    tell(b, a, [hook](Behaviour& r, Collider& other) { (r.*hook)(other); });
}

template <class Hook> void PhysicsSystem::tell(Collider& self, Collider& other, const Hook& hook) {
    collect_receivers(self);
    // A hook may add components to the object: the receivers were collected first.
    for (std::size_t i = 0; i < scratch_.size(); ++i) {
        if (!usable(self) || !usable(other)) return;
        Behaviour* r = scratch_[i];
        if (r->is_active_and_enabled()) hook(*r, other);
    }
}

void PhysicsSystem::deliver() {
    // The step's events stay put while hooks run: only the next step replaces them.
    const std::vector<ContactEvent>& events = world_.events();
    for (const ContactEvent& e : events) {
        Collider* a = collider(e.a);
        Collider* b = collider(e.b);
        if (!a || !b) continue; // a body removed since: its object is gone
        if (e.kind != ContactKind::collision_begin) {
            deliver_trigger(e, *a, *b);
            continue;
        }
        if (!a->is_active_and_enabled() || !b->is_active_and_enabled()) continue;
        // The world's normal points from b towards a, its velocity is a's minus b's.
        tell(*a, *b, [&e](Behaviour& r, Collider& other) {
            Collision hit{other, e.point, e.normal, e.relative_velocity};
            r.on_collision_enter(hit);
        });
        tell(*b, *a, [&e](Behaviour& r, Collider& other) {
            Collision hit{other, e.point, -e.normal, -e.relative_velocity};
            r.on_collision_enter(hit);
        });
    }
}

void PhysicsSystem::overlap_sphere(glm::vec3 center, float radius, std::vector<Collider*>& out,
                                   std::uint32_t mask) const {
    out.clear();
    world_.overlap_sphere(center, radius, mask, query_);
    for (BodyId id : query_)
        if (Collider* c = collider(id); c && c->is_active_and_enabled() && usable(*c) && !c->sensor)
            out.push_back(c);
}

std::optional<PhysicsSystem::RayHit> PhysicsSystem::ray_cast(glm::vec3 from, glm::vec3 to,
                                                             std::uint32_t mask) const {
    const auto hit = world_.ray_cast(from, to, mask);
    if (!hit) return std::nullopt;
    Collider* c = collider(hit->body);
    if (!c) return std::nullopt;
    return RayHit{c, hit->point, hit->normal, hit->distance};
}

std::optional<PhysicsSystem::RayHit> PhysicsSystem::sphere_cast(glm::vec3 from, glm::vec3 to, float radius,
                                                                std::uint32_t mask) const {
    const auto hit = world_.sphere_cast(from, to, radius, mask);
    if (!hit) return std::nullopt;
    Collider* c = collider(hit->body);
    if (!c) return std::nullopt;
    return RayHit{c, hit->point, hit->normal, hit->distance};
}

// The colliders of the scene that left have all been destroyed: nothing refers to the old system,
// and the world holds none of their bodies. Cleared, it is the new world of the next scene.
void PhysicsModule::fresh() {
    system_.reset();
    world_.clear();
    system_ = std::make_unique<PhysicsSystem>(engine_, nav_cache_, world_);
}

namespace {

PhysicsModule& module_of(Engine& engine) {
    PhysicsModule* module = engine.system<PhysicsModule>();
    if (!module) {
        // An engine on a registry without the physics library: a wiring fault, not a game state.
        std::fputs("physics asked of an engine whose classes have no physics library (register_physics)\n", stderr);
        std::abort();
    }
    return *module;
}

} // namespace

void register_physics(ClassRegistry& registry) {
    registry.add<Collider>();
    registry.add<RigidBody>();
    registry.add<NavAgent>();
    registry.add_system([](Engine& engine) -> std::unique_ptr<EngineSystem> {
        return std::make_unique<PhysicsModule>(engine);
    });
}

PhysicsSystem& physics_of(Engine& engine) {
    return module_of(engine).physics();
}

NavMeshCache& nav_cache_of(Engine& engine) {
    return module_of(engine).nav_cache();
}

} // namespace vantor
