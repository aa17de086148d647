#include "core/environment/QVEnvironmentInteraction.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include "core/runtime/base/QVFrontendMessages.h"
#include "core/runtime/base/QVErrorTexts.h"

#include "core/environment/QVCoreState.h"
#include "core/environment/QVEnvironmentFrame.h"
#include "core/environment/QVEnvironmentIdentity.h"
#include "core/records/datasets/QVDS_GUIData.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/QVUMA_BehaviourRequest.h"
#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/base/QVFrontendMessages.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/sync/QVClock.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "core/runtime/sync/QVReplySlot.h"
#include "core/scripts/QVGUIManipulationRequest.h"
#include "platform/kernel/Event.h"
#include "platform/kernel/SystemShutdown.h"
#include "platform/messages/MessageQueue.h"

namespace pk = platform::kernel;
namespace pm = platform::messages;

namespace {

constexpr int32_t kQVNotifyTypeMax = 5;
constexpr uint32_t kQVBehaviourKindMin = 1;
constexpr uint32_t kQVBehaviourKindMax = 32;
// Audience of a release that tells the data set's subscribers.
constexpr int32_t kQVAudienceSubscribers = 3;

uint32_t Remaining(uint32_t timeoutMs, uint64_t startMs) {
  if (timeoutMs == pk::kInfinite) return timeoutMs;
  const uint64_t spent = QVGetTimeMs() - startMs;
  return spent >= timeoutMs ? 0 : timeoutMs - static_cast<uint32_t>(spent);
}

// How a wait for a behaviour request's answer ended.
enum class EAnswerWait { kAnswered, kAborted, kFailed };

EAnswerWait WaitForAnswer(const pk::EventHandle& answered, uint32_t timeoutMs) {
  pk::Waitable* const objects[] = {answered.get(), QVCoreAbortEvent().get()};
  const uint32_t r = pk::WaitAny(objects, timeoutMs);
  if (r == pk::kWaitObject0) return EAnswerWait::kAnswered;
  return r == pk::kWaitObject0 + 1 ? EAnswerWait::kAborted : EAnswerWait::kFailed;
}

// The same for a window thread: every message of the thread is dispatched
// while it waits, so its windows stay responsive and a handler may call into
// the core again. A quit request taken on the way is posted again once the
// wait is over, for the thread's own message loop.
EAnswerWait PumpUntilAnswered(const pk::EventHandle& answered, uint32_t timeoutMs) {
  pk::Waitable* const objects[] = {answered.get(), QVCoreAbortEvent().get()};
  bool quit = false;
  int32_t quitCode = 0;
  EAnswerWait outcome = EAnswerWait::kFailed;
  for (;;) {
    const uint32_t r = pm::MsgWaitAny(objects, timeoutMs);
    if (r == pk::kWaitObject0) {
      outcome = EAnswerWait::kAnswered;
      break;
    }
    if (r == pk::kWaitObject0 + 1) {
      outcome = EAnswerWait::kAborted;
      break;
    }
    if (r != pk::kWaitObject0 + 2) break;  // time-out or failure
    pm::Msg msg;
    while (pm::PeekMessage(msg, pm::kNoWindow, 0, 0, true)) {
      if (msg.message == pm::WM_QUIT) {
        quit = true;
        quitCode = static_cast<int32_t>(msg.wParam);
        continue;
      }
      pm::DispatchMessage(msg);
    }
    if (answered->IsSignalled()) {
      outcome = EAnswerWait::kAnswered;
      break;
    }
  }
  if (quit) pm::PostQuitMessage(quitCode);
  return outcome;
}

}  // namespace

CQVEnvironmentInteraction::CQVEnvironmentInteraction(SQVEnvironmentFrame& frame,
                                                     const CQVEnvironmentIdentity& identity)
    : frame_(frame), identity_(identity) {}

CQVEnvironmentInteraction::~CQVEnvironmentInteraction() { FreeGUIManipulationRequests(); }

// ---------------------------------------------------------------------------
// GUI data sets

namespace {

// The core whose data-set registry the requests go through, read under the
// environment's lock: 1, or the lock's result.
int ReadCore(CQVRWLock& lock, const CQVEnvironmentIdentity& identity, uint32_t timeoutMs,
             SQVCoreState** core) {
  CQVHold hold(lock, false, timeoutMs);
  if (!hold.Held()) return hold.Result();
  *core = identity.CoreState();
  return 1;
}

// A GUI data set locked by id for the environment, exclusively for the
// writers. Every attempt takes the registry shared, tries the data set for a
// few milliseconds and lets the registry go again (LockDataSetById), so an
// agent that keeps its data set locked delays only this caller. 1 locked, 0
// the time-out ran out, anything else no access.
// The environment's hold of a data set it locked, given back without telling
// anyone when the scope ends unless UnlockForSubscribers gave it back first.
class CQVDataSetHold {
 public:
  CQVDataSetHold(CQVDataSet* dataSet, CQVAgent* holder) : dataSet_(dataSet), holder_(holder) {}
  ~CQVDataSetHold() {
    if (dataSet_ != nullptr) dataSet_->Unlock(holder_, nullptr, 0, 0, 0);
  }
  CQVDataSetHold(const CQVDataSetHold&) = delete;
  CQVDataSetHold& operator=(const CQVDataSetHold&) = delete;

