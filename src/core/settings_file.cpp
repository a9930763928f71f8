/*
 * Keeps the player's settings in a small JSON file and in memory. On opening, read_file fetches
 * the text and sorts the outcome into a ReadState, settings_file::parse turns good text into
 * Settings, and load decides what happens to a file that is not usable. The setters change the
 * copy in memory and then call write, which puts the whole file in place again from to_text. Two
 * flags govern writing: folder_ours_ is what open was told, and may_write_ starts from it at each
 * load and is dropped when writing could destroy a file that was not understood.
 */
#include "settings_file.hpp"

#include "platform/core/durable_file.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace vantor {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives the text for display, which differs from the lower-case names used in the file. auto_
// shares the final return with any value outside the enumerators.
std::string_view graphics_quality_label(GraphicsQuality quality) {
    switch (quality) {
    case GraphicsQuality::low:
        return "Low";
    case GraphicsQuality::medium:
        return "Medium";
    case GraphicsQuality::high:
        return "High";
    case GraphicsQuality::auto_:
        break;
    }
    return "Auto";
}

// Only `name` is folded to lower case, and only for A to Z, so the entries of
// graphics_quality_names have to be lower case themselves: "HIGH" finds "high". The index found is
// cast to the enumerator, and to_text indexes the array the other way, so the array must stay in
// enumerator order.
std::optional<GraphicsQuality> graphics_quality_named(std::string_view name) {
    for (std::size_t i = 0; i < std::size(graphics_quality_names); ++i) {
        const std::string_view n = graphics_quality_names[i];
        if (name.size() != n.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < n.size() && same; ++k) {
            const char c = name[k];
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == n[k];
        }
        if (same) return static_cast<GraphicsQuality>(i);
    }
    return std::nullopt;
}

namespace settings_file {

namespace {

// Entry names shared by to_text and parse. Renaming one makes parse treat the entry in existing
// files as unknown: it is carried along, but its value is no longer applied.
constexpr const char* graphics_key = "graphics";
constexpr const char* sensitivity_key = "camera_sensitivity";
constexpr const char* invert_key = "invert_look";
constexpr const char* captions_key = "captions";
constexpr const char* best_times_key = "best_times";
constexpr const char* music_key = "music_volume";
constexpr const char* effects_key = "effects_volume";
constexpr const char* keys_key = "keys";
// The file has two levels; anything nested much deeper is not a settings file, and is refused before
// the JSON reader builds it.
constexpr int max_depth = 16;

// Counts open brackets without building anything. Brackets inside strings do not count, so the
// scan has to follow where strings begin and end.
bool nested_too_deep(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Steps over the escaped character, so that the quote in \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            // With max_depth 16, sixteen brackets open at once pass and the seventeenth stops the
            // scan.
            if (++depth > max_depth) return true;
        } else if (c == '}' || c == ']') {
            // A stray closing bracket can take the count below zero; the JSON parser refuses such
            // text afterwards.
            --depth;
        }
    }
    return false;
}

// A value as an error line shows it: its JSON, shortened.
std::string shown(const json& value) {
    std::string s = value.dump(-1, ' ', true, json::error_handler_t::replace);
    // The result has at most 40 characters: 37 of the value and three dots.
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return s;
}

// A best time's level: a number 1 ... max_best_level written plainly ("3", not "03" or "+3").
std::optional<std::int32_t> best_level(std::string_view text) {
    // Refusing a leading zero drops "0" and leaves one spelling per level, so two entries cannot
    // name the same level. Three digits at most also keep the sum below far from overflow.
    if (text.empty() || text.size() > 3 || text[0] == '0') return std::nullopt;
    std::int32_t level = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // "42" goes 0, 4, then 4 * 10 + 2 = 42.
        level = level * 10 + (c - '0');
    }
    return level <= max_best_level ? std::optional<std::int32_t>(level) : std::nullopt;
}

// Has the same limits as SettingsFile::record_time, so a time that was recorded is accepted when
// the file is read back.
bool best_time_in_range(const json& seconds) {
    if (!seconds.is_number()) return false;
    const double s = seconds.get<double>();
    return std::isfinite(s) && s > 0.0 && s <= max_best_time;
}

// A float as the file writes it: its shortest spelling (0.7, not 0.699999988), read back as the same float.
double as_written(float value) {
    return std::strtod(fmt::format("{}", value).c_str(), nullptr);
}

// A volume: a number from 0 to 1.
std::optional<float> volume_of(const json& value) {
    // A volume outside the range is refused here and reported by parse, whereas set_volumes clamps
    // what it is given.
    if (!value.is_number()) return std::nullopt;
    const double v = value.get<double>();
    if (!std::isfinite(v) || v < 0.0 || v > 1.0) return std::nullopt;
    return static_cast<float>(v);
}

