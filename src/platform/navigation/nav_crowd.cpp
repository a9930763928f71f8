// Crowds of agents on a navigation mesh, over DetourCrowd: destinations, speeds and a stopping
// distance at which an agent stops dead.
//
// A crowd at rest costs nothing: when every agent stands without a destination and DetourCrowd's
// update has left every agent exactly as it found it (byte for byte, but for a clock that only paths
// read) three times running, with no call in between and no path search of the crowd's still in its
// queue, the next update would do the same, so it is left out until something changes. Three,
// because a finished search that nobody collects stays in the path queue for two more updates.

#include "platform/navigation/navigation_internal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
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

    // Rest (see the top of this file): images of the agents before and after the last update, sized
    // at construction; updates in a row that changed nothing; the step they ran with.
    std::vector<unsigned char> before, after;
    int rest_updates = 0;
    float rest_dt = 0.0f;
    bool rest_allowed = true;
    std::uint64_t updates = 0;
    // Path searches the crowd's queue may still run for agents that dropped them (a new destination,
    // a stop, a removal while waiting for a path). Only the queue's own size can be live at once;
    // `untracked` (never expected) turns rest off for good.
    std::array<dtPathQueueRef, 16> dropped{};
    int dropped_count = 0;
    bool untracked = false;

    static constexpr int rest_needed = 3;
    static constexpr std::size_t image_bytes = sizeof(dtCrowdAgent) + sizeof(dtPolyRef) + sizeof(int);

    // Something may move: the next updates run.
    void unsettle() { rest_updates = 0; }
    // Before an agent's request is replaced or it leaves: a search still queued for it is noted.
    void drop_request(int idx) {
        unsettle();
        const dtCrowdAgent* a = crowd->getAgent(idx);
        if (a->targetState != DT_CROWDAGENT_TARGET_WAITING_FOR_PATH || a->targetPathqRef == DT_PATHQ_INVALID)
            return;
        prune_dropped();
        if (dropped_count == static_cast<int>(dropped.size())) {
            untracked = true;
            return;
        }
        dropped[static_cast<std::size_t>(dropped_count++)] = a->targetPathqRef;
    }
    // Forgets searches the queue no longer runs or holds a result of (failed ones linger two updates,
    // which rest_needed covers).
    void prune_dropped() {
        const dtPathQueue* queue = crowd->getPathQueue();
        int kept = 0;
        for (int i = 0; i < dropped_count; ++i) {
            const dtPathQueueRef ref = dropped[static_cast<std::size_t>(i)];
            if (!dtStatusFailed(queue->getRequestStatus(ref))) dropped[static_cast<std::size_t>(kept++)] = ref;
        }
        dropped_count = kept;
    }
    // Every agent stands without a destination, its corridor down to the polygon it stands on.
    bool all_standing() const {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (!slots[i].used) continue;
            if (slots[i].has_destination) return false;
            const dtCrowdAgent* a = crowd->getAgent(static_cast<int>(i));
            if (a->targetState != DT_CROWDAGENT_TARGET_NONE || a->corridor.getPathCount() != 1) return false;
        }
        return true;
    }
    // The agents' state as the crowd's update reads and writes it; the bytes written.
    std::size_t capture(std::vector<unsigned char>& image) const {
        std::size_t at = 0;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (!slots[i].used) continue;
            const dtCrowdAgent* a = crowd->getAgent(static_cast<int>(i));
            const dtPolyRef poly = a->corridor.getFirstPoly();
            const int count = a->corridor.getPathCount();
            std::memcpy(image.data() + at, a, sizeof(dtCrowdAgent));
            // The time since its last path counts up in every update; it is read only while the agent
            // follows a path, and set to 0 whenever a path is found, so it is left out.
            const float zero = 0.0f;
            std::memcpy(image.data() + at + offsetof(dtCrowdAgent, targetReplanTime), &zero, sizeof zero);
            std::memcpy(image.data() + at + sizeof(dtCrowdAgent), &poly, sizeof poly);
            std::memcpy(image.data() + at + sizeof(dtCrowdAgent) + sizeof poly, &count, sizeof count);
            at += image_bytes;
        }
        return at;
    }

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
    {
        impl_->slots.resize(static_cast<std::size_t>(max_agents));
        impl_->before.resize(impl_->slots.size() * Impl::image_bytes);
        impl_->after.resize(impl_->slots.size() * Impl::image_bytes);
    } else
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
    impl_->unsettle();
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
    impl_->drop_request(id.slot);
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
    impl_->drop_request(id.slot);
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
    impl_->drop_request(id.slot);
    s->has_destination = false;
    impl_->halt(id.slot);
}

void NavCrowd::set_speed(NavAgentId id, float speed) {
    Impl::Slot* s = impl_->slot(id);
    if (!s || !std::isfinite(speed) || speed < 0.0f) return;
    s->desc.speed = speed;
    impl_->unsettle();
    const dtCrowdAgentParams params = Impl::params_of(s->desc);
    impl_->crowd->updateAgentParameters(id.slot, &params);
}

void NavCrowd::set_stopping_distance(NavAgentId id, float distance) {
    if (Impl::Slot* s = impl_->slot(id); s && std::isfinite(distance)) s->desc.stopping_distance = distance;
}

void NavCrowd::step(float dt) {
    if (!impl_->crowd || !(dt > 0.0f) || !std::isfinite(dt)) return;
    Impl& im = *impl_;
    im.prune_dropped();
    if (im.rest_allowed && im.rest_updates >= Impl::rest_needed && dt == im.rest_dt && im.dropped_count == 0 &&
        !im.untracked)
        return; // at rest: the update would change nothing
    const bool standing = im.all_standing();
    const std::size_t size = standing ? im.capture(im.before) : 0;
    im.crowd->update(dt, nullptr);
    ++im.updates;
    if (standing && im.capture(im.after) == size && std::memcmp(im.before.data(), im.after.data(), size) == 0 &&
        (im.rest_updates == 0 || dt == im.rest_dt)) {
        im.rest_dt = dt;
        ++im.rest_updates;
    } else {
        im.rest_updates = 0;
    }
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

std::uint64_t NavCrowd::updates() const {
    return impl_->updates;
}

void NavCrowd::set_rest(bool allowed) {
    impl_->rest_allowed = allowed;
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
