// The request loop of every agent (active, passive, process and scheduler
// agents alike): waits for requests, handles the requests the runtime
// defines by their rows in QVAgentRequests.h, hands the others to the
// derived agent's HandleRequest, and runs the processing cycle when a start
// request has arrived and every input has delivered. What differs between
// the kinds is asked of the agent: which requests its kind takes
// (RequestKind), where its reports go (ReportFinished, ReportFailure,
// ReportLoopFailure), what it does with a closed input (OnDataSetClosed);
// scheduler agents add the requests of their own in their DispatchRequest.

#include <algorithm>
#include <cstring>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/sync/QVHold.h"
#include "platform/kernel/Clock.h"
#include "platform/messages/MessageQueue.h"

namespace pk = platform::kernel;
namespace pm = platform::messages;

namespace {

// The direct-render record (kQVAgentReqDirectRender) ends with its error
// code, at byte 52.
constexpr size_t kDirectRenderErrorOffset = 52;

// The direct-render configuration (kQVAgentReqDirectRenderConfig) belongs to
// the agents that send it; it starts with its error field, the only field an
// inactive receiver touches.
struct SQVDirectRenderConfigHead {
  int32_t error;
};

}  // namespace

CQVIO_Subscribe* CQVAgent::FindSubscription(const void* pointer) const {
  if (pointer == nullptr) return nullptr;
  for (CQVEntity* e = subscriptions.list.first; e != nullptr; e = e->next) {
    if (e == pointer) return static_cast<CQVIO_Subscribe*>(e);
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Reports of the kinds (the input agents' here; process and scheduler agents
// override them)

void CQVAgent::ReportFinished(int32_t value) { NotifyIdle(kQVAgentReqInputFinished, this, value, 1); }

void CQVAgent::ReportFailure(int32_t value, int32_t suspendFirst) {
  NotifyIdle(kQVAgentReqInputFailed, this, value, suspendFirst);
}

void CQVAgent::ReportLoopFailure(int32_t value, uint32_t, int32_t suspendFirst) {
  ReportFailure(value, suspendFirst);
}

void CQVAgent::ResetWorkSteps() {
  step = 0;
  previousStep = 0;
  ResetStep();
}

bool CQVAgent::EndsWithoutController() const { return false; }

void CQVAgent::OnDataSetClosed(CQVIO_Subscribe*, uint32_t* error) {
  *error = kQVErrDataSetClosedUnexpectedly;
  ReportFailure(kQVErrDataSetClosedUnexpectedly, 1);
}

// ---------------------------------------------------------------------------
// The loop

bool CQVAgent::SQVLoopWaits::Closed() const {
  return own == 1 || objects[0]->IsSignalled() || (own == 2 && objects[1]->IsSignalled());
}

bool CQVAgent::BuildLoopWaits(SQVLoopWaits& waits) const {
  size_t n = 0;
  if (pk::EventHandle g = gate.Handle()) waits.keep[n++] = std::move(g);
  waits.keep[n++] = QVCoreAbortEvent();
  waits.own = n;
  waits.keep[n] = queueSignal.OwnEvent();
  if (!waits.keep[n]) return false;
  waits.count = n + 1;
  for (size_t i = 0; i < waits.count; ++i) waits.objects[i] = waits.keep[i].get();
  return true;
}

int CQVAgent::WaitForRequest(uint32_t timeoutMs, bool pumpMessages) {
  SQVLoopWaits waits;
  if (!BuildLoopWaits(waits)) return -2;
  return WaitForRequest(waits, timeoutMs, pumpMessages);
}

int CQVAgent::WaitForRequest(const SQVLoopWaits& waits, uint32_t timeoutMs, bool pumpMessages) {
  const std::span<pk::Waitable* const> set(waits.objects, waits.count);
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
      if (r != pk::kWaitObject0 + waits.count) break;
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
  if (waits.Closed()) return -1;
  if (r == pk::kWaitTimeout) return 0;
  return r - pk::kWaitObject0 == waits.own ? 1 : -1;
}

int CQVAgent::RunRequestLoop(int32_t* loopResult, uint32_t* error) {
  int32_t loopResultLocal = 0;
  uint32_t errorLocal = 0;
  if (loopResult == nullptr) loopResult = &loopResultLocal;
  if (error == nullptr) error = &errorLocal;
  *loopResult = -2;
  if (LifeState() != 2) {
    *error = kQVErrAgentWrongState;
    return 0;
  }
  // Active agents serve the window messages of their thread between
  // requests.
  const bool pumpMessages = RequestKind() == kQVReqKindActive;
  SetActivation(1);
  *error = kQVErrNone;
  SQVLoopWaits waits;
  const bool built = BuildLoopWaits(waits);
  while (built && queueSignal.valid.load(std::memory_order_acquire) != 0) {
    const int w = WaitForRequest(waits, loopWaitTimeout, pumpMessages);
    if (w == 1) {
      *loopResult = 1;
      const int r = TakeQueued(waits.keep[waits.own].get());
      if (r == 0) continue;
      if (r < 0) {
        if (waits.Closed() || GateClosed()) {
          *loopResult = -1;
          return 1;
        }
        *error = kQVErrSignalInterface;
        ReportLoopFailure(56, 56, 1);
        *error = kQVErrNone;
        continue;
      }
      // Every request taken in one go is handled in order; between two of
      // them the gate and the core abort end the loop as the wait would, and
      // an active agent runs what other threads sent to its windows.
      SQVAgentMsg m;
      bool first = true;
      while (queue.NextInHand(&m) == 1) {
        if (!first && pumpMessages) pm::DeliverSentMessages();
        first = false;
        *loopResult = 1;
        if (!DispatchRequest(static_cast<int32_t>(m.code), m.pointer, static_cast<int32_t>(m.extra), loopResult,
                             error)) {
          return 1;
        }
        *error = kQVErrNone;
        if (queueSignal.valid.load(std::memory_order_acquire) == 0) break;
        if (waits.Closed()) {
          *loopResult = -1;
          return 1;
        }
      }
      continue;
    }
    int32_t code = 0;
    void* pointer = nullptr;
    int32_t extra = 0;
    if (w == 0) {
      *loopResult = 0;
      code = static_cast<int32_t>(idleRequest.code);
      pointer = idleRequest.pointer;
      extra = static_cast<int32_t>(idleRequest.extra);
    } else if (w == -1) {
      *loopResult = -1;
      return 1;
    } else {
      *loopResult = -2;
      *error = kQVErrProcessInterface;
      return -1;
    }
    if (!DispatchRequest(code, pointer, extra, loopResult, error)) return 1;
    *error = kQVErrNone;
  }
  *loopResult = -2;
  *error = kQVErrProcessInterface;
  return -1;
}

SQVReplySlot* CQVAgent::ReplySlotOf(int32_t code, void* pointer) {
  return QVIsSyncRequest(code) && pointer != nullptr ? static_cast<SQVReplySlot*>(pointer) : nullptr;
}

void CQVAgent::AnswerInactive(int32_t code, void* pointer, SQVReplySlot* slot) {
  switch (code) {
    case kQVAgentReqDirectRender:
      if (slot != nullptr && slot->payload != nullptr) {
        const int32_t nine = 9;  // "Entity has wrong state due to this action."
        std::memcpy(static_cast<char*>(slot->payload) + kDirectRenderErrorOffset, &nine, sizeof(nine));
      }
      break;
    case kQVAgentReqDirectRenderConfig:
      if (slot != nullptr && slot->payload != nullptr) {
        static_cast<SQVDirectRenderConfigHead*>(slot->payload)->error = kQVErrAgentWrongState;
      }
      break;
    case kQVAgentReqDataSetChanged:
      // The hand-over hold that came with the notification goes back.
      if (CQVIO_Subscribe* s = FindSubscription(pointer); s != nullptr && s->IsLocked()) s->Unlock(0, 0);
      return;
    default:
      break;
  }
  // Answered also while the loop closes (activation 0): a sender is never
  // left waiting.
  if (slot != nullptr) slot->Answer(QVAgentRequestRule(code).inactiveAnswer);
}

bool CQVAgent::DispatchRequest(int32_t code, void* pointer, int32_t extra, int32_t* loopResult,
                               uint32_t* error) {
  if (code < 0) return true;
  const SQVAgentRequestRule& rule = QVAgentRequestRule(code);
  SQVReplySlot* slot = ReplySlotOf(code, pointer);
  auto answer = [&](int32_t value) {
    if (slot != nullptr) slot->Answer(value);
  };
  if (!rule.TakenBy(RequestKind())) {
    answer(-1);
    return true;
  }
  const int32_t act = Activation();
  if (rule.needsActive && act != 2) {
    AnswerInactive(code, pointer, slot);
    return true;
  }
  switch (code) {
    case kQVAgentReqQuit:
      *loopResult = -1;
      return false;
    case kQVAgentReqSuspend:
    case kQVAgentReqSuspendSync:
      if (act == 2) {
        const int r = Suspend(error);
        answer(r);
        if (r == -1) ReportLoopFailure(54, *error, 0);  // "Error during suspending of agent."
      } else {
        answer(1);
      }
      return true;
    case kQVAgentReqActivate:
    case kQVAgentReqActivateSync:
      if (act == 1) {
        const int r = Activate(error, 0, 0);
        answer(r);
        if (r != 1) ReportLoopFailure(52, *error, 1);  // "Error during activating agent."
      } else {
        answer(1);
      }
      return true;
    case kQVAgentReqCheckOwner:
      if (EndsWithoutController()) ReportFinished(static_cast<int32_t>(*error));
      return true;
    case kQVAgentReqRelease: {
      const int h = slot != nullptr && slot->sender != nullptr ? ReleaseAgent(slot->sender) : 1;
      bool reportedNow = true;
      if (h == 0 || EndsWithoutController()) {
        ReportFinished(0);
      } else if (h == -1) {
        ReportFailure(kQVErrCleanUp, 1);
      } else {
        reportedNow = false;
      }
      answer(h);
      if (!reportedNow && releaseContinues != 0)
        ContinueAs(kQVAgentReqReleaseContinues, nullptr, extra, error);
      return true;
    }
    case kQVAgentReqSubscribe:
      if (slot != nullptr) answer(SubscribeMany(slot));
      return true;
    case kQVAgentReqUnsubscribeSender:
      if (slot != nullptr) answer(UnsubscribeProvider(slot));
      return true;
    case kQVAgentReqToggleForward:
      if (slot != nullptr) answer(forwards.Toggle(slot));
      return true;
    case kQVAgentReqSetPeriod:
      if (slot != nullptr) {
        if (slot->payload != nullptr) period.store(*static_cast<const int32_t*>(slot->payload));
        answer(1);
        ContinueAs(kQVAgentReqPeriodChanged, nullptr, extra, error);
      }
      return true;
    case kQVAgentReqHandOver:
      if (slot != nullptr) {
        CQVEventHold hold(lock, defaultTimeout);
        if (hold.Held()) {
          SQVControlStack* stack = ControlStack();
          auto* record = static_cast<SQVHandOverRecord*>(slot->payload);
          const int r =
              stack != nullptr ? stack->HandleRequest(owner, slot->sender, record, defaultTimeout) : -1;
          hold.End();
          if (EndsWithoutController()) ReportFinished(static_cast<int32_t>(*error));
          answer(r);
        } else {
          ReportFailure(static_cast<int32_t>(*error), 1);
          answer(-1);
        }
      }
      return true;
    case kQVAgentReqGetPeriod:
      if (slot != nullptr) {
        if (slot->payload != nullptr) {
          *static_cast<int32_t*>(slot->payload) = period.load();
          answer(1);
        } else {
          answer(0);
        }
      }
      return true;
    default:
      // Every other request needs the agent active (checked above); a closer
      // may have changed that meanwhile.
      if (Activation() == 2) DispatchActive(code, pointer, extra, slot, error);
      return true;
  }
}

void CQVAgent::ContinueAs(int32_t code, void* pointer, int32_t extra, uint32_t* error) {
  if (Activation() == 2) DispatchActive(code, pointer, extra, nullptr, error);
}

void CQVAgent::Defer(int32_t code, void* pointer) {
  pk::Sleep(5);
  // Re-queued at the end of the agent's own queue; a reply slot stays with
  // the request, never waited for here.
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
  if (code == kQVAgentReqStartSync && slot != nullptr) {
    if (trigger.startReply != nullptr) trigger.startReply->Answer(0);
    trigger.startReply = slot;
    *pointer = slot->payload;
  }
  return true;
}

void CQVAgent::DispatchActive(int32_t code, void* pointer, int32_t extra, SQVReplySlot* slot,
                              uint32_t* error) {
  const uint8_t kindBit = RequestKind();
  if (QVAgentRequestRule(code).DefersWhileBusy(kindBit) && busy.load(std::memory_order_acquire) != 0) {
    Defer(code, pointer);
    return;
  }
  switch (code) {
    case kQVAgentReqStartSync:
    case kQVAgentReqStart:
      if (!TakeStartRequest(code, extra, slot, &pointer)) return;
      // An accepted start runs the cycle as kQVAgentReqStart; agents other
      // than scheduler agents keep the synchronous code when it came
      // without a reply slot.
      if (code == kQVAgentReqStartSync && (slot != nullptr || kindBit == kQVReqKindScheduler)) {
        code = kQVAgentReqStart;
      }
      CycleCheck(code, pointer, error);
      return;
    case kQVAgentReqDataSetChanged: {
      CQVIO_Subscribe* s = FindSubscription(pointer);
      if (s == nullptr) return;
      int32_t modeOneWithoutValue = 0;
      if (!s->CheckNotification(&modeOneWithoutValue)) return;
      if (modeOneWithoutValue != 0) {
        if (s->DeferIfKept()) return;
        CycleCheck(code, s, error);
      } else {
        CallHandler(0, code, s, nullptr, error);
      }
      return;
    }
    case kQVAgentReqDataSetClosed: {
      const auto subscriptionId = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(pointer));
      if (subscriptions.state != 1 || subscriptionId < 0) return;
      CQVIO_Subscribe* s = subscriptions.FindById(static_cast<int32_t>(subscriptionId));
      if (s == nullptr) return;
      OnDataSetClosed(s, error);
      return;
    }
    default:
      CallHandler(0, code, pointer, slot, error);
      return;
  }
}

void CQVAgent::CycleCheck(int32_t code, void* pointer, uint32_t* error) {
  bool inputsReady = true;
  for (CQVEntity* e = subscriptions.list.first; e != nullptr; e = e->next) {
    auto* s = static_cast<CQVIO_Subscribe*>(e);
    if (s->LifeState() != 0 && s->tDelivery == 1 && !s->IsReady()) {
      inputsReady = false;
      break;
    }
  }
  const uint32_t mask = trigger.Mask();
  if (!inputsReady || (mask & trigger.readyBits) != mask) {
    CallHandler(0, code, pointer, nullptr, error);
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
    *error = kQVErrPreProcess;
    ReportFailure(kQVErrPreProcess, 1);
    return;
  }
  CallHandler(1, code, pointer, nullptr, error);
}

int CQVAgent::InvokeHandler(int32_t cycleFlag, int32_t code, void* pointer, SQVReplySlot* slot,
                            uint32_t* error) {
  *error = kQVErrNone;
  int32_t result = 1;
  int c;
  try {
    c = HandleRequest(error, &result, cycleFlag, code, pointer);
  } catch (...) {
    *error = kQVErrUndefined;
    c = 2;
  }
  if (!(QVAgentRequestRule(code).KeepsAnswer() && c >= 0)) result = std::min(result, c);
  if (slot != nullptr) slot->Answer(result);
  if (cycleFlag != 0) {
    for (CQVEntity* e = subscriptions.list.first; e != nullptr; e = e->next) {
      if (static_cast<CQVIO_Subscribe*>(e)->Rearm(0) == -1) {
        *error = kQVErrPostProcess;
        c = -1;
      }
    }
    trigger.Complete(result);
    if (c != -1 && forwards.Post(0, defaultTimeout) == -1) {
      *error = kQVErrPostProcess;
      c = -1;
    }
  }
  return c;
}

void CQVAgent::CallHandler(int32_t cycleFlag, int32_t code, void* pointer, SQVReplySlot* slot,
                           uint32_t* error) {
  const int c = InvokeHandler(cycleFlag, code, pointer, slot, error);
  if (c == 1) return;
  // The work has ended: 0 finished, anything else failed. The loop runs on
  // until it is told to quit.
  if (c == 0) ended.store(1, std::memory_order_release);
  const auto value = static_cast<int32_t>(*error);
  ResetWorkSteps();
  if (c == 0) {
    ReportFinished(value);
  } else {
    ReportFailure(value, 1);
  }
}
