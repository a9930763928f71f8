#pragma once
// Records a session's input as a play script that replays it headless: the store it started from,
// program start, every event posted to the input service in order with the frames between them, and
// at the end the scene and store it finished with as the script's own expectations.
//
// The script is written as the session goes to a new temporary file beside FILE (FILE.tmp-XXXXXX,
// created exclusively: nothing at that name is followed or truncated), then flushed and renamed over
// FILE when the recording finishes (durable_file.hpp), so a session that is killed leaves FILE as it
// was. What killed sessions left beside FILE is removed when the next recording to FILE opens.

#include "platform/core/durable_file.hpp"
#include "platform/core/input.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vantor {

class Engine;

class InputRecorder final : public InputTap {
public:
    // Creates the temporary file; nullptr with `error` saying why when it cannot be made.
    static std::unique_ptr<InputRecorder> open(const std::filesystem::path& file, std::string& error);
    // Without finish(): the temporary removed and FILE untouched. The engine must still be alive
    // when the recorder was started and not finished (it stops watching its input).
    ~InputRecorder() override;
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    // Just before a program start runs (between frames). The first writes the header, `fps`, `screen`,
    // a `store` line per key the store holds and `launch`, and starts watching the engine's input;
    // a later one writes another `launch` (`restart` when the store is read back from its file
    // first). The frame that follows is the start's own.
    void program_starting(Engine& engine, int fps, bool reload = false);
    // After every frame the front end runs.
    void frame_ran();
    // Writes the frames not yet written and `expect scene` and `expect store` lines for the state
    // now, stops watching, and renames the file over FILE. The error says what failed (nothing is
    // left at FILE then). Nothing recorded (no program start) is an error too.
    std::optional<std::string> finish();

    bool started() const { return engine_ != nullptr; }
    const std::filesystem::path& file() const { return out_.file(); }

    void posted(const InputEvent& event) override;

private:
    explicit InputRecorder(durable::Writer out);
    // A resize (or new safe insets) or a frame rate change since the last line, then the frames that
    // passed.
    void catch_up();
    void safe_line();
    void line(const std::string& text);

    durable::Writer out_;
    Engine* engine_ = nullptr;
    int fps_ = 60;
    glm::vec2 screen_{0.0f};
    SafeInsets insets_{}; // the screen's safe insets as last written (none: no line)
    long frames_ = 0;           // frames run and not yet written
    bool launch_frame_ = false; // the next frame is the launch's own
};

} // namespace vantor
