#pragma once

#include <time.h>

namespace venko {

// The host's monotonic clock, which no change of the wall clock moves.
inline long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

inline long long MonotonicMs() { return MonotonicNs() / 1000000; }

}  // namespace venko