  // Gives the hold back and tells the data set's subscribers.
  void UnlockForSubscribers() {
    if (dataSet_ != nullptr) dataSet_->Unlock(holder_, nullptr, kQVAudienceSubscribers, 0, 0);
    dataSet_ = nullptr;
  }

 private:
  CQVDataSet* dataSet_;
  CQVAgent* holder_;
};

int LockGUIDataSet(CQVRWLock& lock, const CQVEnvironmentIdentity& identity, CQVAgent* holder,
                   int32_t dataSetId, bool exclusive, uint32_t timeoutMs, CQVEntityRef<CQVDataSet>* out) {
  const uint64_t start = QVGetTimeMs();
  SQVCoreState* core = nullptr;
  const int r = ReadCore(lock, identity, timeoutMs, &core);
  if (r != 1) return r;
  int32_t lookupError = 0;
  return core->LockDataSetById(out, dataSetId, holder, exclusive ? 1 : 0, &lookupError,
                               Remaining(timeoutMs, start));
}

}  // namespace

int CQVEnvironmentInteraction::SetInteractData(int32_t dataSetId, int32_t entryIndex,
                                               const SQVUMA_GUICtrlData* data, int32_t* error,
                                               uint32_t timeoutMs, int32_t value) {
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return 0;
  }
  if (dataSetId < 0 || entryIndex < 0 || data == nullptr) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  CQVAgent* const holder = reinterpret_cast<CQVAgent*>(this);
  CQVEntityRef<CQVDataSet> ds;
  const int locked = LockGUIDataSet(frame_.lock, identity_, holder, dataSetId, true, timeoutMs, &ds);
  if (locked != 1) {
    // "A waiting request is out of time." / "No access to required data collection."
    QVSetError(error, locked == 0 ? 114 : 18);
    return -1;
  }
  CQVDataSetHold hold(ds.Get(), holder);
  // The data set copies the record; it never changes the caller's.
  SQVGUICtrlIndexRecord record;
  record.iIndex = entryIndex;
  record.pRecord = const_cast<SQVUMA_GUICtrlData*>(data);
  record.iValue = value;
  const int written = ds->Write(kQVReqCtrlRecord, &record, holder);
  if (written != 1) {
    QVSetError(error, kQVErrSetData);
    return written;
  }
  hold.UnlockForSubscribers();
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVEnvironmentInteraction::GetInteractNotify(int32_t* notifyType, int32_t dataSetId, int32_t* error,
                                                 uint32_t timeoutMs) {
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return 0;
  }
  if (notifyType == nullptr || dataSetId < 0) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  CQVAgent* const holder = reinterpret_cast<CQVAgent*>(this);
  CQVEntityRef<CQVDataSet> ds;
  if (LockGUIDataSet(frame_.lock, identity_, holder, dataSetId, false, timeoutMs, &ds) != 1) {
    QVSetError(error, kQVErrNoDataSetAccess);
    return -1;
  }
  CQVDataSetHold hold(ds.Get(), holder);
  const int read = ds->Read(kQVReqNotifyState, notifyType, holder);
  hold.UnlockForSubscribers();
  if (read != 1) {
    QVSetError(error, kQVErrGetData);
    return read;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVEnvironmentInteraction::SetInteractNotify(int32_t dataSetId, int32_t notifyType, int32_t* error,
                                                 uint32_t timeoutMs, int32_t value) {
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return 0;
  }
  if (dataSetId < 0 || notifyType < 0 || notifyType > kQVNotifyTypeMax) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  CQVAgent* const holder = reinterpret_cast<CQVAgent*>(this);
  CQVEntityRef<CQVDataSet> ds;
  if (LockGUIDataSet(frame_.lock, identity_, holder, dataSetId, true, timeoutMs, &ds) != 1) {
    QVSetError(error, kQVErrNoDataSetAccess);
    return -1;
  }
  CQVDataSetHold hold(ds.Get(), holder);
  int32_t type = notifyType;
  const int written = ds->Write(kQVReqNotifyState, &type, holder);
  if (written != 1) {
    QVSetError(error, kQVErrSetData);
    return written;
  }
  // The value belongs to the notification just written; a data set that
  // does not keep one changes nothing of the outcome.
  int32_t notifyValue = value;
  ds->Write(kQVReqNotifyValue, &notifyValue, holder);
  hold.UnlockForSubscribers();
  QVSetError(error, kQVErrNone);
  return 1;
}