// Expects `keys` to hold the default bindings on entry. Every problem is handled by leaving the
// binding as it is, which is what makes the "is used" in the messages true.
void parse_keys(const json& value, KeyBindings& keys, std::vector<std::string>& problems) {
    if (!value.is_object()) {
        problems.push_back("\"keys\" is " + shown(value) + " (an object of actions and key names); the default keys are used");
        return;
    }
    for (const auto& [action_name, key] : value.items()) {
        const std::optional<KeyAction> action = key_action_named(action_name);
        if (!action) {
            problems.push_back("\"keys\" has the action " + shown(json(action_name)) + ", which this game does not have; it is left out");
            continue;
        }
        // Text that is not a string gives nullopt, the same as an unknown key name, so one test
        // covers both.
        const std::optional<std::string_view> name = key.is_string() ? key_named(key.get<std::string>()) : std::nullopt;
        const std::string_view fallback = key_action_info(*action).default_key;
        if (!name || key_reserved(*name)) {
            // Affects the wording only; the binding is refused either way.
            const bool reserved = key.is_string() && key_reserved(key.get<std::string>());
            problems.push_back("\"keys\" binds " + std::string(action_name) + " to " + shown(key) +
                               (reserved ? " (a key the game keeps for itself)" : " (not a key this game knows)") +
                               "; " + std::string(fallback) + " is used");
            continue;
        }
        // Stores the name key_named answers with, not the file's own text, so that bindings
        // compare equal to those set through set_key.
        keys[static_cast<std::size_t>(*action)] = std::string(*name);
    }
}

} // namespace

