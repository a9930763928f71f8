#include "platform/core/engine.hpp"

#include "platform/core/behaviour.hpp"
#include "platform/core/scene_loader.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

namespace vantor {

Engine::Engine(const ClassRegistry& classes, std::filesystem::path scenes_dir)
    : classes_(classes), scenes_dir_(std::move(scenes_dir)) {
    services_.fill_missing();
    input_service_.axes().set_log(&log_);
    input_service_.axes().set_second_registration([this](const std::string& name) {
        if (const auto& hook = classes_.hooks.second_axis_registration) hook(*this, name);
    });
    for (EngineSystemFactory make : classes_.systems())
        systems_.push_back(make(*this));
    fresh_systems();
}

// The components of the scene that left have all been destroyed: nothing refers to the old state.
void Engine::fresh_systems() {
    for (auto& s : systems_)
        s->fresh();
}

Engine::~Engine() {
    if (scene_) scene_->shutdown();
    scene_.reset();
    scheduler_.end_all();
    store_.close(); // before any member goes: its last error lines reach the log
    audio_.set_backend(nullptr);
}

bool Engine::open_store(const std::filesystem::path& dir, SaveFolderLock lock) {
    return store_.open(
        dir, [this](const std::string& line) { log_.error(line); }, std::move(lock));
}

void Engine::install(Services services) {
    audio_.stop_all();
    services_ = std::move(services);
    services_.fill_missing();
    audio_.set_backend(services_.audio.get());
}

void Engine::program_start() {
    if (in_frame_) {
        log_.error("program start asked for during a frame: it happens at the end of the frame");
        pending_program_start_ = true;
        pending_scene_.reset();
        return;
    }
    apply_program_start();
}

void Engine::apply_program_start() {
    const bool was_busy = std::exchange(in_frame_, true);
    if (scene_) scene_->shutdown();
    scene_.reset();
    fresh_systems();
    scheduler_.end_all();
    pending_scene_.reset();
    input_.clear();
    input_service_.reset();
    audio_.stop_all();
    classes_.reset_statics();
    time_.reset();
    audio_.set_master_volume(1.0f);
    fixed_accumulator_ = 0.0;
    in_frame_ = was_busy;
}

const std::string& Engine::scene_name() const {
    static const std::string none;
    return scene_ ? scene_->name() : none;
}

LoadError Engine::load_scene_now(const std::string& name) {
    if (in_frame_) {
        log_.error("scene " + name +
                   " asked to load at once during a frame: it loads at the end of the frame");
        load_scene(name);
        return std::nullopt;
    }
    auto built = load_scene_file(*this, name);
    if (!built.scene) return built.error;
    swap_in(std::move(built.scene));
    return std::nullopt;
}

void Engine::swap_in(std::unique_ptr<Scene> next) {
    // The hooks of the leaving and the coming scene run as in a frame: a scene change they ask for
    // waits for the end of the next frame.
    const bool was_busy = std::exchange(in_frame_, true);
    if (scene_) scene_->shutdown();
    fresh_systems();
    audio_.stop_all();
    scene_ = std::move(next);
    store_.persist();
    scene_->activate();
    in_frame_ = was_busy;
}

void Engine::frame(double unscaled_delta) {
    if (in_frame_) {
        log_.error("a frame asked for during a frame is ignored");
        return;
    }
    in_frame_ = true;
    run_frame(unscaled_delta);
    in_frame_ = false;

    // 7. A program start and a scene load asked for during the frame, now that nothing runs.
    if (std::exchange(pending_program_start_, false)) {
        auto next = std::move(pending_scene_);
        apply_program_start();
        pending_scene_ = std::move(next);
    }
    if (pending_scene_) {
        const std::string name = *pending_scene_;
        pending_scene_.reset();
        if (auto err = load_scene_now(name)) log_.error(*err);
    }

    // 8. Persist progress written during the frame.
    store_.persist_due();
}

namespace {

// Component::is_active_and_enabled for a behaviour of the running list (it has its object), inline:
// the start phase asks it of every behaviour it starts.
bool runs_now(const Behaviour& b) {
    const GameObject& o = b.game_object();
    return b.enabled() && o.active_in_hierarchy() && !o.destroy_pending();
}

} // namespace

// Walks the running behaviours in scene order while hooks change the list: one switched on behind
// the walk is met in this pass, one switched on ahead of it or made during the pass is not. When a
// hook changed the list, the walk finds its place again after the behaviour it last called.
void Engine::run_phase(bool start) {
    Scene& scene = *scene_;
    // Nothing to start (the common frame): the start phase does not walk the list.
    if (start && scene.unstarted_running() == 0) return;
    const std::uint64_t made_before = scene.objects_made();
    const std::vector<Scene::Running>& running = scene.running_behaviours();
    std::uint64_t changes = scene.running_changes();
    std::size_t next = 0;
    while (next < running.size()) {
        const std::size_t at = next++;
        Behaviour* b = running[at].behaviour;
        if (start) {
            if (b->started_ || b->game_object().number() > made_before || !runs_now(*b)) continue;
            b->started_ = true;
            scene.running_started();
            scene.mark_started(at);
            b->start();
        } else {
            // A behaviour on the list that has not started (made or switched on during this frame),
            // whose object waits to be destroyed or whose class has no update holds no call.
            const auto update = running[at].update;
            if (!update) continue;
            assert(b->started_ && runs_now(*b));
            update(*b);
        }
        if (scene.running_changes() != changes) {
            changes = scene.running_changes();
            next = scene.running_after(b);
        }
    }
}

void Engine::run_frame(double unscaled_delta) {
    time_.begin_frame(unscaled_delta);

    // 1. Input events and ad callbacks.
    auto events = std::move(input_);
    input_.clear();
    for (auto& e : events)
        e();
    input_service_.deliver(scene_.get(), ui_screen());
    services_.ads->poll();

    if (scene_) {
        // 2. Fixed physics steps.
        fixed_accumulator_ += time_.delta();
        int steps = 0;
        while (fixed_accumulator_ + 1e-9 >= fixed_delta && steps < max_fixed_steps) {
            fixed_accumulator_ -= fixed_delta;
            ++steps;
            if (physics_)
                physics_->step(*scene_, fixed_delta);
            else
                for (auto& s : systems_)
                    s->fixed_step(*scene_, fixed_delta);
        }
        if (steps == max_fixed_steps) fixed_accumulator_ = 0.0; // too far behind: drop the rest

        // 3. Start, 4. update.
        run_phase(true);
        run_phase(false);
    }

    // 5. Delayed actions.
    scheduler_.resume(time_.frame(), time_.delta(), time_.unscaled_delta());

    // 6. Destruction.
    if (scene_) scene_->process_destroys(time_.delta());
}

} // namespace vantor
