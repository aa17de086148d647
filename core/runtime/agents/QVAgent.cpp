#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/runtime/agents/QVAgentRegistrySeam.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/sync/QVHold.h"

namespace pk = platform::kernel;

namespace {

void* IdPointer(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }

}  // namespace

// ---------------------------------------------------------------------------
// Construction and reset

CQVAgent::CQVAgent(int32_t kindValue, int32_t typeCodeValue)
    : CQVEntity(kClassAgent, kindValue, typeCodeValue) {
  ResetAgent();
}

CQVAgent::~CQVAgent() {
  // Only the last reference deletes an agent and a running thread holds one,
  // so no thread can reach it now (unless this is that thread's own last
  // release, after which it touches nothing). Nothing is left for a sender to
  // wait on, and no data set keeps a subscription of this agent.
  trigger.ClearKeepMask();
  FlushQueue(0, true);
  for (CQVEntity* e = subscriptions.list.first; e != nullptr; e = e->next) {
    if (e->LifeState() == 2) e->Close(0);
  }
  subscriptions.Clear();
  links.Destroy();
  forwards.Destroy();
  queueSignal.Destroy();
  queueGuard.Destroy();
}

void CQVAgent::ResetAgent() {
  step = 0;
  previousStep = 0;
  resultValue.store(0, std::memory_order_release);
  if (kind == kKindScheduler && id >= 0) {
    if (const auto seam = QVGetAgentRegistrySeam()) seam->StepChanged(this, 0, 0);
  }
  derivedWord = 0;
  owner.store(nullptr, std::memory_order_release);
  trigger.Clear();
  derivedWord64 = 0;
  derivedWord64Reset = 0;
  ended.store(0, std::memory_order_release);
  period.store(kDefaultPeriodMs, std::memory_order_release);
  loopWaitTimeout = pk::kInfinite;
  idleRequest = SQVAgentMsg{};
}

// ---------------------------------------------------------------------------
// Hooks and default slots

int CQVAgent::OnSuspend(uint32_t*) { return 1; }
int CQVAgent::OnActivate(uint32_t*, int64_t, int64_t) { return 1; }
int CQVAgent::OnReleaseAgent(CQVAgent*) { return 1; }
int CQVAgent::OnForgetAgent(CQVAgent*) { return 1; }
int32_t CQVAgent::GetPeriod() { return 0; }

int CQVAgent::HandleRequest(uint32_t* error, int32_t*, int32_t, int32_t, void*) {
  QVSetError(error, 8u);  // "Wrong entity due to action."
  return -1;
}

int CQVAgent::Run(int32_t* loopResult, uint32_t* error) {
  if (loopResult != nullptr) *loopResult = -2;
  QVSetError(error, 8u);
  return -1;
}

// ---------------------------------------------------------------------------
// Life cycle

int CQVAgent::Create(CQVParam* param) {
  if (param != nullptr && ThreadAlive()) {
    // A thread of an earlier life still runs (it was abandoned).
    param->error = kQVErrEntityWrongState;
    return 0;
  }
  const int r = CQVEntity::Create(param);
  if (r != 1) return r;
  ResetAgent();
  auto fail = [&](int32_t code) {
    param->error = code;
    Destroy();
    return -1;
  };
  auto* p = dynamic_cast<CQVAgentCreateParam*>(param);
  if (param->kind != CQVParam::kAgent || p == nullptr) return fail(3);
  if (p->Check() != 1) return fail(13);
  const pk::EventHandle gateEvent = gate.Handle();
  if (queueGuard.Create() != 1) return fail(25);
  if (queueSignal.Create(gateEvent, /*manualReset=*/true, /*initiallySignalled=*/true) != 1) return fail(26);
  subscriptions.state = 1;
  subscriptions.owner = this;
  if (links.state == 1 || forwards.state == 1) return fail(31);
  links.state = 1;
  links.owner = this;
  forwards.state = 1;
  forwards.owner = this;
  owner.store(p->pOwner, std::memory_order_release);
  for (uint64_t i = 0; i < p->dataSets.count; ++i) {
    if (subscriptions.Subscribe(p->dataSets[i], &p->options[i], 0, &param->error) != 1) {
      Destroy();
      return -1;
    }
  }
  return 1;
}

