// The request queue of CQVAgent: posting, taking, flushing and removing
// requests, and the protocol of synchronous requests.

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/base/QVLogFile.h"

namespace pk = platform::kernel;

namespace {

// A guard holder never blocks inside (it only appends, takes or removes
// entries, or logs a failed signal), so the guard comes free within this
// bound once the gate is set; it does not depend on the caller's time-out.
constexpr uint32_t kGuardHoldBoundMs = 10'000;

}  // namespace

int CQVAgent::PostRequest(uint32_t code, uint32_t timeoutMs, int32_t* error, void* pointer) {
  return Enqueue(code, timeoutMs, error, pointer, /*waitForAnswer=*/true);
}

int CQVAgent::Enqueue(uint32_t code, uint32_t timeoutMs, int32_t* error, void* pointer, bool waitForAnswer) {
  if (LifeState() < 2) {
    QVSetError(error, kQVErrAgentWrongState);
    return -2;
  }
  const int w = queueGuard.Wait(timeoutMs);
  if (w != 1) {
    QVSetError(error, kQVErrSignalInterface);
    return w == 0 ? 0 : (w == -1 ? -1 : -2);
  }
  bool appended = false;
  const SQVAgentMsg msg{code, pointer, trigger.Mask()};
  if (queue.IsEmpty()) {
    if (queue.Push(msg) != 1) {
      QVSetError(error, kQVErrGenerateSignal);
      queueGuard.Signal();
      return -2;
    }
    appended = true;
    if (queueSignal.Signal() != 1) {
      LogPrintf(0, 2, "Process Handle for agent: \"%s\" couldn't be set", name);
      QVSetError(error, kQVErrProcessInterface);
      queueGuard.Signal();
      return -2;
    }
  } else {
    // Bursts of the same notification collapse into one queued request.
    const SQVAgentMsg* last = queue.Back();
    if (last->code != code || last->pointer != pointer) {
      if (queue.Push(msg) != 1) {
        QVSetError(error, kQVErrGenerateSignal);
        queueGuard.Signal();
        return -2;
      }
      appended = true;
    }
  }
  queueGuard.Signal();
  // An agent never waits for a request it posts to itself: its own thread
  // would be the one to answer.
  if (waitForAnswer && appended && QVIsSyncRequest(code) && pointer != nullptr && !OnAgentThread()) {
    auto* slot = static_cast<SQVReplySlot*>(pointer);
    if (slot->event && slot->Wait() == 0) {
      // The sender gives up: a request still queued must not be answered
      // into a slot its sender may free.
      RemoveQueued(code, pointer, /*evenIfClosed=*/true);
    }
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVAgent::PopRequest(int32_t* code, void** pointer, int32_t* extra) {
  if (queueGuard.Wait(defaultTimeout) != 1) return -1;
  SQVAgentMsg m;
  bool taken = false;
  while (queue.PopFront(&m) == 1) {
    if (m.code != kQVEmptySlotCode) {
      taken = true;
      break;
    }
  }
  if (queue.IsEmpty()) {
    // Reset only under the guard, when the queue is found empty: a request can
    // never be left behind unsignalled.
    if (const pk::EventHandle signal = queueSignal.OwnEvent()) signal->Reset();
    queue.Clear();
  }
  queueGuard.Signal();
  if (!taken) return 0;
  if (code != nullptr) *code = static_cast<int32_t>(m.code);
  if (pointer != nullptr) *pointer = m.pointer;
  if (extra != nullptr) *extra = static_cast<int32_t>(m.extra);
  return 1;
}

bool CQVAgent::TakeGuardEvenIfClosed(uint32_t timeoutMs) {
  const pk::EventHandle guard = queueGuard.OwnEvent();
  if (!guard) return false;
  if (queueGuard.Wait(timeoutMs) == 1) return true;
  // The gate (or the core abort) ends the wait set at once, but a poster that
  // took the guard before the gate was set may still be appending: wait for
  // the guard itself.
  return pk::WaitOne(*guard, kGuardHoldBoundMs) == pk::kWaitObject0;
}

int CQVAgent::FlushQueue(uint32_t timeoutMs, bool freeBuffer) {
  if (!TakeGuardEvenIfClosed(timeoutMs)) return 0;
  for (uint64_t i = 0; i < queue.Count(); ++i) {
    const SQVAgentMsg* m = queue.At(i);
    if (QVIsSyncRequest(m->code) && m->pointer != nullptr) {
      static_cast<SQVReplySlot*>(m->pointer)->Answer(0);
    }
  }
  if (freeBuffer) {
    queue.Release();
  } else {
    queue.Clear();
  }
  queueGuard.Signal();
  return 1;
}

int CQVAgent::RemoveQueued(uint32_t code, void* pointer, bool evenIfClosed) {
  if (evenIfClosed ? !TakeGuardEvenIfClosed(defaultTimeout) : queueGuard.Wait(defaultTimeout) != 1) return -1;
  const uint64_t removed =
      queue.RemoveIf([&](const SQVAgentMsg& m) { return m.code == code && m.pointer == pointer; });
  queueGuard.Signal();
  return removed != 0 ? 1 : 0;
}

int CQVAgent::RemoveQueuedRequests(uint32_t code, void* pointer) {
  return RemoveQueued(code, pointer, false);
}

int64_t CQVAgent::QueuedCount() {
  if (!TakeGuardEvenIfClosed(defaultTimeout)) return -1;
  int64_t n = 0;
  for (uint64_t i = 0; i < queue.Count(); ++i) {
    if (queue.At(i)->code != kQVEmptySlotCode) ++n;
  }
  queueGuard.Signal();
  return n;
}
