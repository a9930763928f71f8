#include "progress_store.hpp"

#include "durable_file.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <set>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace vantor {

namespace fs = std::filesystem;
using Values = ProgressStore::Values;

namespace {

constexpr std::int64_t k_file_format = 1;
constexpr std::string_view k_prefix = "progress store: ";
constexpr std::string_view k_main_name = "progress.json";
constexpr std::string_view k_prev_name = "progress.prev.json";
// NAME.tmp-XXXXXX: the store's own temporary files (see durable_file.hpp).
constexpr std::string_view k_temp_mark = durable::temp_mark;

fs::path prev_path_of(const fs::path& file) {
    return file.parent_path() / k_prev_name;
}

std::string errno_text(int err) {
    return std::generic_category().message(err);
}

// Short printable form of a JSON value for error lines.
std::string describe(const nlohmann::json& value) {
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    constexpr std::size_t max_length = 40;
    if (text.size() > max_length) {
        text.resize(max_length);
        text += "...";
    }
    return text;
}

// A key as an error line shows it: quoted, shortened, control bytes (and with `all_bytes`, every byte
// outside ASCII) escaped.
std::string describe_key(std::string_view key, bool all_bytes = false) {
    constexpr std::size_t max_length = 60;
    std::string text = "\"";
    for (std::size_t i = 0; i < key.size() && i < max_length; ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\' || (all_bytes && c > 0x7f)) {
            constexpr std::array<char, 17> digits{"0123456789abcdef"};
            text += "\\x";
            text += digits[c >> 4];
            text += digits[c & 15];
        } else {
            text += static_cast<char>(c);
        }
    }
    if (key.size() > max_length) text += "...";
    return text + "\"";
}

enum class FileState {
    missing,
    good,
    damaged,   // the content is wrong: moved aside, the previous copy is used
    unreadable // the file cannot be read: left alone, saving is off
};

struct FileContents {
    FileState state = FileState::missing;
    Values values;
    std::string problem;     // what is wrong, when damaged or unreadable
    std::string text;        // the bytes read, when good
    bool not_a_file = false; // unreadable because a folder or other non-file is in its place
};

FileContents damaged(std::string problem) {
    return {FileState::damaged, {}, std::move(problem), {}};
}

FileContents unreadable(std::string problem) {
    return {FileState::unreadable, {}, std::move(problem), {}};
}

// Checks the shape {"format": 1, "values": {"key": int32, ...}}; returns what is wrong, or "" when good.
std::string decode(const nlohmann::json& doc, Values& out) {
    if (!doc.is_object()) return "the top level is not a JSON object";
    for (const auto& item : doc.items()) {
        // Anything else would be dropped by the next save, so treat it as damage rather than lose it.
        if (item.key() != "format" && item.key() != "values")
            return "unknown field " + describe_key(item.key());
    }
    const auto format = doc.find("format");
    if (format == doc.end()) return "no \"format\" field";
    if (!format->is_number_integer() || *format != k_file_format)
        return "unsupported format " + describe(*format);
    const auto values = doc.find("values");
    if (values == doc.end() || !values->is_object()) return "no \"values\" object";

    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    for (const auto& item : values->items()) {
        const nlohmann::json& value = item.value();
        const std::string where = "value of " + describe_key(item.key()) + " ";
        bool in_range = false;
        if (value.is_number_unsigned()) {
            in_range = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(highest);
        } else if (value.is_number_integer()) {
            const auto number = value.get<std::int64_t>();
            in_range = number >= lowest && number <= highest;
        } else {
            // Integers too large for 64 bits arrive as floats; name them for what they are.
            const bool huge_integer = value.is_number_float() && std::isfinite(value.get<double>()) &&
                                      std::trunc(value.get<double>()) == value.get<double>() &&
                                      std::fabs(value.get<double>()) > highest;
            if (!huge_integer) return where + "is not an integer: " + describe(value);
        }
        if (!in_range) return where + "is out of int32 range: " + describe(value);
        out.emplace(item.key(), value.get<std::int32_t>());
    }
    return {};
}