// Writes the graphics entry in every case and the other known ones only where they differ from the
// default. An entry left out therefore takes the default of whichever build reads the file.
std::string to_text(const Settings& settings) {
    json entries = json::object();
    // Entries that parse did not know go in first, so that a known entry of the same name, written
    // below, wins.
    for (const auto& [name, text] : settings.kept) {
        json value = json::parse(text, nullptr, false);
        // Parsing without exceptions marks bad text as discarded; such an entry is dropped and the
        // rest of the file is still written.
        if (!value.is_discarded()) entries[name] = std::move(value);
    }
    entries[graphics_key] = graphics_quality_names[static_cast<std::size_t>(settings.graphics)];
    if (settings.camera_sensitivity != Settings{}.camera_sensitivity) entries[sensitivity_key] = settings.camera_sensitivity;
    if (settings.invert_look) entries[invert_key] = true;
    if (settings.music_volume != Settings{}.music_volume) entries[music_key] = as_written(settings.music_volume);
    if (settings.effects_volume != Settings{}.effects_volume) entries[effects_key] = as_written(settings.effects_volume);
    // Holds changed bindings only, and is left out altogether when there are none.
    json keys = json::object();
    for (std::size_t i = 0; i < key_action_count; ++i)
        if (settings.keys[i] != default_key_bindings()[i]) keys[std::string(key_actions()[i].name)] = settings.keys[i];
    if (!keys.empty()) entries[keys_key] = std::move(keys);
    if (settings.captions) entries[captions_key] = true;
    if (!settings.best_times.empty()) {
        json times = json::object();
        // JSON object names are strings, so level 3 is written as "3", the plain form best_level
        // accepts.
        for (const auto& [level, seconds] : settings.best_times)
            times[std::to_string(level)] = seconds;
        entries[best_times_key] = std::move(times);
    }
    const json file = {{"format", format_version}, {"settings", std::move(entries)}};
    // Replacing invalid UTF-8 keeps dump from throwing in the middle of a save.
    return file.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Problems come in two grades. A fault in the outer structure returns with `settings` unset, and
// load then treats the file as damaged; a bad entry inside "settings" is reported and skipped, and
// the result is still good.
Parsed parse(std::string_view text) {
    Parsed out;
    if (nested_too_deep(text)) {
        out.problems.push_back("nested deeper than " + std::to_string(max_depth) + " levels");
        return out;
    }
    // With exceptions off, bad JSON comes back as a discarded value.
    const json file = json::parse(text, nullptr, false);
    if (file.is_discarded()) {
        out.problems.push_back("not JSON");
        return out;
    }
    if (!file.is_object()) {
        out.problems.push_back("not a JSON object");
        return out;
    }
    // to_text writes these two fields and no others, so a further one would be lost at the next
    // save; the file is refused instead.
    for (const auto& [name, value] : file.items())
        if (name != "format" && name != "settings") {
            out.problems.push_back("an unknown field " + shown(json(name)));
            return out;
        }
    const auto format = file.find("format");
    if (format == file.end() || !format->is_number_integer()) {
        out.problems.push_back("no \"format\" number");
        return out;
    }
    if (format->get<std::int64_t>() != format_version) {
        out.problems.push_back("format " + shown(*format) + " (this game reads format " +
                               std::to_string(format_version) + ")");
        return out;
    }
    const auto entries = file.find("settings");
    if (entries == file.end() || !entries->is_object()) {
        out.problems.push_back("no \"settings\" object");
        return out;
    }
    // Built apart from `out` and moved in at the end, because a set out.settings is the sign of
    // success.
    Settings s;
    // Each known name ends in a continue, so whatever reaches the end of the loop body is unknown.
    // A new setting needs a branch here and a line in to_text.
    for (const auto& [name, value] : entries->items()) {
        if (name == graphics_key) {
            const auto q = value.is_string() ? graphics_quality_named(value.get<std::string>()) : std::nullopt;
            if (q)
                s.graphics = *q;
            else
                out.problems.push_back("\"graphics\" is " + shown(value) +
                                       " (one of \"low\", \"medium\", \"high\", \"auto\"); \"auto\" is used");
            continue;
        }
        if (name == sensitivity_key) {
            // Compared as the float it is kept in (so that 0.1 in the file is in range), once the double
            // is known to fit one.
            const bool fits = value.is_number() && std::abs(value.get<double>()) <= 2.0 * max_camera_sensitivity;
            // The wider bound in `fits` is there only to make the conversion possible; the real
            // limits are tested on the float. 10.0000001 passes the first, becomes 10 as a float,
            // and is accepted.
            if (fits && value.get<float>() >= min_camera_sensitivity && value.get<float>() <= max_camera_sensitivity)
                s.camera_sensitivity = value.get<float>();
            else
                out.problems.push_back("\"camera_sensitivity\" is " + shown(value) +
                                       " (a number from 0.1 to 10); 1 is used");
            continue;
        }
        if (name == invert_key) {
            if (value.is_boolean())
                s.invert_look = value.get<bool>();
            else
                out.problems.push_back("\"invert_look\" is " + shown(value) + " (true or false); false is used");
            continue;
        }
        if (name == music_key || name == effects_key) {
            // Both volumes have the same rules, and the name picks the field to fill.
            if (const auto v = volume_of(value))
                (name == music_key ? s.music_volume : s.effects_volume) = *v;
            else
                out.problems.push_back("\"" + name + "\" is " + shown(value) + " (a number from 0 to 1); 1 is used");
            continue;
        }
        if (name == keys_key) {
            parse_keys(value, s.keys, out.problems);
            continue;
        }
        if (name == captions_key) {
            if (value.is_boolean())
                s.captions = value.get<bool>();
            else
                out.problems.push_back("\"captions\" is " + shown(value) + " (true or false); false is used");
            continue;
        }
        if (name == best_times_key) {
            if (!value.is_object()) {
                out.problems.push_back("\"best_times\" is " + shown(value) +
                                       " (an object of level numbers and seconds); no best times are used");
                continue;
            }
            // Levels are judged one by one: a bad level number or time loses that entry and not
            // the others.
            for (const auto& [level_text, seconds] : value.items()) {
                const std::optional<std::int32_t> level = best_level(level_text);
                if (!level) {
                    out.problems.push_back("\"best_times\" has the level " + shown(json(level_text)) +
                                           " (a level number from 1 to " + std::to_string(max_best_level) +
                                           "); it is left out");
                    continue;
                }
                if (!best_time_in_range(seconds)) {
                    out.problems.push_back("\"best_times\" of level " + std::to_string(*level) + " is " +
                                           shown(seconds) + " (seconds, more than 0 and at most " +
                                           std::to_string(static_cast<std::int64_t>(max_best_time)) +
                                           "); that level has no best time");
                    continue;
                }
                s.best_times[*level] = seconds.get<double>();
            }
            continue;
        }
        // Unknown entries are kept as JSON text and written back by to_text, so saving does not
        // strip them from the file.
        s.kept.emplace(name, value.dump(-1, ' ', false, json::error_handler_t::replace));
    }
    out.settings = std::move(s);
    return out;
}

} // namespace settings_file

