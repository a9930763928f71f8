#include "level_driver.hpp"

#include "core/levels.hpp"

#include "app/selector.hpp"
#include "core/level_manager.hpp"
#include "core/store_keys.hpp"
#include "platform/physics/collider.hpp"

#include <fmt/format.h>

#include <ostream>

namespace vantor::autoplay {

namespace {

using Held = Controls::Held;

// The scene's level manager (there is one), as the selector "Level_Manager" finds it.
Level_Manager* level_manager(Engine& engine) {
    std::string error;
    return static_cast<Level_Manager*>(Selectors(engine).component(Level_Manager::info().name, error));
}

// Where to go for an object: the centre of its collider (a volume), else its position.
glm::vec3 aim_of(const GameObject& o) {
    if (const Collider* c = o.get_component<Collider>()) return c->world_center();
    return o.transform().position();
}

} // namespace

LevelDriver::LevelDriver(Engine& engine, Controls& controls, Movement& movement, const std::int64_t& frames,
                         int fps, std::ostream* trace)
    : engine_(engine), controls_(controls), movement_(movement), frames_(frames), fps_(fps), trace_(trace) {}

void LevelDriver::left() {
    level_here_ = 0;
    leaving_ = false;
    fail_panel_.reset();
    hud_.reset();
}

void LevelDriver::enter(Scene& scene, int wanted) {
    level_here_ = engine_.store().get_int(keys::Levels);
    recorded_ = false;
    leaving_ = level_here_ != wanted;
    step_index_ = 0;
    target_objects_.gathered = until_objects_.gathered = false;
    movement_.replan();
    if (Level_Manager* manager = level_manager(engine_)) {
        if (GameObject* o = manager->Level_Fail.get()) fail_panel_ = o->weak_from_this();
        if (GameObject* o = manager->Hud_Canvas.get()) hud_ = o->weak_from_this();
    }
    movement_.enter(scene);
}

Fighter* LevelDriver::hero() {
    Scene* s = engine_.scene();
    return s ? Fighter::hero_of(*s) : nullptr;
}

// A trace line: the frame, the level's step and where the hero is.
void LevelDriver::trace(const char* what) {
    if (!trace_) return;
    const Fighter* h = hero();
    const glm::vec3 p = h ? h->game_object().transform().position() : glm::vec3(0.0f);
    *trace_ << fmt::format("frame {} level {} {}: hero at ({:.1f}, {:.1f}, {:.1f}){}{}{}{}{}{}{}\n", frame(),
                           level_here_, step_text(), p.x, p.y, p.z,
                           h && Movement::flying(h->game_object()) ? " flying" : "",
                           controls_.held(Held::lift) ? " lifting" : "",
                           controls_.held(Held::run) ? " running" : "",
                           controls_.held(Held::kick) ? " kicking" : "",
                           controls_.held(Held::laser) ? " laser" : "", *what ? ", " : "", what);
}

std::string LevelDriver::step_text() const {
    const Plan* p = plan_for(levels::table(engine_), level_here_);
    if (!p) return "no plan";
    if (step_index_ >= p->steps.size()) return "all steps done, no finish";
    return fmt::format("step {} of {}: {}", step_index_ + 1, p->steps.size(), describe(p->steps[step_index_]));
}

void LevelDriver::frame(Run& run) {
    // The completion panel: its Next.
    if (controls_.reachable(panel_next)) {
        controls_.release_all();
        if (!leaving_ && !recorded_) run.level_ended(true, won_by());
        if (!run.closing()) controls_.click(panel_next);
        return;
    }
    if (leaving_) {
        leave_level(run);
        return;
    }
    Fighter* h = hero();
    if (h && h->knocked_out()) {
        run.level_ended(false, "defeat (" + step_text() + ")");
        return;
    }
    if (auto panel = fail_panel_.lock(); panel && panel->active_in_hierarchy()) {
        run.level_ended(false, (time_left() <= 0.0 ? "time out (" : "mission failed (") + step_text() + ")");
        return;
    }
    // Before the mission starts: the cut scene's skip, then the briefing's OK.
    auto on = hud_.lock();
    if (!h || !on || !on->active_in_hierarchy()) {
        if (!controls_.click(skip_scene)) controls_.click(briefing_ok);
        return;
    }
    play(*h);
}

// The level manager's countdown, as the HUD's timer shows it.
double LevelDriver::time_left() {
    const Level_Manager* manager = level_manager(engine_);
    return manager ? static_cast<double>(manager->time) : 1.0;
}

std::string LevelDriver::won_by() {
    const Plan* p = plan_for(levels::table(engine_), level_here_);
    if (p && *p->won_by) return p->won_by;
    int down = 0;
    Fighter::active_in(*engine_.scene(), roster_);
    for (const Fighter* f : roster_)
        if (f->team() == Fighter::Team::enemy && f->knocked_out()) ++down;
    return fmt::format("knock-outs {}", down);
}

// Out of a level that is not wanted: past the cut scene and the briefing, then pause and Home (or Home
// on the failure panel).
void LevelDriver::leave_level(Run& run) {
    controls_.release_all();
    if (run.wanted() == 0 && !run.closing()) return;
    if (controls_.click(panel_home)) return;
    if (controls_.click(skip_scene)) return;
    if (controls_.click(briefing_ok)) return;
    controls_.click(pause);
}

void LevelDriver::advance() {
    trace("step done");
    ++step_index_;
    target_objects_.gathered = until_objects_.gathered = false;
    movement_.replan();
    controls_.release_all();
}

void LevelDriver::play(Fighter& h) {
    if (trace_ && frame() % fps_ == 0) trace("");
    const Plan* p = plan_for(levels::table(engine_), level_here_);
    if (!p || step_index_ >= p->steps.size()) {
        controls_.release_all();
        return;
    }
    const Step& st = p->steps[step_index_];
    if (!st.until.empty() && until_reached(st.until)) {
        advance();
        return;
    }
    GameObject& me = h.game_object();
    switch (st.move) {
    case Move::fight:
        if (!movement_.fight(me)) advance();
        break;
    case Move::go:
        if (GameObject* t = find_target(st.target)) {
            if (movement_.walk_to(me, aim_of(*t), 0.5f) && st.until.empty()) advance();
        } else {
            movement_.stand();
        }
        break;
    case Move::fly:
        if (GameObject* t = find_target(st.target)) {
            if (movement_.fly_to(me, aim_of(*t)) && st.until.empty()) advance();
        } else {
            movement_.stand();
        }
        break;
    case Move::follow_arrow:
        if (GameObject* t = find_target(st.target)) {
            const glm::vec3 aim = aim_of(*t);
            // Higher than a kerb (a roof), or down from one: by air.
            const float above = t->transform().position().y - me.transform().position().y;
            if (above > 0.5f || above < -4.0f || Movement::flying(me))
                movement_.fly_to(me, aim);
            else
                movement_.walk_to(me, aim, 0.5f);
        } else {
            movement_.stand();
        }
        break;
    case Move::wait:
        movement_.stand();
        break;
    }
}

// The objects a target can mean, on or off, so that looking at them later walks nothing: a tag is
// every object tagged so (the one that counts is the first that is on, in scene order, as a tag lookup
// finds it); a class is the one object that carries it, looked up again a few times a second while
// it finds nothing that is on.
void LevelDriver::gather(const Target& target, Candidates& c) {
    c.gathered = true;
    c.found_at = frame();
    c.objects.clear();
    if (target.tag) {
        const std::string_view tag = target.tag;
        engine_.scene()->for_each([&](GameObject& o) {
            if (o.tag() == tag) c.objects.push_back(o.weak_from_this());
            return true;
        });
        return;
    }
    std::string error;
    if (GameObject* o = Selectors(engine_).object(target.selector(), error)) c.objects.push_back(o->weak_from_this());
}

GameObject* LevelDriver::first_on(const Target& target, Candidates& c) {
    if (!c.gathered || (!target.tag && frame() - c.found_at >= 30 && !on_among(c))) gather(target, c);
    return on_among(c);
}

GameObject* LevelDriver::on_among(const Candidates& c) {
    for (const auto& weak : c.objects)
        if (auto o = weak.lock(); o && o->active_in_hierarchy() && !o->destroy_pending()) return o.get();
    return nullptr;
}

bool LevelDriver::until_reached(const Until& until) {
    const bool want_on = until.when == Until::When::on;
    return (first_on(until.what, until_objects_) != nullptr) == want_on;
}

} // namespace vantor::autoplay
