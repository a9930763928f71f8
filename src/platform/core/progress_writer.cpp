#include "platform/core/progress_writer.hpp"

#include "platform/core/durable_file.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace vantor {

namespace fs = std::filesystem;
using progress_file::State;

namespace {

std::string errno_text(int err) {
    return std::generic_category().message(err);
}

std::string line(const std::string& text) {
    return std::string(progress_file::line_prefix) + text;
}

// The file a save replaces: FILE itself, or, when FILE is a symbolic link, the file at the end of its
// links, so that the link survives the save. nullopt, with ERROR saying why, when the links cannot be
// followed.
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
        reports.push_back(line(prev.string() + " was not a file; moved it aside as " + kept.path.string()));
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

} // namespace

ProgressWriter::ProgressWriter(std::chrono::steady_clock::duration retry_delay) : retry_delay_(retry_delay) {}

ProgressWriter::~ProgressWriter() {
    stop();
}

std::optional<std::string> ProgressWriter::start() {
    if (thread_.joinable()) return std::nullopt;
    stopping_ = false;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        return std::string("cannot start the writer thread: ") + e.what();
    }
    return std::nullopt;
}

void ProgressWriter::stop() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_one();
    thread_.join();
}

void ProgressWriter::hand_over(Job job) {
    {
        const std::lock_guard lock(mutex_);
        pending_ = std::move(job);
        pending_generation_ = ++handed_generation_;
    }
    work_ready_.notify_one();
}

bool ProgressWriter::ready(std::chrono::steady_clock::time_point now) {
    if (now < retry_at_) return false;
    const std::lock_guard lock(mutex_);
    return !pending_ && !writing_;
}

ProgressWriter::News ProgressWriter::collect() {
    News news;
    const std::lock_guard lock(mutex_);
    news_.store(false, std::memory_order_relaxed);
    news.reports.swap(reports_);
    // Only the newest snapshot matters: an older one's outcome was superseded by a newer snapshot.
    if (finished_outcome_ != Outcome::none && finished_generation_ == handed_generation_) {
        news.outcome = finished_outcome_;
        if (news.outcome == Outcome::failed) retry_at_ = std::chrono::steady_clock::now() + retry_delay_;
        finished_outcome_ = Outcome::none;
    }
    return news;
}

void ProgressWriter::wait_idle() {
    if (!thread_.joinable()) return;
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !writing_; });
}

void ProgressWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return pending_.has_value() || stopping_; });
        if (!pending_) return; // stopping, and everything handed over is written
        Job job = std::move(*pending_);
        pending_.reset();
        const std::uint64_t generation = pending_generation_;
        writing_ = true;
        lock.unlock();

        std::vector<std::string> reports;
        const Outcome outcome = save(job, reports);

        lock.lock();
        writing_ = false;
        finished_generation_ = generation;
        finished_outcome_ = outcome;
        for (std::string& report : reports)
            reports_.push_back(std::move(report));
        news_.store(true, std::memory_order_release);
        if (!pending_) idle_.notify_all();
    }
}

ProgressWriter::Outcome ProgressWriter::save(const Job& job, std::vector<std::string>& reports) {
    const fs::path& file = job.file;
    fs::path tmp;
    const auto fail = [&](const std::string& what, Outcome outcome = Outcome::failed) {
        reports.push_back(line("could not save progress to " + file.string() + ": " + what));
        if (!tmp.empty()) ::unlink(tmp.c_str());
        return outcome;
    };

    // A key that is not valid UTF-8 cannot be written as JSON: every other key is saved, and the line
    // says which is not, rather than one bad key blocking every save of the run.
    const progress_file::Text text = progress_file::to_text(job.values);
    for (const std::string& key : text.left_out)
        reports.push_back(line("the key " + progress_file::describe_key(key, true) +
                               " is not valid UTF-8 and is left out of " + file.string()));
    if (text.text.size() > job.max_file_size)
        return fail("the file would be " + progress_file::too_large(text.text.size(), job.max_file_size) +
                        "; the file on disk is kept",
                    Outcome::refused);

    std::string link_error;
    const auto target = save_target(file, link_error);
    if (!target) return fail(link_error);

    if (const durable::FileError error = durable::write_temp_synced(*target, text.text, tmp))
        return fail(error.message());

    // The copy about to be replaced becomes progress.prev.json, but only if it is good: a damaged one is
    // moved aside instead so it neither pushes out the good previous copy nor disappears, and one that
    // cannot be read is not replaced at all.
    const fs::path prev = progress_file::prev_path_of(file);
    const progress_file::Read current = progress_file::read(*target, job.max_file_size);
    if (current.state == State::good) {
        if (std::string why = keep_previous(*target, current.text, prev, reports); !why.empty())
            return fail("keeping the previous copy: " + why);
    } else if (current.state == State::damaged) {
        const durable::MovedAside kept = durable::move_aside(*target);
        if (kept.path.empty())
            return fail(target->string() + " is damaged (" + current.problem +
                        ") and could not be moved aside: " + kept.error);
        reports.push_back(line(target->string() + " was damaged on disk (" + current.problem +
                               "); kept it as " + kept.path.string()));
    } else if (current.state == State::unreadable) {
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
    return Outcome::saved;
}

} // namespace vantor
