// The request queue of CQVAgent: posting, taking, flushing and removing
// requests, and the protocol of synchronous requests.

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/sync/QVCoreAbort.h"

namespace pk = platform::kernel;

bool CQVAgent::LockQueue(std::unique_lock<SQVQueueGuard>& hold, bool evenIfClosed) {
  if (!queueGuard.Exists()) return false;
  hold = std::unique_lock<SQVQueueGuard>(queueGuard);
  // Checked under the guard: a flush after the gate was set takes the guard
  // after this holder, so a request appended here is flushed, and one that
  // comes later is refused.
  if (!queueGuard.Exists() || (!evenIfClosed && (GateClosed() || QVIsCoreAborted()))) {
    hold.unlock();
    return false;
  }
  return true;
}

int CQVAgent::PostRequest(uint32_t code, uint32_t timeoutMs, int32_t* error, void* pointer) {
  return Enqueue(code, timeoutMs, error, pointer, /*waitForAnswer=*/true);
}

int CQVAgent::Enqueue(uint32_t code, uint32_t, int32_t* error, void* pointer, bool waitForAnswer) {
  if (LifeState() < 2) {
    QVSetError(error, kQVErrAgentWrongState);
    return -2;
  }
  if (!queueGuard.Exists()) {
    QVSetError(error, kQVErrSignalInterface);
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
  bool appended = false;
  bool wake = false;
  {
    // The guard is never held across a wait, so the time-out of the system's
    // wait for it cannot run out here.
    std::unique_lock<SQVQueueGuard> hold;
    if (!LockQueue(hold, /*evenIfClosed=*/false)) {
      dropShared();
      QVSetError(error, kQVErrSignalInterface);
      return queueGuard.Exists() ? -1 : -2;
    }
    const SQVAgentMsg msg{code, pointer, trigger.Mask()};
    // Bursts of the same notification collapse into one queued request.
    SQVAgentMsg last;
    if (!queue.Last(&last) || last.code != code || last.pointer != pointer) {
      wake = queue.NothingWaiting();
      if (queue.Append(msg) != 1) {
        hold.unlock();
        dropShared();
        QVSetError(error, kQVErrGenerateSignal);
        return -2;
      }
      appended = true;
    }
  }
  // The loop is woken once the guard is free, so it does not wake only to
  // wait for the guard. It resets the signal only under the guard, when it
  // takes the waiting requests, so a request is never left unsignalled.
  if (wake && queueSignal.Signal() != 1) {
    LogPrintf(0, 2, "Process Handle for agent: \"%s\" couldn't be set", name);
    QVSetError(error, kQVErrProcessInterface);
    // The request stays queued unless the sender takes it back now; a flush
    // answers it into the copy otherwise.
    if (shared != nullptr) {
      if (RemoveQueued(code, shared, /*evenIfClosed=*/true) == 1) shared->LetGo();
      shared->LetGo();
    }
    return -2;
  }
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

int CQVAgent::TakeQueued(pk::Event* signal) {
  std::unique_lock<SQVQueueGuard> hold;
  if (!LockQueue(hold, /*evenIfClosed=*/false)) return -1;
  const bool inHand = queue.TakeWaiting();
  if (queue.NothingWaiting()) {
    // Reset only under the guard, when nothing waits: a request can never
    // be left behind unsignalled.
    if (signal != nullptr) {
      signal->Reset();
    } else if (const pk::EventHandle own = queueSignal.OwnEvent()) {
      own->Reset();
    }
  }
  return inHand ? 1 : 0;
}

int CQVAgent::PopRequest(int32_t* code, void** pointer, int32_t* extra) {
  if (!queueGuard.Exists() || GateClosed() || QVIsCoreAborted()) return -1;
  SQVAgentMsg m;
  if (queue.NextInHand(&m) != 1) {
    const int r = TakeQueued(nullptr);
    if (r != 1) return r;
    if (queue.NextInHand(&m) != 1) return 0;
  }
  if (code != nullptr) *code = static_cast<int32_t>(m.code);
  if (pointer != nullptr) *pointer = m.pointer;
  if (extra != nullptr) *extra = static_cast<int32_t>(m.extra);
  return 1;
}

int CQVAgent::FlushQueue(uint32_t, bool freeBuffer) {
  // Once the gate is set no poster takes the guard any more; one that took
  // it before finishes its append first.
  std::unique_lock<SQVQueueGuard> hold;
  if (!LockQueue(hold, /*evenIfClosed=*/true)) return 0;
  queue.Flush(freeBuffer, [](const SQVAgentMsg& m) {
    if (QVIsSyncRequest(m.code) && m.pointer != nullptr) static_cast<SQVReplySlot*>(m.pointer)->Answer(0);
  });
  return 1;
}

int CQVAgent::RemoveQueued(uint32_t code, void* pointer, bool evenIfClosed) {
  std::unique_lock<SQVQueueGuard> hold;
  if (!LockQueue(hold, evenIfClosed)) return -1;
  const uint64_t removed =
      queue.RemoveIf([&](const SQVAgentMsg& m) { return m.code == code && m.pointer == pointer; });
  return removed != 0 ? 1 : 0;
}

int CQVAgent::RemoveQueuedRequests(uint32_t code, void* pointer) {
  return RemoveQueued(code, pointer, false);
}

int64_t CQVAgent::QueuedCount() {
  std::unique_lock<SQVQueueGuard> hold;
  if (!LockQueue(hold, /*evenIfClosed=*/true)) return -1;
  int64_t n = 0;
  queue.ForEach([&](const SQVAgentMsg& m) { n += m.code != kQVEmptySlotCode ? 1 : 0; });
  return n;
}
