#include "core/runtime/sync/QVReplySlot.h"

#include <new>

namespace pk = platform::kernel;

SQVReplySlot& SQVReplySlot::Init(CQVAgent* senderAgent) {
  event = pk::CreateEvent(/*manualReset=*/true, /*initiallySignalled=*/false);
  if (!event) {
    Close();
    return *this;
  }
  sender = senderAgent;
  payload = nullptr;
  timeout = pk::kInfinite;
  result.store(0, std::memory_order_relaxed);
  return *this;
}

int SQVReplySlot::EnsureEvent() {
  if (event) {
    return 1;
  }
  event = pk::CreateEvent(true, false);
  if (!event) {
    Close();
    return -1;
  }
  return 1;
}

int SQVReplySlot::Wait() {
  const pk::EventHandle e = event;
  if (!e) {
    return -1;
  }
  const uint32_t r = pk::WaitOne(*e, timeout);
  if (r == pk::kWaitObject0) {
    return 1;
  }
  return r == pk::kWaitTimeout ? 0 : -2;
}

int SQVReplySlot::Answer(int32_t value) {
  // The handle and the kind of slot are read before the result is published:
  // once the event is set the sender may close or free its own slot.
  const pk::EventHandle e = event;
  const bool shared = shares.load(std::memory_order_acquire) != 0;
  int r = 1;
  if (!e) {
    result.store(-1, std::memory_order_release);
    r = -1;
  } else {
    result.store(value, std::memory_order_release);
    e->Set();
  }
  if (shared) LetGo();
  return r;
}

SQVReplySlot* SQVReplySlot::Share(const SQVReplySlot& from) {
  if (!from.event) return nullptr;
  auto* copy = new (std::nothrow) SQVReplySlot();
  if (copy == nullptr) return nullptr;
  copy->event = from.event;
  copy->sender = from.sender;
  copy->payload = from.payload;
  copy->timeout = from.timeout;
  copy->shares.store(2, std::memory_order_release);
  return copy;
}

void SQVReplySlot::LetGo() {
  if (shares.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int SQVReplySlot::Reset() {
  if (!event) {
    return -1;
  }
  event->Reset();
  result.store(0, std::memory_order_release);
  return 1;
}

void SQVReplySlot::Close() {
  event.reset();
  sender = nullptr;
  payload = nullptr;
  timeout = pk::kInfinite;
  result.store(0, std::memory_order_release);
}
