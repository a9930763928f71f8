/*
 * Keeps an object and its agent in the crowd in step with each other. Before the crowd moves,
 * follow_object compares the transform's version with the last one seen and joins anew if
 * something else moved the object; afterwards move_object writes the agent's place back and
 * records the new version. The destination is held here as well as in the crowd, so it outlives
 * leaving and joining.
 */
#include "platform/physics/nav_agent.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/physics/physics_system.hpp"
#include "platform/core/reflection.hpp"

#include <fmt/format.h>

#include <cmath>

namespace vantor {

const ClassInfo& NavAgent::info() {
    static const ClassInfo table =
        ClassBuilder<NavAgent>("NavAgent")
            .field("speed", &NavAgent::speed)
            .field("stopping_distance", &NavAgent::stopping_distance)
            .field("radius", &NavAgent::radius)
            .check([](const NavAgent& a) -> LoadError {
                // Written as a negated comparison so that NaN is refused too: NaN > 0 is false, as
                // it is for 0 and -1.
                if (!(a.speed > 0.0f))
                    return fmt::format("/speed: expected a speed above 0, found {:g}", a.speed);
                if (!(a.radius > 0.0f))
                    return fmt::format("/radius: expected a radius above 0, found {:g}", a.radius);
                if (!(a.stopping_distance >= 0.0f))
                    return fmt::format("/stopping_distance: expected 0 or more, found {:g}",
                                       a.stopping_distance);
                return std::nullopt;
            })
            .build();
    return table;
}

void NavAgent::on_activated() {
    physics_of(engine()).add_agent(*this);
}

void NavAgent::on_deactivated() {
    physics_of(engine()).remove_agent(*this);
}

NavAgentDesc NavAgent::describe() const {
    NavAgentDesc d;
    d.radius = radius;
    d.speed = speed;
    d.stopping_distance = stopping_distance;
    return d;
}

bool NavAgent::join(NavCrowd& crowd, NavMesh& mesh) {
    const glm::vec3 at = transform().position();
    agent_ = crowd.add_agent(at, describe());
    if (!agent_) {
        // A failed join may be tried again and again, so the error is written only when the mesh's
        // hash differs from the one last reported.
        if (reported_mesh_ != mesh.hash()) {
            reported_mesh_ = mesh.hash();
            const std::string where = fmt::format("({:g}, {:g}, {:g})", at.x, at.y, at.z);
            engine().log().error("NavAgent on " + game_object().path() +
                                 (mesh.on_mesh(at, describe().height)
                                      ? ": the crowd is full; it stands at " + where
                                      : ": stands outside the navigation mesh at " + where));
        }
        return false;
    }
    crowd_ = &crowd;
    seen_version_ = transform().world_version();
    // Hands over a destination that was set while the agent was in no crowd, or kept through a
    // leave.
    if (has_destination_) crowd.set_destination(agent_, destination_);
    return true;
}

void NavAgent::leave(NavCrowd* crowd) {
    // An id means something only in the crowd that gave it. For another crowd, or null, the id is
    // just forgotten.
    if (crowd && crowd == crowd_ && agent_) crowd->remove_agent(agent_);
    agent_ = {};
    crowd_ = nullptr;
}

bool NavAgent::set_destination(glm::vec3 p) {
    // Stored before the crowd is asked, so even a refused destination is tried again at the next
    // join.
    has_destination_ = true;
    destination_ = p;
    if (!crowd_ || !agent_) return true;
    return crowd_->set_destination(agent_, p);
}

void NavAgent::stop() {
    has_destination_ = false;
    if (crowd_ && agent_) crowd_->stop(agent_);
}

bool NavAgent::moving() const {
    if (!crowd_ || !agent_) return has_destination_;
    return crowd_->moving(agent_);
}

float NavAgent::remaining_distance() const {
    if (!has_destination_) return 0.0f;
    if (crowd_ && agent_) return crowd_->remaining_distance(agent_);
    const glm::vec3 p = transform().position();
    // Outside a crowd this is the straight line with height left out: from (0, 5, 0) to (3, 0, 4)
    // it gives 5.
    return glm::length(glm::vec2(p.x - destination_.x, p.z - destination_.z));
}

void NavAgent::follow_object(NavCrowd& crowd, NavMesh& mesh) {
    if (transform().world_version() == seen_version_) return;
    // Put where the game moved the object: the agent joins again there, its destination kept.
    leave(&crowd);
    join(crowd, mesh);
}

void NavAgent::move_object(const NavCrowd& crowd) {
    if (!agent_) return;
    const glm::vec3 p = crowd.position(agent_);
    if (glm::distance(p, transform().position()) < 1e-5f) return; // standing: the object keeps its version
    // At a ground speed of 0.01 or less (1e-4 squared) the old facing stays. The angle is 0 for a
    // walk along +z and a quarter turn for +x, so the object's front is its +z side.
    const glm::vec3 v = crowd.velocity(agent_);
    transform().set_position(p);
    // Facing where it walks, upright.
    if (v.x * v.x + v.z * v.z > 1e-4f)
        transform().set_rotation(glm::angleAxis(std::atan2(v.x, v.z), glm::vec3(0, 1, 0)));
    // Taken after both writes; otherwise follow_object would read the agent's own step as a move
    // by the game and join again.
    seen_version_ = transform().world_version();
}

} // namespace vantor
