#pragma once
// Plain peers the runtime's request path is measured against, in the same
// program and the same run: a std::mutex + std::condition_variable request
// queue served by one thread, a condition-variable hand-off for a round trip
// and a latch. Nothing here is part of the system.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bench_peers {

// Counts down to zero once; Wait blocks until it got there.
class Latch {
 public:
  void Arm(int64_t n) {
    std::lock_guard l(m_);
    left_ = n;
  }
  void CountDown() {
    std::lock_guard l(m_);
    if (left_ > 0 && --left_ == 0) cv_.notify_all();
  }
  void Wait() {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return left_ <= 0; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int64_t left_ = 0;
};

// One consumer thread takes records one at a time from a std::deque under a
// std::mutex and sleeps on a std::condition_variable while it is empty; a
// poster wakes it only when it found the queue empty.
template <typename Msg>
class CondvarQueue {
 public:
  explicit CondvarQueue(std::function<void(const Msg&)> handle)
      : handle_(std::move(handle)), thread_([this] { Run(); }) {}
  ~CondvarQueue() {
    {
      std::lock_guard l(m_);
      stop_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  CondvarQueue(const CondvarQueue&) = delete;
  CondvarQueue& operator=(const CondvarQueue&) = delete;

  void Post(const Msg& msg) {
    bool wake;
    {
      std::lock_guard l(m_);
      wake = q_.empty();
      q_.push_back(msg);
    }
    if (wake) cv_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock l(m_);
    for (;;) {
      cv_.wait(l, [&] { return stop_ || !q_.empty(); });
      if (q_.empty()) return;
      const Msg msg = q_.front();
      q_.pop_front();
      l.unlock();
      handle_(msg);
      l.lock();
    }
  }

  std::function<void(const Msg&)> handle_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Msg> q_;
  bool stop_ = false;
  std::thread thread_;
};

// A server thread answers one request at a time: the caller sets the request
// and waits for the answer, both through one mutex and two condition
// variables.
class CondvarHandOff {
 public:
  CondvarHandOff() : thread_([this] { Run(); }) {}
  ~CondvarHandOff() {
    {
      std::lock_guard l(m_);
      stop_ = true;
    }
    request_.notify_one();
    thread_.join();
  }
  int32_t Call(int32_t value) {
    std::unique_lock l(m_);
    in_ = value;
    pending_ = true;
    answered_ = false;
    request_.notify_one();
    reply_.wait(l, [&] { return answered_; });
    return out_;
  }

 private:
  void Run() {
    std::unique_lock l(m_);
    for (;;) {
      request_.wait(l, [&] { return stop_ || pending_; });
      if (!pending_) return;
      pending_ = false;
      out_ = in_ + 1;
      answered_ = true;
      reply_.notify_one();
    }
  }

  std::mutex m_;
  std::condition_variable request_;
  std::condition_variable reply_;
  bool pending_ = false;
  bool answered_ = false;
  bool stop_ = false;
  int32_t in_ = 0;
  int32_t out_ = 0;
  std::thread thread_;
};

// Threads that keep the processors busy while they live: a busy machine.
class CpuLoad {
 public:
  explicit CpuLoad(int threads) {
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this] {
        uint64_t x = 88172645463325252ull;
        while (!stop_.load(std::memory_order_relaxed)) {
          for (int k = 0; k < 4096; ++k) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
          }
          sink_.store(x, std::memory_order_relaxed);
        }
      });
    }
  }
  ~CpuLoad() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sink_{0};
  std::vector<std::thread> threads_;
};

inline double Percentile(std::vector<double>& v, int pct) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * static_cast<size_t>(pct) / 100)];
}

}  // namespace bench_peers