int CQVAgent::Open(int32_t* error) {
  if (LifeState() != 1) {
    QVSetError(error, kQVErrEntityWrongState);
    return 0;
  }
  QVSetError(error, kQVErrNone);
  if (const pk::EventHandle e = gate.Handle()) e->Reset();
  TakeChangeStamp();
  if (subscriptions.state != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -1;
  }
  if (subscriptions.owner == nullptr || subscriptions.owner->core == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return -1;
  }
  for (CQVDataSet* ds : subscriptions.ownDataSets) {
    if (ds == nullptr || ds->LifeState() != 1) continue;
    SQVEntityRegistry* registry = QVDataSetRegistry(core);
    if (registry == nullptr || registry->ready != 1) {
      QVSetError(error, kQVErrAreaNotInitialized);
      return -1;
    }
    const CQVHold hold(registry->lock, 1, subscriptions.owner->defaultTimeout);
    if (!hold.Held()) {
      QVSetError(error, kQVErrRegisterEntity);
      return -1;
    }
    if (registry->list.FindByName(ds->name) != nullptr) {
      QVSetError(error, kQVErrEntityName);
      return -1;
    }
    if (ds->Open(nullptr) != 1) {
      QVSetError(error, kQVErrRegisterEntity);
      return -1;
    }
    ds->AddRef();
    registry->list.PushBack(ds);
  }
  for (CQVEntity* e = subscriptions.list.first; e != nullptr; e = e->next) {
    if (e->LifeState() == 1 && e->Open(nullptr) != 1) {
      QVSetError(error, kQVErrRegisterEntity);
      return -1;
    }
  }
  // A queue left from an earlier life: its senders are answered, never
  // forgotten.
  FlushQueue(defaultTimeout, false);
  trigger.ClearKeepMask();
  ResetStep();
  derivedWord = 0;
  busy.store(0, std::memory_order_release);
  period.store(kDefaultPeriodMs, std::memory_order_release);
  loopWaitTimeout = pk::kInfinite;
  idleRequest = SQVAgentMsg{};
  return 1;
}

int CQVAgent::OpenWithHook(int32_t* error) {
  if (CQVAgent::Open(error) != 1) return LifeState() != 1 ? 0 : -1;
  int h;
  try {
    h = OnOpen(error);
  } catch (...) {
    QVSetError(error, kQVErrUndefined);
    return -1;
  }
  if (h != 1) return -1;
  SetActivation(0);
  SetLifeState(2);
  return 1;
}

int CQVAgent::Suspend(uint32_t* error) {
  SetActivation(1);
  int r1 = 1;
  int32_t e = 0;
  if (subscriptions.DisarmAll(&e) == -1) {
    QVSetError(error, 58u);  // "Error apppeared on data abonement interface."
    r1 = -1;
  }
  int r2;
  try {
    r2 = OnSuspend(error);
  } catch (...) {
    QVSetError(error, 138u);
    r2 = -1;
  }
  busy.store(0, std::memory_order_release);
  trigger.ClearKeepMask();
  loopWaitTimeout = pk::kInfinite;
  idleRequest = SQVAgentMsg{};
  return std::min(r1, r2);
}

int CQVAgent::Activate(uint32_t* error, int64_t a, int64_t b) {
  reported = 0;
  releaseContinues = 0;
  derivedWord64 = 0;
  busy.store(0, std::memory_order_release);
  try {
    if (OnActivate(error, a, b) != 1) return -1;
  } catch (...) {
    QVSetError(error, 138u);
    return -1;
  }
  if (subscriptions.state != 1) {
    QVSetError(error, 12u);
    return -1;
  }
  QVSetError(error, 0u);
  if (subscriptions.ArmAll() != 1) {
    subscriptions.DisarmAll(nullptr);
    QVSetError(error, 58u);
    return -1;
  }
  SetActivation(2);
  return 1;
}

