// The request loop shared by the active, passive and process agents: waits
// for requests, handles the requests the runtime defines, hands the others
// to the derived agent's HandleRequest, and runs the processing cycle when a
// start request has arrived and every input has delivered.

#include <algorithm>
#include <cstring>

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/agents/QVInterOb.h"
#include "platform/kernel/Clock.h"
#include "platform/messages/MessageQueue.h"

namespace pk = platform::kernel;
namespace pm = platform::messages;

namespace {

// Request 35 carries the direct-render record, whose last field (at byte 52)
// is its error code.
constexpr size_t kRequest35ErrorOffset = 52;

}  // namespace

CQVIO_Subscribe* CQVAgent::FindSubscription(const void* pointer) const {
  if (pointer == nullptr) return nullptr;
  for (CQVEntity* e = subscriptions.list.first; e != nullptr; e = e->next) {
    if (e == pointer) return static_cast<CQVIO_Subscribe*>(e);
  }
  return nullptr;
}

void CQVAgent::ReportFailure(EQVLoopFlavour flavour, int32_t value, int32_t suspendFirst) {
  if (flavour == EQVLoopFlavour::kProcess) {
    ReportToOwner(47, value, suspendFirst);
  } else {
    NotifyIdle(11, this, value, suspendFirst);
  }
}

void CQVAgent::ReportFinished(EQVLoopFlavour flavour, int32_t value) {
  if (flavour == EQVLoopFlavour::kProcess) {
    ReportToOwner(46, value, 1);
  } else {
    NotifyIdle(9, this, value, 1);
  }
}

int CQVAgent::WaitForRequest(uint32_t timeoutMs, bool pumpMessages) {
  // The handles of the wait set in its fixed order, copied so that a
  // concurrent Destroy never frees an event under this wait.
  pk::EventHandle keep[3];
  pk::Waitable* objects[3] = {};
  size_t n = 0;
  if (pk::EventHandle g = gate.Handle()) keep[n++] = std::move(g);
  keep[n++] = QVCoreAbortEvent();
  const size_t own = n;
  keep[n] = queueSignal.OwnEvent();
  if (!keep[n]) return -2;
  ++n;
  for (size_t i = 0; i < n; ++i) objects[i] = keep[i].get();
  const std::span<pk::Waitable* const> set(objects, n);

  // Nobody waits for this thread's work while it waits for requests.
  const bool relock = loopHoldsWork_;
  if (relock) workMutex_.unlock();
  uint32_t r;
  if (!pumpMessages) {
    r = pk::WaitAny(set, timeoutMs);
  } else {
    const uint64_t start = pk::GetTickCount64();
    for (;;) {
      r = pm::MsgWaitAny(set, pk::RemainingTimeout(timeoutMs, start, pk::GetTickCount64()));
      if (r != pk::kWaitObject0 + n) break;
      // Windows, device and media callbacks created on this thread are served
      // between requests.
      pm::Msg msg;
      while (pm::PeekMessage(msg, pm::kNoWindow, 0, 0, /*remove=*/true)) {
        if (msg.message != pm::WM_QUIT) pm::DispatchMessage(msg);
      }
    }
  }
  if (relock) workMutex_.lock();
  if (r == pk::kWaitFailed) return -2;
  // A closer may have run while this thread waited for its work lock.
  if (GateClosed() || QVIsCoreAborted()) return -1;
  if (r == pk::kWaitTimeout) return 0;
  return r - pk::kWaitObject0 == own ? 1 : -1;
}

int CQVAgent::RunRequestLoop(EQVLoopFlavour flavour, int32_t* loopResult, uint32_t* error) {
  return RunLoopFrame(
      flavour == EQVLoopFlavour::kActive,
      [&](int32_t code, void* pointer, int32_t extra, int32_t* result, uint32_t* err) {
        return DispatchRequest(flavour, code, pointer, extra, result, err);
      },
      [&](int32_t value) { ReportFailure(flavour, value); }, loopResult, error);
}