// Reads at most MAX + 1 bytes of FILE into TEXT. Returns 0 or the errno of the failing step.
int read_whole_file(const fs::path& file, std::size_t max, std::string& text) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char buffer[8192];
    while (text.size() <= max) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return err;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return 0;
}

std::string too_large(std::size_t size, std::size_t max) {
    return "too large (" + std::to_string(size) + " bytes, at most " + std::to_string(max) + ")";
}

// Reads and checks one progress file. Never throws: bad content comes back as damaged, a file that cannot
// be read as unreadable.
FileContents read_progress_file(const fs::path& file, std::size_t max_size) {
    try {
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0) {
            if (errno == ENOENT) return {};
            return unreadable("cannot be examined: " + errno_text(errno));
        }
        if (::stat(file.c_str(), &info) != 0) {
            if (errno == ENOENT) return {}; // a link to nothing yet: the first save creates its target
            return unreadable("cannot be examined: " + errno_text(errno));
        }
        if (!S_ISREG(info.st_mode)) {
            FileContents result =
                unreadable(S_ISDIR(info.st_mode) ? "is a folder, not a file" : "is not a regular file");
            result.not_a_file = true;
            return result;
        }
        if (static_cast<std::uintmax_t>(info.st_size) > max_size)
            return damaged(too_large(static_cast<std::size_t>(info.st_size), max_size));

        std::string text;
        if (const int err = read_whole_file(file, max_size, text))
            return unreadable("cannot be read: " + errno_text(err));
        if (text.size() > max_size) return damaged(too_large(text.size(), max_size));

        FileContents result;
        std::string problem;
        auto values = ProgressStore::parse_file_text(text, problem);
        if (!values) return damaged(std::move(problem));
        result.state = FileState::good;
        result.values = std::move(*values);
        result.text = std::move(text);
        return result;
    } catch (const std::exception& e) {
        return unreadable(std::string("cannot be read: ") + e.what());
    }
}

// The file a save replaces: FILE itself, or, when FILE is a symbolic link, the file at the end of its
// links, so that the link survives the save.
std::optional<fs::path> save_target(const fs::path& file, std::string& error) {
    fs::path target = file;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(target, ec);
        if (ec || status.type() != fs::file_type::symlink) return target; // missing counts as the target
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) {
            error = "cannot follow the link " + target.string() + ": " + ec.message();
            return std::nullopt;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    error = "too many levels of links at " + file.string();
    return std::nullopt;
}

enum class WriteResult { saved, failed, refused };