int CQVAgent::ReleaseAgent(CQVAgent* agent) {
  if (agent == nullptr) return 0;
  const bool active = Activation() == 2;
  int r = 1;
  if (active) {
    try {
      const int h = OnReleaseAgent(agent);
      r = h > 1 ? 1 : h;
    } catch (...) {
      r = -1;
    }
  }
  int part = 0;
  if (subscriptions.state == 1 && agent != this) {
    subscriptions.RemoveProvider(agent);
    for (CQVEntity* e = subscriptions.list.first; e != nullptr;) {
      auto* s = static_cast<CQVIO_Subscribe*>(e);
      e = e->next;
      const int32_t st = s->LifeState();
      if ((st == 1 || st == 2) && s->pDataSet != nullptr && s->pDataSet->owner == agent) {
        subscriptions.Unsubscribe(&s, defaultTimeout, nullptr);
      }
    }
    part = 1;
  }
  r = std::min(r, part);
  for (CQVArrayT<SQVLinkEntry>* arr : {&links.inputs, &links.schedulers}) {
    for (uint64_t i = 0; i < arr->count; ++i) {
      if ((*arr)[i].agent == agent) {
        if (arr->RemoveAt(i) != 1) r = -1;
        break;
      }
    }
  }
  if (owner.load(std::memory_order_acquire) == agent) {
    if (const CQVEventHold hold(lock, defaultTimeout); hold.Held()) {
      CQVAgent* expected = agent;
      owner.compare_exchange_strong(expected, nullptr);
    }
  }
  // Notifications of subscriptions that are gone or closed are stale now.
  if (std::unique_lock<SQVQueueGuard> hold; LockQueue(hold, /*evenIfClosed=*/false)) {
    queue.RemoveIf([&](const SQVAgentMsg& m) {
      if (m.code != kQVAgentReqDataSetChanged) return false;
      if (m.pointer == nullptr) return true;
      for (CQVEntity* e = subscriptions.list.first; e != nullptr; e = e->next) {
        if (e == m.pointer) return e->LifeState() != 2;
      }
      return true;
    });
  }
  if (active) {
    try {
      if (OnForgetAgent(agent) < 0) r = -1;
    } catch (...) {
      r = -1;
    }
  }
  return r;
}

bool CQVAgent::TakeWasOpen() { return closeOwedOpen_.exchange(false) || LifeState() == 2; }
bool CQVAgent::TakeWasActive() { return closeOwedActive_.exchange(false) || Activation() == 2; }

int CQVAgent::CloseIfOpen(uint32_t timeoutMs) {
  const bool wasOpen = TakeWasOpen();
  const bool wasActive = TakeWasActive();
  int r = 1;
  if (!wasOpen) return r;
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
  return r;
}

