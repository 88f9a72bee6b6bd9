/*
 * Keeps threads - 1 workers alive between jobs. Run publishes the job under the mutex with a new
 * generation number, runs part 0 on the calling thread, and then waits until the workers holding
 * parts 1 .. count - 1 have counted running_ down to zero.
 */
#include "pack/part_threads.h"

namespace zol {

PartThreads::PartThreads(int threads) {
  for (int i = 1; i < threads; i++) workers_.emplace_back(&PartThreads::Work, this, i);
}

PartThreads::~PartThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  start_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void PartThreads::Run(int count, const std::function<void(int)>& job) {
  if (count > 1) {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    count_ = count;
    running_ = count - 1;
    generation_++;
  }
  if (count > 1) start_.notify_all();
  // With count 0 nothing runs; with count 1 job(0) runs here without waking the workers.
  if (count > 0) job(0);
  if (count > 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
    job_ = nullptr;
  }
}

void PartThreads::Work(int index) {
  unsigned seen = 0;
  for (;;) {
    const std::function<void(int)>* job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      start_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      // Workers beyond this job's count only note the generation and sleep again, so running_
      // counts just the count - 1 workers with parts.
      if (index >= count_) continue;
      job = job_;
    }
    (*job)(index);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (--running_ == 0) done_.notify_one();
    }
  }
}

}  // namespace zol