// Keeps CURRENT (the good file about to be replaced, whose bytes are TEXT) as PREV: a hard link where
// possible, else a copy, put in place by a rename so that PREV is never missing. Something other than a file
// at PREV is moved aside first. Returns "" or what failed.
std::string keep_previous(const fs::path& current, const std::string& text, const fs::path& prev,
                          std::vector<std::string>& reports) {
    struct stat info {};
    if (::lstat(prev.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        const durable::MovedAside kept = durable::move_aside(prev);
        if (kept.path.empty())
            return prev.string() + " is not a file and could not be moved aside: " + kept.error;
        reports.push_back(std::string(k_prefix) + prev.string() + " was not a file; moved it aside as " +
                          kept.path.string());
    }
    struct stat current_info {};
    if (::stat(prev.c_str(), &info) == 0 && ::stat(current.c_str(), &current_info) == 0 &&
        info.st_dev == current_info.st_dev && info.st_ino == current_info.st_ino)
        return {}; // PREV is already a link to it: an earlier save failed after keeping it
    fs::path tmp;
    const durable::TempFile reserved = durable::create_temp_file(prev);
    if (reserved.fd >= 0) {
        ::close(reserved.fd);
        tmp = reserved.path;
        // link() will not replace a name: the temporary name is freed again for it.
        if (::unlink(tmp.c_str()) != 0 || ::link(current.c_str(), tmp.c_str()) != 0) {
            if (const durable::FileError copy_error = durable::write_temp_synced(prev, text, tmp))
                return copy_error.message();
        }
    } else if (const durable::FileError copy_error = durable::write_temp_synced(prev, text, tmp)) {
        return copy_error.message();
    }
    if (::rename(tmp.c_str(), prev.c_str()) != 0) {
        const std::string why =
            "renaming " + tmp.string() + " to " + prev.string() + " failed: " + errno_text(errno);
        ::unlink(tmp.c_str());
        return why;
    }
    return {};
}

// The writer's whole job for one snapshot. Appends error lines to REPORTS.
WriteResult write_snapshot(const Values& values, const fs::path& file, std::size_t max_size,
                           std::vector<std::string>& reports) {
    fs::path tmp;
    const auto fail = [&](const std::string& what, WriteResult result = WriteResult::failed) {
        reports.push_back(std::string(k_prefix) + "could not save progress to " + file.string() + ": " +
                          what);
        if (!tmp.empty()) ::unlink(tmp.c_str());
        return result;
    };

    std::string text;
    try {
        text = ProgressStore::file_text(values);
    } catch (const nlohmann::json::exception&) {
        // A key that is not valid UTF-8 cannot be written as JSON: every other key is saved, and the
        // line says which is not, rather than one bad key blocking every save of the run.
        Values writable;
        for (const auto& [key, value] : values) {
            try {
                (void)nlohmann::json(key).dump();
                writable.emplace(key, value);
            } catch (const nlohmann::json::exception&) {
                reports.push_back(std::string(k_prefix) + "the key " + describe_key(key, true) +
                                  " is not valid UTF-8 and is left out of " + file.string());
            }
        }
        try {
            text = ProgressStore::file_text(writable);
        } catch (const nlohmann::json::exception& e) {
            return fail(e.what(), WriteResult::refused);
        }
    }
    if (text.size() > max_size)
        return fail("the file would be " + too_large(text.size(), max_size) + "; the file on disk is kept",
                    WriteResult::refused);

    std::string link_error;
    const auto target = save_target(file, link_error);
    if (!target) return fail(link_error);

    if (const durable::FileError error = durable::write_temp_synced(*target, text, tmp))
        return fail(error.message());

    // The copy about to be replaced becomes progress.prev.json, but only if it is good: a damaged one is
    // moved aside instead so it neither pushes out the good previous copy nor disappears, and one that
    // cannot be read is not replaced at all.
    const fs::path prev = prev_path_of(file);
    const FileContents current = read_progress_file(*target, max_size);
    if (current.state == FileState::good) {
        if (std::string why = keep_previous(*target, current.text, prev, reports); !why.empty())
            return fail("keeping the previous copy: " + why);
    } else if (current.state == FileState::damaged) {
        const durable::MovedAside kept = durable::move_aside(*target);
        if (kept.path.empty())
            return fail(target->string() + " is damaged (" + current.problem +
                        ") and could not be moved aside: " + kept.error);
        reports.push_back(std::string(k_prefix) + target->string() + " was damaged on disk (" +
                          current.problem + "); kept it as " + kept.path.string());
    } else if (current.state == FileState::unreadable) {
        return fail(target->string() + " " + current.problem + "; it is left as it is");
    }

    if (::rename(tmp.c_str(), target->c_str()) != 0)
        return fail("renaming " + tmp.string() + " failed: " + errno_text(errno));
    tmp.clear();
    if (const durable::FileError error = durable::sync_directory(target->parent_path()))
        return fail(error.message());
    if (target->parent_path() != file.parent_path()) {
        if (const durable::FileError error = durable::sync_directory(file.parent_path()))
            return fail(error.message());
    }
    return WriteResult::saved;
}

// Removes the temporary files a killed save (or a game killed while making the lock file) may have left in
// DIR (regular files only: anything else is not the store's). Only the folder's holder may: another game's
// temporary file would be deleted in the middle of its save.
void remove_leftover_temps(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool ours = name == std::string(k_main_name) + ".tmp" ||
                          name.starts_with(std::string(k_main_name) + std::string(k_temp_mark)) ||
                          name.starts_with(std::string(k_prev_name) + std::string(k_temp_mark)) ||
                          name.starts_with(std::string(SaveFolderLock::file_name) + std::string(k_temp_mark));
        std::error_code type_ec;
        if (ours && it->symlink_status(type_ec).type() == fs::file_type::regular)
            ::unlink(it->path().c_str());
    }
}