int CQVAgent::RunLoopFrame(bool pumpMessages,
                           const std::function<bool(int32_t, void*, int32_t, int32_t*, uint32_t*)>& dispatch,
                           const std::function<void(int32_t)>& reportFailure, int32_t* loopResult,
                           uint32_t* error) {
  int32_t loopResultLocal = 0;
  uint32_t errorLocal = 0;
  if (loopResult == nullptr) loopResult = &loopResultLocal;
  if (error == nullptr) error = &errorLocal;
  *loopResult = -2;
  if (LifeState() != 2) {
    *error = 10;  // "Agent has wrong state due to this action."
    return 0;
  }
  SetActivation(1);
  *error = 0;
  while (queueSignal.OwnEvent()) {
    int32_t code = 0;
    void* pointer = nullptr;
    int32_t extra = 0;
    const int w = WaitForRequest(loopWaitTimeout, pumpMessages);
    if (w == 1) {
      *loopResult = 1;
      const int r = PopRequest(&code, &pointer, &extra);
      if (r == 0) continue;
      if (r < 0) {
        if (GateClosed() || QVIsCoreAborted()) {
          *loopResult = -1;
          return 1;
        }
        *error = 56;  // "Error apppeared on signal interface."
        reportFailure(56);
        *error = 0;
        continue;
      }
    } else if (w == 0) {
      *loopResult = 0;
      code = static_cast<int32_t>(idleRequest.code);
      pointer = idleRequest.pointer;
      extra = static_cast<int32_t>(idleRequest.extra);
    } else if (w == -1) {
      *loopResult = -1;
      return 1;
    } else {
      *loopResult = -2;
      *error = 57;  // "Error apppeared on process interface."
      return -1;
    }
    if (!dispatch(code, pointer, extra, loopResult, error)) return 1;
    *error = 0;
  }
  *loopResult = -2;
  *error = 57;
  return -1;
}

bool CQVAgent::DispatchRequest(EQVLoopFlavour flavour, int32_t code, void* pointer, int32_t extra,
                               int32_t* loopResult, uint32_t* error) {
  const bool active = flavour == EQVLoopFlavour::kActive;
  const bool process = flavour == EQVLoopFlavour::kProcess;
  SQVReplySlot* slot =
      QVIsSyncRequest(code) && pointer != nullptr ? static_cast<SQVReplySlot*>(pointer) : nullptr;
  auto answer = [&](int32_t value) {
    if (slot != nullptr) slot->Answer(value);
  };
  const int32_t act = Activation();
  // Codes that only some flavours handle; the others answer -1.
  switch (code) {
    case 1:
    case 26:
    case 27:
    case 30:
      if (process) {
        answer(-1);
        return true;
      }
      break;
    case 28:
    case 29:
    case 32:
    case 35:
    case 38:
    case 43:
    case 44:
      if (!active) {
        answer(-1);
        return true;
      }
      break;
    default:
      break;
  }

  bool toActiveDispatch = false;
  if (code < 0 || code == 4) {
    return true;
  } else if (code == 0) {
    *loopResult = -1;
    return false;
  } else if (code == 2 || code == 18) {
    if (act == 2) {
      const int r = Suspend(error);
      answer(r);
      if (r == -1) ReportFailure(flavour, 54, process ? 1 : 0);  // "Error during suspending of agent."
    } else {
      answer(1);
    }
  } else if (code == 3 || code == 19) {
    if (act == 1) {
      const int r = Activate(error, 0, 0);
      answer(r);
      if (r != 1) ReportFailure(flavour, 52);  // "Error during activating agent."
    } else {
      answer(1);
    }
  } else if (code == 1) {
    if (owner.load(std::memory_order_acquire) == nullptr)
      ReportFinished(flavour, static_cast<int32_t>(*error));
  } else if (code == 17) {
    const int h = slot != nullptr && slot->sender != nullptr ? ReleaseAgent(slot->sender) : 1;
    bool reportedNow = true;
    if (!process && (owner.load(std::memory_order_acquire) == nullptr || h == 0)) {
      ReportFinished(flavour, 0);
    } else if (process && h == 0) {
      ReportFinished(flavour, 0);
    } else if (h == -1) {
      ReportFailure(flavour, 116);  // "A clean up task fails."
    } else {
      reportedNow = false;
    }
    answer(h);
    if (!reportedNow && releaseContinues != 0 && Activation() == 2) {
      code = 64;
      pointer = nullptr;
      slot = nullptr;
      toActiveDispatch = true;
    }
  } else if (code == 20 || code == 21 || code == 22) {
    if (slot != nullptr) {
      answer(code == 20 ? SubscribeMany(slot)
                        : (code == 21 ? UnsubscribeProvider(slot) : forwards.Toggle(slot)));
    }
  } else if (code == 26) {
    if (slot != nullptr) {
      if (slot->payload != nullptr) period.store(*static_cast<const int32_t*>(slot->payload));
      answer(1);
      code = 108;
      pointer = nullptr;
      slot = nullptr;
      toActiveDispatch = true;
    }
  } else if (code == 30) {
    if (slot != nullptr) {
      if (lock.Lock(defaultTimeout) == 1) {
        SQVControlStack* stack = ControlStack();
        auto* record = static_cast<SQVHandOverRecord*>(slot->payload);
        const int r =
            stack != nullptr ? stack->HandleRequest(owner, slot->sender, record, defaultTimeout) : -1;
        lock.Unlock();
        if (owner.load(std::memory_order_acquire) == nullptr)
          ReportFinished(flavour, static_cast<int32_t>(*error));
        answer(r);
      } else {
        ReportFailure(flavour, static_cast<int32_t>(*error));
        answer(-1);
      }
    }
  } else if (code == 43) {
    if (slot != nullptr) {
      if (slot->payload != nullptr) {
        *static_cast<int32_t*>(slot->payload) = period.load();
        answer(1);
      } else {
        answer(0);
      }
    }
  } else if (code == 35) {
    if (act != 2) {
      if (slot != nullptr) {
        if (slot->payload != nullptr) {
          const int32_t nine = 9;  // "Entity has wrong state due to this action."
          std::memcpy(static_cast<char*>(slot->payload) + kRequest35ErrorOffset, &nine, sizeof(nine));
        }
        answer(-1);
      }
    } else {
      toActiveDispatch = true;
    }
  } else if (code == 33) {
    if (act == 2) {
      toActiveDispatch = true;
    } else {
      answer(1);
    }
  } else if (code == 23 || code == 24 || code == 25 || code == 27 || code == 28 || code == 29 || code == 32 ||
             code == 38 || code == 44) {
    if (act == 2) {
      toActiveDispatch = true;
    } else {
      // Answered also while the loop closes (activation 0): a sender is never
      // left waiting.
      answer(0);
    }
  } else if (code <= 44) {
    answer(-1);
  } else if (act == 2) {
    toActiveDispatch = true;
  } else if (code == 55) {
    if (CQVIO_Subscribe* s = FindSubscription(pointer); s != nullptr && s->IsLocked()) s->Unlock(0, 0);
  }

  if (toActiveDispatch && Activation() == 2) {
    ActiveDispatch(flavour, code, pointer, extra, slot, error);
  }
  return true;
}

