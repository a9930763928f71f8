// The scene's navigation: its mesh, built from the static solid boxes when first needed after they
// changed, and the crowd that walks its agents.

#include "platform/physics/collider.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/physics/nav_agent.hpp"
#include "platform/physics/physics_system.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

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
    glm::vec3 scale;    // the object's world scale
};

Footprint footprint(const Collider& c) {
    const glm::mat4& m = c.transform().world_matrix();
    const glm::vec3 scale{glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])),
                          glm::length(glm::vec3(m[2]))};
    Footprint f;
    f.scale = scale;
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

bool finite_point(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool within_reach(glm::vec3 v) {
    return std::abs(v.x) <= nav_max_coordinate && std::abs(v.y) <= nav_max_coordinate &&
           std::abs(v.z) <= nav_max_coordinate;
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

std::optional<std::string> PhysicsSystem::nav_box_problem(const Collider& c) {
    const Footprint f = footprint(c);
    if (!finite_point(f.min) || !finite_point(f.max))
        return fmt::format(
            "/size: the box, [{:g}, {:g}, {:g}] at a world scale of [{:g}, {:g}, {:g}], has no "
            "finite size or place in the world",
            c.size.x, c.size.y, c.size.z, f.scale.x, f.scale.y, f.scale.z);
    // In double: the width of a box from -3e38 to 3e38 is no float.
    const glm::dvec3 size = glm::dvec3(f.max) - glm::dvec3(f.min);
    const double cells = nav_cells(size.x, size.z, scene_cell_size);
    if (cells > nav_max_cells) {
        const double side = std::sqrt(nav_max_cells) * scene_cell_size;
        return fmt::format("/size: the box covers {:g} x {:g} m of ground, {:g} cells of {:g} m: more than "
                           "the {:.0f} (such as {:g} x {:g} m) that the navigation mesh holds",
                           size.x, size.z, cells, scene_cell_size, nav_max_cells, side, side);
    }
    if (size.x > nav_max_coordinate || size.y > nav_max_coordinate || size.z > nav_max_coordinate)
        return fmt::format("/size: the box is {:g} x {:g} x {:g} m in the world, larger than the navigation "
                           "mesh's reach of {:g} m from the origin",
                           size.x, size.y, size.z, nav_max_coordinate);
    if (!within_reach(f.min) || !within_reach(f.max))
        return fmt::format(
            "the box stands at ({:g}, {:g}, {:g}), beyond the navigation mesh's reach of {:g} m "
            "from the origin",
            f.box.center.x, f.box.center.y, f.box.center.z, nav_max_coordinate);
    return std::nullopt;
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
        // A box past the mesh's limits (moved or scaled there by the game: a scene file with one is
        // not loaded) is named, rather than the area it made.
        for (const Collider* c : statics_) {
            if (!c->shapes_ground() || !c->is_active_and_enabled()) continue;
            if (auto problem = nav_box_problem(*c)) {
                const bool size = problem->starts_with("/size: ");
                error = c->game_object().path() + (size ? "'s Collider size: " : "'s Collider: ") +
                        problem->substr(size ? 7 : 0);
                break;
            }
        }
        engine_.log().error("navigation mesh of scene " + engine_.scene_name() + ": " + error +
                            "; there is no mesh, so agents stand still");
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