// Whether files can be created in DIR: a temporary file is made and removed again. Returns 0 or the errno.
int probe_writable(const fs::path& dir) {
    const durable::TempFile probe = durable::create_temp_file(dir / k_main_name);
    if (probe.fd < 0) return probe.error.code;
    ::close(probe.fd);
    ::unlink(probe.path.c_str());
    return 0;
}

} // namespace

std::string ProgressStore::file_text(const Values& values) {
    nlohmann::json entries = nlohmann::json::object(); // std::map underneath: keys come out sorted
    for (const auto& [key, value] : values)
        entries[key] = value;
    const nlohmann::json doc = {{"format", k_file_format}, {"values", std::move(entries)}};
    return doc.dump() + "\n";
}

std::optional<Values> ProgressStore::parse_file_text(std::string_view text, std::string& problem) {
    // The parser keeps only the last of repeated keys; notice repeats so none vanishes unseen.
    std::vector<std::set<std::string>> open_objects;
    std::optional<std::string> repeated;
    // The file is two levels deep; far deeper nesting is damage, and is refused before it can exhaust the
    // stack of anything that walks the document.
    constexpr int max_depth = 64;
    struct TooDeep {};
    const auto watch_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (depth > max_depth) throw TooDeep{};
        if (event == Event::object_start) {
            open_objects.emplace_back();
        } else if (event == Event::object_end && !open_objects.empty()) {
            open_objects.pop_back();
        } else if (event == Event::key && !repeated && !open_objects.empty()) {
            if (!open_objects.back().insert(parsed.get<std::string>()).second)
                repeated = parsed.get<std::string>();
        }
        return true;
    };
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text, watch_keys);
    } catch (const nlohmann::json::exception& e) {
        // A syntax error, or a number beyond any double (out_of_range). Drop the library's
        // "[json.exception.KIND.N] " tag; keep the position and reason.
        std::string what = e.what();
        if (const auto tag_end = what.find("] "); tag_end != std::string::npos) what.erase(0, tag_end + 2);
        problem = "not valid JSON: " + what;
        return std::nullopt;
    } catch (const TooDeep&) {
        problem = "nested deeper than " + std::to_string(max_depth) + " levels";
        return std::nullopt;
    }
    if (repeated) {
        problem = "the key " + describe_key(*repeated) + " appears twice";
        return std::nullopt;
    }
    Values values;
    problem = decode(doc, values);
    if (!problem.empty()) return std::nullopt;
    return values;
}

ProgressStore::ProgressStore(std::size_t max_file_size) : max_file_size_(max_file_size) {}

ProgressStore::~ProgressStore() {
    close();
}

bool ProgressStore::open(const fs::path& dir, ErrorSink errors, SaveFolderLock lock) {
    // Whatever belongs to the current file goes there first, reported through the old sink.
    const bool was_memory_only = file_.empty();
    if (!was_memory_only) {
        persist();
        wait_idle();
    }
    lock_.release();
    lock_problem_.clear();
    errors_ = std::move(errors);
    file_.clear();
    read_only_ = false;
    unreadable_ = false;
    last_save_failed_ = false;
    save_wanted_ = true;

    std::error_code ec;
    fs::path target = fs::absolute(dir, ec); // later changes of the working directory must not move it
    if (ec) target = dir;
    const auto give_up = [&](const std::string& why) {
        report(std::string(k_prefix) + "cannot use " + target.string() + ": " + why +
               "; progress is kept in memory only");
        return false;
    };
    fs::create_directories(target, ec);
    if (ec) return give_up(ec.message());
    if (!fs::is_directory(target, ec)) return give_up("not a directory");

    // The folder is this game's while it holds the lock; a folder another game holds is only read.
    using Lock = SaveFolderLock::Result;
    const Lock locked = lock.holds(target) ? Lock::held : lock.acquire(target);
    lock_ = std::move(lock);
    const int write_err = locked == Lock::in_use ? 0 : probe_writable(target);
    if (locked == Lock::in_use || (locked == Lock::unusable && write_err == 0)) {
        // (A lock file that cannot be made in a folder that cannot be written is the folder's problem.)
        lock_problem_ = lock_.problem();
        report(std::string(k_prefix) + lock_problem_ + "; progress is loaded from it but saving is off");
    } else if (const int err = write_err) {
        read_only_ = true;
        report(std::string(k_prefix) + "cannot write in " + target.string() + " (" + errno_text(err) +
               "); progress is loaded from it but saving is off");
    } else if (!writer_.joinable()) {
        try {
            stopping_ = false;
            writer_ = std::thread([this] { writer_main(); });
        } catch (const std::system_error& e) {
            return give_up(std::string("cannot start the writer thread: ") + e.what());
        }
    }
    file_ = target / k_main_name;
    // Temporary files of the holder's folder can only be left over from a process killed mid-save;
    // progress.json is intact.
    if (lock_.held() && !read_only_) remove_leftover_temps(target);

    Values written_before_open;
    if (was_memory_only && dirty_) written_before_open = std::move(values_);
    load_files();
    for (auto& [key, value] : written_before_open) {
        values_.insert_or_assign(key, value);
        dirty_ = true;
    }
    return true;
}

