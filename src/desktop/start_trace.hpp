#pragma once
// The window's start, phase by phase: with VANTOR_REPORT_START set, each mark notes the time since
// the program began (its statics, before main) on the monotonic clock, and the report after the first
// frame lists them. Off, a mark is one test of a flag read once. Marks may come from any thread (the
// game's data is read on one while the window opens); at most `capacity` are kept, the rest dropped.

#include <string>

namespace vantor::start_trace {

inline constexpr int capacity = 32;

// VANTOR_REPORT_START is set (read at the program's start).
bool on();
// Notes PHASE (a string that lives as long as the program) as done now.
void mark(const char* phase);
// Milliseconds since the program began, and the system clock's milliseconds at that start.
double ms_since_start();
long long start_wall_ms();
// The marks so far in time order, "phase ms" each, separated by ", ".
std::string marks();

} // namespace vantor::start_trace