int CQVAgent::DoTerminate(uint32_t timeoutMs) {
  // 1. Subscriptions.
  int r1 = 0;
  if (subscriptions.state == 1) {
    r1 = 1;
    for (CQVEntity* e = subscriptions.list.first; e != nullptr; e = e->next) {
      if (e->Close(timeoutMs) != 1) r1 = -1;
    }
  }
  // 2. The agents this agent owns through its links are released (17).
  int r2 = 0;
  if (links.state == 1) {
    if (core == nullptr) {
      r2 = -1;
    } else {
      SQVReplySlot slot(this);
      if (!slot.event) {
        r2 = -1;
      } else {
        r2 = 1;
        for (int which = 0; which < 2; ++which) {
          const CQVArrayT<SQVLinkEntry>& arr = which == 0 ? links.inputs : links.schedulers;
          for (const SQVLinkEntry& entry : arr) {
            if (entry.ownerFlag == 0) continue;
            CQVEntityRef<CQVAgent> target;
            if (which == 0) {
              if (SQVEntityRegistry* reg = QVEntityRegistry(core))
                reg->FindById(&target, entry.agentId, nullptr, timeoutMs);
            } else {
              QVFindRegisteredAgent(entry.agentId, timeoutMs, &target);
            }
            if (target && target.Get() != this && target->LifeState() == 2) {
              target->PostRequest(kQVAgentReqRelease, timeoutMs, nullptr, &slot);
              slot.Reset();
            }
          }
        }
        links.inputs.Clear();
        links.schedulers.Clear();
      }
    }
  }
  // 3. Forward table.
  forwards.Clear();
  // 4. Own data sets leave the data-set registry and close.
  int r4 = 0;
  if (subscriptions.state == 1) {
    r4 = 1;
    for (CQVDataSet* ds : subscriptions.ownDataSets) {
      if (ds == nullptr || ds->LifeState() != 2) continue;
      SQVEntityRegistry* registry = QVDataSetRegistry(core);
      bool removed = false;
      if (registry != nullptr && registry->ready == 1) {
        const CQVHold hold(registry->lock, 1, timeoutMs);
        removed = hold.Held() && registry->list.Remove(ds);
      }
      ds->Close(timeoutMs);
      if (removed) {
        ds->Release();  // the registry's reference
      } else {
        r4 = -1;
      }
    }
  }
  // 5. to 7.
  trigger.ClearKeepMask();
  CQVEntity::Close(timeoutMs);
  FlushQueue(timeoutMs, false);
  const int r = std::min({r1, r2, r4});
  resultValue.store(r == 1 ? 0 : 44, std::memory_order_release);  // "Error during agent termnation."
  return r;
}

int CQVAgent::DoDestroy() {
  for (CQVEntity* e = subscriptions.list.first; e != nullptr; e = e->next) {
    if (e->LifeState() == 2) e->Close(0);
  }
  subscriptions.Clear();
  trigger.ClearKeepMask();
  links.Destroy();
  forwards.Destroy();
  FlushQueue(0, true);
  queueGuard.Destroy();
  queueSignal.Destroy();
  ResetAgent();
  const int r = CQVEntity::Destroy();
  resultValue.store(r == 1 ? 0 : 45, std::memory_order_release);  // "Error during destruction of agent."
  return r;
}

bool CQVAgent::LockWork(std::unique_lock<CQVWorkLock>& work, uint32_t timeoutMs) {
  if (timeoutMs == pk::kInfinite) {
    work.lock();
    return true;
  }
  return work.try_lock_for(std::chrono::milliseconds(timeoutMs));
}

int CQVAgent::Terminate(uint32_t timeoutMs) {
  std::unique_lock<CQVWorkLock> work(workMutex_, std::defer_lock);
  if (OnAgentThread()) {
    work.lock();
    return DoTerminate(timeoutMs);
  }
  const bool alive = ThreadAlive();
  if (alive) {
    // The loop stops taking requests before its state is torn down.
    SetGateEvent();
  }
  if (!LockWork(work, alive ? timeoutMs : pk::kInfinite)) {
    CloseBesideThread(timeoutMs);
    return -1;
  }
  return DoTerminate(timeoutMs);
}

int CQVAgent::Destroy() {
  const pk::ThreadHandle running = ThreadHandle();
  if (running && running->IsRunning() && !OnAgentThread()) {
    // Where the system kills the thread, it is abandoned.
    AbandonThread(running);
  }
  {
    std::lock_guard lock(threadMutex_);
    if (thread_ && !thread_->IsRunning()) thread_.reset();
  }
  std::unique_lock<CQVWorkLock> work(workMutex_, std::defer_lock);
  if (OnAgentThread() || !ThreadAlive()) {
    work.lock();
  } else if (!work.try_lock()) {
    // The abandoned thread is inside a request: it destroys the agent itself
    // on its way out (or the last release does).
    destroyOwed_.store(true, std::memory_order_release);
    return 1;
  }
  return DoDestroy();
}

// ---------------------------------------------------------------------------
// Thread

pk::ThreadHandle CQVAgent::ThreadHandle() const {
  std::lock_guard lock(threadMutex_);
  return thread_;
}

