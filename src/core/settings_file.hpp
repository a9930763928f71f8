#pragma once

// The player's settings, kept in DIR/settings.json beside the progress (DIR/progress.json), never in
// the progress store's keys: what the player chose for this machine, not what the game has reached.
//
// The file is compact JSON {"format":1,"settings":{...}}, one entry a setting, sorted by name:
//   "graphics"            "low" | "medium" | "high" | "auto"   the window's picture quality (default "auto")
//   "camera_sensitivity"  a number from 0.1 to 10                how fast the look stick or drag turns the
//                                                              ground camera (default 1)
//   "invert_look"         true | false                          a look up the stick looks down (default false)
//   "music_volume"        a number from 0 to 1                  the music's share of the master volume
//   "effects_volume"      a number from 0 to 1                  the sound effects' share (both default 1)
//   "keys"                {"kick": "J", ...}                    each game action's key (key_bindings.hpp), by
//                                                              action name; an action not there has its
//                                                              default key
//   "captions"            true | false                          sounds that carry meaning show a caption, and
//                                                              the briefing waits for OK (default false)
//   "best_times"          {"3": 41.5, ...}                      each won level's best time: game seconds
//                                                              from the briefing's OK to the win, by level
//                                                              number (1 to max_best_level), each more than
//                                                              0 and at most max_best_time
// The camera, volume and captions entries are written only when they differ from their defaults, "keys" only with
// the actions whose key differs, "best_times" only when a level has one. A best time out of range costs
// an error line naming its level; that level has none and the others are kept. So does a binding of an
// unknown action, or to a key this game does not know or keeps for itself (Escape, F1, F11): that
// action keeps its default key and the other bindings are kept (an unknown action's entry is not
// written back).
// A new setting is one entry here, one field in Settings and one line in parse() and to_text(). An
// entry this game does not know (a newer game's, say) is kept as it is and written back with the
// rest, so a player who goes back to an older game loses nothing.
//
// Rules, the same as the progress store's (progress_store.hpp):
// - Writes replace the file whole and durably (durable_file.hpp: a temporary file of a new name,
//   flushed, renamed over it, the folder synced); when settings.json is a symbolic link the file it
//   points to is replaced and the link stays.
// - A file whose content is damaged (not JSON, another shape, another format, a file larger than
//   max_file_size) is moved aside as settings.json.damaged-N, never overwritten; an error line says so
//   and the defaults are used. A known entry with a value outside its range costs an error line naming
//   it; that setting takes its default and the others are kept.
// - A file that cannot be read at all (permissions, an I/O error, a folder or a FIFO in its place) is
//   left as it is: the defaults are used and writing is off for the run (an error line says so), so
//   that nothing a player set is lost by a write over what could not be read. So is a folder held by
//   another game (the store's lock) or one that cannot be written.
//
// Errors are values: nothing here throws. Only the game thread uses a SettingsFile.

#include "key_bindings.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

// The window's picture quality. auto_ adapts to the machine (the window measures its frame time).
enum class GraphicsQuality { low, medium, high, auto_ };

inline constexpr std::string_view graphics_quality_names[] = {"low", "medium", "high", "auto"};
// "Low", "Medium", "High", "Auto": as the settings panels show it.
std::string_view graphics_quality_label(GraphicsQuality quality);
// The quality a file's word or a button's argument names ("low" or "Low", ...), or nullopt.
std::optional<GraphicsQuality> graphics_quality_named(std::string_view name);

struct Settings {
    GraphicsQuality graphics = GraphicsQuality::auto_;
    float camera_sensitivity = 1.0f; // min_camera_sensitivity ... max_camera_sensitivity
    bool invert_look = false;
    float music_volume = 1.0f;   // 0 ... 1, under the master volume
    float effects_volume = 1.0f; // 0 ... 1, under the master volume
    KeyBindings keys = default_key_bindings();
    bool captions = false;
    // Each won level's best time in game seconds, by level number.
    std::map<std::int32_t, double> best_times;
    // Entries this game does not know, as JSON text, by name: written back as they were.
    std::map<std::string, std::string, std::less<>> kept;

    bool operator==(const Settings&) const = default;
};

namespace settings_file {

inline constexpr std::int64_t format_version = 1;
inline constexpr float min_camera_sensitivity = 0.1f;
inline constexpr float max_camera_sensitivity = 10.0f;
// The level numbers and times a best time may have: far beyond the level table and any real run, so
// that a file stays readable by a game with more levels, yet a damaged number is caught.
inline constexpr std::int32_t max_best_level = 999;
inline constexpr double max_best_time = 24.0 * 60.0 * 60.0;
inline constexpr std::string_view file_name = "settings.json";
// Every line a settings file reports starts so.
inline constexpr std::string_view line_prefix = "settings: ";
// Far above any real settings file; it guards memory.
inline constexpr std::size_t max_file_size = 64u * 1024u;

// The file's text for SETTINGS.
std::string to_text(const Settings& settings);

// The settings of a text. `settings` is set for a text of the right shape; `problems` name each entry
// whose value was out of range (that setting has its default). A text of the wrong shape gives no
// settings and one problem saying what is wrong.
struct Parsed {
    std::optional<Settings> settings;
    std::vector<std::string> problems;
};
Parsed parse(std::string_view text);

} // namespace settings_file

class SettingsFile {
public:
    using ErrorSink = std::function<void(const std::string&)>;

    // Reads DIR/settings.json. `may_write` false: the folder is not this game's to write (another game
    // holds it), so the file is only read and nothing is moved aside. Without a call to open() the
    // settings live in memory only.
    void open(const std::filesystem::path& dir, bool may_write, ErrorSink errors);
    // Reads the file again, as a restart of the program would.
    void reload();

    const Settings& settings() const { return settings_; }
    // Changes a setting and writes the file at once (when writing is on); an unchanged value writes
    // nothing.
    void set_graphics(GraphicsQuality quality);
    // The ground camera's look speed (clamped to its range) and inverted vertical look.
    void set_camera(float sensitivity, bool invert_look);
    // The music's and the effects' volumes, each clamped to 0 ... 1.
    void set_volumes(float music, float effects);
    // ACTION's key (a name key_named() knows, not a reserved one; another is refused and false is
    // returned). Another action bound to the same key keeps it: the two are in conflict until one
    // is bound again (key_conflict()).
    bool set_key(KeyAction action, std::string_view key);
    // Every action back to its default key.
    void reset_keys();
    // Counts the changes of the key bindings (a set_key, a reset, a reload): a reader of the bindings
    // knows from it that they changed.
    std::uint64_t keys_revision() const { return keys_revision_; }
    // Captions on or off.
    void set_captions(bool on);
    // A won run of LEVEL that took SECONDS: kept (and written) when it beats the level's best time or the
    // level has none. True when it did so ("New best!"). A level or time out of range is not kept.
    bool record_time(std::int32_t level, double seconds);
    // LEVEL's best time, or nullopt.
    std::optional<double> best_time(std::int32_t level) const;

    // True while there is a file that this run does not write (see the rules above).
    bool writing_off() const { return !file_.empty() && !may_write_; }
    const std::filesystem::path& file() const { return file_; }

private:
    void report(const std::string& line) const;
    void load();
    void load_damaged(const std::string& problem);
    void write();

    std::filesystem::path file_;
    bool folder_ours_ = false; // open()'s may_write
    bool may_write_ = false;   // for this run: the folder is ours and the file could be read
    ErrorSink errors_;
    Settings settings_;
    std::uint64_t keys_revision_ = 0;
};

} // namespace vantor