// ---------------------------------------------------------------------------
// Behaviour requests

int CQVEnvironmentInteraction::SubmitBehaviourRequest(SQVUMA_BehaviourRequest* request, int32_t* error,
                                                      int32_t wait, uint32_t timeoutMs) {
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return 0;
  }
  if (request == nullptr || request->tKind < kQVBehaviourKindMin || request->tKind > kQVBehaviourKindMax) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  const uint64_t start = QVGetTimeMs();
  const uint32_t kind = request->tKind;
  // The record has no field of its own for pumping messages while waiting:
  // bNotify (a submitter that asks to be told of the outcome) is that flag.
  // Such a submitter is a window thread, which must keep dispatching its
  // messages while it waits or its windows stop answering.
  const bool pumpMessages = request->bNotify == 1;

  // The slot belongs to this call: the request carries it only while it is
  // written into "APP", and the scheduler answers it through the copy there.
  std::unique_ptr<SQVReplySlot> slot;
  if (wait != 0) {
    slot.reset(new (std::nothrow) SQVReplySlot());
    if (slot) slot->Init(nullptr);
    if (!slot || !slot->event) {
      QVSetError(error, kQVErrSyncInit);
      return -1;
    }
  }
  request->pCompletion = slot.get();

  CQVAgent* const holder = reinterpret_cast<CQVAgent*>(this);
  CQVEntityRef<CQVDataSet> app;
  SQVCoreState* core = nullptr;
  int32_t lookupError = 0;
  if (ReadCore(frame_.lock, identity_, timeoutMs, &core) != 1 ||
      core->LockDataSetByName(&app, kQVAppDataSetName, holder, 1, &lookupError,
                              Remaining(timeoutMs, start)) != 1) {
    request->pCompletion = nullptr;
    QVSetError(error, kQVErrNoDataSetAccess);
    return -1;
  }
  bool written = false;
  {
    CQVDataSetHold hold(app.Get(), holder);
    written = app->Write(kQVReqFrontendRequest, request, holder) == 1;
    if (written) hold.UnlockForSubscribers();
  }
  app.Reset();
  request->pCompletion = nullptr;
  if (!written) {
    QVSetError(error, kQVErrSetData);
    return -1;
  }
  if (wait == 0) {
    QVSetError(error, kQVErrNone);
    return 1;
  }

  const EAnswerWait waited = pumpMessages ? PumpUntilAnswered(slot->event, slot->timeout)
                                          : WaitForAnswer(slot->event, slot->timeout);
  if (waited != EAnswerWait::kAnswered) {
    // Unanswered (the core is going down, or the wait failed): the request
    // may still sit in "APP" or in a handler that answers it later, so the
    // slot stays with the request rather than be freed under its answerer.
    static_cast<void>(slot.release());
    LogPrintf(0, 1, "A behaviour request of kind %u ended unanswered%s.", static_cast<unsigned>(kind),
              waited == EAnswerWait::kAborted ? ": the core was stopped" : "");
    QVSetError(error, kQVErrBehaviourRequest);
    return -1;
  }
  const int32_t result = slot->Result();
  slot->Close();
  slot.reset();
  if (result < 0) {
    QVSetError(error, kQVErrBehaviourRequest);
    return -1;
  }
  QVSetError(error, kQVErrNone);
  return result;
}

// ---------------------------------------------------------------------------
// GUI manipulation requests

int CQVEnvironmentInteraction::PushGUIManipulationRequest(const SQVGUIManipulationRequest* request,
                                                          int32_t* error, uint32_t timeoutMs) {
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (request == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return -2;
  }
  pm::WindowId window = pm::kNoWindow;
  bool wasEmpty = false;
  {
    CQVHold hold(frame_.lock, true, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaInterface);
      return hold.Result();
    }
    if (identity_.FrontendWindow() == pm::kNoWindow) {
      QVSetError(error, kQVErrResourceMissing);
      return -2;
    }
    SQVGUIManipulationRequest* copy = QVNewGUIManipulationRequest();
    if (copy == nullptr || copy->ctrlData.CopyFrom(request->ctrlData) != 1) {
      QVFreeGUIManipulationRequest(copy);
      QVSetError(error, kQVErrCreateResource);
      return -2;
    }
    // The size word says how much of the plain part counts; never more than
    // the plain part itself.
    const uint64_t plain = std::min<uint64_t>(request->plainSize, kQVGUIManipulationPlainSize);
    std::memcpy(copy, request, static_cast<size_t>(plain));
    copy->plainSize = plain;
    copy->previous = guiRequestTail_;
    copy->next = nullptr;
    if (guiRequestTail_ != nullptr) {
      guiRequestTail_->next = copy;
    } else {
      guiRequestHead_ = copy;
    }
    guiRequestTail_ = copy;
    wasEmpty = guiRequestCount_ == 0;
    ++guiRequestCount_;
    window = identity_.FrontendWindow();
  }
  // Posted after the lock is released: the front end's handler takes the
  // requests through the environment. One message per empty-to-waiting
  // change; the front end then takes every request queued by then.
  if (wasEmpty) pm::PostMessage(window, kQVMsgGUIManipulationRequest, 0, 0);
  QVSetError(error, kQVErrNone);
  return 1;
}

