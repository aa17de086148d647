#include "core/agents/QVPA_ManageIdleDS.h"

#include <mutex>
#include <new>

#include "core/agents/QVIdleRequests.h"
#include "core/records/datasets/QVDS_AppFrontend.h"
#include "core/records/datasets/QVDS_Content.h"
#include "core/records/datasets/QVDS_ManageIdleSubs.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/runtime/agents/QVDataSetLookup.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVPAPParams.h"
#include "core/runtime/scheduling/QVProcessAgentFactory.h"

// Front-end requests and the hand-over mailbox and board are written by
// others and by their owner (10); the resource data sets by others (2); the
// device lists by their owner, the operating-system information agent (8).
// The inbox itself is only written to (0).
const int32_t CQVPA_ManageIdleDS::kChangeMasks[kSourceCount] = {10, 2, 2, 10, 0, 10, 8, 8};

namespace {
// Bit of the board's change mask: a board request was accepted.
constexpr uint32_t kBoardRequest = CQVDS_ImgCntBoard::kNewRequest;
// Bit of the hand-over mailbox: a report is stored.
constexpr uint32_t kReportStored = CQVDS_InternManage::kReportStored;
}  // namespace

CQVPA_ManageIdleDS::CQVPA_ManageIdleDS() : CQVProcessAgent(kQVTypeManageIdleDS) { ForgetSources(); }

void CQVPA_ManageIdleDS::ForgetSources() {
  for (int i = 0; i < kSourceCount; ++i) {
    ids[i] = -1;
    sources[i] = nullptr;
  }
}

int CQVPA_ManageIdleDS::OnCreate(CQVParam* param) {
  ForgetSources();
  const CQVPAP_ManageIdleDS* p = QVAcceptCreateParam<CQVPAP_ManageIdleDS>(param);
  if (p == nullptr) return -1;
  const int32_t given[kSourceCount] = {p->idApp,        p->idResource,    p->idAbsResource, p->idIntern,
                                       p->idActiveSubs, p->idImgCntBoard, p->idDevInfoIn,   p->idDevInfoOut};
  for (int i = 0; i < kSourceCount; ++i) {
    SQVSubscribeOptions options;
    options.fChangeMask = kChangeMasks[i];
    int32_t error = kQVErrNone;
    CQVIO_Subscribe* subscription = nullptr;
    // Opened with the agent.
    if (QVSubscribeDataSetById(core, &subscription, given[i], this, 0, &options, 0, &error, defaultTimeout) != 1) {
      param->error = error != kQVErrNone ? error : kQVErrCreateInterOb;
      return -1;
    }
    ids[i] = given[i];
    sources[i] = subscription;
  }
  return 1;
}

int CQVPA_ManageIdleDS::OnDestroy() {
  // The subscription list closes and deletes the subscriptions.
  ForgetSources();
  return 1;
}

int32_t CQVPA_ManageIdleDS::SourceOf(const CQVIO_Subscribe* subscription) const {
  for (int i = 0; i < kSourceCount; ++i) {
    if (subscription != nullptr && sources[i] == subscription) return i;
  }
  return -1;
}

int CQVPA_ManageIdleDS::HandleRequest(uint32_t* error, int32_t* result, int32_t cycleFlag, int32_t code,
                                      void* pointer) {
  (void)cycleFlag;
  if (error != nullptr) *error = kQVErrNone;
  if (result != nullptr) *result = 1;
  if (code != kQVAgentReqDataSetChanged) return 1;
  auto* subscription = static_cast<CQVIO_Subscribe*>(pointer);
  if (subscription == nullptr || subscription->LifeState() != 2) return 1;
  switch (SourceOf(subscription)) {
    case kApp:
      return ForwardFrontendRequest(subscription);
    case kIntern:
      return ForwardReport(subscription);
    case kImgCntBoard:
      return ForwardBoardRequest(subscription);
    case kDevInfoIn:
      return ForwardUpdate(subscription, kQVIdleUpdateInputs);
    case kDevInfoOut:
      return ForwardUpdate(subscription, kQVIdleUpdateOutputs);
    case kResource:
      return ForwardUpdate(subscription, kQVIdleUpdateResources);
    case kAbsResource:
      return ForwardUpdate(subscription, kQVIdleUpdateCalibSets);
    default:
      // The inbox itself, or a data set not watched: only the hold goes back.
      if (subscription->IsLocked()) subscription->Unlock(0, 0);
      return 1;
  }
}

