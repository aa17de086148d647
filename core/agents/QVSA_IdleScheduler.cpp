#include "core/agents/QVSA_IdleScheduler.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <new>

#include "core/agents/QVIA_OSInfo.h"
#include "core/agents/QVIdleRequests.h"
#include "core/agents/QVOwnDataSet.h"
#include "core/agents/QVPA_ManageIdleDS.h"
#include "core/agents/QVSA_GUIService.h"
#include "core/agents/QVSyncPayload.h"
#include "core/environment/QVCoreState.h"
#include "core/records/datasets/QVDS_AbstractResources.h"
#include "core/records/datasets/QVDS_AppFrontend.h"
#include "core/records/datasets/QVDS_Content.h"
#include "core/records/datasets/QVDS_Devices.h"
#include "core/records/datasets/QVDS_InternProcDesc.h"
#include "core/records/datasets/QVDS_LimitedResources.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/runtime/agents/QVControlWindow.h"
#include "core/runtime/agents/QVDataSetLookup.h"
#include "core/runtime/agents/QVFrontendWindow.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/agents/QVQuitAgent.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVFrontendMessages.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVDSPParams.h"
#include "core/runtime/params/QVIAPParams.h"
#include "core/runtime/params/QVPAPParams.h"
#include "core/runtime/params/QVSAPParams.h"
#include "core/runtime/scheduling/QVProcessAgentFactory.h"
#include "core/runtime/sync/QVHold.h"

void QVRegisterIdleSchedulerClasses() { QVRegisterManageIdleDSClass(); }