bool ProgressStore::close() {
    if (writer_.joinable()) {
        wait_idle(); // a failed snapshot makes the store dirty again: the final save retries it at once
        persist();
        wait_idle();
        stop_writer();
    }
    if (save_wanted_ && dirty_) {
        if (!last_save_failed_)
            report(std::string(k_prefix) + "progress written since the last save was not saved to " +
                   (file_.empty() ? std::string("any file") : file_.string()) + ": saving is off");
        last_save_failed_ = true;
    }
    save_wanted_ = false;
    file_.clear();
    lock_.release();
    lock_problem_.clear();
    return !last_save_failed_;
}

std::int32_t ProgressStore::get_int(std::string_view key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? 0 : found->second;
}

void ProgressStore::set_int(std::string_view key, std::int32_t value) {
    const auto found = values_.find(key);
    if (found == values_.end()) {
        values_.emplace(std::string(key), value);
    } else if (found->second != value) {
        found->second = value;
    } else {
        return; // unchanged: no reason to write the file again
    }
    dirty_ = true;
}

bool ProgressStore::has_key(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void ProgressStore::persist() {
    if (file_.empty() || saving_off()) return;
    deliver_writer_reports();
    if (dirty_) hand_over();
}

void ProgressStore::persist_due() {
    if (news_.load(std::memory_order_acquire)) deliver_writer_reports();
    if (!dirty_ || file_.empty() || saving_off()) return;
    persist_due(std::chrono::steady_clock::now());
}

void ProgressStore::persist_due(std::chrono::steady_clock::time_point now) {
    if (file_.empty() || saving_off()) return;
    deliver_writer_reports();
    if (!dirty_ || now < retry_at_) return;
    {
        // A save still pending or being written: the next frame hands over the newest values instead.
        const std::lock_guard lock(mutex_);
        if (pending_ || writing_) return;
    }
    hand_over();
}

void ProgressStore::hand_over() {
    WriteJob job{values_, file_, max_file_size_, ++handed_generation_}; // copied outside the writer's lock
    {
        const std::lock_guard lock(mutex_);
        pending_ = std::move(job);
    }
    work_ready_.notify_one();
    dirty_ = false;
}

void ProgressStore::wait_idle() {
    if (!writer_.joinable()) return;
    {
        std::unique_lock lock(mutex_);
        writer_idle_.wait(lock, [this] { return !pending_ && !writing_; });
    }
    deliver_writer_reports();
}

void ProgressStore::reload() {
    wait_idle();
    values_.clear();
    dirty_ = false;
    if (!file_.empty()) load_files();
}

fs::path ProgressStore::default_dir() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && fs::path(data_home).is_absolute())
        return fs::path(data_home) / "vantor-rescue";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return fs::path(home) / ".local" / "share" / "vantor-rescue";
    return fs::path(".") / "vantor-rescue-data";
}

void ProgressStore::report(const std::string& line) const {
    if (!errors_) return;
    try {
        errors_(line);
    } catch (...) {
        // A failing log sink must not take the store (or a destructor) down with it.
    }
}