pk::ThreadHandle CQVAgent::AbandonedThread() const {
  std::lock_guard lock(threadMutex_);
  return abandoned_;
}

bool CQVAgent::ThreadAlive() const {
  std::lock_guard lock(threadMutex_);
  return (thread_ && thread_->IsRunning()) || (abandoned_ && abandoned_->IsRunning());
}

bool CQVAgent::OnAgentThread() const {
  const uint64_t t = threadId.load(std::memory_order_acquire);
  return t != 0 && t == pk::CurrentThreadId();
}

int CQVAgent::StartThread() {
  if (LifeState() != 2 || ThreadAlive()) return 0;
  {
    std::lock_guard lock(threadMutex_);
    thread_.reset();
    abandoned_.reset();
  }
  threadId.store(0, std::memory_order_release);
  threadPriority = 0;
  threadPriorityResult = 0;
  resultValue.store(0, std::memory_order_release);
  // The thread holds its own reference: the agent outlives it.
  CQVEntityRef<CQVAgent> self(this);
  pk::ThreadHandle handle = pk::StartThread(
      [self]() mutable -> uint32_t {
        const uint32_t code = ThreadProc(self.Get());
        self.Reset();
        return code;
      },
      name);
  if (!handle) {
    Terminate(defaultTimeout);
    return -1;
  }
  {
    std::lock_guard lock(threadMutex_);
    thread_ = handle;
  }
  threadId.store(handle->Id(), std::memory_order_release);
  return 1;
}

uint32_t CQVAgent::ThreadProc(CQVAgent* agent) {
  if (agent == nullptr) return 0xFFFFFFFFu;
  agent->threadId.store(pk::CurrentThreadId(), std::memory_order_release);
  uint32_t exitCode = 0;
  // Nothing escapes the thread's entry function.
  try {
    std::unique_lock<CQVWorkLock> work(agent->workMutex_);
    agent->loopHoldsWork_ = true;
    const uint32_t t = agent->defaultTimeout;
    agent->ended.store(0, std::memory_order_release);
    int32_t loopResult = -2;
    uint32_t error = 0;
    bool crashed = false;
    try {
      agent->Run(&loopResult, &error);
    } catch (...) {
      crashed = true;
    }
    agent->Terminate(t);
    if (!crashed) {
      exitCode = error;
    } else {
      agent->ended.store(0, std::memory_order_release);
      CQVEntityRef<CQVAgent> receiver;
      int32_t code = 0;
      if (agent->kind == kKindInput || agent->kind == kKindScheduler) {
        code = agent->kind == kKindInput ? kQVAgentReqInputCrashed : kQVAgentReqSchedulerCrashed;
        QVFindIdleAgent(t, &receiver);
      } else if (agent->kind == kKindProcess) {
        // The owner is no counted reference: the report goes out under the
        // mutex that detaching it takes.
        if (agent->LifeState() != 0 && agent->owner.load(std::memory_order_acquire) != agent)
          agent->PostToOwner(kQVAgentReqStepCrashed, agent);
      }
      if (receiver && receiver.Get() != agent) receiver->PostRequest(code, t, nullptr, agent);
      exitCode = kQVExitCrashed;
    }
    if (agent->destroyOwed_.exchange(false)) agent->DoDestroy();
    agent->loopHoldsWork_ = false;
  } catch (...) {
    exitCode = kQVExitCrashed;
  }
  return exitCode;
}

int CQVAgent::WaitThreadEnd(uint32_t timeoutMs) {
  const pk::ThreadHandle h = ThreadHandle();
  if (!h) return 1;
  if (OnAgentThread()) return 0;
  const uint32_t r = pk::WaitOne(*h, timeoutMs);
  if (r == pk::kWaitObject0) return 1;
  return r == pk::kWaitTimeout ? 0 : -2;
}

void CQVAgent::CloseBesideThread(uint32_t timeoutMs) {
  if (LifeState() == 2) closeOwedOpen_.store(true, std::memory_order_release);
  if (Activation() == 2) closeOwedActive_.store(true, std::memory_order_release);
  CQVEntity::Close(timeoutMs);
  // The forward table empties now, as a close does: its installer takes the
  // entries of a closed host for gone and may free their targets.
  forwards.Clear();
  FlushQueue(timeoutMs, false);
}