namespace {

// The state decides what load does: missing means defaults with nothing reported, damaged means
// the file is moved aside if the folder is ours, and unreadable means it is left alone and not
// written in this run.
enum class ReadState { missing, good, damaged, unreadable };

struct ReadResult {
    ReadState state = ReadState::missing;
    std::string text;
    // Worded to follow the file's name in a message, as in "NAME is a folder, not a file".
    std::string problem;
};

std::string errno_text(int err) {
    return std::generic_category().message(err);
}

// Reads FILE (following links) without blocking on a FIFO or a device: only a regular file of at most
// max_file_size bytes is read.
ReadResult read_file(const fs::path& file) {
    ReadResult r;
    // O_CLOEXEC keeps the descriptor from being inherited by a program started meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A link that leads nowhere also ends here and counts as missing.
        if (errno == ENOENT) return r;
        r.state = ReadState::unreadable;
        r.problem = "cannot be read (" + errno_text(errno) + ")";
        return r;
    }
    struct stat info {};
    // Asks about the open descriptor and not the path, so the file examined is the one read below,
    // even if the path is replaced in between.
    if (::fstat(fd, &info) != 0) {
        r.state = ReadState::unreadable;
        r.problem = "cannot be read (" + errno_text(errno) + ")";
    } else if (!S_ISREG(info.st_mode)) {
        r.state = ReadState::unreadable;
        r.problem = S_ISDIR(info.st_mode) ? "is a folder, not a file" : "is not a regular file";
    } else if (static_cast<std::uint64_t>(info.st_size) > settings_file::max_file_size) {
        // Too large counts as damaged, not unreadable, so load may move the file aside and later
        // saves can go on.
        r.state = ReadState::damaged;
        r.problem = "is too large (" + std::to_string(info.st_size) + " bytes, at most " +
                    std::to_string(settings_file::max_file_size) + ")";
    } else {
        // One byte more than the limit, so that a file that grew after fstat is noticed: filling
        // the last byte proves it too large.
        std::string text(settings_file::max_file_size + 1, '\0');
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            // A signal can interrupt the read before any data arrives; that is no failure, so it
            // is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r.state = ReadState::unreadable;
                r.problem = "cannot be read (" + errno_text(errno) + ")";
                break;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        // After a read error the bytes already fetched are dropped, since half a file must not be
        // taken for the whole.
        if (r.state != ReadState::unreadable) {
            if (got > settings_file::max_file_size) {
                r.state = ReadState::damaged;
                r.problem = "is too large (more than " + std::to_string(settings_file::max_file_size) +
                            " bytes)";
            } else {
                text.resize(got);
                r.text = std::move(text);
                r.state = ReadState::good;
            }
        }
    }
    ::close(fd);
    return r;
}

// The file a write replaces: FILE, or the file at the end of its links, so that a link stays.
fs::path write_target(const fs::path& file) {
    fs::path target = file;
    // The limit ends the walk when links form a circle; the original path is the answer then.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        // Stops at the first path that is not a link. An error stops it as well, which covers a
        // link whose end does not exist yet: that end is the place to write.
        if (fs::symlink_status(target, ec).type() != fs::file_type::symlink || ec) return target;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) return file;
        // A relative link counts from the folder that holds it: /a/s pointing to ../b/s gives
        // /a/../b/s.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return file;
}

} // namespace

void SettingsFile::report(const std::string& line) const {
    if (errors_) errors_(std::string(settings_file::line_prefix) + line);
}

// The members are set before load, which reads the path and the flag and may already have
// something to report.
void SettingsFile::open(const fs::path& dir, bool may_write, ErrorSink errors) {
    file_ = dir / settings_file::file_name;
    folder_ours_ = may_write;
    errors_ = std::move(errors);
    load();
}

void SettingsFile::reload() {
    // The path is empty until open has been called, and there is nothing to read then.
    if (!file_.empty()) load();
}

// Starts again from defaults, so nothing from an earlier load survives, whatever state the file
// turns out to be in.
void SettingsFile::load() {
    settings_ = Settings{};
    // Raised at each load, even if the bindings come out the same, so that code comparing
    // revisions looks at them again.
    ++keys_revision_;
    // Set afresh so that a file that was unreadable once does not block saving after a reload that
    // succeeds.
    may_write_ = folder_ours_;
    const ReadResult r = read_file(file_);
    const std::string name = file_.string();
    switch (r.state) {
    case ReadState::missing:
        return;
    case ReadState::unreadable:
        // Without this the next changed setting would replace a file whose contents were not seen
        // with little more than defaults.
        may_write_ = false;
        report(name + " " + r.problem + "; the default settings are used and changes are not saved in this run");
        return;
    case ReadState::damaged:
        break;
    case ReadState::good: {
        settings_file::Parsed parsed = settings_file::parse(r.text);
        if (parsed.settings) {
            settings_ = std::move(*parsed.settings);
            // Entries that were refused stay in the file until a setting changes; that save then
            // writes the values actually in use.
            for (const std::string& p : parsed.problems)
                report(name + ": " + p);
            return;
        }
        load_damaged(parsed.problems.empty() ? std::string("is damaged")
                                             : "is damaged (" + parsed.problems.front() + ")");
        return;
    }
    }
    load_damaged(r.problem);
}

