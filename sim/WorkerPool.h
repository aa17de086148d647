#pragma once
// A fixed set of worker threads that run index ranges of one job at a time.
// Work is handed out in chunks; callers make each index's result depend on the
// index alone, so results do not depend on the number of threads.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

class WorkerPool {
 public:
  // `threads` counts the calling thread too; 0 uses the hardware's count.
  explicit WorkerPool(int32_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int32_t Threads() const noexcept { return static_cast<int32_t>(workers_.size()) + 1; }

  // Calls fn(begin, end) over consecutive ranges covering [0, count), at most
  // `grain` indices each, and returns when all are done. An exception thrown by
  // fn is rethrown here. Calls from several threads take turns.
  void Run(int64_t count, int64_t grain, const std::function<void(int64_t, int64_t)>& fn);

 private:
  void WorkerLoop();
  void Drain(std::unique_lock<std::mutex>& lock);

  std::mutex runMutex_;  // one job at a time
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> workers_;
  const std::function<void(int64_t, int64_t)>* job_ = nullptr;
  int64_t count_ = 0;
  int64_t grain_ = 1;
  int64_t next_ = 0;
  int64_t generation_ = 0;
  int32_t busy_ = 0;
  bool stop_ = false;
  std::exception_ptr failure_;
};

}  // namespace sim
