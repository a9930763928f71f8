/*
 * Keeps a lock-free log of timed phases in a fixed array and turns it into one line of text on
 * request. Each mark() claims its own slot, fills it and then raises that slot's flag; marks()
 * copies the slots whose flags are up, so it can run while other threads are still marking.
 */
#include "start_trace.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vantor::start_trace {

namespace {

using Clock = std::chrono::steady_clock;

// Set as the program's statics are made, before main.
const Clock::time_point began = Clock::now();
const long long began_wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
const bool enabled = std::getenv("VANTOR_REPORT_START") != nullptr;

struct Mark {
    const char* phase = nullptr;
    double ms = 0.0;
};
// A slot is taken by one fetch_add; its contents are published by the `done` flag.
std::array<Mark, capacity> kept{};
std::array<std::atomic<bool>, capacity> done{};
std::atomic<int> taken{0};

} // namespace

bool on() { return enabled; }

double ms_since_start() { return std::chrono::duration<double, std::milli>(Clock::now() - began).count(); }

long long start_wall_ms() { return began_wall; }

void mark(const char* phase) {
    if (!enabled) return;
    const double ms = ms_since_start();
    const int slot = taken.fetch_add(1, std::memory_order_relaxed);
    // The counter goes on rising past capacity: a 33rd mark gets slot 32 and is dropped, and
    // marks() clamps the count for the same reason.
    if (slot >= capacity) return;
    kept[static_cast<std::size_t>(slot)] = {phase, ms};
    // The release pairs with the acquire in marks(): a reader that sees true also sees the phase
    // and time written above.
    done[static_cast<std::size_t>(slot)].store(true, std::memory_order_release);
}

std::string marks() {
    std::array<Mark, capacity> seen{};
    std::size_t count = 0;
    const int n = std::min(taken.load(std::memory_order_relaxed), capacity);
    for (int i = 0; i < n; ++i)
        if (done[static_cast<std::size_t>(i)].load(std::memory_order_acquire)) seen[count++] = kept[static_cast<std::size_t>(i)];
    // Slot order is not time order, since the time is read before the slot is claimed and another
    // thread can get in between.
    std::sort(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(count),
              [](const Mark& a, const Mark& b) { return a.ms < b.ms; });
    std::string out;
    char part[96];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(part, sizeof part, "%s%s %.1f", i ? ", " : "", seen[i].phase, seen[i].ms);
        out += part;
    }
    return out;
}

} // namespace vantor::start_trace