SQVGUIManipulationRequest* CQVEnvironmentInteraction::PopGUIManipulationRequest(uint32_t timeoutMs) {
  if (!frame_.IsReady()) return nullptr;
  CQVHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) return nullptr;
  SQVGUIManipulationRequest* request = guiRequestHead_;
  if (request == nullptr) return nullptr;
  guiRequestHead_ = request->next;
  if (guiRequestHead_ != nullptr) {
    guiRequestHead_->previous = nullptr;
  } else {
    guiRequestTail_ = nullptr;
  }
  --guiRequestCount_;
  request->next = nullptr;
  request->previous = nullptr;
  return request;
}

int32_t CQVEnvironmentInteraction::GUIManipulationRequestCount() {
  if (!frame_.IsReady()) return -1;
  CQVHold hold(frame_.lock, false, pk::kInfinite);
  if (!hold.Held()) return -1;
  return static_cast<int32_t>(guiRequestCount_);
}

void CQVEnvironmentInteraction::FreeGUIManipulationRequests() {
  SQVGUIManipulationRequest* request = guiRequestHead_;
  while (request != nullptr) {
    SQVGUIManipulationRequest* const next = request->next;
    QVFreeGUIManipulationRequest(request);
    request = next;
  }
  guiRequestHead_ = nullptr;
  guiRequestTail_ = nullptr;
  guiRequestCount_ = 0;
}

// ---------------------------------------------------------------------------
// Shutdown
//
// Only a local caller of the library may reach InitiateShutdown: the network
// interpreter must never map a remote command onto it.

void CQVEnvironmentInteraction::SetSystemShutdownAllowed(bool allowed) {
  shutdownAllowed_.store(allowed, std::memory_order_release);
}

bool CQVEnvironmentInteraction::IsSystemShutdownAllowed() const {
  return shutdownAllowed_.load(std::memory_order_acquire);
}

int CQVEnvironmentInteraction::InitiateShutdown(const SQVShutdownRequest& request, int32_t* error) {
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (!IsSystemShutdownAllowed()) {
    LogPrintf(0, 1,
              "A system shutdown was asked for and refused: the settings do not allow it "
              "(Maintenance/Client AllowSystemShutdown).");
    QVSetError(error, kQVErrCreateResource);
    return -2;
  }
  pk::ShutdownOrder order;
  order.delaySeconds = request.timeoutSeconds;
  order.restart = request.restartAfterShutdown != 0;
  order.message.assign(request.message, strnlen(request.message, sizeof(request.message)));
  const pk::ShutdownResult result = pk::RequestSystemShutdown(order);
  switch (result.outcome) {
    case pk::ShutdownOutcome::kStarted:
      LogPrintf(0, 0, "System %s requested in %u s (reason 0x%08X).", order.restart ? "restart" : "shutdown",
                static_cast<unsigned>(request.timeoutSeconds), static_cast<unsigned>(request.reasonCode));
      QVSetError(error, kQVErrNone);
      return 1;
    case pk::ShutdownOutcome::kNotStarted:
      LogPrintf(0, 2, "The system shutdown could not be requested: %s could not be started (errno %d).",
                pk::SystemShutdownProgram().c_str(), static_cast<int>(result.systemError));
      break;
    case pk::ShutdownOutcome::kRefused:
      LogPrintf(0, 2, "The system refused the shutdown: %s ended with %d.",
                pk::SystemShutdownProgram().c_str(), static_cast<int>(result.exitCode));
      break;
    case pk::ShutdownOutcome::kNoAnswer:
      LogPrintf(0, 2, "The system shutdown was not confirmed: %s did not report in time.",
                pk::SystemShutdownProgram().c_str());
      break;
  }
  QVSetError(error, kQVErrInitObject);
  return -2;
}
