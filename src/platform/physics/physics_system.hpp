#pragma once
// The scene's physics: the colliders, bodies and navigation agents in a PhysicsWorld. The physics
// library's engine system (PhysicsModule below) makes one for each running scene (reached with
// physics_of), over the one world it keeps, cleared, from scene to scene; the engine steps it at its
// fixed rate:
//
//   1. static colliders follow teleports of their objects (Transform::world_version)
//   2. navigation agents walk (their objects moved), after a rebuild of the navigation mesh when
//      the static geometry changed; then the fixed movers (character locomotion) move their objects
//   3. moves of kinematic and dynamic bodies' objects are written to the bodies: kinematic bodies
//      are moved over the step (a jump of more than teleport_distance is a teleport), dynamic
//      bodies are placed where the object is; then one world step
//   4. awake dynamic bodies' poses copied back to their objects
//   5. the step's contacts delivered to behaviours, in event order (body ids, never pointers)
//
// Delivery: on_trigger_enter/stay/exit(Collider& other) and on_collision_enter(Collision&) reach
// the active, enabled behaviours of each side's object, and of the nearest ancestor carrying a
// RigidBody when the collider's object has none. Each hook is checked just before it runs: a hook
// may switch or destroy objects, and what it switched off or destroyed hears nothing more. An exit
// comes only after an enter of the same pair; a destroyed collider's pairs end with no exit (a
// destroyed object is never passed to a hook). What physics_world.hpp says of the world's events
// holds here: switching off ends a contact with the next step, switching on inside begins one.