void CQVAgent::Defer(int32_t code, void* pointer) {
  pk::Sleep(5);
  Enqueue(static_cast<uint32_t>(code), defaultTimeout, nullptr, pointer, /*waitForAnswer=*/false);
}

bool CQVAgent::TakeStartRequest(int32_t code, int32_t extra, SQVReplySlot* slot, void** pointer) {
  const uint32_t mask = trigger.Mask();
  if (static_cast<uint32_t>(extra) != mask || (mask & 1) == 0 || (trigger.readyBits & 1) != 0) {
    // Posted under another mask, or one too many.
    if (slot != nullptr) slot->Answer(0);
    return false;
  }
  trigger.readyBits |= 1;
  if (code == 23 && slot != nullptr) {
    if (trigger.startReply != nullptr) trigger.startReply->Answer(0);
    trigger.startReply = slot;
    *pointer = slot->payload;
  }
  return true;
}

void CQVAgent::ActiveDispatch(EQVLoopFlavour flavour, int32_t code, void* pointer, int32_t extra,
                              SQVReplySlot* slot, uint32_t* error) {
  const bool isBusy = busy.load(std::memory_order_acquire) != 0;
  if (code == 23 || code == 50) {
    if (isBusy) {
      Defer(code, pointer);
      return;
    }
    if (!TakeStartRequest(code, extra, slot, &pointer)) return;
    if (code == 23 && slot != nullptr) code = 50;
    CycleCheck(flavour, code, pointer, error);
    return;
  }
  if (code == 24 || code == 25 || (code >= 51 && code <= 54)) {
    if (isBusy) {
      Defer(code, slot != nullptr ? static_cast<void*>(slot) : pointer);
      return;
    }
    CallHandler(flavour, 0, code, pointer, slot, error);
    return;
  }
  if (code == 55) {
    CQVIO_Subscribe* s = FindSubscription(pointer);
    if (s == nullptr) return;
    int32_t modeOneWithoutValue = 0;
    if (!s->CheckNotification(&modeOneWithoutValue)) return;
    if (modeOneWithoutValue != 0) {
      if (s->DeferIfKept()) return;
      CycleCheck(flavour, 55, s, error);
    } else {
      CallHandler(flavour, 0, 55, s, nullptr, error);
    }
    return;
  }
  if (code == 59) {
    const auto subscriptionId = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(pointer));
    if (subscriptions.state != 1 || subscriptionId < 0) return;
    CQVIO_Subscribe* s = subscriptions.FindById(static_cast<int32_t>(subscriptionId));
    if (s == nullptr) return;
    if (flavour == EQVLoopFlavour::kActive && (typeCode == 4 || typeCode == 5)) {
      CallHandler(flavour, 0, 59, s, nullptr, error);
    } else if (flavour == EQVLoopFlavour::kPassive && typeCode == 9) {
      // The front-end transceiver outlives the data sets it serves.
    } else {
      *error = 67;  // "Agent is active and linked data collection has been closed unexpectedly."
      if (flavour != EQVLoopFlavour::kProcess && owner.load(std::memory_order_acquire) != nullptr) {
        if (ReportEnd(67, 1) != 1) ReportFailure(flavour, 67);
      } else {
        ReportFailure(flavour, 67);
      }
    }
    return;
  }
  CallHandler(flavour, 0, code, pointer, slot, error);
}

