/*
 * Turns a live session into a replayable script. The first program start writes the settings and
 * the store as a header and taps the engine's input; after that, frames are only counted, and the
 * count is written out as one line when an event, a changed setting, a restart or the end needs
 * its place in time. Finishing adds the expected end state and commits the file, while a recorder
 * destroyed before that discards what it wrote.
 */
#include "input_recorder.hpp"

#include "platform/core/engine.hpp"
#include "script_parser.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string_view>
#include <utility>

namespace vantor {

namespace {

std::string number(double v) {
    return fmt::format("{:.9g}", v); // enough digits that the replay reads back the same float
}

// A name as a script word: as it is, or in quotes when it holds what would split or end the word.
std::string word(const std::string& name) {
    if (!name.empty() && name.find_first_of(" \t\r\"\\#") == std::string::npos) return name;
    return quote_word(name);
}

} // namespace

std::unique_ptr<InputRecorder> InputRecorder::open(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    if (file.empty() || std::filesystem::is_directory(file, ec)) {
        error = "cannot record to " + quote_word(file.string()) + ": not a file name";
        return nullptr;
    }
    // What sessions killed mid-recording left beside FILE goes first.
    const std::string name = file.filename().string();
    // A bare file name has an empty parent path, so the current folder is searched instead.
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    durable::remove_stale_temps(folder, [&name](std::string_view base) { return base == name; });
    durable::Writer out(file);
    if (out.error()) {
        error = "cannot record to " + quote_word(file.string()) + ": " + out.error().message();
        return nullptr;
    }
    return std::unique_ptr<InputRecorder>(new InputRecorder(std::move(out)));
}

InputRecorder::InputRecorder(durable::Writer out) : out_(std::move(out)) {}

// The engine must outlive an unfinished recorder, since its input is reached here. The tap is
// cleared only while it is still this recorder, so one set later by somebody else stays.
InputRecorder::~InputRecorder() {
    if (!out_.open()) return;
    if (engine_ && engine_->input().tap() == this) engine_->input().set_tap(nullptr);
    out_.discard();
}

void InputRecorder::line(const std::string& text) {
    out_.append(text);
    out_.append("\n");
}

void InputRecorder::program_starting(Engine& engine, int fps, bool reload) {
    if (!out_.open()) return;
    // A later start continues the same script: the previous program's frames are flushed first,
    // and the header and tap are not repeated.
    if (engine_) {
        catch_up();
        line(reload ? "restart" : "launch");
        launch_frame_ = true;
        return;
    }
    engine_ = &engine;
    fps_ = fps;
    screen_ = engine.screen_size();
    line("# A recorded session: its input as it was posted, frame by frame, from program start.");
    line("# Replay it from an empty save folder (it starts from the store below, and checks at its");
    line("# end that it finished in the same scene with the same store):");
    line("#   vantor --headless --script FILE --save-dir EMPTY_FOLDER");
    line(fmt::format("fps {}", fps_));
    line(fmt::format("screen {} {}", number(screen_.x), number(screen_.y)));
    insets_ = engine.safe_insets();
    if (insets_ != SafeInsets{}) safe_line();
    for (const auto& [key, value] : engine.store().values())
        line(fmt::format("store {} {}", word(key), value));
    line("launch");
    // The launch line stands for the first frame, which frame_ran() therefore leaves uncounted:
    // three frames after a launch give "frames 2".
    launch_frame_ = true;
    engine.input().set_tap(this);
}

void InputRecorder::safe_line() {
    line(fmt::format("safe {} {} {} {}", number(insets_.left), number(insets_.right), number(insets_.bottom),
                     number(insets_.top)));
}

// Pending frames ran under the old screen and insets, so they are written before the new values.
// With 12 frames counted and a resize, the script gets "frames 12", then "screen". With nothing
// pending or changed it writes nothing, which keeps events of one frame on adjacent lines.
void InputRecorder::catch_up() {
    const glm::vec2 screen = engine_->screen_size();
    const SafeInsets insets = engine_->safe_insets();
    if (screen != screen_ || insets != insets_) {
        if (frames_ > 0) line(fmt::format("frames {}", std::exchange(frames_, 0)));
        if (screen != screen_) line(fmt::format("screen {} {}", number(screen.x), number(screen.y)));
        screen_ = screen;
        if (insets != insets_) {
            insets_ = insets;
            safe_line();
        }
    }
    if (frames_ > 0) line(fmt::format("frames {}", std::exchange(frames_, 0)));
}

void InputRecorder::frame_ran() {
    if (!engine_ || !out_.open()) return;
    if (std::exchange(launch_frame_, false)) return;
    // A resize before this frame goes before it; so does a change of the frame rate.
    const glm::vec2 screen = engine_->screen_size();
    const double delta = engine_->time().unscaled_delta();
    // Rounding absorbs float error: a delta of 0.0167 gives 59.88, hence 60. A zero delta keeps
    // the current rate, and one of 0.0005 gives 2000, which the range check ignores.
    const long rate = delta > 0 ? std::lround(1.0 / delta) : fps_;
    const bool new_rate = rate != fps_ && rate >= 1 && rate <= 1000; // a script's rates
    if (screen != screen_ || engine_->safe_insets() != insets_ || new_rate) {
        // Flushing first leaves the counted frames at the old rate; this frame is counted below,
        // after the new one.
        catch_up();
        if (new_rate) {
            fps_ = static_cast<int>(rate);
            line(fmt::format("fps {}", fps_));
        }
    }
    ++frames_;
}

void InputRecorder::posted(const InputEvent& e) {
    if (!engine_ || !out_.open()) return;
    // Frames already run must precede the event, or the replay would post it too early.
    catch_up();
    switch (e.kind) {
    case InputKind::down:
    case InputKind::move:
    case InputKind::up: {
        const char* what = e.kind == InputKind::down ? "down" : e.kind == InputKind::move ? "move" : "up";
        line(fmt::format("pointer {} {} {} {}", what, e.pointer, number(e.point.x), number(e.point.y)));
        break;
    }
    case InputKind::key_down:
    case InputKind::key_up:
        line(fmt::format("key {} {}", e.kind == InputKind::key_down ? "down" : "up", word(e.name)));
        break;
    case InputKind::axis:
        line(fmt::format("axis {} {}", word(e.name), number(e.value)));
        break;
    }
}

// Returns nullopt on success, otherwise the message. The tap goes first so that nothing more is
// recorded, then the trailing frames are flushed so that the replay reaches the final state before
// the expect lines check it.
std::optional<std::string> InputRecorder::finish() {
    const std::string file = quote_word(out_.file().string());
    if (!out_.open()) return "the recording to " + file + " is already finished";
    if (!engine_) {
        out_.discard();
        return "nothing recorded to " + file + ": the program never started";
    }
    if (engine_->input().tap() == this) engine_->input().set_tap(nullptr);
    catch_up();
    if (!engine_->scene_name().empty()) line("expect scene " + word(engine_->scene_name()));
    for (const auto& [key, value] : engine_->store().values())
        line(fmt::format("expect store {} {}", word(key), value));
    if (const durable::FileError error = out_.commit())
        return "cannot record to " + file + ": " + error.message();
    return std::nullopt;
}

} // namespace vantor
