// Timing helper shared by the plain-table benchmarks.
#pragma once
#include <algorithm>
#include <chrono>
#include <functional>

namespace zol {

// The fastest of `repeats` runs of `body`, in seconds.
inline double BestSeconds(int repeats, const std::function<void()>& body) {
  double best = 1e30;
  for (int i = 0; i < repeats; i++) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

}  // namespace zol
