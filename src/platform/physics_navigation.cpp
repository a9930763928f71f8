// The scene's navigation: its mesh, built from the static solid boxes when first needed after they
// changed, and the crowd that walks its agents.

#include "collider.hpp"
#include "engine.hpp"
#include "game_object.hpp"
#include "nav_agent.hpp"
#include "physics_system.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vantor {

namespace {

constexpr float flat_slack = 0.01f; // a box whose top is this close to the ground's lies flat on it
// Half-metre cells: the City (350 x 400 m) builds in about 0.13 s, and agents that chase the hero
// need no finer paths. Coarser cells close the City's narrow street beside its dumpster (a 2.5 m
// gap) and let paths graze corners (tests/core/city_navigation_test.cpp).
constexpr float scene_cell_size = 0.5f;

struct Footprint {
    NavBox box;
    glm::vec3 min, max; // world bounds
};

Footprint footprint(const Collider& c) {
    const glm::mat4& m = c.transform().world_matrix();
    const glm::vec3 scale{glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])),
                          glm::length(glm::vec3(m[2]))};
    Footprint f;
    f.box.center = c.world_center();
    f.box.half_extents = c.size * scale * 0.5f;
    f.box.rotation = c.transform().rotation();
    const glm::mat3 r = glm::mat3_cast(f.box.rotation);
    glm::vec3 reach{0.0f};
    for (int i = 0; i < 3; ++i)
        reach += glm::abs(r[i]) * f.box.half_extents[i];
    f.min = f.box.center - reach;
    f.max = f.box.center + reach;
    return f;
}

bool by_object(const NavAgent* x, const NavAgent* y) {
    return x->game_object().number() < y->game_object().number();
}

} // namespace

NavInput PhysicsSystem::nav_input() const {
    NavInput in;
    in.settings.cell_size = scene_cell_size;
    std::vector<Footprint> boxes;
    for (const Collider* c : statics_)
        if (c->shapes_ground() && c->is_active_and_enabled()) boxes.push_back(footprint(*c));
    if (boxes.empty()) return in;
    // The ground: the widest footprint (the first of equals, in body order).
    const Footprint* ground = &boxes.front();
    for (const Footprint& f : boxes)
        if ((f.max.x - f.min.x) * (f.max.z - f.min.z) >
            (ground->max.x - ground->min.x) * (ground->max.z - ground->min.z))
            ground = &f;
    const float top = ground->max.y;
    float highest = top;
    for (const Footprint& f : boxes) {
        if (&f == ground || f.max.y <= top + flat_slack) continue;
        if (f.max.x < ground->min.x || f.min.x > ground->max.x || f.max.z < ground->min.z ||
            f.min.z > ground->max.z)
            continue;
        in.obstacles.push_back(f.box);
        highest = std::max(highest, f.max.y);
    }
    in.area_min = {ground->min.x, top, ground->min.z};
    in.area_max = {ground->max.x, highest + in.settings.agent_height + 1.0f, ground->max.z};
    return in;
}

NavMesh* PhysicsSystem::nav_mesh() {
    if (!nav_dirty_) return mesh_.get();
    nav_dirty_ = false;
    const NavInput in = nav_input();
    if (in.area_max.x <= in.area_min.x) {
        if (mesh_) {
            mesh_.reset();
            rebuild_crowd();
        }
        return nullptr;
    }
    const std::uint64_t hash = nav_input_hash(in);
    if (mesh_ && mesh_->hash() == hash) return mesh_.get();
    std::string error;
    std::shared_ptr<NavMesh> built = nav_cache_.get(in, error);
    for (const std::string& problem : nav_cache_.take_problems())
        engine_.log().error(problem);
    if (!built && failed_nav_hash_ != hash) {
        failed_nav_hash_ = hash;
        engine_.log().error("navigation mesh of scene " + engine_.scene_name() + ": " + error);
    }
    mesh_ = std::move(built);
    rebuild_crowd();
    return mesh_.get();
}

void PhysicsSystem::rebuild_crowd() {
    for (NavAgent* a : agents_)
        a->leave(crowd_.get());
    crowd_.reset();
    if (!mesh_) return;
    crowd_ = std::make_unique<NavCrowd>(mesh_);
    for (NavAgent* a : agents_)
        a->join(*crowd_, *mesh_);
}

void PhysicsSystem::add_agent(NavAgent& a) {
    auto it = std::lower_bound(agents_.begin(), agents_.end(), &a, by_object);
    if (it != agents_.end() && *it == &a) return;
    agents_.insert(it, &a);
    // It joins the crowd at the next step, when the mesh is surely up to date.
}

void PhysicsSystem::remove_agent(NavAgent& a) {
    a.leave(crowd_.get());
    std::erase(agents_, &a);
}

void PhysicsSystem::step_agents(float dt) {
    nav_mesh();
    if (!crowd_) return;
    for (NavAgent* a : agents_) {
        if (a->on_crowd())
            a->follow_object(*crowd_, *mesh_);
        else
            a->join(*crowd_, *mesh_);
    }
    crowd_->step(dt);
    for (NavAgent* a : agents_)
        a->move_object(*crowd_);
}

} // namespace vantor