// Reached with the defaults already in settings_. What remains is to decide whether the file may
// be touched and whether saving can go on.
void SettingsFile::load_damaged(const std::string& problem) {
    const std::string name = file_.string();
    if (!folder_ours_) {
        report(name + " " + problem + "; the default settings are used (the file is left to the game that holds the folder)");
        return;
    }
    // Moving the file away first is what allows later saves: they create a new file and do not
    // overwrite the damaged one.
    const durable::MovedAside kept = durable::move_aside(file_);
    if (kept.path.empty()) {
        may_write_ = false;
        report(name + " " + problem + " and could not be moved aside (" + kept.error +
               "); the default settings are used and changes are not saved in this run");
        return;
    }
    report(name + " " + problem + "; it is kept as " + kept.path.string() + " and the default settings are used");
}

// As in the other setters, an unchanged value returns before write, and a new one stays in memory
// even when nothing can be saved.
void SettingsFile::set_graphics(GraphicsQuality quality) {
    if (settings_.graphics == quality) return;
    settings_.graphics = quality;
    write();
}

void SettingsFile::set_camera(float sensitivity, bool invert_look) {
    // Clamped before the comparison, so a second call with the same out-of-range value matches
    // what was stored and causes no write.
    sensitivity = std::clamp(sensitivity, settings_file::min_camera_sensitivity, settings_file::max_camera_sensitivity);
    if (settings_.camera_sensitivity == sensitivity && settings_.invert_look == invert_look) return;
    settings_.camera_sensitivity = sensitivity;
    settings_.invert_look = invert_look;
    write();
}

void SettingsFile::set_volumes(float music, float effects) {
    // clamp would let a NaN through, so a value that is not finite keeps the current volume
    // instead.
    music = std::isfinite(music) ? std::clamp(music, 0.0f, 1.0f) : settings_.music_volume;
    effects = std::isfinite(effects) ? std::clamp(effects, 0.0f, 1.0f) : settings_.effects_volume;
    if (settings_.music_volume == music && settings_.effects_volume == effects) return;
    settings_.music_volume = music;
    settings_.effects_volume = effects;
    write();
}

// The result says whether the action has the key afterwards, so binding the key it already has
// gives true without a write. Unknown and reserved keys give false, as does `count`, which is no
// action and would index beyond them.
bool SettingsFile::set_key(KeyAction action, std::string_view key) {
    const std::optional<std::string_view> name = key_named(key);
    if (!name || key_reserved(*name) || action == KeyAction::count) return false;
    std::string& bound = settings_.keys[static_cast<std::size_t>(action)];
    if (bound == *name) return true;
    bound = std::string(*name);
    // Raised only for a real change; reset_keys does the same.
    ++keys_revision_;
    write();
    return true;
}

void SettingsFile::reset_keys() {
    if (settings_.keys == default_key_bindings()) return;
    settings_.keys = default_key_bindings();
    ++keys_revision_;
    write();
}

void SettingsFile::set_captions(bool on) {
    if (settings_.captions == on) return;
    settings_.captions = on;
    write();
}

// True means a new best time, whether or not the file could be written. With 92.5 stored, another
// 92.5 gives false and 91 gives true.
bool SettingsFile::record_time(std::int32_t level, double seconds) {
    if (level < 1 || level > settings_file::max_best_level) return false;
    // A time outside these limits would be refused by parse on the next start, so it is not taken
    // in.
    if (!std::isfinite(seconds) || seconds <= 0.0 || seconds > settings_file::max_best_time) return false;
    const auto best = settings_.best_times.find(level);
    if (best != settings_.best_times.end() && best->second <= seconds) return false;
    settings_.best_times[level] = seconds;
    write();
    return true;
}

std::optional<double> SettingsFile::best_time(std::int32_t level) const {
    const auto best = settings_.best_times.find(level);
    if (best == settings_.best_times.end()) return std::nullopt;
    return best->second;
}

// Does nothing before open, or while may_write_ is off. A failed write is reported and not
// returned, and the next change tries again with the full settings.
void SettingsFile::write() {
    if (file_.empty() || !may_write_) return;
    if (const durable::FileError e = durable::replace_file(write_target(file_), settings_file::to_text(settings_)))
        report(file_.string() + " could not be written (" + e.message() + ")");
}

} // namespace vantor
