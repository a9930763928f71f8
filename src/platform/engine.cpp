/*
 * Runs the game frame by frame and swaps scenes. A frame delivers input, steps physics, starts and
 * updates behaviours, resumes delayed actions, then destroys objects and loads a requested scene,
 * so the swap comes after the old scene's behaviours have run. Without a scene, input, delayed
 * actions and store writes still go on.
 */
#include "engine.hpp"

#include "behaviour.hpp"
#include "scene_loader.hpp"

namespace vantor {

Engine::Engine(const ClassRegistry& classes, std::filesystem::path scenes_dir)
    : classes_(classes), scenes_dir_(std::move(scenes_dir)), ads_(std::make_unique<RecordingAdService>()),
      urls_(std::make_unique<UrlOpener>()), share_(std::make_unique<ShareService>()) {}

Engine::~Engine() {
    if (scene_) scene_->shutdown();
    scene_.reset();
    scheduler_.end_all();
    store_.close(); // before any member goes: its last error lines reach the log
}

bool Engine::open_store(const std::filesystem::path& dir) {
    return store_.open(dir, [this](const std::string& line) { log_.error(line); });
}

void Engine::program_start() {
    if (scene_) scene_->shutdown();
    scene_.reset();
    scheduler_.end_all();
    pending_scene_.reset();
    input_.clear();
    classes_.reset_statics();
    time_.reset();
    audio_.set_master_volume(1.0f);
    fixed_accumulator_ = 0.0;
}

const std::string& Engine::scene_name() const {
    static const std::string none;
    return scene_ ? scene_->name() : none;
}

// The new scene is built before the old one is shut down, so a failed load returns its error and
// leaves the current scene running.
LoadError Engine::load_scene_now(const std::string& name) {
    auto built = load_scene_file(*this, name);
    if (!built.scene) return built.error;
    swap_in(std::move(built.scene));
    return std::nullopt;
}

void Engine::swap_in(std::unique_ptr<Scene> next) {
    if (scene_) scene_->shutdown();
    scene_ = std::move(next);
    store_.persist();
    scene_->activate();
}

void Engine::frame(double unscaled_delta) {
    time_.begin_frame(unscaled_delta);

    // 1. Input events and ad callbacks.
    auto events = std::move(input_);
    // A moved-from container has no promised contents, so it is emptied here; events the handlers
    // post wait for the next frame.
    input_.clear();
    for (auto& e : events)
        e();
    ads_->poll();

    if (scene_) {
        // 2. Fixed physics steps.
        fixed_accumulator_ += time_.delta();
        int steps = 0;
        // With a fixed_delta of 0.02 and 0.05 saved up, two steps run and 0.01 carries over.
        while (fixed_accumulator_ + 1e-9 >= fixed_delta && steps < max_fixed_steps) {
            fixed_accumulator_ -= fixed_delta;
            ++steps;
            if (physics_) physics_->step(*scene_, fixed_delta);
        }
        if (steps == max_fixed_steps) fixed_accumulator_ = 0.0; // too far behind: drop the rest

        // 3. Start, 4. update. The list is copied: behaviours may add objects while they run.
        phase_list_ = scene_->behaviours();
        for (Behaviour* b : phase_list_) {
            if (b->started_ || !b->is_active_and_enabled()) continue;
            b->started_ = true;
            b->start();
        }
        // Taken again to include behaviours added by start(); those not yet started wait for the
        // next frame's start phase.
        phase_list_ = scene_->behaviours();
        for (Behaviour* b : phase_list_)
            if (b->started_ && b->is_active_and_enabled()) b->update();
    }

    // 5. Delayed actions.
    scheduler_.resume(time_.frame(), time_.delta(), time_.unscaled_delta());

    // 6. Destruction, 7. scene load.
    if (scene_) scene_->process_destroys(time_.delta());
    if (pending_scene_) {
        const std::string name = *pending_scene_;
        // Cleared before loading, so a scene requested during the load is kept for the next frame.
        pending_scene_.reset();
        if (auto err = load_scene_now(name)) log_.error(*err);
    }

    // 8. Persist progress written during the frame.
    store_.persist_due();
}

} // namespace vantor
