// What the process-level benchmarks print their rounds with: the time since a point in
// milliseconds, the median of a round's timings, and the process's resident memory.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The middle value, or the mean of the two middle values of an even count.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The process's resident memory in MB: a field of /proc/self/status, "VmRSS:" (now) or "VmHWM:"
// (the peak since the last `resetPeakMemory`).
inline double statusMb(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string key(field);
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key)) return std::atof(line.c_str() + key.size()) / 1024.0;
  }
  return 0;
}

// Starts counting the peak resident memory anew from now.
inline void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench
