#pragma once
// A navigation agent: walks its object over the scene's navigation mesh to a destination, through
// the scene's crowd (PhysicsSystem::crowd), so that agents steer around each other.
//
// Scene file: { "type": "NavAgent", "speed": 3.5, "stopping_distance": 1.2, "radius": 0.4 }
//
// The agent joins the crowd at the first physics step after it is switched on (the navigation mesh
// may come with a template instantiated after the scene starts). One that stands outside the mesh
// then writes one error line and waits for a mesh that holds it. The agent moves its object in
// each physics step; a move of the object by the game puts the agent where the object is. An
// object with a body as well should have a kinematic one, which the agent carries.

#include "platform/core/component.hpp"
#include "platform/navigation/navigation.hpp"

#include <glm/glm.hpp>

#include <cstdint>

namespace vantor {

class NavAgent : public Component {
public:
    static const ClassInfo& info();
    const ClassInfo& class_info() const override { return info(); }

    float speed = 3.5f;
    float stopping_distance = 1.2f;
    float radius = 0.4f;

    void on_activated() override;
    void on_deactivated() override;

    // Walks to p (the nearest point of the mesh). False when the agent is on a mesh and no mesh
    // point is near p; before it has joined the crowd the destination waits for it.
    bool set_destination(glm::vec3 p);
    void stop();
    // Has a destination and is not yet within its stopping distance of it.
    bool moving() const;
    // Along the ground, in x and z; 0 without a destination.
    float remaining_distance() const;
    bool has_destination() const { return has_destination_; }
    glm::vec3 destination() const { return destination_; }
    bool on_crowd() const { return static_cast<bool>(agent_); }

    // Internal, for PhysicsSystem.
    NavAgentDesc describe() const;
    // Joins `crowd` where the object stands; false (and one error line per mesh) when off it.
    bool join(NavCrowd& crowd, NavMesh& mesh);
    void leave(NavCrowd* crowd);
    // Before the crowd's step: a move by the game puts the agent there.
    void follow_object(NavCrowd& crowd, NavMesh& mesh);
    // After it: the object goes where the agent went.
    void move_object(const NavCrowd& crowd);

private:
    NavCrowd* crowd_ = nullptr;
    NavAgentId agent_;
    bool has_destination_ = false;
    glm::vec3 destination_{0.0f};
    std::uint64_t seen_version_ = 0;
    std::uint64_t reported_mesh_ = 0; // the mesh it was last found outside of, said once
};

} // namespace vantor
