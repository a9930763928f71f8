// Crowds of agents on a navigation mesh, over DetourCrowd: destinations, speeds and a stopping
// distance at which an agent stops dead.

#include "platform/navigation/navigation_internal.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantor {

using namespace nav_internal;

struct NavCrowd::Impl {
    struct Slot {
        std::uint32_t generation = 0;
        bool used = false;
        bool has_destination = false;
        glm::vec3 destination{0.0f};
        NavAgentDesc desc;
    };
    std::shared_ptr<NavMesh> mesh;
    RecastPtr<dtCrowd> crowd;
    std::vector<Slot> slots;

    const Slot* slot(NavAgentId id) const {
        if (id.slot < 0 || id.slot >= static_cast<int>(slots.size())) return nullptr;
        const Slot& s = slots[static_cast<std::size_t>(id.slot)];
        return s.used && s.generation == id.generation ? &s : nullptr;
    }
    Slot* slot(NavAgentId id) { return const_cast<Slot*>(std::as_const(*this).slot(id)); }
    const dtCrowdAgent* agent(NavAgentId id) const { return slot(id) ? crowd->getAgent(id.slot) : nullptr; }
    static dtCrowdAgentParams params_of(const NavAgentDesc& d) {
        dtCrowdAgentParams p{};
        p.radius = d.radius;
        p.height = d.height;
        p.maxAcceleration = d.acceleration;
        p.maxSpeed = d.speed;
        p.collisionQueryRange = d.radius * 12.0f;
        p.pathOptimizationRange = d.radius * 30.0f;
        p.separationWeight = 2.0f;
        p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                        DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
        p.obstacleAvoidanceType = 0;
        p.queryFilterType = 0;
        return p;
    }
    // Stops dead: no target, no velocity left to coast on.
    void halt(int idx) {
        crowd->resetMoveTarget(idx);
        dtCrowdAgent* a = crowd->getEditableAgent(idx);
        dtVset(a->vel, 0, 0, 0);
        dtVset(a->nvel, 0, 0, 0);
        dtVset(a->dvel, 0, 0, 0);
    }
    float distance_left(int idx, const Slot& s) const {
        // Along the ground: the mesh's heights are within a cell of the real ground.
        const float* p = crowd->getAgent(idx)->npos;
        return glm::length(glm::vec2(p[0] - s.destination.x, p[2] - s.destination.z));
    }
};

NavCrowd::NavCrowd(std::shared_ptr<NavMesh> mesh, int max_agents, float max_agent_radius)
    : impl_(std::make_unique<Impl>()) {
    impl_->mesh = std::move(mesh);
    impl_->crowd.reset(dtAllocCrowd());
    if (impl_->mesh && impl_->crowd &&
        impl_->crowd->init(max_agents, max_agent_radius, impl_->mesh->impl().mesh.get()))
        impl_->slots.resize(static_cast<std::size_t>(max_agents));
    else
        impl_->crowd.reset();
    if (impl_->crowd) {
        impl_->crowd->getEditableFilter(0)->setIncludeFlags(walkable_flag);
    }
}

NavCrowd::~NavCrowd() = default;

NavAgentId NavCrowd::add_agent(glm::vec3 position, const NavAgentDesc& desc) {
    const bool sane = std::isfinite(desc.radius) && std::isfinite(desc.height) && std::isfinite(desc.speed) &&
                      std::isfinite(desc.acceleration) && std::isfinite(desc.stopping_distance);
    if (!impl_->crowd || !sane || !impl_->mesh->on_mesh(position, desc.height)) return {};
    const dtCrowdAgentParams params = Impl::params_of(desc);
    const int idx = impl_->crowd->addAgent(&position.x, &params);
    if (idx < 0) return {};
    Impl::Slot& s = impl_->slots[static_cast<std::size_t>(idx)];
    s.used = true;
    ++s.generation;
    s.has_destination = false;
    s.desc = desc;
    return {idx, s.generation};
}

void NavCrowd::remove_agent(NavAgentId id) {
    Impl::Slot* s = impl_->slot(id);
    if (!s) return;
    impl_->crowd->removeAgent(id.slot);
    s->used = false;
}

bool NavCrowd::contains(NavAgentId id) const {
    return std::as_const(*impl_).slot(id) != nullptr;
}

bool NavCrowd::set_destination(NavAgentId id, glm::vec3 destination) {
    Impl::Slot* s = impl_->slot(id);
    if (!s || !finite(destination)) return false;
    dtPolyRef ref = 0;
    glm::vec3 target;
    if (!impl_->mesh->impl().nearest(destination, {2.0f, 4.0f, 2.0f}, ref, target)) return false;
    s->destination = target;
    if (impl_->distance_left(id.slot, *s) <= s->desc.stopping_distance) {
        s->has_destination = false;
        impl_->halt(id.slot);
        return true;
    }
    s->has_destination = impl_->crowd->requestMoveTarget(id.slot, ref, &target.x);
    return s->has_destination;
}

void NavCrowd::stop(NavAgentId id) {
    Impl::Slot* s = impl_->slot(id);
    if (!s) return;
    s->has_destination = false;
    impl_->halt(id.slot);
}

void NavCrowd::set_speed(NavAgentId id, float speed) {
    Impl::Slot* s = impl_->slot(id);
    if (!s || !std::isfinite(speed) || speed < 0.0f) return;
    s->desc.speed = speed;
    const dtCrowdAgentParams params = Impl::params_of(s->desc);
    impl_->crowd->updateAgentParameters(id.slot, &params);
}

void NavCrowd::set_stopping_distance(NavAgentId id, float distance) {
    if (Impl::Slot* s = impl_->slot(id); s && std::isfinite(distance)) s->desc.stopping_distance = distance;
}

void NavCrowd::step(float dt) {
    if (!impl_->crowd || !(dt > 0.0f) || !std::isfinite(dt)) return;
    impl_->crowd->update(dt, nullptr);
    for (std::size_t i = 0; i < impl_->slots.size(); ++i) {
        Impl::Slot& s = impl_->slots[i];
        if (!s.used || !s.has_destination) continue;
        const int idx = static_cast<int>(i);
        if (impl_->distance_left(idx, s) <= std::max(s.desc.stopping_distance, 0.05f)) {
            s.has_destination = false;
            impl_->halt(idx);
        }
    }
}

glm::vec3 NavCrowd::position(NavAgentId id) const {
    const dtCrowdAgent* a = impl_->agent(id);
    return a ? glm::vec3(a->npos[0], a->npos[1], a->npos[2]) : glm::vec3(0.0f);
}

glm::vec3 NavCrowd::velocity(NavAgentId id) const {
    const dtCrowdAgent* a = impl_->agent(id);
    return a ? glm::vec3(a->vel[0], a->vel[1], a->vel[2]) : glm::vec3(0.0f);
}

bool NavCrowd::moving(NavAgentId id) const {
    const Impl::Slot* s = std::as_const(*impl_).slot(id);
    return s && s->has_destination;
}

float NavCrowd::remaining_distance(NavAgentId id) const {
    const Impl::Slot* s = std::as_const(*impl_).slot(id);
    return s && s->has_destination ? impl_->distance_left(id.slot, *s) : 0.0f;
}

} // namespace vantor
