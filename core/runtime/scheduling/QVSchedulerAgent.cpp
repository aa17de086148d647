#include "core/runtime/scheduling/QVSchedulerAgent.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/agents/QVInterOb.h"
#include "platform/text/Format.h"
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
    param->error = kQVErrAgentWrongState;
    return 0;
  }
  if (param->core == nullptr) {
    param->error = kQVErrParamMissing;
    return -1;
  }
  // A failed CQVAgent::Create has destroyed what it built.
  const int r = CQVAgent::Create(param);
  if (r != 1) return r == 0 ? 0 : -1;
  if (childSet.state.load(std::memory_order_acquire) == 1 || childSet.lock.Create() != 1) {
    param->error = kQVErrCreateArea;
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
    param->error = kQVErrUndefined;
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
    QVSetError(error, kQVErrUndefined);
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
  // The children end first, within the agent's own time-out. Whether the
  // close found this agent open and active is noted by the agent itself (or
  // by a closer beside its stuck thread), so stopping them first changes
  // nothing of what CloseIfOpen finds.
  const int stopped = childSet.StopAll(defaultTimeout);
  int r = stopped == -1 ? -1 : 1;
  r = std::min(r, CloseIfOpen(timeoutMs));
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
    QVSetError(error, kQVErrAreaNotInitialized);
    return -1;
  }
  if (name == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return -1;
  }
  const int r = childSet.FindChildByName(out, name);
  if (r == 1) {
    QVSetError(error, kQVErrNone);
    return 1;
  }
  if (r == 0) {
    QVSetError(error, kQVErrAgentNotFound);
    return 0;
  }
  QVSetError(error, kQVErrAreaUnavailable);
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
    record->error = kQVErrAgentNotFound;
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
      record->error = kQVErrRegisterEntity;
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
      record->error = kQVErrNone;
      return 1;
    }
    if (record->ownership != 0)
      PostRequest(kQVAgentReqControlRevoked, defaultTimeout, nullptr, IdPointer(id));
    record->error = kQVErrRegisterEntity;
    return 0;
  }
  if ((entry.linkValue & 2) != 0 && record->transfer != 0) {
    const int answer = SendHandOver(entry, record);
    record->error = answer != -1 ? 0 : 49;
    return 0;
  }
  record->error = kQVErrRegisterEntity;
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

int CQVSchedulerAgent::Run(int32_t* loopResult, uint32_t* error) { return RunRequestLoop(loopResult, error); }

uint8_t CQVSchedulerAgent::RequestKind() const { return kQVReqKindScheduler; }

void CQVSchedulerAgent::ReportFinished(int32_t value) {
  NotifyIdle(kQVAgentReqSchedulerFinished, this, value, 1);
}

void CQVSchedulerAgent::ReportFailure(int32_t value, int32_t suspendFirst) {
  NotifyIdle(kQVAgentReqSchedulerFailed, this, value, suspendFirst);
}

void CQVSchedulerAgent::ReportLoopFailure(int32_t value, uint32_t error, int32_t suspendFirst) {
  if (typeCode == kQVTypeIdleScheduler) {
    QuitWithResult(static_cast<int32_t>(error));
  } else {
    ReportFailure(value, suspendFirst);
  }
}

void CQVSchedulerAgent::ResetWorkSteps() { ResetStep(); }

void CQVSchedulerAgent::OnDataSetClosed(CQVIO_Subscribe* subscription, uint32_t* error) {
  if (typeCode == kQVTypeAbstractDisplay) {
    CallHandler(0, kQVAgentReqDataSetClosed, subscription, nullptr, error);
  } else if (typeCode != kQVTypeIdleScheduler) {
    CQVAgent::OnDataSetClosed(subscription, error);
  }
}

void CQVSchedulerAgent::MarkGivenUp(int32_t agentId) {
  const int64_t i = agentId >= 0 ? links.FindInputIndex(agentId) : -1;
  if (i >= 0) links.inputs[static_cast<uint64_t>(i)].releasedMark = 1;
}

bool CQVSchedulerAgent::DispatchRequest(int32_t code, void* pointer, int32_t extra, int32_t* loopResult,
                                        uint32_t* error) {
  SQVReplySlot* slot = ReplySlotOf(code, pointer);
  auto answer = [&](int32_t value) {
    if (slot != nullptr) slot->Answer(value);
  };
  switch (code) {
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
      if (!IsIdle()) return true;
      break;
    case kQVAgentReqRelease: {
      CQVAgent* const sender = slot != nullptr ? slot->sender : nullptr;
      const int r = sender != nullptr ? ReleaseAgent(sender) : 1;
      answer(r);
      if (r == 0) {
        ReportFinished(0);
      } else if (r == -1) {
        ReportFailure(kQVErrCleanUp, 1);
      } else if (releaseContinues != 0) {
        ContinueAs(kQVAgentReqReleaseContinues, nullptr, extra, error);
      }
      return true;
    }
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
        ContinueAs(controls == 1 ? kQVAgentReqControlHeld : kQVAgentReqControlNotHeld, IdPointer(id), extra,
                   error);
      }
      return true;
    }
    case kQVAgentReqStepCrashed:
      if (Activation() == 2) CallHandler(0, code, pointer, nullptr, error);
      NotifyIdle(kQVAgentReqChildCrashed, static_cast<CQVAgent*>(pointer), 0, 0);
      return true;
    case kQVAgentReqControlGivenUp:
      MarkGivenUp(IdOf(pointer));
      if (Activation() == 2) CallHandler(0, code, pointer, nullptr, error);
      return true;
    default:
      break;
  }
  return CQVAgent::DispatchRequest(code, pointer, extra, loopResult, error);
}

int CQVSchedulerAgent::NameCreateParam(CQVAgentCreateParam* param, const char* name, bool instanceSuffix) {
  if (PrepareCreateParam(this, param, name) != 1) return 0;
  if (!instanceSuffix) return 1;
  const std::string named = platform::text::Format("%s_%i", name, param->id);
  return param->SetName(named.c_str()) == 1 ? 1 : 0;
}
