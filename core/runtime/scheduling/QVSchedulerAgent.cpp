#include "core/runtime/scheduling/QVSchedulerAgent.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/agents/QVInterOb.h"
#include "platform/kernel/Clock.h"

namespace pk = platform::kernel;

namespace {

void* IdPointer(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
int32_t IdOf(const void* pointer) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(pointer)); }

}  // namespace

CQVSchedulerAgent::CQVSchedulerAgent(int32_t typeCodeValue) : CQVAgent(kKindScheduler, typeCodeValue) {}

// The child set's destructor deletes the children still listed.
CQVSchedulerAgent::~CQVSchedulerAgent() = default;

// ---------------------------------------------------------------------------
// Hooks

int CQVSchedulerAgent::OnPreCreate(CQVParam*) { return 1; }
int CQVSchedulerAgent::RegisterGUIControls(int32_t*) { return 1; }

int CQVSchedulerAgent::QueryHandOver(int32_t* keepWaiting, int32_t, int32_t*) {
  if (keepWaiting != nullptr) *keepWaiting = 0;
  return -1;
}

int CQVSchedulerAgent::OnControlGranted(int64_t, int64_t) { return -1; }
int CQVSchedulerAgent::OnControlRevoked(int64_t, int64_t) { return -1; }

// ---------------------------------------------------------------------------
// Life cycle

int CQVSchedulerAgent::Create(CQVParam* param) {
  if (param == nullptr) return -1;
  if (LifeState() != 0) {
    param->error = 10;  // "Agent has wrong state due to this action."
    return 0;
  }
  if (param->core == nullptr) {
    param->error = 5;  // "Reqired parameter missing."
    return -1;
  }
  // A failed CQVAgent::Create has destroyed what it built.
  const int r = CQVAgent::Create(param);
  if (r != 1) return r == 0 ? 0 : -1;
  if (childSet.state.load(std::memory_order_acquire) == 1 || childSet.lock.Create() != 1) {
    param->error = 31;  // "Could not create area."
    Destroy();
    return -1;
  }
  childSet.owner = this;
  childSet.state.store(1, std::memory_order_release);
  int h;
  try {
    h = OnPreCreate(param);
    if (h == 1) h = OnCreate(param);
  } catch (...) {
    param->error = 138;  // "Undefined error."
    h = -1;
  }
  if (h != 1) {
    Destroy();
    return -1;
  }
  SetLifeState(1);
  return 1;
}

int CQVSchedulerAgent::Open(int32_t* error) {
  const int r = CQVAgent::Open(error);
  if (r != 1) {
    // Only a created agent is closed again; one in another state is left as
    // it is.
    if (r == -1) Terminate(defaultTimeout);
    return -1;
  }
  int h;
  try {
    h = OnOpen(error);
    if (h == 1) h = RegisterGUIControls(error);
  } catch (...) {
    QVSetError(error, 138);
    h = -1;
  }
  if (h != 1) {
    SetLifeState(2);
    Terminate(defaultTimeout);
    return -1;
  }
  SetActivation(0);
  SetLifeState(2);
  return 1;
}

int CQVSchedulerAgent::DoTerminate(uint32_t timeoutMs) {
  const bool wasOpen = TakeWasOpen();
  const bool wasActive = TakeWasActive();
  // The children end first, within the agent's own time-out.
  const int stopped = childSet.StopAll(defaultTimeout);
  int r = stopped == -1 ? -1 : 1;
  if (wasOpen) {
    if (wasActive) {
      uint32_t e = 0;
      r = std::min(r, Suspend(&e));
      SetActivation(1);
    }
    int h;
    try {
      h = OnClose(timeoutMs);
    } catch (...) {
      h = -1;
    }
    r = std::min(r, h);
    SetLifeState(1);
  }
  return std::min(r, CQVAgent::DoTerminate(timeoutMs));
}

int CQVSchedulerAgent::DoDestroy() {
  SetLifeState(0);
  int r;
  try {
    const int h = OnDestroy();
    r = h > 0 ? 1 : h;
  } catch (...) {
    r = -1;
  }
  if (childSet.StopAll(defaultTimeout) == -1) r = -1;
  childSet.lock.Destroy();
  childSet.state.store(0, std::memory_order_release);
  childSet.owner = nullptr;
  childSet.window.store(platform::messages::kNoWindow, std::memory_order_release);
  return std::min(r, CQVAgent::DoDestroy());
}

