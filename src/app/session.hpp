#pragma once
// A front end's session: the engine and its wiring. It installs the front end's services (what it
// leaves empty gets the standard ones), opens the progress store with its errors going to the log,
// prints log lines where asked, and runs program start ("Main_Menu" built). The headless runner and
// the desktop window each build one and run frames through it. See docs/session.md.

#include "app/app_event.hpp"
#include "platform/core/engine.hpp"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantor {

struct SessionOptions {
    std::filesystem::path scenes_dir = "scenes";
    std::filesystem::path save_dir;         // folder of progress.json; empty: no file (memory only)
    const ClassRegistry* classes = nullptr; // the behaviour classes; nullptr: the game's
    std::ostream* echo = nullptr;           // prints every log line ("error: " before errors)
    std::vector<Log::Sink> sinks;           // more log sinks, in place before the store opens
    // A lock already held on save_dir (a folder made for this run): handed to the store, which then
    // does not take the folder's lock itself. nullptr: the store takes it.
    SaveFolderLock* save_lock = nullptr;
};

class Session {
public:
    // This machine's real services: the system's address opener, the local ads, the plain share and
    // app services, no audio backend.
    static Services standard_services();

    // The engine with `services`, the store opened and program start run, with no scene yet.
    explicit Session(const SessionOptions& options, Services services = {});
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // Saves what is unsaved and waits for the store's writer.
    ~Session();

    Engine& engine() { return *engine_; }

    // Program start: statics reset, time scale 1, full volume, input released, then "Main_Menu"
    // built. Between frames only; the error says what is wrong with the scene file.
    LoadError start();
    // As start, after reading the store back from its file (a restart of the program).
    LoadError restart();
    // Set when the store only reads its save folder (another game holds it, or its lock file cannot be
    // used): the line a script or autoplay run prints before it stops with status 2, running nothing.
    // The window plays on with saving off instead.
    std::optional<std::string> save_folder_refusal() const;

    // A program start asked for during a frame (a front-end button): it runs after that frame.
    void request_start() { start_requested_ = true; }

    // One frame of `unscaled_delta` seconds, then a requested program start. While paused by a
    // lifecycle event no frame runs: the game's time, countdowns and physics stand still.
    void frame(double unscaled_delta);

    // A lifecycle event from the system. paused, focus_lost and about_to_quit write the store's
    // unsaved progress to its file now and wait until it is there (a paused app may be ended without
    // another word); paused and focus_lost also pause the game until resumed. The front end holds its
    // own sound and input while paused() (the window: DesktopAudio::hold, InputMapping::release_all).
    void on_lifecycle(AppEvent event);
    bool paused() const { return paused_; }

private:
    std::unique_ptr<Engine> engine_;
    bool start_requested_ = false;
    bool paused_ = false;
};


} // namespace vantor
