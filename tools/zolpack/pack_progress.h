// The progress line of `zolpack create` on a terminal: the share of the
// input bytes packed, the speed, the time left and the file at hand, redrawn
// by a thread of its own at most ten times a second (the packing threads
// only count bytes) and cleared at the end.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace zol {

class PackProgress {
 public:
  // Shows nothing unless `enabled` (standard error is a terminal and -q was
  // not given). `total`: the input bytes to pack.
  PackProgress(bool enabled, uint64_t total);
  ~PackProgress();  // Finish()
  PackProgress(const PackProgress&) = delete;
  PackProgress& operator=(const PackProgress&) = delete;

  // Input bytes packed so far; the writer and the encoders add to it.
  std::atomic<uint64_t> done{0};
  // The file at hand, as printable UTF-8 (escaped already).
  void SetFile(const std::string& name);
  // A message line on standard error: the progress line makes way for it.
  void Print(const std::string& line);
  // Clears the line and stops redrawing.
  void Finish();

 private:
  void Run();
  void Draw();   // with lock_ held
  void Clear();  // with lock_ held

  bool enabled_;
  uint64_t total_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::string file_;
  size_t drawnColumns_ = 0;  // of the line on the screen, 0: none
  bool drawn_ = false;       // a line was drawn once
  std::chrono::steady_clock::time_point start_;
  std::thread thread_;
};

// One progress line of at most `columns` columns: "PCT%  SPEED  TIME left
// NAME", the name cut at its front. Speed and time are left out until
// `seconds` is long enough to tell them.
std::string FormatPackProgress(uint64_t done, uint64_t total, double seconds, const std::string& name,
                               size_t columns);

}  // namespace zol
