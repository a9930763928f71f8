#include "platform/core/progress_store.hpp"

#include "platform/core/durable_file.hpp"
#include "platform/core/progress_file.hpp"
#include "platform/core/progress_recovery.hpp"

#include <cstdlib>
#include <system_error>
#include <utility>

#include <unistd.h>

#include <nlohmann/json.hpp>

namespace vantor {

namespace fs = std::filesystem;
using Values = ProgressStore::Values;

namespace {

constexpr std::string_view k_prefix = progress_file::line_prefix;

std::string errno_text(int err) {
    return std::generic_category().message(err);
}

// Whether files can be created in DIR: a temporary file is made and removed again. Returns 0 or the errno.
int probe_writable(const fs::path& dir) {
    const durable::TempFile probe = durable::create_temp_file(dir / progress_file::main_name);
    if (probe.fd < 0) return probe.error.code;
    ::close(probe.fd);
    ::unlink(probe.path.c_str());
    return 0;
}

} // namespace

std::string ProgressStore::file_text(const Values& values) {
    progress_file::Text text = progress_file::to_text(values);
    // The contract of this call: a key that cannot be written fails it, with the JSON writer's own error.
    if (!text.left_out.empty()) (void)nlohmann::json(text.left_out.front()).dump();
    return std::move(text.text);
}

std::optional<Values> ProgressStore::parse_file_text(std::string_view text, std::string& problem) {
    progress_file::Parsed parsed = progress_file::parse(text);
    problem = std::move(parsed.problem);
    return std::move(parsed.values);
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
    } else if (const std::optional<std::string> why = writer_.start()) {
        return give_up(*why);
    }
    file_ = target / progress_file::main_name;
    // Temporary files of the holder's folder can only be left over from a process killed mid-save;
    // progress.json is intact.
    if (lock_.held() && !read_only_) progress_recovery::remove_leftover_temps(target);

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
    if (writer_.running()) {
        wait_idle(); // a failed snapshot makes the store dirty again: the final save retries it at once
        persist();
        wait_idle();
        writer_.stop();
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
    if (writer_.has_news()) deliver_writer_reports();
    if (!dirty_ || file_.empty() || saving_off()) return;
    persist_due(std::chrono::steady_clock::now());
}

void ProgressStore::persist_due(std::chrono::steady_clock::time_point now) {
    if (file_.empty() || saving_off()) return;
    deliver_writer_reports();
    // A save still pending or being written: the next frame hands over the newest values instead.
    if (!dirty_ || !writer_.ready(now)) return;
    hand_over();
}

void ProgressStore::hand_over() {
    writer_.hand_over({values_, file_, max_file_size_}); // copied outside the writer's lock
    dirty_ = false;
}

void ProgressStore::wait_idle() {
    if (!writer_.running()) return;
    writer_.wait_idle();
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
    ProgressWriter::News news = writer_.collect();
    if (news.outcome != ProgressWriter::Outcome::none) {
        last_save_failed_ = news.outcome != ProgressWriter::Outcome::saved;
        if (news.outcome == ProgressWriter::Outcome::failed)
            dirty_ = true; // retried after the writer's delay
    }
    for (const std::string& line : news.reports)
        report(line);
}

void ProgressStore::load_files() {
    progress_recovery::Loaded loaded = progress_recovery::load(file_, max_file_size_, lock_problem_.empty());
    values_ = std::move(loaded.values);
    unreadable_ = loaded.unreadable;
    dirty_ = loaded.write_back; // write progress.json back at the next persist()
    for (const std::string& line : loaded.reports)
        report(line);
}

} // namespace vantor