void CQVAgent::CycleCheck(EQVLoopFlavour flavour, int32_t code, void* pointer, uint32_t* error) {
  bool inputsReady = true;
  for (CQVEntity* e = subscriptions.list.first; e != nullptr; e = e->next) {
    auto* s = static_cast<CQVIO_Subscribe*>(e);
    if (s->LifeState() != 0 && s->deliveryMode == 1 && !s->IsReady()) {
      inputsReady = false;
      break;
    }
  }
  const uint32_t mask = trigger.Mask();
  if (!inputsReady || (mask & trigger.readyBits) != mask) {
    CallHandler(flavour, 0, code, pointer, nullptr, error);
    return;
  }
  int32_t periodMs = 0;
  try {
    periodMs = GetPeriod();
  } catch (...) {
    periodMs = 0;
  }
  const uint32_t threshold = pk::GetTickCount() + static_cast<uint32_t>(periodMs);
  if (subscriptions.SetPacedThresholds(threshold) == -1 || forwards.Post(1, defaultTimeout) == -1) {
    *error = 63;  // "Error apppeared on pre-process."
    ReportFailure(flavour, 63);
    return;
  }
  CallHandler(flavour, 1, code, pointer, nullptr, error);
}

int CQVAgent::InvokeHandler(int32_t cycleFlag, int32_t code, void* pointer, SQVReplySlot* slot,
                            uint32_t* error) {
  *error = 0;
  int32_t result = 1;
  int c;
  try {
    c = HandleRequest(error, &result, cycleFlag, code, pointer);
  } catch (...) {
    *error = 138;  // "Undefined error."
    c = 2;
  }
  if (!((code == 24 || code == 25 || code == 52 || code == 53) && c >= 0)) result = std::min(result, c);
  if (slot != nullptr) slot->Answer(result);
  if (cycleFlag != 0) {
    for (CQVEntity* e = subscriptions.list.first; e != nullptr; e = e->next) {
      if (static_cast<CQVIO_Subscribe*>(e)->Rearm(0) == -1) {
        *error = 64;  // "Error apppeared on post-process."
        c = -1;
      }
    }
    trigger.Complete(result);
    if (c != -1 && forwards.Post(0, defaultTimeout) == -1) {
      *error = 64;
      c = -1;
    }
  }
  return c;
}

void CQVAgent::CallHandler(EQVLoopFlavour flavour, int32_t cycleFlag, int32_t code, void* pointer,
                           SQVReplySlot* slot, uint32_t* error) {
  const int c = InvokeHandler(cycleFlag, code, pointer, slot, error);
  if (c == 1) return;
  if (c == 0) ended.store(1, std::memory_order_release);
  const auto value = static_cast<int32_t>(*error);
  if (flavour == EQVLoopFlavour::kProcess) {
    ReportToOwner(c == 0 ? 46 : 47, value, 1);
    return;
  }
  step = 0;
  previousStep = 0;
  ResetStep();
  if (c == 0) {
    NotifyIdle(9, this, value, 1);
  } else {
    NotifyIdle(11, this, value, 1);
  }
}
