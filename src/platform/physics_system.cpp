// The scene's physics step: moves written to bodies, one world step, poses copied back, contacts
// delivered to behaviours. Navigation: physics_navigation.cpp.

#include "physics_system.hpp"

#include "behaviour.hpp"
#include "collider.hpp"
#include "game_object.hpp"

#include <algorithm>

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

PhysicsSystem::PhysicsSystem(Engine& engine, NavMeshCache& nav_cache)
    : engine_(engine), nav_cache_(nav_cache) {}

PhysicsSystem::~PhysicsSystem() = default;

BodyId PhysicsSystem::add_collider(Collider& c, const BodyDesc& desc) {
    BodyDesc d = desc;
    d.enabled = true;
    const BodyId id = world_.add_body(d);
    if (!id) return id;
    // Ids only grow: the new one goes last.
    colliders_.emplace_back(id, &c);
    (desc.kind == BodyKind::static_body ? statics_ : moving_).push_back(&c);
    return id;
}

void PhysicsSystem::enable_collider(Collider& c) {
    world_.set_enabled(c.body(), true);
    insert_by_body(c.is_static() ? statics_ : moving_, &c);
}

void PhysicsSystem::disable_collider(Collider& c) {
    world_.set_enabled(c.body(), false);
    erase_by_body(statics_, &c);
    erase_by_body(moving_, &c);
}

void PhysicsSystem::remove_collider(Collider& c) {
    const BodyId id = c.body();
    world_.remove_body(id);
    erase_by_body(statics_, &c);
    erase_by_body(moving_, &c);
    auto it = std::lower_bound(colliders_.begin(), colliders_.end(), id,
                               [](const auto& entry, BodyId v) { return entry.first < v; });
    if (it != colliders_.end() && it->first == id) colliders_.erase(it);
    // Its pairs end with it; no exit names a collider that is gone.
    std::erase_if(entered_, [id](const auto& p) { return p.first == id || p.second == id; });
}

Collider* PhysicsSystem::collider(BodyId id) const {
    auto it = std::lower_bound(colliders_.begin(), colliders_.end(), id,
                               [](const auto& entry, BodyId v) { return entry.first < v; });
    return it != colliders_.end() && it->first == id ? it->second : nullptr;
}

void PhysicsSystem::step(double fixed_delta) {
    const float dt = static_cast<float>(fixed_delta);
    if (!agents_.empty()) step_agents(dt);
    // Nothing runs game code between here and the delivery: the lists hold still.
    for (Collider* c : statics_)
        c->push_transform();
    for (Collider* c : moving_)
        c->push_transform();
    world_.step(dt);
    world_.awake_bodies(awake_);
    for (BodyId id : awake_)
        if (Collider* c = collider(id)) c->pull_pose();
    deliver();
}

void PhysicsSystem::collect_receivers(const Collider& c) {
    scratch_.clear();
    auto add_from = [this](const GameObject& o) {
        for (const auto& comp : o.components())
            if (auto* b = dynamic_cast<Behaviour*>(comp.get())) scratch_.push_back(b);
    };
    add_from(c.game_object());
    if (const GameObject* owner = c.body_owner()) add_from(*owner);
}

bool PhysicsSystem::entered(BodyId a, BodyId b) const {
    return std::binary_search(entered_.begin(), entered_.end(), std::make_pair(a, b));
}

void PhysicsSystem::deliver_trigger(const ContactEvent& e, Collider& a, Collider& b) {
    const auto pair = std::make_pair(e.a, e.b);
    auto at = std::lower_bound(entered_.begin(), entered_.end(), pair);
    const bool was_entered = at != entered_.end() && *at == pair;
    // Each side: its behaviours hear the other collider. Both colliders are checked before every
    // hook, since an earlier hook may have switched or destroyed either.
    auto tell = [this](Collider& self, Collider& other, void (Behaviour::*hook)(Collider&),
                       bool needs_active) {
        collect_receivers(self);
        // A hook may add components to the object: the receivers were collected first.
        for (std::size_t i = 0; i < scratch_.size(); ++i) {
            Behaviour* r = scratch_[i];
            if (!usable(self) || !usable(other) || (needs_active && !other.is_active_and_enabled())) return;
            if (r->is_active_and_enabled()) (r->*hook)(other);
        }
    };
    // The receivers list is reused by the second side: keep the two calls apart.
    switch (e.kind) {
    case ContactKind::trigger_begin:
        if (was_entered || !a.is_active_and_enabled() || !b.is_active_and_enabled() || !usable(a) ||
            !usable(b))
            return;
        entered_.insert(at, pair);
        tell(a, b, &Behaviour::on_trigger_enter, true);
        tell(b, a, &Behaviour::on_trigger_enter, true);
        break;
    case ContactKind::trigger_stay:
        if (!was_entered) return;
        tell(a, b, &Behaviour::on_trigger_stay, true);
        tell(b, a, &Behaviour::on_trigger_stay, true);
        break;
    case ContactKind::trigger_end:
        if (!was_entered) return;
        entered_.erase(at);
        tell(a, b, &Behaviour::on_trigger_exit, false);
        tell(b, a, &Behaviour::on_trigger_exit, false);
        break;
    default:
        break;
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
        auto tell = [this](Collider& self, Collider& other, glm::vec3 point, glm::vec3 normal, glm::vec3 rv) {
            collect_receivers(self);
            for (std::size_t i = 0; i < scratch_.size(); ++i) {
                Behaviour* r = scratch_[i];
                if (!usable(self) || !usable(other) || !other.is_active_and_enabled()) return;
                if (!r->is_active_and_enabled()) continue;
                Collision hit{other, point, normal, rv};
                r->on_collision_enter(hit);
            }
        };
        if (!a->is_active_and_enabled() || !b->is_active_and_enabled()) continue;
        // The world's normal points from b towards a, its velocity is a's minus b's.
        tell(*a, *b, e.point, e.normal, e.relative_velocity);
        tell(*b, *a, e.point, -e.normal, -e.relative_velocity);
    }
}

void PhysicsSystem::overlap_sphere(glm::vec3 center, float radius, std::vector<Collider*>& out,
                                   std::uint32_t mask) const {
    out.clear();
    world_.overlap_sphere(center, radius, mask, query_);
    for (BodyId id : query_)
        if (Collider* c = collider(id); c && c->is_active_and_enabled() && usable(*c)) out.push_back(c);
}

std::optional<PhysicsSystem::RayHit> PhysicsSystem::ray_cast(glm::vec3 from, glm::vec3 to,
                                                             std::uint32_t mask) const {
    const auto hit = world_.ray_cast(from, to, mask);
    if (!hit) return std::nullopt;
    Collider* c = collider(hit->body);
    if (!c) return std::nullopt;
    return RayHit{c, hit->point, hit->normal, hit->distance};
}

} // namespace vantor