void CQVAgent::AbandonThread(const pk::ThreadHandle& thread) {
  {
    std::lock_guard lock(threadMutex_);
    if (thread_ == thread) thread_.reset();
    abandoned_ = thread;
  }
  {
    // The owner stops being one: it may be freed before the thread returns.
    const std::lock_guard hold(ownerPostMutex_);
    owner.store(nullptr, std::memory_order_release);
  }
  SetGateEvent();
  std::unique_lock<CQVWorkLock> work(workMutex_, std::try_to_lock);
  if (work.owns_lock()) {
    DoTerminate(defaultTimeout);
  } else {
    CloseBesideThread(defaultTimeout);
  }
}

int CQVAgent::CloseThread(int32_t* exitCode) {
  const pk::ThreadHandle h = ThreadHandle();
  if (!h) return 1;
  if (!h->IsRunning()) {
    if (exitCode != nullptr) *exitCode = static_cast<int32_t>(h->ExitCode());
    std::lock_guard lock(threadMutex_);
    if (thread_ == h) thread_.reset();
    return 1;
  }
  if (h->Id() == pk::CurrentThreadId()) return -1;
  if (exitCode != nullptr) *exitCode = kQVExitAbandoned;
  AbandonThread(h);
  return 1;
}

CQVAgent* CQVAgent::GetOwner(uint32_t timeoutMs) {
  if (LifeState() == 0) return nullptr;
  const CQVEventHold hold(lock, timeoutMs);
  if (!hold.Held()) return nullptr;
  return owner.load(std::memory_order_acquire);
}

int QVStopAgent(CQVAgent* agent, uint32_t timeoutMs, int32_t* error) {
  if (agent == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return 0;
  }
  QVSetError(error, kQVErrNone);
  const CQVEntityRef<CQVAgent> held(agent);
  if (agent->LifeState() == 2 && agent->Activation() > 0) {
    int t = 1;
    if (agent->PostRequest(kQVAgentReqQuit, timeoutMs, nullptr, nullptr) != 1) {
      t = agent->Terminate(timeoutMs);
    } else if (agent->WaitThreadEnd(timeoutMs) == 0) {
      t = agent->Terminate(timeoutMs);
    }
    if (t != 1) QVSetError(error, kQVErrAgentTermination);
  } else if (agent->LifeState() == 2) {
    const int t = agent->Terminate(timeoutMs);
    agent->WaitThreadEnd(timeoutMs);
    if (t != 1) QVSetError(error, kQVErrAgentTermination);
  } else {
    agent->WaitThreadEnd(timeoutMs);
  }
  return agent->CloseThread(error);
}

// ---------------------------------------------------------------------------
// State and progress

int CQVAgent::SetActivation(int32_t value) {
  if (value < 0 || value > 2) return 0;
  if (activation.exchange(value, std::memory_order_acq_rel) == value) return 0;
  if (kind == kKindScheduler && id >= 0) {
    if (const auto seam = QVGetAgentRegistrySeam()) seam->StateChanged(this, 2, value);
  }
  return 1;
}

int CQVAgent::SetLifeState(int32_t value) {
  if (value < 0 || value > 2) return 0;
  if (lifeState.exchange(value, std::memory_order_acq_rel) == value) return 0;
  if (kind == kKindScheduler && id >= 0) {
    if (const auto seam = QVGetAgentRegistrySeam()) seam->StateChanged(this, 1, value);
  }
  return 1;
}

void CQVAgent::ResetStep() {
  step = 0;
  resultValue.store(0, std::memory_order_release);
  if (kind == kKindScheduler) {
    if (const auto seam = QVGetAgentRegistrySeam()) seam->StepChanged(this, 0, 0);
  }
}

