#include "platform/messages/ThreadQueue.h"

#include <algorithm>

#include "platform/kernel/Clock.h"

namespace platform::messages::detail {

namespace {

// Elapse limits of timers: shorter periods would let one thread flood itself.
constexpr uint32_t kTimerMinimumMs = 10;
constexpr uint32_t kTimerMaximumMs = 0x7FFFFFFF;

// Ids of thread timers (no window) are handed out process-wide.
std::atomic<uint64_t> g_nextThreadTimerId{1};

}  // namespace

ThreadQueue::ThreadQueue(uint64_t threadId)
    : threadId_(threadId), wake_(kernel::CreateEvent(/*manualReset=*/false, false)) {}

bool ThreadQueue::Post(const Msg& msg) {
  {
    std::lock_guard lock(mutex_);
    if (ended_ || (msg.hwnd != kNoWindow && !windows_.contains(msg.hwnd))) {
      return false;
    }
    posted_.push_back(msg);
  }
  wake_->Set();
  return true;
}

bool ThreadQueue::QueueSent(std::shared_ptr<SentMessage> sent) {
  {
    std::lock_guard lock(mutex_);
    if (ended_ || !windows_.contains(sent->msg.hwnd)) {
      return false;
    }
    sent_.push_back(std::move(sent));
    sentCount_.store(sent_.size(), std::memory_order_release);
  }
  wake_->Set();
  return true;
}

bool ThreadQueue::HasWindow(WindowId id) {
  std::lock_guard lock(mutex_);
  return !ended_ && windows_.contains(id);
}

std::shared_ptr<SentMessage> ThreadQueue::PopSent() {
  std::lock_guard lock(mutex_);
  if (sent_.empty()) {
    return nullptr;
  }
  auto sent = std::move(sent_.front());
  sent_.pop_front();
  sentCount_.store(sent_.size(), std::memory_order_release);
  return sent;
}

ThreadQueue::TakeResult ThreadQueue::Take(Msg& out, const MessageFilter& filter, bool remove,
                                          SteadyClock::time_point* nextTimerDue) {
  std::lock_guard lock(mutex_);
  if (ended_) {
    return TakeResult::kNone;
  }
  if (filter.hwnd != kNoWindow && filter.hwnd != kThreadMessagesOnly && !windows_.contains(filter.hwnd)) {
    return TakeResult::kBadFilter;
  }
  for (auto it = posted_.begin(); it != posted_.end(); ++it) {
    if (filter.Matches(*it)) {
      out = *it;
      if (remove) {
        posted_.erase(it);
      }
      return TakeResult::kFound;
    }
  }
  // The quit request is a thread message that passes every filter; it comes
  // out once the posted messages are gone, so work already queued is done.
  if (quit_) {
    out = Msg{kNoWindow, WM_QUIT, static_cast<uint64_t>(static_cast<int64_t>(exitCode_)), 0,
              kernel::GetTickCount()};
    if (remove) {
      quit_ = false;
    }
    return TakeResult::kFound;
  }
  if (!filter.MatchesCode(WM_TIMER) || timers_.empty()) {
    return TakeResult::kNone;
  }
  // Timer messages are generated when taken, so a timer has at most one
  // pending however long the thread was busy; its next period starts here.
  const auto now = SteadyClock::now();
  Timer* due = nullptr;
  for (Timer& t : timers_) {
    if (!filter.MatchesWindow(t.hwnd)) continue;
    if (t.due <= now) {
      if (due == nullptr || t.due < due->due) due = &t;
    } else if (nextTimerDue != nullptr && t.due < *nextTimerDue) {
      *nextTimerDue = t.due;
    }
  }
  if (due == nullptr) {
    return TakeResult::kNone;
  }
  out = Msg{due->hwnd, WM_TIMER, due->id, 0, kernel::GetTickCount()};
  if (remove) {
    due->due = now + std::chrono::milliseconds(due->elapseMs);
  }
  return TakeResult::kFound;
}

bool ThreadQueue::HasMessages(SteadyClock::time_point* nextTimerDue) {
  std::lock_guard lock(mutex_);
  if (ended_) {
    return false;
  }
  if (!posted_.empty() || quit_) {
    return true;
  }
  const auto now = SteadyClock::now();
  for (const Timer& t : timers_) {
    if (t.due <= now) return true;
    if (nextTimerDue != nullptr && t.due < *nextTimerDue) *nextTimerDue = t.due;
  }
  return false;
}

QueueStatus ThreadQueue::Counts() {
  std::lock_guard lock(mutex_);
  QueueStatus c;
  c.posted = static_cast<uint32_t>(posted_.size());
  c.sent = static_cast<uint32_t>(sent_.size());
  c.quit = quit_;
  const auto now = SteadyClock::now();
  for (const Timer& t : timers_) {
    if (t.due <= now) ++c.timersDue;
  }
  return c;
}

void ThreadQueue::RequestQuit(int32_t exitCode) {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    exitCode_ = exitCode;
  }
  wake_->Set();
}

