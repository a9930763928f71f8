#pragma once

// The progress store's writer thread. The game thread hands over snapshots of the values; the thread
// saves the newest one (an older snapshot it has not started is replaced) and keeps what it met for the
// game thread to collect: the error lines and what became of the newest snapshot.
//
// A save replaces the file durably (durable_file.hpp): when the file is a symbolic link, the file it
// points to is replaced and the link stays. The good copy being replaced is kept as progress.prev.json;
// a damaged one is moved aside instead, and one that cannot be read is not replaced at all.
//
// hand_over(), ready(), collect(), wait_idle(), start() and stop() are for the game thread only.

#include "platform/core/progress_file.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantor {

class ProgressWriter {
public:
    // What became of the newest snapshot handed over. refused: the same values would fail again (too
    // large for the file), so a retry is pointless until they change.
    enum class Outcome { none, saved, failed, refused };

    // One snapshot; it carries its own target so the thread shares nothing else.
    struct Job {
        progress_file::Values values;
        std::filesystem::path file;
        std::size_t max_file_size = 0;
    };

    // What the thread met since the last collect().
    struct News {
        std::vector<std::string> reports;
        Outcome outcome = Outcome::none; // none: the newest snapshot is not finished, or was collected
    };

    // After a failed save, ready() holds off for RETRY_DELAY so that a broken disk is not hammered.
    explicit ProgressWriter(std::chrono::steady_clock::duration retry_delay);
    ~ProgressWriter(); // stop()
    ProgressWriter(const ProgressWriter&) = delete;
    ProgressWriter& operator=(const ProgressWriter&) = delete;

    // Starts the thread, when it is not running. Returns why it cannot be started, or nullopt.
    std::optional<std::string> start();
    bool running() const { return thread_.joinable(); }
    // Waits for everything handed over to be saved or failed, and ends the thread.
    void stop();

    // Replaces the snapshot waiting for the thread, if any, with JOB.
    void hand_over(Job job);
    // True when nothing is waiting or being written and no retry delay runs at NOW.
    bool ready(std::chrono::steady_clock::time_point now);
    // The thread finished something since the last collect(): lets a frame skip the lock.
    bool has_news() const { return news_.load(std::memory_order_acquire); }
    // Takes the lines and the newest snapshot's outcome (older snapshots were superseded). A failed one
    // starts the retry delay.
    News collect();
    // Blocks until every snapshot handed over is saved or has failed. Does nothing while not running.
    void wait_idle();

    // The thread's whole job for one snapshot, on whatever thread calls it; appends error lines to REPORTS.
    static Outcome save(const Job& job, std::vector<std::string>& reports);

private:
    void run();

    // Game thread only.
    std::chrono::steady_clock::duration retry_delay_;
    std::chrono::steady_clock::time_point retry_at_{};
    std::uint64_t handed_generation_ = 0; // generation of the newest snapshot handed over

    // Shared with the thread, guarded by mutex_.
    std::mutex mutex_;
    std::condition_variable work_ready_; // the thread waits: a snapshot is pending or it must stop
    std::condition_variable idle_;       // the game thread waits: nothing pending and nothing being written
    std::optional<Job> pending_;         // latest snapshot wins
    std::uint64_t pending_generation_ = 0;
    bool writing_ = false;
    bool stopping_ = false;
    std::uint64_t finished_generation_ = 0; // newest snapshot the thread finished, and how
    Outcome finished_outcome_ = Outcome::none;
    std::vector<std::string> reports_;
    std::atomic<bool> news_{false};

    std::thread thread_;
};

} // namespace vantor
