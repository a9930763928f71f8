#pragma once
// The headless runner: plays a script of commands and expectations against real frames.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace vantor {

class ClassRegistry;
class Engine;
struct Grammar;

// What a front end does around the runner's frames: the desktop window draws and shows each one and
// saves a picture for the `screenshot FILE` command. Without one (headless) nothing is drawn and
// `screenshot` only notes that there is no window.
class FrontEndHook {
public:
    virtual ~FrontEndHook() = default;
    // Once, after the session is built and before the script's first line (the window sets the
    // engine's screen size here).
    virtual void attach(Engine& /*engine*/) {}
    // Just before each program start the script asks for, between frames (`restart`: reload true).
    virtual void program_starting(Engine& /*engine*/, int /*fps*/, bool /*reload*/) {}
    // Once, after the script's last line, while the session still stands.
    virtual void detach(Engine& /*engine*/) {}
    // After every frame the runner runs. False stops the script (the window was closed).
    virtual bool after_frame(Engine& engine) = 0;
    // Saves what the front end shows as a PNG file; the error says why it could not.
    virtual std::optional<std::string> screenshot(Engine& engine, const std::filesystem::path& file) = 0;
};

struct RunOptions {
    std::filesystem::path scenes_dir = "scenes";
    std::filesystem::path save_dir;
    int fps = 60;
    bool echo_log = true;                   // print the game's log lines as they are written
    const ClassRegistry* classes = nullptr; // the behaviour classes; nullptr: the game's
    FrontEndHook* front_end = nullptr;      // nullptr: headless
};

// The commands and expect forms the runner knows, for the parser.
const Grammar& script_grammar();

// Exit codes: 0 every expectation held, 1 an expectation failed, 2 the script is bad, 3 progress
// could not be saved at the end (only when the script itself passed).
int run_script_file(const std::filesystem::path& file, const RunOptions& options);
int run_script_text(const std::string& text, const std::string& file_label, const RunOptions& options,
                    std::ostream& out, std::ostream& err);

} // namespace vantor