int CQVSchedulerAgent::Suspend(uint32_t* error) {
  const int r = CQVAgent::Suspend(error);
  const int children = childSet.SuspendAll(defaultTimeout);
  return children == 0 ? r : std::min(r, children);
}

int CQVSchedulerAgent::ReleaseAgent(CQVAgent* agent) {
  int r = 0;
  if (agent != nullptr)
    r = childSet.state.load(std::memory_order_acquire) == 1 ? childSet.ReleaseAgent(agent) : 1;
  return std::min(r, CQVAgent::ReleaseAgent(agent));
}

int CQVSchedulerAgent::FindChildAgent(CQVEntityRef<CQVAgent>* out, const char* name, int32_t* error) {
  if (out != nullptr) out->Reset();
  if (childSet.state.load(std::memory_order_acquire) != 1) {
    QVSetError(error, 12);  // "Area is not properly initialized."
    return -1;
  }
  if (name == nullptr) {
    QVSetError(error, 5);
    return -1;
  }
  const int r = childSet.FindChildByName(out, name);
  if (r == 1) {
    QVSetError(error, 0);
    return 1;
  }
  if (r == 0) {
    QVSetError(error, 22);  // "Could not find the requested agent."
    return 0;
  }
  QVSetError(error, 17);  // "Area isn't available."
  return -1;
}

// ---------------------------------------------------------------------------
// Control of linked input agents

int CQVSchedulerAgent::SendHandOver(const SQVLinkEntry& entry, SQVHandOverRecord* record) {
  const CQVEntityRef<CQVAgent> input = links.ReachEntry(entry, defaultTimeout);
  if (!input || input.Get() == this) return -1;
  SQVReplySlot slot(this);
  if (!slot.event) return -1;
  slot.payload = record;
  if (input->PostRequest(kQVAgentReqHandOver, defaultTimeout, nullptr, &slot) != 1) return -1;
  return slot.Result();
}

int CQVSchedulerAgent::HandOverControl(SQVHandOverRecord* record) {
  if (record == nullptr) return -1;
  const int32_t id = record->agentId;
  int64_t index = -1;
  for (uint64_t i = 0; id >= 0 && i < links.inputs.count; ++i) {
    if (links.inputs[i].agentId == id && links.inputs[i].ownerFlag != 0) {
      index = static_cast<int64_t>(i);
      break;
    }
  }
  if (index < 0) {
    record->error = 22;  // "Could not find the requested agent."
    return -1;
  }
  const SQVLinkEntry entry = links.inputs[static_cast<uint64_t>(index)];
  if ((entry.linkValue & 1) != 0) {
    int32_t keepWaiting = 1;
    int32_t e = 0;
    int q;
    try {
      q = QueryHandOver(&keepWaiting, id, &e);
    } catch (...) {
      q = -1;
    }
    if (q != 1) {
      record->error = 49;  // "Couldn't register entity."
      return 0;
    }
    record->ownership = keepWaiting;
    const int answer = SendHandOver(entry, record);
    // The hook and the request may have changed the list: found again.
    const int64_t j = links.FindInputIndex(id);
    if (answer == 1) {
      if (j >= 0) links.inputs[static_cast<uint64_t>(j)].ownerFlag = 0;
      if (keepWaiting != 0) {
        if (record->ownership == keepWaiting) {
          if (j >= 0) links.inputs[static_cast<uint64_t>(j)].releasedMark = 1;
        } else {
          // The input agent will not hand control back: forget it.
          PostRequest(kQVAgentReqControlRevoked, defaultTimeout, nullptr, IdPointer(id));
        }
      }
      record->error = 0;
      return 1;
    }
    if (record->ownership != 0)
      PostRequest(kQVAgentReqControlRevoked, defaultTimeout, nullptr, IdPointer(id));
    record->error = 49;
    return 0;
  }
  if ((entry.linkValue & 2) != 0 && record->transfer != 0) {
    const int answer = SendHandOver(entry, record);
    record->error = answer != -1 ? 0 : 49;
    return 0;
  }
  record->error = 49;
  return 0;
}