void CQVAgent::AdvanceStep(int32_t n) {
  previousStep = step;
  step += n;
  resultValue.store(0, std::memory_order_release);
  if (kind == kKindScheduler) {
    if (const auto seam = QVGetAgentRegistrySeam()) seam->StepChanged(this, step, 0);
  }
}

void CQVAgent::SetStep(int32_t newStep, int32_t value) {
  previousStep = step;
  step = newStep;
  resultValue.store(value, std::memory_order_release);
  if (kind == kKindScheduler) {
    if (const auto seam = QVGetAgentRegistrySeam()) seam->StepChanged(this, newStep, value);
  }
}

// ---------------------------------------------------------------------------
// Reports

int CQVAgent::NotifyIdle(int32_t code, CQVAgent* subject, int32_t value, int32_t suspendFirst) {
  if (suspendFirst != 0 && Activation() == 2) {
    uint32_t e = 0;
    Suspend(&e);
    if (value == 0) value = static_cast<int32_t>(e);
  }
  const bool endReport = QVAgentRequestRule(code).IsEndReport();
  if (endReport && subject == this) {
    resultValue.store(value, std::memory_order_release);
    if (reported != 0) return 1;
  }
  CQVEntityRef<CQVAgent> idle;
  if (QVFindIdleAgent(defaultTimeout, &idle) != 1 || !idle) return -1;
  if (idle->Enqueue(static_cast<uint32_t>(code), defaultTimeout, nullptr, subject, false) != 1) return -1;
  if (endReport && subject == this) reported = 1;
  return 1;
}

int CQVAgent::ReportToOwner(int32_t code, int32_t value, int32_t suspendFirst) {
  if ((suspendFirst != 0 || code == kQVAgentReqStepFailed) && Activation() == 2) {
    subscriptions.DisarmAll(nullptr);
    Enqueue(kQVAgentReqSuspend, defaultTimeout, nullptr, nullptr, false);
  }
  const bool endReport = QVAgentRequestRule(code).IsEndReport();
  if (endReport) {
    resultValue.store(value, std::memory_order_release);
    if (reported != 0) return 1;
  }
  if (PostToOwner(static_cast<uint32_t>(code), this) != 1) return -1;
  if (endReport) reported = 1;
  return 1;
}

int CQVAgent::PostToOwner(uint32_t code, void* pointer) {
  const std::lock_guard hold(ownerPostMutex_);
  CQVAgent* const o = owner.load(std::memory_order_acquire);
  if (o == nullptr) return -1;
  return o->Enqueue(code, defaultTimeout, nullptr, pointer, false) == 1 ? 1 : -1;
}

int CQVAgent::ReportEnd(int32_t value, int32_t suspendFirst) {
  resultValue.store(value, std::memory_order_release);
  bool disarmFailed = false;
  if (suspendFirst != 0 && Activation() == 2) {
    if (subscriptions.DisarmAll(nullptr) == -1) disarmFailed = true;
    Enqueue(kQVAgentReqSuspend, defaultTimeout, nullptr, nullptr, false);
  }
  // Everyone told is held by a counted reference taken under the lock the
  // agent was found under, and posted to after that lock is released; the
  // owner is told under the mutex that detaching it takes.
  std::vector<CQVEntityRef<CQVAgent>> told;
  bool ownerTold = false;
  auto addOnce = [&](CQVAgent* a) {
    if (a == nullptr) return;
    for (const CQVEntityRef<CQVAgent>& t : told) {
      if (t.Get() == a) return;
    }
    if (auto ref = CQVEntityRef<CQVAgent>::TryTake(a)) told.push_back(std::move(ref));
  };
  forwards.ForEachAgent(addOnce);
  auto tell = [&](CQVAgent* a) { a->Enqueue(kQVAgentReqAgentEnded, defaultTimeout, nullptr, IdPointer(id), false); };
  for (const CQVEntityRef<CQVAgent>& a : told) tell(a.Get());
  {
    const std::lock_guard hold(ownerPostMutex_);
    CQVAgent* const o = owner.load(std::memory_order_acquire);
    const bool known =
        std::any_of(told.begin(), told.end(), [&](const CQVEntityRef<CQVAgent>& t) { return t.Get() == o; });
    if (o != nullptr && !known) {
      tell(o);
      ownerTold = true;
    }
  }
  const size_t fromTable = told.size();
  if (subscriptions.state == 1) {
    for (CQVDataSet* ds : subscriptions.ownDataSets) {
      if (ds == nullptr || ds->LifeState() == 0) continue;
      const CQVEventHold hold(ds->lock, pk::kInfinite);
      if (!hold.Held()) continue;
      for (CQVIO_Subscribe* s : ds->subscriptions) {
        // An agent subscribed twice is told twice.
        if (s != nullptr && s->pAgent != nullptr && s->pAgent != ds->owner) {
          if (auto ref = CQVEntityRef<CQVAgent>::TryTake(s->pAgent)) told.push_back(std::move(ref));
        }
      }
    }
  }
  for (size_t i = fromTable; i < told.size(); ++i) tell(told[i].Get());
  return (told.empty() && !ownerTold) || disarmFailed ? -1 : 1;
}