int CQVPA_ManageIdleDS::Forward(uint32_t code, void* record) {
  CQVIO_Subscribe* const inbox = sources[kActiveSubs];
  if (inbox == nullptr || inbox->Lock(CQVIO_Subscribe::kLockWrite, defaultTimeout) != 1) {
    // Dropped: the inbox is gone or busy beyond the time-out.
    if (code == kQVReqSubscriptionNode) delete static_cast<SQVSubscriptionNode*>(record);
    return 1;
  }
  // The scheduler learns of the entry through request 68, not through the
  // data set's notification.
  inbox->DiscardChanges();
  uint32_t pendingBefore = 0;
  const bool maskRead = inbox->Read(kQVReqChangeMask, &pendingBefore) == 1;
  const int written = inbox->Write(code, record);
  inbox->Unlock(0, 0);
  if (written != 1) {
    if (code == kQVReqSubscriptionNode) delete static_cast<SQVSubscriptionNode*>(record);
    return -1;
  }
  if (maskRead && pendingBefore == 0) {
    // A 68 already queued last (without pointer) takes this one in.
    if (CQVAgent* scheduler = GetOwner(defaultTimeout)) {
      scheduler->PostRequest(kQVIdleReqInbox, defaultTimeout, nullptr, nullptr);
    }
  }
  return 1;
}

int CQVPA_ManageIdleDS::ForwardFrontendRequest(CQVIO_Subscribe* app) {
  uint32_t mask = 0;
  if (app->Read(kQVReqChangeMask, &mask) != 1 || (mask & CQVDS_AppFrontend::kRequestStored) == 0) {
    if (app->IsLocked()) app->Unlock(0, 0);
    return 1;
  }
  SQVUMA_BehaviourRequest request{};
  // The read takes the request out of the slot and clears the bit.
  const bool read = app->Read(kQVReqFrontendRequest, &request) == 1;
  if (app->IsLocked()) app->Unlock(0, 0);
  if (!read) return -1;
  return Forward(kQVReqFrontendRequest, &request) == 1 ? 1 : -1;
}

int CQVPA_ManageIdleDS::ForwardReport(CQVIO_Subscribe* intern) {
  uint32_t mask = 0;
  if (intern->Read(kQVReqChangeMask, &mask) != 1 || (mask & kReportStored) == 0) {
    if (intern->IsLocked()) intern->Unlock(0, 0);
    return 1;
  }
  SQVAgentReport report{};
  report.iValue = -1;
  const bool read = intern->Read(kQVReqAgentReport, &report) == 1;
  if (intern->IsLocked()) intern->Unlock(0, 0);
  if (!read) return -1;
  return Forward(kQVReqAgentReport, &report) == 1 ? 1 : -1;
}

int CQVPA_ManageIdleDS::ForwardBoardRequest(CQVIO_Subscribe* board) {
  uint32_t mask = 0;
  if (board->Read(kQVReqChangeMask, &mask) != 1 || (mask & kBoardRequest) == 0) {
    if (board->IsLocked()) board->Unlock(0, 0);
    return 1;
  }
  SQVImgCntBoardRequest request;
  const bool read = board->Read(kQVReqBoardRequest, &request) == 1;
  if (board->IsLocked()) board->Unlock(0, 0);
  if (!read) return -1;
  // The inbox keeps the board request as a node: the operation as its kind,
  // the slot as its index, the requesting agent and the further slot ids.
  auto* node = new (std::nothrow) SQVSubscriptionNode;
  if (node == nullptr) return -1;
  node->agent = request.agent;
  node->tKind = request.tOperation;
  node->iIndex = request.iSlotId;
  node->iValue = 0;
  if (node->ids.CopyFrom(request.ids) != 1) {
    delete node;
    return -1;
  }
  return Forward(kQVReqSubscriptionNode, node) == 1 ? 1 : -1;
}

int CQVPA_ManageIdleDS::ForwardUpdate(CQVIO_Subscribe* source, int32_t value) {
  if (source->IsLocked()) source->Unlock(0, 0);
  CQVArrayT<int32_t> values;
  if (values.Append(&value) == nullptr) return -1;
  return Forward(kQVReqIds, &values);
}

void QVRegisterManageIdleDSClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    QVSetProcessAgentClass(kQVTypeManageIdleDS, []() {
      return CQVEntityRef<CQVProcessAgent>::Adopt(new (std::nothrow) CQVPA_ManageIdleDS());
    });
  });
}