void CQVSchedulerAgent::ReleaseLink(int64_t index) {
  if (index < 0 || static_cast<uint64_t>(index) >= links.inputs.count) return;
  const SQVLinkEntry e = links.inputs[static_cast<uint64_t>(index)];
  links.Release(e.agentId, QVIsCameraAgentType(e.typeCode) ? 1 : 0, defaultTimeout);
}

int CQVSchedulerAgent::TakeControl(int32_t agentId) {
  if (agentId < 0) return -1;
  const int64_t index = links.FindInputIndex(agentId);
  if (index >= 0) {
    SQVLinkEntry& entry = links.inputs[static_cast<uint64_t>(index)];
    const CQVEntityRef<CQVAgent> input = links.ReachEntry(entry, defaultTimeout);
    if (!input || input->GetOwner(defaultTimeout) != this) {
      entry.ownerFlag = 0;
      ReleaseLink(index);
      return -1;
    }
    entry.ownerFlag = 1;
    int h;
    try {
      h = OnControlGranted(index, 0);
    } catch (...) {
      h = -1;
    }
    const int64_t j = links.FindInputIndex(agentId);
    if (h == -1) {
      ReleaseLink(j);
      return -1;
    }
    // The grant is answered: keep control with the entry's link value, or
    // (0) give it up again.
    SQVHandOverRecord record;
    record.agentId = agentId;
    record.taker = nullptr;
    SQVLinkEntry current = j >= 0 ? links.inputs[static_cast<uint64_t>(j)] : SQVLinkEntry{};
    if (j < 0) current.Init(input.Get(), 0);
    if (h != 0) {
      record.taker = this;
      record.linkValue = current.linkValue;
    }
    SendHandOver(current, &record);
    if (h == 0) {
      const int64_t k = links.FindInputIndex(agentId);
      if (k >= 0) links.inputs[static_cast<uint64_t>(k)].ownerFlag = 0;
    }
    return h;
  }
  // Not linked: the grant is given back at once.
  SQVEntityRegistry* registry = core != nullptr ? QVEntityRegistry(core) : nullptr;
  CQVEntityRef<CQVAgent> input;
  if (registry != nullptr && registry->FindById(&input, agentId, nullptr, defaultTimeout) == 1 &&
      input->LifeState() == 2 && input.Get() != this) {
    SQVHandOverRecord record;
    record.agentId = agentId;
    SQVReplySlot slot(this);
    if (slot.event) {
      slot.payload = &record;
      input->PostRequest(kQVAgentReqHandOver, defaultTimeout, nullptr, &slot);
    }
  }
  return 0;
}

int CQVSchedulerAgent::DropControl(int32_t agentId) {
  if (agentId < 0) return -1;
  const int64_t index = links.FindInputIndex(agentId);
  if (index < 0) return 0;
  int h;
  try {
    h = OnControlRevoked(index, 0);
  } catch (...) {
    h = -1;
  }
  const int64_t j = links.FindInputIndex(agentId);
  if (j >= 0 && links.inputs.RemoveAt(static_cast<uint64_t>(j)) != 1) return -1;
  return h;
}

int CQVSchedulerAgent::CheckControl(int32_t agentId) {
  if (links.state != 1) return -1;
  const int64_t index = links.FindInputIndex(agentId);
  if (index < 0) return -1;
  const CQVEntityRef<CQVAgent> input =
      links.ReachEntry(links.inputs[static_cast<uint64_t>(index)], defaultTimeout);
  const int controls = input && input->GetOwner(defaultTimeout) == this ? 1 : 0;
  links.inputs[static_cast<uint64_t>(index)].ownerFlag = controls;
  return controls;
}

// ---------------------------------------------------------------------------
// The scheduler loop

bool CQVSchedulerAgent::IsIdle() const { return std::strncmp(name, kQVIdleName, kQVNameChars) == 0; }

void CQVSchedulerAgent::QuitWithResult(int32_t value) {
  resultValue.store(value, std::memory_order_release);
  // Not queued again behind a quit request already waiting.
  PostRequest(kQVAgentReqQuit, pk::kInfinite, nullptr, nullptr);
}

