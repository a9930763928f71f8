#include "platform/kit/fighter.hpp"

#include "platform/physics/collider.hpp"
#include "platform/physics/nav_agent.hpp"
#include "platform/kit/enemy_ai.hpp"
#include "platform/core/engine.hpp"
#include "platform/kit/game_controller.hpp"
#include "platform/core/game_object.hpp"
#include "platform/physics/physics_system.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/scene.hpp"

#include <algorithm>
#include <cmath>

namespace vantor {

namespace {
// Every switched-on fighter of every running engine; each scene's fighters leave as it shuts down.
std::vector<Fighter*>& roster() {
    static std::vector<Fighter*> fighters;
    return fighters;
}
} // namespace

void register_fighting(ClassRegistry& registry) {
    registry.add<Fighter>();
    registry.add<EnemyAI>();
    registry.add<GameController>();
}

const ClassInfo& Fighter::info() {
    static const ClassInfo table =
        ClassBuilder<Fighter>("Fighter")
            .property("health", &Fighter::health, &Fighter::set_health)
            .dumped()
            .property("team", &Fighter::team, &Fighter::set_team,
                      enum_kind<Team>({{"hero", Team::hero}, {"enemy", Team::enemy}}))
            // Blows find fighters by their bodies (overlap queries): a fighter without one could
            // never be hit.
            .check([](const Fighter& f) -> LoadError {
                if (!f.game_object().get_component<Collider>())
                    return "Fighter needs a Collider on its object " + f.game_object().path();
                return std::nullopt;
            })
            .build();
    return table;
}

void Fighter::take_damage(float amount, GameObject* from) {
    if (knocked_out()) return;
    health_ -= amount;
    last_attacker_ = from ? Ref<GameObject>(from->shared_from_this()) : Ref<GameObject>();
    hit_at_ = engine().time().time();
    last_hit_knocked_out_ = knocked_out();
    hit_direction_ = glm::vec3(0.0f);
    if (from) {
        glm::vec3 d = transform().position() - from->transform().position();
        d.y = 0.0f;
        if (glm::dot(d, d) < 1e-6f) d = from->transform().forward(), d.y = 0.0f;
        if (glm::dot(d, d) > 1e-6f) hit_direction_ = glm::normalize(d);
    }
}

void Fighter::take_blow(const Blow& blow, GameObject& from) {
    if (knocked_out()) return;
    take_damage(blow.damage, &from);
    if (blow.heavy || knocked_out()) {
        engine().time().hold(hit_stop_time);
        shake_at_ = engine().time().unscaled_time();
    }
    if (blow.knock_back > 0.0f) start_knock_back(hit_direction_, blow.knock_back);
}

namespace {
float fade(double since, float span) {
    if (!(since >= 0.0) || since >= span) return 0.0f;
    return 1.0f - static_cast<float>(since / span);
}
} // namespace

double Fighter::since_hit() const {
    return engine().time().time() - hit_at_;
}

float Fighter::hit_flash() const {
    return fade(since_hit(), flash_time);
}

float Fighter::stagger() const {
    return fade(since_hit(), stagger_time);
}

float Fighter::shake() const {
    return fade(engine().time().unscaled_time() - shake_at_, shake_time);
}

float Fighter::health_fraction() const {
    if (!(full_health_ > 0.0f)) return knocked_out() ? 0.0f : 1.0f;
    return std::clamp(health_ / full_health_, 0.0f, 1.0f);
}

float Fighter::knock_back_left() const {
    return glm::length(knock_velocity_) * knock_left_;
}

void Fighter::start_knock_back(const glm::vec3& direction, float distance) {
    knock_left_ = 0.0f;
    knock_velocity_ = glm::vec3(0.0f);
    if (glm::dot(direction, direction) < 1e-6f) return;
    NavAgent* agent = game_object().get_component<NavAgent>();
    if (!agent || !agent->on_crowd()) return;
    NavMesh* mesh = physics_of(engine()).nav_mesh();
    if (!mesh) return;
    // The slide ends before the leading edge of the body (the agent's radius ahead of its middle)
    // leaves the mesh: walls and obstacles lie outside it. Found in steps of a tenth of a metre or less.
    const glm::vec3 from = transform().position();
    const int steps = std::max(1, static_cast<int>(std::ceil(distance / 0.1f)));
    float reach = 0.0f;
    for (int i = 1; i <= steps; ++i) {
        const float d = distance * static_cast<float>(i) / static_cast<float>(steps);
        if (!mesh->on_mesh(from + direction * (d + agent->radius))) break;
        reach = d;
    }
    if (reach <= 0.0f) return;
    // Struck: it stops walking while it slides, and walks on to where it was going after.
    resume_walk_ = agent->has_destination();
    resume_to_ = agent->destination();
    agent->stop();
    knock_velocity_ = direction * (reach / knock_time);
    knock_left_ = knock_time;
}

void Fighter::fixed_step(float dt) {
    if (knock_left_ <= 0.0f || !(dt > 0.0f)) return;
    // The last step takes what is left (steps of the fixed delta need not add up to knock_time).
    const float step = knock_left_ - dt < 1e-4f ? knock_left_ : dt;
    knock_left_ -= step;
    transform().set_position(transform().position() + knock_velocity_ * step);
    if (knock_left_ > 0.0f) return;
    knock_velocity_ = glm::vec3(0.0f);
    // Nothing set it another way in the meantime (a knocked-out fighter stands where it fell).
    NavAgent* agent = game_object().get_component<NavAgent>();
    if (resume_walk_ && agent && !agent->has_destination() && !knocked_out()) agent->set_destination(resume_to_);
    resume_walk_ = false;
}

std::uint64_t Fighter::mover_order() const {
    return game_object().number();
}

int Fighter::hit_in_reach(float radius, const Blow& blow) {
    if (!(radius > 0.0f)) return 0;
    const glm::vec3 centre = transform().position() + transform().forward() * radius;
    // Kept from blow to blow, so that a fight's frames allocate nothing once warmed up (a blow's own
    // damage never deals another blow, so they are not reused while in use).
    static thread_local std::vector<Collider*> found;
    static thread_local std::vector<Fighter*> hit;
    found.clear();
    hit.clear();
    physics_of(engine()).overlap_sphere(centre, radius, found);
    for (Collider* c : found) {
        // The fighter on the collider's object or, for a part of a body, on an ancestor.
        Fighter* f = nullptr;
        for (GameObject* o = &c->game_object(); o && !f; o = o->parent())
            f = o->get_component<Fighter>();
        if (!f || f == this || f->team_ == team_ || f->knocked_out() || !f->activated()) continue;
        if (std::find(hit.begin(), hit.end(), f) != hit.end()) continue;
        hit.push_back(f);
        f->take_blow(blow, game_object());
    }
    return static_cast<int>(hit.size());
}

void Fighter::on_activated() {
    roster().push_back(this);
    if (!(full_health_ > 0.0f)) full_health_ = health_;
    physics_of(engine()).add_mover(*this);
}

void Fighter::on_deactivated() {
    std::erase(roster(), this);
    physics_of(engine()).remove_mover(*this);
    knock_left_ = 0.0f;
    knock_velocity_ = glm::vec3(0.0f);
}

void Fighter::active_in(const Scene& scene, std::vector<Fighter*>& out) {
    out.clear();
    for (Fighter* f : roster())
        if (&f->scene() == &scene) out.push_back(f);
}

Fighter* Fighter::hero_of(const Scene& scene) {
    const GameHooks& game = scene.engine().classes().hooks;
    for (Fighter* f : roster())
        if (f->team_ == Team::hero && &f->scene() == &scene && game.is_hero(f->game_object().tag())) return f;
    return nullptr;
}

} // namespace vantor
