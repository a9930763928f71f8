#include "session.hpp"

#include "game_classes.hpp"
#include "core/game_settings.hpp"
#include "platform/navigation/navigation.hpp"
#include "platform/physics/physics_system.hpp"

#include <ostream>
#include <utility>

namespace vantor {

Services Session::standard_services() {
    Services s;
    s.ads = std::make_unique<LocalAdService>();
    s.urls = std::make_unique<SystemUrlOpener>();
    s.fill_missing(); // the plain share and app services; no audio backend
    return s;
}

Session::Session(const SessionOptions& options, Services services)
    : engine_(
          std::make_unique<Engine>(options.classes ? *options.classes : game_classes(), options.scenes_dir)) {
    Services standard = standard_services();
    if (!services.ads) services.ads = std::move(standard.ads);
    if (!services.urls) services.urls = std::move(standard.urls);
    engine_->install(std::move(services)); // share and app: the plain ones when left empty
    if (std::ostream* echo = options.echo)
        engine_->log().add_sink([echo](LogLevel level, std::string_view line) {
            *echo << (level == LogLevel::error ? "error: " : "") << line << '\n';
        });
    for (const auto& sink : options.sinks)
        engine_->log().add_sink(sink);
    if (!options.save_dir.empty()) {
        engine_->open_store(options.save_dir,
                            options.save_lock ? std::move(*options.save_lock) : SaveFolderLock{});
        // Beside the progress file: the City's mesh is read rather than built on later runs. Not in a
        // folder another game holds: this game writes nothing there.
        if (engine_->store().lock_problem().empty())
            nav_cache_of(*engine_).set_directory(options.save_dir / "navmesh-cache");
        // The player's settings in a file of their own beside the progress, by the store's rules: not
        // written in a folder another game holds.
        const ProgressStore& store = engine_->store();
        const bool ours = store.lock_problem().empty() && !store.file().empty();
        settings_of(*engine_).open(options.save_dir, ours,
                                   [log = &engine_->log()](const std::string& line) { log->error(line); });
    }
    engine_->program_start();
}

Session::~Session() {
    engine_->store().close();
}

std::optional<std::string> Session::save_folder_refusal() const {
    const std::string& problem = engine_->store().lock_problem();
    if (problem.empty()) return std::nullopt;
    return "cannot hold the save folder: " + problem + "; nothing was run";
}

LoadError Session::start() {
    start_requested_ = false;
    engine_->program_start();
    return engine_->load_scene_now("Main_Menu");
}

LoadError Session::restart() {
    // A restart follows a quit, and a quit saves what the game wrote: every write reaches the file
    // before it is read back, however far the writer thread had got (a frame's hand-over waits while
    // a save is in flight, so without this what survived would depend on the disk's speed).
    engine_->store().persist();
    engine_->store().reload();
    settings_of(*engine_).reload();
    return start();
}

void Session::frame(double unscaled_delta) {
    if (paused_) return;
    engine_->frame(unscaled_delta);
    if (start_requested_)
        if (auto err = start()) engine_->log().error(*err);
}

void Session::on_lifecycle(AppEvent event) {
    switch (event) {
    case AppEvent::paused:
    case AppEvent::focus_lost:
        paused_ = true;
        break;
    case AppEvent::resumed:
        paused_ = false;
        return;
    case AppEvent::about_to_quit:
        break;
    }
    ProgressStore& store = engine_->store();
    store.persist();
    store.wait_idle();
}


} // namespace vantor