void CQVSchedulerAgent::ReportFailed(int32_t value, int32_t suspendFirst) {
  if (typeCode == kQVTypeIdleScheduler) {
    QuitWithResult(value);
  } else {
    NotifyIdle(kQVAgentReqSchedulerFailed, this, value, suspendFirst);
  }
}

int CQVSchedulerAgent::Run(int32_t* loopResult, uint32_t* error) {
  return RunLoopFrame(
      /*pumpMessages=*/false,
      [this](int32_t code, void* pointer, int32_t extra, int32_t* result, uint32_t* err) {
        return Dispatch(code, pointer, extra, result, err);
      },
      [this](int32_t value) { ReportFailed(value, 1); }, loopResult, error);
}

bool CQVSchedulerAgent::Dispatch(int32_t code, void* pointer, int32_t extra, int32_t* loopResult,
                                 uint32_t* error) {
  if (code < 0) return true;
  const SQVAgentRequestRule& rule = QVAgentRequestRule(code);
  SQVReplySlot* slot = ReplySlotOf(code, pointer);
  auto answer = [&](int32_t value) {
    if (slot != nullptr) slot->Answer(value);
  };
  if (!rule.TakenBy(kQVReqKindScheduler)) {
    answer(-1);
    return true;
  }
  const int32_t act = Activation();
  switch (code) {
    case kQVAgentReqQuit:
      *loopResult = -1;
      return false;
    case kQVAgentReqSuspend:
    case kQVAgentReqSuspendSync:
      if (act != 2) {
        answer(1);
      } else {
        const int r = Suspend(error);
        answer(r);
        if (r == -1) ReportFailed(typeCode == kQVTypeIdleScheduler ? static_cast<int32_t>(*error) : 54, 0);
      }
      return true;
    case kQVAgentReqActivate:
    case kQVAgentReqActivateSync:
      if (act != 1) {
        answer(1);
      } else {
        const int r = Activate(error, 0, 0);
        answer(r);
        if (r != 1) ReportFailed(typeCode == kQVTypeIdleScheduler ? static_cast<int32_t>(*error) : 52, 1);
      }
      return true;
    case kQVAgentReqControlGranted:
      TakeControl(IdOf(pointer));
      return true;
    case kQVAgentReqControlRevoked:
      DropControl(IdOf(pointer));
      return true;
    case kQVAgentReqSchedulerFinished:
    case kQVAgentReqInputFinished:
    case kQVAgentReqSchedulerFailed:
    case kQVAgentReqInputFailed:
    case kQVAgentReqSchedulerCrashed:
    case kQVAgentReqInputCrashed:
    case kQVAgentReqChildCrashed:
      // End reports concern only the idle scheduler.
      if (IsIdle()) DispatchByActivation(code, pointer, extra, nullptr, error);
      return true;
    case kQVAgentReqRelease: {
      CQVAgent* const sender = slot != nullptr ? slot->sender : nullptr;
      const int r = sender != nullptr ? ReleaseAgent(sender) : 1;
      answer(r);
      if (r == 0) {
        NotifyIdle(kQVAgentReqSchedulerFinished, this, 0, 1);
      } else if (r == -1) {
        NotifyIdle(kQVAgentReqSchedulerFailed, this, 116, 1);  // "A clean up task fails."
      } else if (releaseContinues != 0 && Activation() == 2) {
        DispatchByActivation(kQVAgentReqReleaseContinues, nullptr, extra, nullptr, error);
      }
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
    case kQVAgentReqHandOver:
      answer(HandOverControl(slot != nullptr ? static_cast<SQVHandOverRecord*>(slot->payload) : nullptr));
      return true;
    case kQVAgentReqCheckControl: {
      if (slot == nullptr || slot->payload == nullptr) {
        answer(-1);
        return true;
      }
      // Read before the answer: the payload is the sender's.
      const int32_t id = *static_cast<const int32_t*>(slot->payload);
      const int controls = CheckControl(id);
      answer(controls);
      if (controls >= 0) {
        DispatchByActivation(controls == 1 ? kQVAgentReqControlHeld : kQVAgentReqControlNotHeld,
                             IdPointer(id), extra, nullptr, error);
      }
      return true;
    }
    default:
      // Synchronous requests that need the agent active are answered by the
      // row while it is not; the others find their way below.
      if (rule.sync && act != 2) {
        AnswerInactive(code, pointer, slot);
      } else {
        DispatchByActivation(code, pointer, extra, slot, error);
      }
      return true;
  }
}

void CQVSchedulerAgent::Defer(int32_t code, void* pointer) {
  pk::Sleep(5);
  // Posted to itself: never waited for.
  PostRequest(static_cast<uint32_t>(code), defaultTimeout, nullptr, pointer);
}

void CQVSchedulerAgent::DispatchByActivation(int32_t code, void* pointer, int32_t extra, SQVReplySlot* slot,
                                             uint32_t* error) {
  if (Activation() != 2) {
    if (code == kQVAgentReqDataSetChanged) {
      AnswerInactive(code, pointer, slot);
    } else if (code == kQVAgentReqControlGivenUp) {
      const int32_t id = IdOf(pointer);
      const int64_t i = id >= 0 ? links.FindInputIndex(id) : -1;
      if (i >= 0) links.inputs[static_cast<uint64_t>(i)].releasedMark = 1;
    } else if (code == kQVAgentReqStepCrashed) {
      NotifyIdle(kQVAgentReqChildCrashed, static_cast<CQVAgent*>(pointer), 0, 0);
    }
    return;
  }
  if (QVAgentRequestRule(code).DefersWhileBusy(kQVReqKindScheduler) &&
      busy.load(std::memory_order_acquire) != 0) {
    Defer(code, pointer);
    return;
  }
  switch (code) {
    case kQVAgentReqStartSync:
    case kQVAgentReqStart: {
      if (!TakeStartRequest(code, extra, slot, &pointer)) return;
      CycleCheck(kQVAgentReqStart, pointer, error);
      return;
    }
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
      const int32_t id = IdOf(pointer);
      if (subscriptions.state != 1 || id < 0) return;
      CQVIO_Subscribe* s = subscriptions.FindById(id);
      if (s == nullptr) return;
      if (typeCode == kQVTypeAbstractDisplay) {
        CallHandler(0, code, s, nullptr, error);
      } else if (typeCode != kQVTypeIdleScheduler) {
        *error = 67;  // "Agent is active and linked data collection has been closed unexpectedly."
        NotifyIdle(kQVAgentReqSchedulerFailed, this, 67, 1);
      }
      return;
    }
    case kQVAgentReqControlGivenUp: {
      const int32_t id = IdOf(pointer);
      const int64_t i = id >= 0 ? links.FindInputIndex(id) : -1;
      if (i >= 0) links.inputs[static_cast<uint64_t>(i)].releasedMark = 1;
      CallHandler(0, code, pointer, nullptr, error);
      return;
    }
    case kQVAgentReqStepCrashed:
      CallHandler(0, code, pointer, nullptr, error);
      NotifyIdle(kQVAgentReqChildCrashed, static_cast<CQVAgent*>(pointer), 0, 0);
      return;
    default:
      CallHandler(0, code, pointer, slot, error);
      return;
  }
}

void CQVSchedulerAgent::CycleCheck(int32_t code, void* pointer, uint32_t* error) {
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
    *error = 63;  // "Error apppeared on pre-process."
    NotifyIdle(kQVAgentReqSchedulerFailed, this, 63, 1);
    return;
  }
  CallHandler(1, code, pointer, nullptr, error);
}

void CQVSchedulerAgent::CallHandler(int32_t cycleFlag, int32_t code, void* pointer, SQVReplySlot* slot,
                                    uint32_t* error) {
  const int r = InvokeHandler(cycleFlag, code, pointer, slot, error);
  if (r == 1) return;
  // The behaviour has ended: 0 finished, anything else failed. The loop
  // runs on until it is told to quit.
  if (r == 0) ended.store(1, std::memory_order_release);
  ResetStep();
  NotifyIdle(r == 0 ? kQVAgentReqSchedulerFinished : kQVAgentReqSchedulerFailed, this,
             static_cast<int32_t>(*error), 1);
}