void ThreadQueue::AddWindow(WindowId id) {
  std::lock_guard lock(mutex_);
  windows_.insert(id);
}

bool ThreadQueue::BeginDestroy(WindowId id) {
  std::lock_guard lock(mutex_);
  if (ended_ || !windows_.contains(id)) {
    return false;
  }
  return destroying_.insert(id).second;
}

std::vector<std::shared_ptr<SentMessage>> ThreadQueue::FinishDestroy(WindowId id) {
  std::vector<std::shared_ptr<SentMessage>> orphans;
  std::lock_guard lock(mutex_);
  windows_.erase(id);
  destroying_.erase(id);
  std::erase_if(posted_, [id](const Msg& m) { return m.hwnd == id; });
  std::erase_if(timers_, [id](const Timer& t) { return t.hwnd == id; });
  for (auto it = sent_.begin(); it != sent_.end();) {
    if ((*it)->msg.hwnd == id) {
      orphans.push_back(std::move(*it));
      it = sent_.erase(it);
    } else {
      ++it;
    }
  }
  sentCount_.store(sent_.size(), std::memory_order_release);
  return orphans;
}

uint64_t ThreadQueue::SetTimer(WindowId hwnd, uint64_t timerId, uint32_t elapseMs) {
  elapseMs = std::clamp(elapseMs, kTimerMinimumMs, kTimerMaximumMs);
  const auto due = SteadyClock::now() + std::chrono::milliseconds(elapseMs);
  {
    std::lock_guard lock(mutex_);
    if (ended_ || (hwnd != kNoWindow && !windows_.contains(hwnd))) {
      return 0;
    }
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == timerId; });
    if (it != timers_.end()) {
      it->elapseMs = elapseMs;
      it->due = due;
    } else {
      // A thread timer keeps its id only when it replaces one of ours.
      if (hwnd == kNoWindow) {
        timerId = g_nextThreadTimerId.fetch_add(1, std::memory_order_relaxed);
      }
      timers_.push_back(Timer{hwnd, timerId, elapseMs, due});
    }
  }
  // A waiting owner must recompute its deadline.
  wake_->Set();
  // Callers that keep the result and kill the timer with it get the id back;
  // a window timer with id 0 still reports success.
  return timerId != 0 ? timerId : 1;
}

bool ThreadQueue::KillTimer(WindowId hwnd, uint64_t timerId) {
  std::lock_guard lock(mutex_);
  return std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd && t.id == timerId; }) > 0;
}

std::vector<WindowId> ThreadQueue::End() {
  std::vector<WindowId> windows;
  std::deque<std::shared_ptr<SentMessage>> sent;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    windows.assign(windows_.begin(), windows_.end());
    windows_.clear();
    destroying_.clear();
    posted_.clear();
    timers_.clear();
    quit_ = false;
    sent.swap(sent_);
    sentCount_.store(0, std::memory_order_release);
  }
  for (auto& s : sent) {
    s->FailIfPending();
  }
  return windows;
}

}  // namespace platform::messages::detail
