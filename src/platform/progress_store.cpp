#include "progress_store.hpp"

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
constexpr std::uintmax_t k_max_file_size = 16u * 1024u * 1024u; // far above any real save; guards memory
constexpr std::string_view k_prefix = "progress store: ";

fs::path prev_path_of(const fs::path& file) {
    return file.parent_path() / "progress.prev.json";
}

fs::path temp_path_of(const fs::path& file) {
    fs::path tmp = file;
    tmp += ".tmp";
    return tmp;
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

enum class FileState { missing, good, damaged };

struct FileContents {
    FileState state = FileState::missing;
    Values values;
    std::string problem; // what is wrong, when damaged
};

FileContents damaged(std::string problem) {
    return {FileState::damaged, {}, std::move(problem)};
}

// Checks the shape {"format": 1, "values": {"key": int32, ...}} and extracts the values.
FileContents decode(const nlohmann::json& doc) {
    if (!doc.is_object()) return damaged("the top level is not a JSON object");
    for (const auto& item : doc.items()) {
        // Anything else would be dropped by the next save, so treat it as damage rather than lose it.
        if (item.key() != "format" && item.key() != "values")
            return damaged("unknown field \"" + item.key() + "\"");
    }
    const auto format = doc.find("format");
    if (format == doc.end()) return damaged("no \"format\" field");
    if (!format->is_number_integer() || *format != k_file_format)
        return damaged("unsupported format " + describe(*format));
    const auto values = doc.find("values");
    if (values == doc.end() || !values->is_object()) return damaged("no \"values\" object");

    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    FileContents result{FileState::good, {}, {}};
    for (const auto& item : values->items()) {
        const nlohmann::json& value = item.value();
        const std::string where = "value of \"" + item.key() + "\" ";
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
            if (!huge_integer) return damaged(where + "is not an integer: " + describe(value));
        }
        if (!in_range) return damaged(where + "is out of int32 range: " + describe(value));
        result.values.emplace(item.key(), value.get<std::int32_t>());
    }
    return result;
}

// Reads FILE into TEXT. Returns 0 or the errno of the failing step.
int read_whole_file(const fs::path& file, std::string& text) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char buffer[8192];
    for (;;) {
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

// Reads and checks one progress file. Never throws; every problem comes back as a damaged state.
FileContents read_progress_file(const fs::path& file) {
    try {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(file, ec);
        if (status.type() == fs::file_type::not_found) return {};
        if (ec) return damaged("cannot be examined: " + ec.message());
        if (!fs::is_regular_file(fs::status(file, ec))) return damaged("not a regular file");
        const std::uintmax_t size = fs::file_size(file, ec);
        if (ec) return damaged("cannot be examined: " + ec.message());
        if (size > k_max_file_size) return damaged("too large (" + std::to_string(size) + " bytes)");

        std::string text;
        if (const int err = read_whole_file(file, text)) return damaged("cannot be read: " + errno_text(err));

        // The parser keeps only the last of repeated keys; notice repeats so none vanishes unseen.
        std::vector<std::set<std::string>> open_objects;
        std::optional<std::string> repeated;
        // The file is two levels deep; far deeper nesting is damage, and is refused before it can
        // exhaust the stack of anything that walks the document.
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
        } catch (const nlohmann::json::parse_error& e) {
            // Drop the library's "[json.exception.parse_error.N] " tag; keep the position and reason.
            std::string what = e.what();
            if (const auto tag_end = what.find("] "); tag_end != std::string::npos)
                what.erase(0, tag_end + 2);
            return damaged("not valid JSON: " + what);
        } catch (const TooDeep&) {
            return damaged("nested deeper than " + std::to_string(max_depth) + " levels");
        }
        if (repeated) return damaged("the key \"" + *repeated + "\" appears twice");
        return decode(doc);
    } catch (const std::exception& e) {
        return damaged(std::string("cannot be read: ") + e.what());
    }
}

