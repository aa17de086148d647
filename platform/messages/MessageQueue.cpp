#include "platform/messages/MessageQueue.h"

#include <algorithm>
#include <chrono>

#include "platform/kernel/Clock.h"
#include "platform/messages/WaitDeadline.h"
#include "platform/messages/WindowRegistry.h"

namespace platform::messages {

using detail::SteadyClock;
using detail::ThreadQueue;

bool PostMessage(WindowId hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
  const Msg msg{hwnd, message, wParam, lParam, kernel::GetTickCount()};
  if (hwnd == kNoWindow) {
    ThreadQueue* own = detail::CurrentQueue();
    return own != nullptr && own->Post(msg);
  }
  auto record = detail::FindWindowRecord(hwnd);
  if (!record) {
    return false;
  }
  if (record->sink) {
    return record->sink->Post(msg);
  }
  return record->queue->Post(msg);
}

bool PostThreadMessage(uint64_t threadId, uint32_t message, uint64_t wParam, int64_t lParam) {
  auto queue = detail::FindThreadQueue(threadId);
  return queue && queue->Post(Msg{kNoWindow, message, wParam, lParam, kernel::GetTickCount()});
}

int32_t GetMessage(Msg& msg, WindowId filter, uint32_t min, uint32_t max) {
  ThreadQueue* own = detail::CurrentQueue();
  if (own == nullptr) {
    msg = Msg{};
    return -1;
  }
  const detail::MessageFilter f{filter, min, max};
  for (;;) {
    detail::DeliverSentMessages(*own);
    auto nextTimer = SteadyClock::time_point::max();
    switch (own->Take(msg, f, /*remove=*/true, &nextTimer)) {
      case ThreadQueue::TakeResult::kFound:
        return msg.message == WM_QUIT ? 0 : 1;
      case ThreadQueue::TakeResult::kBadFilter:
        // Also ends a wait whose filter window was destroyed by a procedure
        // run inside this call.
        msg = Msg{};
        return -1;
      case ThreadQueue::TakeResult::kNone:
        break;
    }
    // Messages that do not pass the filter only set the wake event once; the
    // wait sleeps again after looking, and wakes for the next timer that
    // passes the filter.
    kernel::WaitOne(*own->Wake(), detail::WaitSlice(kernel::kInfinite, nextTimer));
  }
}

bool PeekMessage(Msg& msg, WindowId filter, uint32_t min, uint32_t max, bool remove) {
  ThreadQueue* own = detail::CurrentQueue();
  if (own == nullptr) {
    return false;
  }
  detail::DeliverSentMessages(*own);
  return own->Take(msg, detail::MessageFilter{filter, min, max}, remove, nullptr) ==
         ThreadQueue::TakeResult::kFound;
}

int64_t DispatchMessage(const Msg& msg) {
  int64_t result = 0;
  detail::CallOwnWindow(msg, &result);
  return result;
}

void PostQuitMessage(int32_t exitCode) {
  if (ThreadQueue* own = detail::CurrentQueue()) {
    own->RequestQuit(exitCode);
  }
}

uint32_t MsgWaitAny(std::span<kernel::Waitable* const> objects, uint32_t timeoutMs) {
  const size_t n = objects.size();
  if (n >= kernel::kMaxWaitObjects) {
    return kernel::kWaitFailed;
  }
  if (std::find(objects.begin(), objects.end(), nullptr) != objects.end()) {
    return kernel::kWaitFailed;
  }
  ThreadQueue* own = detail::CurrentQueue();
  if (own == nullptr) {
    return kernel::kWaitFailed;
  }
  kernel::Waitable* list[kernel::kMaxWaitObjects];
  std::copy(objects.begin(), objects.end(), list);
  list[n] = own->Wake().get();
  const std::span<kernel::Waitable* const> withQueue(list, n + 1);

  const detail::WaitDeadline deadline(timeoutMs);
  for (;;) {
    const bool delivered = detail::DeliverSentMessages(*own);
    if (n > 0) {
      const uint32_t r = kernel::WaitAny(objects, 0);
      if (r != kernel::kWaitTimeout) {
        return r;
      }
    }
    auto nextTimer = SteadyClock::time_point::max();
    if (delivered || own->HasMessages(&nextTimer)) {
      return kernel::kWaitObject0 + static_cast<uint32_t>(n);
    }
    const uint32_t remaining = deadline.Remaining();
    if (remaining == 0) {
      return kernel::kWaitTimeout;
    }
    // Objects keep their lower positions here too. The queue's position only
    // means "look again": its wake event may be stale (a message already
    // taken), and a timer deadline ends the slice without any event.
    const uint32_t r = kernel::WaitAny(withQueue, detail::WaitSlice(remaining, nextTimer));
    if (r < kernel::kWaitObject0 + n) {
      return r;
    }
  }
}

bool DeliverSentMessages() {
  ThreadQueue* own = detail::ExistingQueue();
  return own != nullptr && own->MayHaveSent() && detail::DeliverSentMessages(*own);
}

QueueStatus InspectQueue() {
  ThreadQueue* own = detail::ExistingQueue();
  return own != nullptr ? own->Counts() : QueueStatus{};
}

}  // namespace platform::messages
