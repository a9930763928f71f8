#pragma once
// The engine: owns time, the services, the progress store, the scheduler of delayed actions and the
// running scene, and runs frames in one fixed order:
//
//   1. input events (pointer, keys and axes; switches by scene controls), ad callbacks
//   2. fixed physics steps for the scaled time that passed, each followed by its contact callbacks
//   3. start of behaviours that have not started yet (active and enabled ones)
//   4. update of every active, enabled, started behaviour, in scene order
//   5. delayed actions resumed, in the order they were started
//   6. objects due for destruction destroyed
//   7. a pending scene load applied
//   8. the progress store handed to its writer if anything was written (a failed save again a second later)
//
// The headless runner and the desktop window run the same frames.
//
// Steps 3 and 4 walk the scene's running behaviours only (Scene::running_behaviours): behaviours
// join that list when they get on_enable and leave it with on_disable, so switched-off objects cost
// a frame nothing. The list is kept in scene order (depth first, components in order). A behaviour
// switched on during step 3 or 4 at a place the walk has not reached yet is met in the same step
// (it starts in step 3, or updates in step 4 when it started in an earlier frame); one switched on
// behind the walk, or on an object made during the step, waits for the next frame.
//
// Scene changes and program start happen between frames. load_scene_now and program_start called
// while a frame runs (from input, a hook, an update or a delayed action) would free the behaviours
// the frame is still walking: instead they log an error and are applied at the end of the frame, in
// place of step 7 (a program start first, then the scene load asked for after it). The same holds
// for the hooks that a scene change itself runs (on_disable of the leaving scene, awake and
// on_enable of the coming one): what they ask for waits for the end of the next frame.

#include "platform/core/delayed_action.hpp"
#include "platform/core/game_time.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/progress_store.hpp"
#include "platform/core/reflection.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/services.hpp"

#include <glm/glm.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantor {

// What runs the fixed physics steps in place of the engine's systems (engine_system.hpp): a test's
// own stepper. The physics library's PhysicsSystem is one too.
class PhysicsStepper {
public:
    virtual ~PhysicsStepper() = default;
    virtual void step(Scene& scene, double fixed_delta) = 0;
};

class Engine {
public:
    Engine(const ClassRegistry& classes, std::filesystem::path scenes_dir);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    GameTime& time() { return time_; }
    Log& log() { return log_; }
    ProgressStore& store() { return store_; }
    // Opens the progress store on DIR with its error lines going to log() as errors (LOCK: see
    // ProgressStore::open). The engine closes the store (last save, wait for the disk, report) in its
    // destructor while the log is still there.
    bool open_store(const std::filesystem::path& dir, SaveFolderLock lock = {});
    AudioSystem& audio() { return audio_; }
    AdService& ads() { return *services_.ads; }
    UrlOpener& urls() { return *services_.urls; }
    ShareService& share() { return *services_.share; }
    AppService& app() { return *services_.app; }
    Input& input() { return input_service_; }
    Scheduler& scheduler() { return scheduler_; }
    const Scheduler& scheduler() const { return scheduler_; }
    const ClassRegistry& classes() const { return classes_; }
    const std::filesystem::path& scenes_dir() const { return scenes_dir_; }

    // The front end's services; empty entries get the plain ones.
    void install(Services services);
    // The systems made from the registry's factories (ClassRegistry::systems), stepped in step 2 in
    // the order added, each fresh with each scene. The physics library reaches its own through this
    // (physics_of in physics_system.hpp).
    template <class T> T* system() {
        for (const auto& s : systems_)
            if (auto* found = dynamic_cast<T*>(s.get())) return found;
        return nullptr;
    }
    // What a game keeps beside its scenes for this engine (its level table, read from the scenes
    // folder): one object of each type, made on first use, kept for the engine's life.
    template <class T> T& game_data() {
        static const char key = 0;
        for (auto& [k, data] : game_data_)
            if (k == &key) return *static_cast<T*>(data.get());
        auto made = std::make_shared<T>();
        T& ref = *made;
        game_data_.emplace_back(&key, std::move(made));
        return ref;
    }
    // Steps `physics` in place of the engine's systems; null puts the systems back.
    void set_physics(PhysicsStepper* physics) { physics_ = physics; }

    glm::vec2 screen_size() const { return screen_size_; }
    void set_screen_size(glm::vec2 s) { screen_size_ = s; }
    // What the screen's shape takes from the interface at its edges, in screen pixels (a phone's
    // notch or punch hole, its rounded corners, its gesture bar); none on a desktop window.
    void set_safe_insets(SafeInsets insets) { safe_insets_ = insets; }
    SafeInsets safe_insets() const { return safe_insets_; }
    // The screen as the interface lays out on it: inside the safe insets, below the strip the ads keep
    // at the top of that (a banner that is up). The hit test, the drawing and every pointer at a
    // button's centre use it.
    UiScreen ui_screen() const {
        return UiScreen::inside(screen_size_, safe_insets_, services_.ads->top_kept(screen_size_.y));
    }

    // Program start: static fields at their initial values, time scale 1, full volume, no scene.
    // Between frames only; during a frame it is put off to the frame's end (see above).
    void program_start();

    Scene* scene() { return scene_.get(); }
    const Scene* scene() const { return scene_.get(); }
    const std::string& scene_name() const;
    // Builds the named scene from its file at once (between frames). When the file is bad the
    // running scene stays and the error says what is wrong. During a frame it logs an error, becomes
    // a load_scene and returns no error.
    LoadError load_scene_now(const std::string& name);
    // A game's scene change: applied at the end of the frame. A bad file logs an error and
    // leaves the running scene.
    void load_scene(const std::string& name) { pending_scene_ = name; }
    bool scene_load_pending() const { return pending_scene_.has_value(); }

    // Runs at the start of the next frame (input phase).
    void queue_input(std::function<void()> event) { input_.push_back(std::move(event)); }

    // One frame in the order above. Asked for from within a frame, it logs an error and does nothing.
    void frame(double unscaled_delta);
    // A frame or a scene change is running game code.
    bool in_frame() const { return in_frame_; }

    static constexpr double fixed_delta = 1.0 / 50.0;
    static constexpr int max_fixed_steps = 8;

private:
    void swap_in(std::unique_ptr<Scene> next);
    void fresh_systems();
    void apply_program_start();
    void run_frame(double unscaled_delta);
    void run_phase(bool start);

    const ClassRegistry& classes_;
    std::filesystem::path scenes_dir_;
    GameTime time_;
    Log log_;
    ProgressStore store_;
    AudioSystem audio_;
    Services services_;
    Input input_service_;
    Scheduler scheduler_;
    // Before the scene: the scene's components still reach their systems while it is destroyed.
    std::vector<std::unique_ptr<EngineSystem>> systems_;
    PhysicsStepper* physics_ = nullptr;
    glm::vec2 screen_size_{1280.0f, 720.0f};
    SafeInsets safe_insets_{};
    std::vector<std::pair<const void*, std::shared_ptr<void>>> game_data_;
    std::unique_ptr<Scene> scene_;
    std::optional<std::string> pending_scene_;
    std::vector<std::function<void()>> input_;
    double fixed_accumulator_ = 0.0;
    bool in_frame_ = false;
    bool pending_program_start_ = false;
};

} // namespace vantor
