#include "platform/messages/Timer.h"

#include "platform/messages/WindowRegistry.h"

namespace platform::messages {

uint64_t SetTimer(WindowId hwnd, uint64_t timerId, uint32_t elapseMs) {
  detail::ThreadQueue* own = detail::CurrentQueue();
  if (own == nullptr) {
    return 0;
  }
  if (hwnd != kNoWindow) {
    auto record = detail::FindWindowRecord(hwnd);
    if (!record || record->queue.get() != own) {
      return 0;
    }
  }
  return own->SetTimer(hwnd, timerId, elapseMs);
}

bool KillTimer(WindowId hwnd, uint64_t timerId) {
  detail::ThreadQueue* own = detail::ExistingQueue();
  return own != nullptr && own->KillTimer(hwnd, timerId);
}

}  // namespace platform::messages