void ProgressStore::deliver_writer_reports() {
    std::vector<std::string> lines;
    {
        const std::lock_guard lock(mutex_);
        news_.store(false, std::memory_order_relaxed);
        lines.swap(writer_reports_);
        // Only the newest snapshot matters: an older one's outcome was superseded by a newer snapshot.
        if (finished_outcome_ != Outcome::none && finished_generation_ == handed_generation_) {
            last_save_failed_ = finished_outcome_ != Outcome::saved;
            if (finished_outcome_ == Outcome::failed) {
                dirty_ = true;
                retry_at_ = std::chrono::steady_clock::now() + retry_delay;
            }
            finished_outcome_ = Outcome::none;
        }
    }
    for (const std::string& line : lines)
        report(line);
}

void ProgressStore::load_files() {
    values_.clear();
    dirty_ = false;
    unreadable_ = false;
    const std::string main_name = file_.string();
    FileContents main = read_progress_file(file_, max_file_size_);
    if (main.state == FileState::good) {
        values_ = std::move(main.values);
        return;
    }

    const fs::path prev = prev_path_of(file_);
    FileContents previous = read_progress_file(prev, max_file_size_);
    // Something other than a file in the previous copy's place holds no progress; the next save moves it
    // aside.
    if (previous.not_a_file) previous = {};
    std::string outcome;
    switch (previous.state) {
    case FileState::good:
        outcome = "using the previous copy " + prev.string();
        break;
    case FileState::damaged:
        outcome = "the previous copy is damaged too, starting with empty progress";
        break;
    case FileState::unreadable:
        outcome = "the previous copy cannot be read either, starting with empty progress";
        break;
    case FileState::missing:
        outcome = "no previous copy, starting with empty progress";
        break;
    }

    const auto set_aside = [this](const fs::path& file) {
        if (!lock_problem_.empty()) return std::string("left it in place (saving is off)");
        const durable::MovedAside kept = durable::move_aside(file);
        return !kept.path.empty() ? "kept it as " + kept.path.string()
                                  : "could not move it aside (" + kept.error + "), left it in place";
    };
    const std::string saving_off_note = "; it is left as it is and saving is off";
    if (main.state == FileState::unreadable) {
        unreadable_ = true;
        report(std::string(k_prefix) + main_name + " " + main.problem + saving_off_note + "; " + outcome);
    } else if (main.state == FileState::damaged) {
        report(std::string(k_prefix) + main_name + " is damaged (" + main.problem + "); " + set_aside(file_) +
               "; " + outcome);
    } else if (previous.state == FileState::good) {
        report(std::string(k_prefix) + main_name + " is missing; " + outcome);
    }
    const std::string empty_note = main.state == FileState::missing ? "; starting with empty progress" : "";
    if (previous.state == FileState::damaged) {
        report(std::string(k_prefix) + prev.string() + " is damaged (" + previous.problem + "); " +
               set_aside(prev) + empty_note);
    } else if (previous.state == FileState::unreadable) {
        unreadable_ = true;
        report(std::string(k_prefix) + prev.string() + " " + previous.problem + saving_off_note + empty_note);
    }

    if (previous.state == FileState::good) {
        values_ = std::move(previous.values);
        dirty_ = !unreadable_ && lock_problem_.empty(); // write progress.json back at the next persist()
    }
}

void ProgressStore::stop_writer() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_one();
    writer_.join();
}

void ProgressStore::writer_main() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return pending_.has_value() || stopping_; });
        if (!pending_) return; // stopping, and everything handed over is written
        WriteJob job = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        lock.unlock();

        std::vector<std::string> reports;
        const WriteResult result = write_snapshot(job.values, job.file, job.max_file_size, reports);

        lock.lock();
        writing_ = false;
        finished_generation_ = job.generation;
        finished_outcome_ = result == WriteResult::saved    ? Outcome::saved
                            : result == WriteResult::failed ? Outcome::failed
                                                            : Outcome::refused;
        for (std::string& line : reports)
            writer_reports_.push_back(std::move(line));
        news_.store(true, std::memory_order_release);
        if (!pending_) writer_idle_.notify_all();
    }
}

} // namespace vantor