namespace {

constexpr int32_t kNoBehaviour = static_cast<int32_t>(kQVBehaviourNone);

// The mask of the operating-system information agent's first start: both
// device lists.
constexpr uintptr_t kEnumerateAll = 3;

// The agent of a list that lists exactly this object, with a reference; empty
// when it is not listed (the pointer may name an agent that is gone).
CQVEntityRef<CQVAgent> FindListed(CQVRWLock& lock, const SQVEntityList& list, const CQVAgent* agent,
                                  uint32_t timeoutMs) {
  if (agent == nullptr) return {};
  const CQVHold hold(lock, 0, timeoutMs);
  if (!hold.Held()) return {};
  for (CQVEntity* e = list.first; e != nullptr; e = e->next) {
    if (e == agent) return CQVEntityRef<CQVAgent>(static_cast<CQVAgent*>(e));
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------
// Small functions

int32_t QVBehaviourTypeOfEndedAgent(int32_t agentTypeCode) {
  struct Row {
    int32_t agentType;
    int32_t behaviourType;
  };
  static constexpr Row kRows[] = {{15, 16}, {16, 25}, {19, 27}, {22, 14}, {23, 15}, {24, 21}, {25, 44},
                                  {27, 6},  {28, 7},  {29, 11}, {30, 8},  {31, 9},  {32, 10}};
  for (const Row& r : kRows) {
    if (r.agentType == agentTypeCode) return r.behaviourType;
  }
  return kNoBehaviour;
}

int FillDisplayIdentity(SQVDisplayIdentity* record, int32_t value1, int32_t value2, int32_t value3,
                        int32_t value4, int32_t value5, int32_t value6, const char* addressText) {
  if (record == nullptr || value4 <= 0 || value5 <= 0) return 0;
  // Four numbers of at most three digits, each with its separator.
  constexpr size_t kLongest = 4 * 4;
  uint32_t address = 0;
  if (addressText != nullptr) {
    const size_t length = strnlen(addressText, kLongest + 1);
    size_t at = 0;
    bool ok = length <= kLongest;
    for (int part = 0; ok && part < 4; ++part) {
      uint32_t value = 0;
      size_t digits = 0;
      while (at < length && addressText[at] >= '0' && addressText[at] <= '9' && digits < 4) {
        value = value * 10 + static_cast<uint32_t>(addressText[at] - '0');
        ++at;
        ++digits;
      }
      if (digits == 0 || value >= 256) {
        ok = false;
        break;
      }
      address = (address << 8) | value;
      // The separator; the last number may end the text.
      if (at < length) {
        ++at;
      } else if (part < 3) {
        ok = false;
      }
    }
    if (!ok) address = 0;
  }
  record->address = address;
  const int32_t values[6] = {value1, value2, value3, value4, value5, value6};
  std::memcpy(record->values, values, sizeof(values));
  return 1;
}

bool LogInfoIfEnabled(const char* format, ...) {
  if (format == nullptr || QVGetLogLevel() <= 0) return false;
  va_list args;
  va_start(args, format);
  const int r = QVGetLogFile().WriteLineFormatted(0, format, args);
  va_end(args);
  return r == 1;
}

// ---------------------------------------------------------------------------
// Life cycle

CQVSA_IdleScheduler::CQVSA_IdleScheduler() : CQVSchedulerAgent(kQVTypeIdleScheduler) {
  for (int i = 0; i < kDataSetCount; ++i) {
    dataSetIds[i] = -1;
    dataSetSubscriptions[i] = nullptr;
  }
}

CQVSA_IdleScheduler::~CQVSA_IdleScheduler() {
  EmptyPending();
  pendingUpdates.Release();
  pendingRequests.Release();
  pendingHandOvers.Release();
  boardConsumers.Release();
  compoundIdMap.Release();
}

void CQVSA_IdleScheduler::EmptyPending() {
  pendingUpdates.Clear();
  pendingRequests.Clear();
  pendingHandOvers.Clear();
  pendingBoardOperations.Clear();
  boardEntries.Clear();
  boardConsumers.Clear();
}

int CQVSA_IdleScheduler::OnPreCreate(CQVParam* param) {
  // Refuses any other parameter with error 3.
  const CQVSAP_IdleCreate* idle = QVAcceptCreateParam<CQVSAP_IdleCreate>(param);
  if (idle == nullptr) return -1;
  agentEntries.clear();
  channelEntries.clear();
  idleOption = 0;
  if (const QVRunTimeEnvironement::SQVAppFrontendData* record = idle->frontend) {
    idleOption = record->idleOption;
    const uint32_t agents = std::min<uint32_t>(record->qAgentEntries, 4);
    const uint32_t channels = std::min<uint32_t>(record->qChannelEntries, 4);
    agentEntries.assign(record->agentEntries, record->agentEntries + agents);
    channelEntries.assign(record->channelEntries, record->channelEntries + channels);
  }
  frontendOption = idleOption;
  // The device lists must exist before the data sets subscribe to them.
  int32_t error = kQVErrNone;
  if (CreateOSInfoAgent(param->defaultTimeout, &error) != 1) {
    param->error = error;
    return -1;
  }
  return 1;
}

int CQVSA_IdleScheduler::CreateOSInfoAgent(uint32_t timeoutMs, int32_t* error) {
  SQVCoreState* const state = core;
  // An older one is stopped (cooperatively) and deleted first.
  {
    CQVEntityRef<CQVEntity> old;
    int32_t e = 0;
    if (state->entities.FindByName(&old, kQVNameOSInfo, &e, timeoutMs) == 1) {
      auto* agent = static_cast<CQVAgent*>(old.Get());
      bool removed = false;
      {
        const CQVHold hold(state->entities.lock, 1, timeoutMs);
        if (hold.Held()) removed = state->entities.list.RemoveAndDelete(agent);
      }
      if (removed) {
        QVQuitAgent(agent, timeoutMs, &e);
        agent->Destroy();
      }
    }
  }
  auto agent = CQVEntityRef<CQVIA_OSInfo>::Adopt(new (std::nothrow) CQVIA_OSInfo());
  if (!agent) {
    *error = kQVErrCreateAgent;
    return -1;
  }
  CQVIAP_OSInfo p;
  if (NameCreateParam(&p, kQVNameOSInfo, false) != 1) {
    *error = kQVErrNoUnifiedId;
    return -1;
  }
  if (agent->Create(&p) != 1) {
    *error = p.error;
    return -1;
  }
  SQVLinkEntry* entry = nullptr;
  int32_t e = 0;
  if (links.Add(&entry, agent.Get(), 0, timeoutMs, &e) != 1) {
    agent->Destroy();
    *error = e != kQVErrNone ? e : kQVErrRegisterEntity;
    return -1;
  }
  osInfoMade_ = true;
  SQVReplySlot slot(this);
  slot.payload = reinterpret_cast<void*>(kEnumerateAll);
  // An agent that ends or a core that aborts answers the start with 0.
  if (agent->PostRequest(kQVAgentReqActivate, timeoutMs, nullptr, nullptr) != 1 ||
      agent->PostRequest(kQVAgentReqStartSync, timeoutMs, nullptr, &slot) != 1 || slot.Result() != 1) {
    *error = kQVErrAgentRequest;
    return -1;
  }
  return 1;
}

int CQVSA_IdleScheduler::OnCreate(CQVParam* param) {
  const CQVSAP_IdleCreate* idle = QVAcceptCreateParam<CQVSAP_IdleCreate>(param);
  if (idle == nullptr) return -1;
  CQVDSP_AppFrontend appParam;
  if (const QVRunTimeEnvironement::SQVAppFrontendData* record = idle->frontend) {
    appParam.SetFrontend(record->hFrontendWnd, std::min<uint32_t>(record->qAgentEntries, 4), record->agentEntries,
                         std::min<uint32_t>(record->qChannelEntries, 4), record->channelEntries);
  }
  struct Made {
    int32_t slot;
    const char* name;
    CQVDataSet* dataSet;
    CQVDataSetCreateParam* param;
  };
  const Made made[] = {
      {kApp, "APP", new (std::nothrow) CQVDS_AppFrontend(), &appParam},
      {kResource, "MANAGE_RESOURCE", new (std::nothrow) CQVDS_LimitedResources(), nullptr},
      {kAbsResource, "MANAGE_ABSRESOURCE", new (std::nothrow) CQVDS_AbstractResources(), nullptr},
      {kIntern, "MANAGE_INTERN", new (std::nothrow) CQVDS_InternManage(), nullptr},
      {kActiveSubs, "IDLE_ACTIVESUBS", new (std::nothrow) CQVDS_ManageIdleSubs(), nullptr},
      {kProcDesc, "MANAGE_INTERN_PROCDESC", new (std::nothrow) CQVDS_InternProcDesc(), nullptr},
      {kImgCntBoard, "CURRENT_IMGCNTBOARD", new (std::nothrow) CQVDS_ImgCntBoard(), nullptr},
      {kContentCache, "CURRENT_CONTENTCACHE", new (std::nothrow) CQVDS_ContentCache(), nullptr},
  };
  bool ok = true;
  for (const Made& m : made) {
    if (!ok) {
      // Not made after a failure: only the object goes.
      if (m.dataSet != nullptr) m.dataSet->Release();
      continue;
    }
    int32_t error = kQVErrNone;
    CQVIO_Subscribe* subscription = QVMakeOwnDataSet(this, m.dataSet, m.name, &error, m.param);
    if (subscription == nullptr) {
      param->error = error;
      ok = false;
      continue;
    }
    dataSetSubscriptions[m.slot] = subscription;
    dataSetIds[m.slot] = subscription->pDataSet != nullptr ? subscription->pDataSet->id : -1;
  }
  if (!ok) return -1;
  // The device lists of the operating-system information agent.
  for (const auto& [slot, name] : {std::pair{kDevInfoIn, kQVInDevicesDataSetName},
                                   std::pair{kDevInfoOut, kQVOutDevicesDataSetName}}) {
    SQVSubscribeOptions none;
    CQVIO_Subscribe* subscription = nullptr;
    int32_t error = 0;
    if (QVSubscribeDataSetByName(core, &subscription, name, this, 0, &none, 0, &error, defaultTimeout) == 1) {
      dataSetSubscriptions[slot] = subscription;
      dataSetIds[slot] = subscription->pDataSet != nullptr ? subscription->pDataSet->id : -1;
    }
  }
  // A start request runs one cycle.
  trigger.SetMask(1);
  return 1;
}

int CQVSA_IdleScheduler::OnActivate(uint32_t* error, int64_t a, int64_t b) {
  (void)a;
  (void)b;
  if (error != nullptr) *error = kQVErrNone;
  const int r = BuildOutputDisplayList(1, 1);
  if (r != 1) return r;
  return RefreshInputDevices(1);
}

int CQVSA_IdleScheduler::BuildOutputDisplayList(int32_t, int32_t) { return 1; }
int CQVSA_IdleScheduler::RefreshInputDevices(int32_t) { return 1; }
int CQVSA_IdleScheduler::ProcessInbox() { return 1; }
int CQVSA_IdleScheduler::ApplyDeviceNames(int32_t) { return 1; }

int CQVSA_IdleScheduler::OnSuspend(uint32_t* error) {
  if (error != nullptr) *error = kQVErrNone;
  // The request waiting in "APP": its sender is released with 0.
  if (CQVIO_Subscribe* app = dataSetSubscriptions[kApp]; app != nullptr && app->LifeState() == 2) {
    if (QVReadLockSubscription(this, app) == 1) {
      SQVUMA_BehaviourRequest request{};
      if (app->Read(kQVReqFrontendRequest, &request) == 1 && request.pCompletion != nullptr) {
        request.pCompletion->Answer(0);
      }
      app->DiscardChanges();
      app->Unlock(0, 0);
    }
  }
  // The requests waiting in the inbox are dropped the same way.
  int r = 0;
  CQVIO_Subscribe* inbox = dataSetSubscriptions[kActiveSubs];
  if (inbox != nullptr && inbox->LifeState() == 2 && QVWriteLockSubscription(this, inbox) == 1) {
    r = inbox->Read(kQVReqBehaviourRequests, &pendingRequests);
    inbox->DiscardChanges();
    inbox->Unlock(0, 0);
  } else {
    r = -1;
  }
  for (SQVUMA_BehaviourRequest& request : pendingRequests) {
    if (request.pCompletion != nullptr) request.pCompletion->Answer(0);
  }
  pendingRequests.Clear();
  return r;
}

int CQVSA_IdleScheduler::OnClose(uint32_t timeoutMs) {
  SQVReplySlot slot(this);
  if (slot.event) {
    // Requests waiting for an answer are answered 0; the rest keep their
    // order.
    std::vector<SQVReplySlot*> dropped;
    {
      std::unique_lock<SQVQueueGuard> hold;
      if (LockQueue(hold, /*evenIfClosed=*/true)) {
        queue.RemoveIf([&](const SQVAgentMsg& m) {
          if (!QVIsSyncRequest(m.code) || m.pointer == nullptr) return false;
          dropped.push_back(static_cast<SQVReplySlot*>(m.pointer));
          return true;
        });
      }
    }
    for (SQVReplySlot* s : dropped) s->Answer(0);
    core->agents.Broadcast(kQVAgentReqSuspendSync, &slot, timeoutMs, this);
    slot.Reset();
    SendToInputAgents(kQVAgentReqSuspendSync, &slot, /*ownedOnly=*/false);
  }
  const int a = core->agents.UnregisterAll(timeoutMs);
  const int b = StopInputAgents(timeoutMs);
  osInfoMade_ = false;
  guiService = nullptr;
  runBehaviour = 0;
  EmptyPending();
  slot.Close();
  return std::min(a, b);
}

int CQVSA_IdleScheduler::StopInputAgents(uint32_t timeoutMs) {
  SQVEntityRegistry& registry = core->entities;
  if (registry.ready != 1) return 0;
  for (;;) {
    CQVEntityRef<CQVAgent> agent;
    {
      const CQVHold hold(registry.lock, 1, timeoutMs);
      if (!hold.Held()) return -1;
      CQVEntity* first = registry.list.first;
      if (first == nullptr) return 1;
      registry.list.Remove(first);
      // The list's reference passes to this one.
      agent = CQVEntityRef<CQVAgent>::Adopt(static_cast<CQVAgent*>(first));
    }
    int32_t error = 0;
    // Asked to quit; one that does not end in time is abandoned, not killed.
    QVQuitAgent(agent.Get(), timeoutMs, &error);
    agent->Destroy();
  }
}

int CQVSA_IdleScheduler::OnDestroy() {
  // A scheduler that was not closed still takes down what its creation
  // started.
  if (core != nullptr && osInfoMade_) StopInputAgents(defaultTimeout);
  osInfoMade_ = false;
  for (int i = 0; i < kDataSetCount; ++i) {
    dataSetIds[i] = -1;
    dataSetSubscriptions[i] = nullptr;
  }
  guiService = nullptr;
  runBehaviour = 0;
  runMode = 2;
  frontendOption = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Requests

int CQVSA_IdleScheduler::HandleRequest(uint32_t* error, int32_t* result, int32_t cycleFlag, int32_t code,
                                       void* pointer) {
  if (error != nullptr) *error = kQVErrNone;
  if (result != nullptr) *result = 1;
  if (cycleFlag != 0 && (code == kQVAgentReqStart || code == kQVAgentReqStartSync)) {
    if (step != 0) return 1;
    const int r = StartSequence();
    if (result != nullptr) *result = r;
    return 1;
  }
  if (QVSyncPayloadMissing(code, pointer)) {
    if (result != nullptr) *result = -1;
    return 1;
  }
  auto* agent = static_cast<CQVAgent*>(pointer);
  switch (code) {
    case kQVAgentReqStepFinished:
    case kQVAgentReqStepFailed:
    case kQVAgentReqStepCrashed:
      // The watcher ended: the next start request replaces it. The root
      // itself goes on.
      ResetStep();
      return 1;
    case kQVIdleReqInbox:
      ProcessInbox();
      return 1;
    case kQVIdleReqApplyNames:
      ApplyDeviceNames(1);
      return 1;
    case kQVAgentReqDataSetChanged: {
      auto* s = static_cast<CQVIO_Subscribe*>(pointer);
      if (s != nullptr && s->IsLocked()) s->Unlock(0, 0);
      return 1;
    }
    case kQVAgentReqSchedulerFinished:
    case kQVAgentReqSchedulerFailed:
    case kQVAgentReqSchedulerCrashed:
      return agent != nullptr ? EndedSchedulerAgent(agent) : 1;
    case kQVAgentReqInputFinished:
    case kQVAgentReqInputFailed:
    case kQVAgentReqInputCrashed:
      return agent != nullptr ? EndedInputAgent(agent) : 1;
    case kQVAgentReqChildCrashed:
      return agent != nullptr ? EndedChildAgent(agent) : 1;
    default:
      return 1;
  }
}

// ---------------------------------------------------------------------------
// The start

int CQVSA_IdleScheduler::StartSequence() {
  RemoveWatcher();
  if (CreateWatcher() != 1) return -1;
  if (guiService == nullptr && CreateGUIService() != 1) return -1;
  SetStep(1, 0);
  return 1;
}

void CQVSA_IdleScheduler::RemoveWatcher() {
  if (childSet.state.load(std::memory_order_acquire) != 1) return;
  CQVEntityRef<CQVAgent> watcher;
  {
    const CQVHold hold(childSet.lock, 0, platform::kernel::kInfinite);
    if (!hold.Held()) return;
    for (CQVEntity* e = childSet.children.first; e != nullptr; e = e->next) {
      auto* child = static_cast<CQVAgent*>(e);
      if (child->typeCode == kQVTypeManageIdleDS) {
        watcher = CQVEntityRef<CQVAgent>(child);
        break;
      }
    }
  }
  if (!watcher) return;
  int32_t error = 0;
  // Unlinked and asked to quit; a thread that does not end is abandoned.
  if (childSet.RemoveChild(watcher.Get(), defaultTimeout, &error) == -1 && error == kQVErrAgentNotFound) return;
  ForgetQueuedReports(watcher.Get());
  watcher->Destroy();
}

int CQVSA_IdleScheduler::CreateWatcher() {
  QVRegisterIdleSchedulerClasses();
  CQVEntityRef<CQVProcessAgent> watcher = QVNewProcessAgent(kQVTypeManageIdleDS);
  if (!watcher) return -1;
  CQVPAP_ManageIdleDS p;
  if (NameCreateParam(&p, QVAgentTypeName(kQVTypeManageIdleDS), true) != 1) return -1;
  p.idApp = dataSetIds[kApp];
  p.idResource = dataSetIds[kResource];
  p.idAbsResource = dataSetIds[kAbsResource];
  p.idIntern = dataSetIds[kIntern];
  p.idActiveSubs = dataSetIds[kActiveSubs];
  p.idImgCntBoard = dataSetIds[kImgCntBoard];
  p.idDevInfoIn = dataSetIds[kDevInfoIn];
  p.idDevInfoOut = dataSetIds[kDevInfoOut];
  if (watcher->Create(&p) != 1) {
    LogPrintf(0, 2, "The idle scheduler's data-set watcher could not be created (error %i).", p.error);
    return -1;
  }
  int32_t error = 0;
  if (childSet.AddChild(watcher.Get(), &error) != 1) {
    watcher->Destroy();
    return -1;
  }
  // It stays a child even when it does not start.
  return childSet.StartAll(defaultTimeout) == 1 ? 1 : -1;
}

int CQVSA_IdleScheduler::CreateGUIService() {
  auto service = CQVEntityRef<CQVSA_GUIService>::Adopt(new (std::nothrow) CQVSA_GUIService());
  if (!service) return -1;
  CQVSAP_GUIService p;
  if (NameCreateParam(&p, "SA_GUIService", false) != 1) return -1;
  p.value = 1;
  if (service->Create(&p) != 1) return -1;
  int32_t error = 0;
  if (core->agents.Register(service.Get(), &error, 0, defaultTimeout) != 1) {
    service->Destroy();
    return -1;
  }
  if (service->PostRequest(kQVAgentReqActivate, defaultTimeout, nullptr, nullptr) != 1 ||
      service->PostRequest(kQVAgentReqStart, defaultTimeout, nullptr, nullptr) != 1) {
    core->agents.Unregister(service.Get(), &error, defaultTimeout);
    service->Destroy();
    return -1;
  }
  guiService = service.Get();
  QVPostControlMessage(kQVMsgBehaviourStarted, kQVBehaviourSuccess | kQVBehaviourGUIService, service->id);
  return 1;
}

// ---------------------------------------------------------------------------
// Ended agents

int CQVSA_IdleScheduler::EndedSchedulerAgent(CQVAgent* pointer) {
  CQVEntityRef<CQVAgent> agent = FindListed(core->agents.lock, core->agents.agents, pointer, defaultTimeout);
  if (!agent || agent.Get() == this) return 1;
  int32_t error = 0;
  // Stops it and tells the control interface (1070).
  if (core->agents.Unregister(agent.Get(), &error, defaultTimeout) != 1) return 1;
  const int32_t behaviour = QVBehaviourTypeOfEndedAgent(agent->typeCode);
  const int32_t id = agent->id;
  for (int32_t slot : {kIntern, kActiveSubs, kProcDesc, kContentCache}) {
    CQVIO_Subscribe* s = dataSetSubscriptions[slot];
    if (s == nullptr || s->LifeState() != 2 || QVWriteLockSubscription(this, s) != 1) continue;
    s->Write(kQVReqForgetAgent, agent.Get());
    s->DiscardChanges();
    s->Unlock(0, 0);
  }
  if (agent.Get() == guiService) guiService = nullptr;
  return FinishEndedAgent(agent.Get(), behaviour, id);
}

int CQVSA_IdleScheduler::EndedInputAgent(CQVAgent* pointer) {
  CQVEntityRef<CQVAgent> agent = FindListed(core->entities.lock, core->entities.list, pointer, defaultTimeout);
  if (!agent) return 1;
  int32_t error = 0;
  if (core->entities.Unregister(agent.Get(), &error, defaultTimeout) != 1) return 1;
  ForgetAgentEntries(agent.Get());
  return FinishEndedAgent(agent.Get(), kNoBehaviour, agent->id);
}

int CQVSA_IdleScheduler::EndedChildAgent(CQVAgent* pointer) {
  CQVEntityRef<CQVAgent> agent = FindListed(childSet.lock, childSet.children, pointer, defaultTimeout);
  if (!agent) return 1;
  int32_t error = 0;
  if (childSet.RemoveChild(agent.Get(), defaultTimeout, &error) == -1 && error == kQVErrAgentNotFound) return 1;
  ForgetAgentEntries(agent.Get());
  ReleaseAgent(agent.Get());
  ForgetQueuedReports(agent.Get());
  agent->Destroy();
  return 1;
}

void CQVSA_IdleScheduler::ForgetQueuedReports(CQVAgent* agent) {
  // Reports still queued about an agent that is deleted now would name
  // whatever is made at its address next.
  for (uint32_t code : {kQVAgentReqSchedulerFinished, kQVAgentReqInputFinished, kQVAgentReqSchedulerFailed,
                        kQVAgentReqInputFailed, kQVAgentReqSchedulerCrashed, kQVAgentReqInputCrashed,
                        kQVAgentReqChildCrashed, kQVAgentReqStepFinished, kQVAgentReqStepFailed,
                        kQVAgentReqStepCrashed}) {
    RemoveQueuedRequests(code, agent);
  }
}

void CQVSA_IdleScheduler::ForgetAgentEntries(CQVAgent* agent) {
  for (uint64_t i = 0; i < pendingHandOvers.count;) {
    if (pendingHandOvers[i].agent == agent) {
      pendingHandOvers.RemoveAt(i);
    } else {
      ++i;
    }
  }
  for (SQVSubscriptionNodeList* list : {&pendingBoardOperations, &boardEntries}) {
    for (SQVSubscriptionNode* n = list->first; n != nullptr;) {
      SQVSubscriptionNode* const next = n->next;
      if (n->agent == agent) list->Remove(n);
      n = next;
    }
  }
  for (uint64_t i = 0; i < boardConsumers.count;) {
    if (boardConsumers[i] == agent) {
      boardConsumers.RemoveAt(i);
    } else {
      ++i;
    }
  }
}

int CQVSA_IdleScheduler::FinishEndedAgent(CQVAgent* agent, int32_t behaviourType, int32_t id) {
  ReleaseAgent(agent);
  if (core->environment.IsReady()) {
    // Every other agent drops what it holds of the ended one (the slot's
    // sender).
    SQVReplySlot slot(agent);
    if (slot.event) {
      core->agents.Broadcast(kQVAgentReqRelease, &slot, defaultTimeout, this);
      slot.Reset();
      SendToInputAgents(kQVAgentReqRelease, &slot, /*ownedOnly=*/true);
    }
  }
  ForgetQueuedReports(agent);
  agent->Destroy();
  if (behaviourType != kNoBehaviour && id >= 0) {
    const uint64_t wParam = kQVBehaviourSuccess + static_cast<uint64_t>(behaviourType);
    QVPostControlMessage(kQVMsgBehaviourEnded, wParam, id);
    QVPostFrontendMessage(kQVMsgBehaviourEnded, wParam, id);
  }
  return 1;
}

void CQVSA_IdleScheduler::SendToInputAgents(uint32_t code, SQVReplySlot* slot, bool ownedOnly) {
  SQVEntityRegistry& registry = core->entities;
  if (registry.ready != 1) return;
  std::vector<CQVEntityRef<CQVAgent>> targets;
  {
    const CQVHold hold(registry.lock, 0, defaultTimeout);
    if (!hold.Held()) return;
    for (CQVEntity* e = registry.list.first; e != nullptr; e = e->next) {
      auto* a = static_cast<CQVAgent*>(e);
      if (a == this || a->LifeState() != 2 || a->Activation() != 2) continue;
      if (a->kind != CQVAgent::kKindInput && a->kind != CQVAgent::kKindProcess) continue;
      if (ownedOnly && a->owner.load(std::memory_order_acquire) == nullptr) continue;
      targets.emplace_back(a);
    }
  }
  // Posted after the registry's lock was released.
  for (const auto& target : targets) {
    target->PostRequest(code, defaultTimeout, nullptr, slot);
    slot->Reset();
  }
}

// ---------------------------------------------------------------------------


CQVSchedulerAgent* QVNewIdleScheduler() {
  QVRegisterIdleSchedulerClasses();
  return new (std::nothrow) CQVSA_IdleScheduler();
}
