#pragma once
// The recursive lock an agent's thread holds while it handles a request, with
// a timed acquire for closers on other threads. Built on a plain mutex and a
// condition variable: the timed acquire of the standard recursive timed mutex
// goes through a clock-locking call that thread sanitizers do not follow, which
// turns every timed hand-over into a false report.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CQVWorkLock {
 public:
  CQVWorkLock() = default;
  CQVWorkLock(const CQVWorkLock&) = delete;
  CQVWorkLock& operator=(const CQVWorkLock&) = delete;

  void lock() {
    std::unique_lock guard(mutex_);
    const auto self = std::this_thread::get_id();
    freed_.wait(guard, [&] { return depth_ == 0 || owner_ == self; });
    Take(self);
  }

  bool try_lock() {
    std::lock_guard guard(mutex_);
    const auto self = std::this_thread::get_id();
    if (depth_ != 0 && owner_ != self) return false;
    Take(self);
    return true;
  }

  template <class Rep, class Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& timeout) {
    std::unique_lock guard(mutex_);
    const auto self = std::this_thread::get_id();
    if (!freed_.wait_for(guard, timeout, [&] { return depth_ == 0 || owner_ == self; })) return false;
    Take(self);
    return true;
  }

  void unlock() {
    std::lock_guard guard(mutex_);
    if (depth_ > 0 && --depth_ == 0) {
      owner_ = {};
      freed_.notify_all();
    }
  }

 private:
  void Take(std::thread::id self) {
    owner_ = self;
    ++depth_;
  }

  std::mutex mutex_;
  std::condition_variable freed_;
  std::thread::id owner_{};
  uint32_t depth_ = 0;
};