int CQVAgent::PrepareCreateParam(CQVAgent* creator, CQVAgentCreateParam* param, const char* agentName) {
  if (creator == nullptr || param == nullptr || agentName == nullptr || creator->core == nullptr) return 0;
  param->defaultTimeout = creator->defaultTimeout;
  param->core = creator->core;
  if (param->SetName(agentName) != 1) return -1;
  if (QVNextInstanceNumber(creator->core, &param->id, creator->defaultTimeout) != 1) return -1;
  param->pOwner = creator;
  return 1;
}

// ---------------------------------------------------------------------------
// Subscription management

int CQVAgent::SubscribeMany(SQVReplySlot* slot) {
  if (slot == nullptr) return 0;
  auto* base = static_cast<CQVParam*>(slot->payload);
  auto* p =
      base != nullptr && base->kind == CQVParam::kAgent ? dynamic_cast<CQVAgentCreateParam*>(base) : nullptr;
  if (p == nullptr) return -1;
  std::vector<CQVIO_Subscribe*> created;
  auto rollBack = [&]() {
    for (CQVIO_Subscribe* s : created) {
      if (s->LifeState() == 2) s->Close(slot->timeout);
      subscriptions.Unsubscribe(&s, slot->timeout, nullptr);
    }
    return -1;
  };
  for (uint64_t i = 0; i < p->dataSets.count; ++i) {
    CQVIO_Subscribe* s = nullptr;
    const SQVSubscribeOptions* opts = i < p->options.count ? &p->options[i] : nullptr;
    if (subscriptions.Subscribe(p->dataSets[i], opts, 0, &p->error, &s) != 1) return rollBack();
    created.push_back(s);
    if (s->Open(&p->error) != 1) return rollBack();
    if (Activation() == 2 && s->Arm() != 1) {
      p->error = kQVErrInterObSync;
      return rollBack();
    }
  }
  return 1;
}

int CQVAgent::UnsubscribeProvider(SQVReplySlot* slot) {
  if (subscriptions.state != 1) return 0;
  CQVAgent* const sender = slot != nullptr ? slot->sender : nullptr;
  if (sender == nullptr) return -1;
  if (sender != this) {
    if (!subscriptions.HasProvider(sender)) return 1;
    subscriptions.RemoveProvider(sender);
  }
  int r = 1;
  for (CQVEntity* e = subscriptions.list.first; e != nullptr;) {
    auto* s = static_cast<CQVIO_Subscribe*>(e);
    e = e->next;
    const int32_t st = s->LifeState();
    if ((st == 1 || st == 2) && s->pOwner == sender) {
      if (st == 2 && s->Close(slot->timeout) != 1) r = -1;
      subscriptions.list.RemoveAndDelete(s);
    }
  }
  return r;
}

int CQVAgent::FinishCreate(CQVParam* param) {
  if (CallOnCreate(param) == 1) {
    SetLifeState(1);
    return 1;
  }
  Destroy();
  return -1;
}