// Renames FILE to FILE.damaged-N with the first N that names nothing yet, so no earlier copy is replaced.
std::optional<fs::path> move_aside(const fs::path& file, std::string& error) {
    for (int n = 1; n < 100000; ++n) {
        fs::path candidate = file;
        candidate += ".damaged-" + std::to_string(n);
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) == 0) continue;
        if (errno != ENOENT) {
            error = "cannot examine " + candidate.string() + ": " + errno_text(errno);
            return std::nullopt;
        }
        if (::rename(file.c_str(), candidate.c_str()) != 0) {
            error = errno_text(errno);
            return std::nullopt;
        }
        return candidate;
    }
    error = "too many damaged copies already";
    return std::nullopt;
}

// Writes TEXT to PATH and flushes it to the disk. Returns 0 or the errno of the failing step.
int write_file_synced(const fs::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return err;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    return ::close(fd) == 0 ? 0 : errno;
}

// Makes the renames in DIR durable. Returns 0 or an errno; file systems that cannot sync a directory
// (EINVAL) count as success.
int sync_directory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = ::fsync(fd) == 0 ? 0 : errno;
    if (err == EINVAL) err = 0;
    ::close(fd);
    return err;
}

std::string to_file_text(const Values& values) {
    nlohmann::json entries = nlohmann::json::object(); // std::map underneath: keys come out sorted
    for (const auto& [key, value] : values)
        entries[key] = value;
    const nlohmann::json doc = {{"format", k_file_format}, {"values", std::move(entries)}};
    return doc.dump(4) + "\n";
}

// The writer's whole job for one snapshot. Appends error lines to REPORTS; returns whether the snapshot
// is now progress.json on disk.
bool write_snapshot(const Values& values, const fs::path& file, std::vector<std::string>& reports) {
    const fs::path tmp = temp_path_of(file);
    const fs::path prev = prev_path_of(file);
    const auto fail = [&](const std::string& what) {
        reports.push_back(std::string(k_prefix) + "could not save progress to " + file.string() + ": " +
                          what);
        ::unlink(tmp.c_str());
        return false;
    };

    std::string text;
    try {
        text = to_file_text(values);
    } catch (const nlohmann::json::exception& e) {
        return fail(e.what()); // e.g. a key that is not valid UTF-8
    }
    if (const int err = write_file_synced(tmp, text))
        return fail("writing " + tmp.string() + " failed: " + errno_text(err));

    // The copy about to be replaced becomes progress.prev.json, but only if it is good: a damaged one is
    // moved aside instead so it neither pushes out the good previous copy nor disappears.
    const FileContents current = read_progress_file(file);
    if (current.state == FileState::good) {
        // A hard link keeps progress.json in place throughout; where links are not supported, a rename
        // still leaves one of the two files present at every moment.
        if (::unlink(prev.c_str()) != 0 && errno != ENOENT)
            return fail("removing " + prev.string() + " failed: " + errno_text(errno));
        if (::link(file.c_str(), prev.c_str()) != 0 && ::rename(file.c_str(), prev.c_str()) != 0)
            return fail("keeping " + prev.string() + " failed: " + errno_text(errno));
    } else if (current.state == FileState::damaged) {
        std::string move_error;
        const auto kept = move_aside(file, move_error);
        if (!kept)
            return fail(file.string() + " is damaged (" + current.problem +
                        ") and could not be moved aside: " + move_error);
        reports.push_back(std::string(k_prefix) + file.string() + " was damaged on disk (" + current.problem +
                          "); kept it as " + kept->string());
    }

    if (::rename(tmp.c_str(), file.c_str()) != 0)
        return fail("renaming " + tmp.string() + " failed: " + errno_text(errno));
    if (const int err = sync_directory(file.parent_path()))
        return fail("syncing the directory failed: " + errno_text(err));
    return true;
}

} // namespace

ProgressStore::ProgressStore() = default;

ProgressStore::~ProgressStore() {
    if (writer_.joinable()) {
        persist();
        wait_idle();
        stop_writer();
    }
}

