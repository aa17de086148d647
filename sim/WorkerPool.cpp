#include "sim/WorkerPool.h"

#include <algorithm>

namespace sim {

WorkerPool::WorkerPool(int32_t threads) {
  if (threads <= 0) {
    threads = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  }
  threads = std::min(threads, 256);
  for (int32_t i = 1; i < threads; ++i) {
    workers_.emplace_back([this] { WorkerLoop(); });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) {
    t.join();
  }
}

void WorkerPool::Drain(std::unique_lock<std::mutex>& lock) {
  while (next_ < count_) {
    const int64_t begin = next_;
    const int64_t end = std::min(count_, begin + grain_);
    next_ = end;
    const auto* job = job_;
    lock.unlock();
    try {
      (*job)(begin, end);
      lock.lock();
    } catch (...) {
      lock.lock();
      if (!failure_) {
        failure_ = std::current_exception();
      }
      next_ = count_;
    }
  }
}

void WorkerPool::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  int64_t seen = generation_;
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
    if (stop_) {
      return;
    }
    seen = generation_;
    ++busy_;
    Drain(lock);
    if (--busy_ == 0) {
      done_.notify_all();
    }
  }
}

void WorkerPool::Run(int64_t count, int64_t grain, const std::function<void(int64_t, int64_t)>& fn) {
  if (count <= 0) {
    return;
  }
  grain = std::max<int64_t>(1, grain);
  if (workers_.empty() || count <= grain) {
    fn(0, count);
    return;
  }
  std::lock_guard<std::mutex> turn(runMutex_);
  std::unique_lock<std::mutex> lock(mutex_);
  job_ = &fn;
  count_ = count;
  grain_ = grain;
  next_ = 0;
  failure_ = nullptr;
  ++generation_;
  ++busy_;
  wake_.notify_all();
  Drain(lock);
  --busy_;
  // Workers still inside a chunk finish it before the job may go away.
  done_.wait(lock, [&] { return busy_ == 0; });
  job_ = nullptr;
  count_ = 0;
  if (failure_) {
    std::exception_ptr failure = failure_;
    failure_ = nullptr;
    std::rethrow_exception(failure);
  }
}

}  // namespace sim
