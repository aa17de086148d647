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
  // An agent never waits for a request it posts to itself: its own thread
  // would be the one to answer.
  SQVReplySlot* const slot = waitForAnswer && QVIsSyncRequest(code) && pointer != nullptr && !OnAgentThread()
                                 ? static_cast<SQVReplySlot*>(pointer)
                                 : nullptr;
  // A sender that may give up before the answer posts a shared copy of its
  // slot: an answer that comes after it left lands there.
  SQVReplySlot* const shared =
      slot != nullptr && slot->event && slot->timeout != pk::kInfinite ? SQVReplySlot::Share(*slot) : nullptr;
  if (shared != nullptr) pointer = shared;
  auto dropShared = [&] {
    if (shared != nullptr) {
      shared->LetGo();
      shared->LetGo();
    }
  };
  const int w = queueGuard.Wait(timeoutMs);
  if (w != 1) {
    dropShared();
    QVSetError(error, kQVErrSignalInterface);
    return w == 0 ? 0 : (w == -1 ? -1 : -2);
  }
  bool appended = false;
  const SQVAgentMsg msg{code, pointer, trigger.Mask()};
  if (queue.IsEmpty()) {
    if (queue.Push(msg) != 1) {
      dropShared();
      QVSetError(error, kQVErrGenerateSignal);
      queueGuard.Signal();
      return -2;
    }
    appended = true;
    if (queueSignal.Signal() != 1) {
      LogPrintf(0, 2, "Process Handle for agent: \"%s\" couldn't be set", name);
      QVSetError(error, kQVErrProcessInterface);
      queueGuard.Signal();
      // The request stays queued unless the sender takes it back now; a
      // flush answers it into the copy otherwise.
      if (shared != nullptr) {
        if (RemoveQueued(code, shared, /*evenIfClosed=*/true) == 1) shared->LetGo();
        shared->LetGo();
      }
      return -2;
    }
  } else {
    // Bursts of the same notification collapse into one queued request.
    const SQVAgentMsg* last = queue.Back();
    if (last->code != code || last->pointer != pointer) {
      if (queue.Push(msg) != 1) {
        dropShared();
        QVSetError(error, kQVErrGenerateSignal);
        queueGuard.Signal();
        return -2;
      }
      appended = true;
    }
  }
  queueGuard.Signal();
  if (shared != nullptr) {
    if (shared->Wait() == 1) {
      slot->result.store(shared->Result(), std::memory_order_release);
    } else {
      // The sender gives up: a request still queued is taken back (the
      // receiver's share with it); one already taken is answered into the
      // copy. The sender's slot gets an event of its own again, so a late
      // answer cannot signal a later request of the same slot.
      if (RemoveQueued(code, shared, /*evenIfClosed=*/true) == 1) {
        shared->LetGo();
      } else if (pk::EventHandle fresh = pk::CreateEvent(/*manualReset=*/true, /*initiallySignalled=*/false)) {
        slot->event = std::move(fresh);
      }
    }
    shared->LetGo();
  } else if (slot != nullptr && appended && slot->event) {
    slot->Wait();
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