bool ProgressStore::open(const fs::path& dir, ErrorSink errors) {
    // Whatever belongs to the current file goes there first, reported through the old sink.
    const bool was_memory_only = file_.empty();
    if (!was_memory_only) {
        persist();
        wait_idle();
    }
    errors_ = std::move(errors);
    file_.clear();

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
    if (::access(target.c_str(), R_OK | W_OK | X_OK) != 0) return give_up(errno_text(errno));

    if (!writer_.joinable()) {
        try {
            writer_ = std::thread([this] { writer_main(); });
        } catch (const std::system_error& e) {
            return give_up(std::string("cannot start the writer thread: ") + e.what());
        }
    }
    file_ = target / "progress.json";
    // A temporary file can only be left over from a process killed mid-save; progress.json is intact.
    ::unlink(temp_path_of(file_).c_str());

    Values written_before_open;
    if (was_memory_only && dirty_) written_before_open = std::move(values_);
    load_files();
    for (auto& [key, value] : written_before_open) {
        values_.insert_or_assign(key, value);
        dirty_ = true;
    }
    return true;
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
    if (file_.empty()) return;
    deliver_writer_reports();
    if (!dirty_) return;
    {
        const std::lock_guard lock(mutex_);
        pending_ = WriteJob{values_, file_, ++handed_generation_};
    }
    work_ready_.notify_one();
    dirty_ = false;
}

void ProgressStore::persist_due(std::chrono::steady_clock::time_point now) {
    if (file_.empty()) return;
    deliver_writer_reports();
    if (dirty_ && now >= retry_at_) persist();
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
        lines.swap(writer_reports_);
        // Only the newest snapshot matters: a failure of an older one was superseded by a newer snapshot.
        if (failed_generation_ != 0 && failed_generation_ == handed_generation_) {
            dirty_ = true;
            failed_generation_ = 0;
            retry_at_ = std::chrono::steady_clock::now() + retry_delay;
        }
    }
    for (const std::string& line : lines)
        report(line);
}

void ProgressStore::load_files() {
    values_.clear();
    dirty_ = false;
    FileContents main = read_progress_file(file_);
    if (main.state == FileState::good) {
        values_ = std::move(main.values);
        return;
    }

    const fs::path prev = prev_path_of(file_);
    FileContents previous = read_progress_file(prev);
    std::string outcome;
    switch (previous.state) {
    case FileState::good:
        outcome = "using the previous copy " + prev.string();
        break;
    case FileState::damaged:
        outcome = "the previous copy is damaged too, starting with empty progress";
        break;
    case FileState::missing:
        outcome = "no previous copy, starting with empty progress";
        break;
    }

    const auto set_aside = [](const fs::path& file) {
        std::string error;
        const auto kept = move_aside(file, error);
        return kept ? "kept it as " + kept->string()
                    : "could not move it aside (" + error + "), left it in place";
    };
    if (main.state == FileState::damaged) {
        report(std::string(k_prefix) + file_.string() + " is damaged (" + main.problem + "); " +
               set_aside(file_) + "; " + outcome);
    } else if (previous.state == FileState::good) {
        report(std::string(k_prefix) + file_.string() + " is missing; " + outcome);
    }
    if (previous.state == FileState::damaged) {
        report(std::string(k_prefix) + prev.string() + " is damaged (" + previous.problem + "); " +
               set_aside(prev) + (main.state == FileState::missing ? "; starting with empty progress" : ""));
    }

    if (previous.state == FileState::good) {
        values_ = std::move(previous.values);
        dirty_ = true; // write progress.json back at the next persist()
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
        const bool written = write_snapshot(job.values, job.file, reports);

        lock.lock();
        writing_ = false;
        if (!written) failed_generation_ = job.generation;
        for (std::string& line : reports)
            writer_reports_.push_back(std::move(line));
        if (!pending_) writer_idle_.notify_all();
    }
}

} // namespace vantor
