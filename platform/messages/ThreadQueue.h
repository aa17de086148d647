#pragma once
// Internal to this layer: one thread's message queue.
//
// A queue belongs to one thread and is shared (std::shared_ptr) with every
// window record and every sender that may still reach it, so a poster or
// sender on another thread never touches freed memory when the owner ends.
// Any thread may post or queue a sent message; only the owner takes
// messages, runs window procedures and ends the queue.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/kernel/Event.h"
#include "platform/messages/MessageQueue.h"
#include "platform/messages/Msg.h"

namespace platform::messages::detail {

using SteadyClock = std::chrono::steady_clock;

// A message sent from another thread. The sender waits for a final state; the
// receiver (or whoever ends the receiver's queue or window) sets it and wakes
// the sender. Only one side wins a pending message: the receiver starts it,
// the sender cancels it on time-out, or the end of the window fails it.
struct SentMessage {
  enum State : int { kPending, kProcessing, kDone, kFailed, kCancelled };

  Msg msg;
  std::shared_ptr<kernel::Event> senderWake;
  std::atomic<int> state{kPending};
  int64_t result = 0;  // written before state becomes kDone

  bool TryStart() { return Transition(kPending, kProcessing); }
  bool TryCancel() { return Transition(kPending, kCancelled); }
  void Complete(int64_t value) {
    result = value;
    state.store(kDone, std::memory_order_release);
    senderWake->Set();
  }
  // Fails a message that nobody has started yet (its window or thread ended).
  void FailIfPending() {
    if (Transition(kPending, kFailed)) {
      senderWake->Set();
    }
  }
  // Fails a message this thread has started but could not deliver.
  void FailStarted() {
    state.store(kFailed, std::memory_order_release);
    senderWake->Set();
  }

 private:
  bool Transition(int from, int to) {
    return state.compare_exchange_strong(from, to, std::memory_order_acq_rel);
  }
};

// Window filter and message range of GetMessage / PeekMessage.
struct MessageFilter {
  WindowId hwnd = kNoWindow;
  uint32_t min = 0;
  uint32_t max = 0;

  bool MatchesWindow(WindowId window) const {
    if (hwnd == kNoWindow) return true;
    if (hwnd == kThreadMessagesOnly) return window == kNoWindow;
    return window == hwnd;
  }
  // WM_QUIT passes every range. A range whose min exceeds its max selects the
  // codes outside (max, min).
  bool MatchesCode(uint32_t message) const {
    if ((min == 0 && max == 0) || message == WM_QUIT) return true;
    if (min <= max) return message >= min && message <= max;
    return message >= min || message <= max;
  }
  bool Matches(const Msg& m) const { return MatchesWindow(m.hwnd) && MatchesCode(m.message); }
};

class ThreadQueue {
 public:
  explicit ThreadQueue(uint64_t threadId);
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  uint64_t ThreadId() const { return threadId_; }
  // Auto-reset: set on every post, send, quit and timer change. It is only a
  // hint; the owner checks the queue's contents before every wait.
  const std::shared_ptr<kernel::Event>& Wake() const { return wake_; }

  // --- any thread ---
  // False once the queue has ended, or when msg.hwnd is not a live window of
  // this queue.
  bool Post(const Msg& msg);
  bool QueueSent(std::shared_ptr<SentMessage> sent);
  bool HasWindow(WindowId id);

  // --- owning thread only ---
  std::shared_ptr<SentMessage> PopSent();
  // Whether sent messages may be waiting, read without the mutex: a send
  // that is just being queued may be missed (its wake still comes).
  bool MayHaveSent() const { return sentCount_.load(std::memory_order_acquire) != 0; }
  enum class TakeResult { kFound, kNone, kBadFilter };
  // Takes (or, without remove, copies) the first message that passes the
  // filter: posted messages in post order, then the quit request, then a due
  // timer. With nothing found, *nextTimerDue is lowered to the earliest
  // deadline of a timer that passes the filter.
  TakeResult Take(Msg& out, const MessageFilter& filter, bool remove, SteadyClock::time_point* nextTimerDue);
  // Anything posted, a quit request or a due timer, whatever the filter.
  bool HasMessages(SteadyClock::time_point* nextTimerDue);
  QueueStatus Counts();
  void RequestQuit(int32_t exitCode);

  void AddWindow(WindowId id);
  // Marks a live window as being destroyed; false if it is not live here or
  // already on its way out.
  bool BeginDestroy(WindowId id);
  // Forgets the window with its queued messages and timers; returns the sent
  // messages still waiting for it.
  std::vector<std::shared_ptr<SentMessage>> FinishDestroy(WindowId id);

  // Returns the timer id, 0 when hwnd is not a live window of this queue.
  uint64_t SetTimer(WindowId hwnd, uint64_t timerId, uint32_t elapseMs);
  bool KillTimer(WindowId hwnd, uint64_t timerId);

  // Ends the queue at thread exit: later posts and sends fail, waiting
  // senders are released with failure, and the ids of the windows that were
  // live are returned so the caller can drop their records.
  std::vector<WindowId> End();

 private:
  struct Timer {
    WindowId hwnd;
    uint64_t id;
    uint32_t elapseMs;
    SteadyClock::time_point due;
  };

  const uint64_t threadId_;
  const std::shared_ptr<kernel::Event> wake_;

  std::mutex mutex_;
  bool ended_ = false;
  bool quit_ = false;
  int32_t exitCode_ = 0;
  std::deque<Msg> posted_;
  std::deque<std::shared_ptr<SentMessage>> sent_;
  // sent_.size(), written under the mutex whenever it changes.
  std::atomic<size_t> sentCount_{0};
  std::vector<Timer> timers_;
  std::unordered_set<WindowId> windows_;
  std::unordered_set<WindowId> destroying_;
};

}  // namespace platform::messages::detail
