// A few threads kept for an encoder's lifetime that run a job at once:
// Run(count, job) calls job(0) .. job(count - 1), each on a thread of its
// own (0 on the calling one), and returns when all have returned.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zol {

class PartThreads {
 public:
  // `threads`: threads in all, the caller's included (1: no others).
  explicit PartThreads(int threads);
  ~PartThreads();
  PartThreads(const PartThreads&) = delete;
  PartThreads& operator=(const PartThreads&) = delete;

  int Threads() const { return int(workers_.size()) + 1; }
  // count <= Threads().
  void Run(int count, const std::function<void(int)>& job);

 private:
  void Work(int index);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int count_ = 0;
  unsigned generation_ = 0;
  int running_ = 0;
  bool quit_ = false;
};

}  // namespace zol
