#include "platform/messages/SendMessage.h"

#include "platform/kernel/Clock.h"
#include "platform/messages/WaitDeadline.h"
#include "platform/messages/WindowRegistry.h"

namespace platform::messages {

using detail::SentMessage;

bool SendMessageTimeout(WindowId hwnd, uint32_t message, uint64_t wParam, int64_t lParam, uint32_t timeoutMs,
                        int64_t* result) {
  int64_t ignored = 0;
  int64_t& out = result != nullptr ? *result : ignored;
  out = 0;
  auto record = detail::FindWindowRecord(hwnd);
  if (!record) {
    return false;
  }
  const Msg msg{hwnd, message, wParam, lParam, kernel::GetTickCount()};
  if (record->sink) {
    out = record->sink->Send(msg);
    return true;
  }
  detail::ThreadQueue* own = detail::CurrentQueue();
  if (record->queue.get() == own) {
    return detail::CallOwnWindow(msg, &out);
  }

  auto sent = std::make_shared<SentMessage>();
  sent->msg = msg;
  // A thread that is ending has no queue left to serve; it still waits for
  // its reply, on an event of its own.
  sent->senderWake = own != nullptr ? own->Wake() : kernel::CreateEvent(false, false);
  if (!record->queue->QueueSent(sent)) {
    return false;
  }
  const detail::WaitDeadline deadline(timeoutMs);
  for (;;) {
    if (own != nullptr) {
      detail::DeliverSentMessages(*own);
    }
    const int state = sent->state.load(std::memory_order_acquire);
    if (state == SentMessage::kDone) {
      out = sent->result;
      return true;
    }
    if (state == SentMessage::kFailed) {
      return false;
    }
    const uint32_t remaining = deadline.Remaining();
    if (remaining == 0) {
      if (sent->TryCancel() || sent->state.load(std::memory_order_acquire) != SentMessage::kDone) {
        return false;
      }
      continue;  // completed just now: take the result
    }
    kernel::WaitOne(*sent->senderWake, remaining);
  }
}

int64_t SendMessage(WindowId hwnd, uint32_t message, uint64_t wParam, int64_t lParam) {
  int64_t result = 0;
  SendMessageTimeout(hwnd, message, wParam, lParam, kernel::kInfinite, &result);
  return result;
}

}  // namespace platform::messages
