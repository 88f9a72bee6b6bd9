// Timing helper shared by the plain-table benchmarks.
#pragma once
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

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

// Best times of several bodies measured in turns (one run of each per turn),
// so that a busy machine penalises all of them alike.
inline std::vector<double> BestSecondsInTurns(int turns, const std::vector<std::function<void()>>& bodies) {
  std::vector<double> best(bodies.size(), 1e30);
  for (int turn = 0; turn < turns; turn++)
    for (size_t i = 0; i < bodies.size(); i++) best[i] = std::min(best[i], BestSeconds(1, bodies[i]));
  return best;
}

}  // namespace zol