#include "platform/core/engine.hpp"
#include "platform/navigation/navigation.hpp"
#include "platform/physics/physics_world.hpp"

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantor {

class Behaviour;
class Collider;
class GameObject;
class NavAgent;

// Something that moves its object in each fixed step, before the bodies are moved (a character's
// locomotion). It may query the world (ray casts, overlaps) but must not add or switch colliders.
class FixedMover {
public:
    virtual void fixed_step(float dt) = 0;
    // Movers step in this order (object numbers), so that the same scene moves the same way.
    virtual std::uint64_t mover_order() const = 0;

protected:
    ~FixedMover() = default;
};

class PhysicsSystem : public PhysicsStepper {
public:
    // A kinematic body moved farther than this (metres) between two steps is teleported rather than
    // swept, so that it does not hit what lies between with the speed of the jump.
    static constexpr float teleport_distance = 1.0f;

    struct RayHit {
        Collider* collider = nullptr;
        glm::vec3 point{0.0f};
        glm::vec3 normal{0.0f};
        float distance = 0.0f;
    };

    // `world` is empty and as new (PhysicsWorld::clear), and outlives the system.
    PhysicsSystem(Engine& engine, NavMeshCache& nav_cache, PhysicsWorld& world);
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;
    ~PhysicsSystem() override;

    // One fixed step of the scene's physics, its contacts delivered (the order above).
    void step(double fixed_delta);
    void step(Scene&, double fixed_delta) override { step(fixed_delta); }
    std::uint64_t steps() const { return world_.steps(); }
    PhysicsWorld& world() { return world_; }

    // Active colliders overlapping the sphere, in body order (volumes included unless mask leaves
    // them out; sensors never).
    void overlap_sphere(glm::vec3 center, float radius, std::vector<Collider*>& out,
                        std::uint32_t mask = collision_group::all) const;
    // The closest active solid collider on the segment.
    std::optional<RayHit> ray_cast(glm::vec3 from, glm::vec3 to,
                                   std::uint32_t mask = collision_group::solids) const;
    // The first active solid collider a sphere of `radius` meets on its way from..to (point is
    // where it touches, distance how far the centre got).
    std::optional<RayHit> sphere_cast(glm::vec3 from, glm::vec3 to, float radius,
                                      std::uint32_t mask = collision_group::solids) const;
    Collider* collider(BodyId id) const;

    // The scene's navigation mesh: the ground (the static box with the largest footprint, its top
    // face) and the static solid boxes standing on it. Built when first asked for after the static
    // geometry changed, through the engine's cache (a reload reuses it). Null without a ground.
    NavMesh* nav_mesh();
    NavCrowd* crowd() { return crowd_.get(); }
    NavInput nav_input() const;
    // Why a static solid box where its object stands now cannot be ground or an obstacle of the
    // navigation mesh: a size or place past the mesh's limits (navigation.hpp). "/size: ..." when its
    // size is the cause. The scene loader checks every such box of a file with it, so a scene that no
    // level could walk on is refused with the box's JSON path; nullopt when the box is good.
    static std::optional<std::string> nav_box_problem(const Collider& c);

    // Internal: colliders and agents register while they are active.
    BodyId add_collider(Collider& c, const BodyDesc& desc);
    void enable_collider(Collider& c);
    void disable_collider(Collider& c);
    void remove_collider(Collider& c);
    void static_geometry_changed() { nav_dirty_ = true; }
    void static_collider_moved(Collider& c);
    void add_agent(NavAgent& a);
    void remove_agent(NavAgent& a);
    void add_mover(FixedMover& m);
    void remove_mover(FixedMover& m);

private:
    // Static colliders follow their objects' moves: a moved one is queued (Collider::transform_changed)
    // and written to its body before the next step, so that the step looks at no collider that
    // kept still.
    void follow(Collider& c);
    void unfollow(Collider& c);
    void push_moved_statics();
    void step_agents(float dt);
    void rebuild_crowd();
    void deliver();
    void deliver_trigger(const ContactEvent& e, Collider& a, Collider& b);
    // The behaviours that hear `c`'s contacts, into scratch_.
    void collect_receivers(const Collider& c);
    // Calls hook(receiver, other) for each active, enabled receiver of `self`'s contacts.
    template <class Hook> void tell(Collider& self, Collider& other, const Hook& hook);

    Engine& engine_;
    NavMeshCache& nav_cache_;
    PhysicsWorld& world_;
    std::vector<std::pair<BodyId, Collider*>> colliders_; // every body, sorted by id
    std::vector<Collider*> statics_;                      // active static colliders, by body id
    std::vector<Collider*> moving_;                       // active kinematic and dynamic, by body id
    // Static colliders whose objects moved, with their bodies (sorted by those without a look at
    // each collider).
    std::vector<std::pair<BodyId, Collider*>> moved_statics_;
    std::vector<std::pair<BodyId, BodyId>> entered_;      // volume pairs whose enter was delivered
    std::vector<BodyId> awake_;
    std::vector<Behaviour*> scratch_;
    mutable std::vector<BodyId> query_;
    std::vector<NavAgent*> agents_;   // active agents, by object number
    std::vector<FixedMover*> movers_; // by mover_order
    std::shared_ptr<NavMesh> mesh_;
    std::unique_ptr<NavCrowd> crowd_;
    bool nav_dirty_ = false;
    bool delivering_ = false;
    std::uint64_t failed_nav_hash_ = 0; // an input that could not be built, reported once
};

// The physics library in an engine's frame: a fresh PhysicsSystem with each scene (and between
// scenes an empty one), stepped in step 2, over one PhysicsWorld cleared at each scene (making
// Bullet's world anew at each load cost more than a level's set-up), and the navigation meshes kept
// across scene loads.
class PhysicsModule : public EngineSystem {
public:
    explicit PhysicsModule(Engine& engine) : engine_(engine) {}
    void fresh() override;
    void fixed_step(Scene&, double fixed_delta) override { system_->step(fixed_delta); }

    PhysicsSystem& physics() { return *system_; }
    NavMeshCache& nav_cache() { return nav_cache_; }

private:
    Engine& engine_;
    // Navigation meshes by content, kept across scenes so that a reload reuses its mesh.
    NavMeshCache nav_cache_;
    // The one world of every scene, cleared between them (before the system over it).
    PhysicsWorld world_;
    std::unique_ptr<PhysicsSystem> system_;
};

// The physics library's classes (Collider, RigidBody, NavAgent) and its engine system.
void register_physics(ClassRegistry& registry);

// The running scene's physics of an engine whose registry has the physics library: colliders,
// bodies, contacts, queries and navigation. A new one comes with each scene.
PhysicsSystem& physics_of(Engine& engine);
// Navigation meshes kept across scene loads (and, with a directory, across runs).
NavMeshCache& nav_cache_of(Engine& engine);

} // namespace vantor
