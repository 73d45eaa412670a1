#pragma once
// The simulator programs serve until SIGINT, SIGTERM or SIGHUP, spoiling a
// reply now and then on request.
#include <cstddef>
#include <functional>

namespace sim {

// Blocks the stop signals in the calling thread and every thread it starts
// afterwards, so that only ServeUntilStopped takes them. Call it first.
void BlockStopSignals();

// Returns once a stop signal came. With everySeconds above 0, meanwhile calls
// spoil(n) every everySeconds (n = 1, 2, ...) and prints "fault n" for each.
void ServeUntilStopped(long everySeconds, const std::function<void(std::size_t)>& spoil);

}  // namespace sim
