#include "core/runtime/scheduling/QVSA_StandIn.h"

#include <algorithm>
#include <atomic>

#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/entities/QVParamTypes.h"

namespace {

using A = EQVStandInAction;

constexpr SQVStandInKind kKinds[] = {
    {kQVTypePresenter, kQVParamPresenter, "presenter"},
    {kQVTypeNetPresenter, kQVParamNetPresenter, "network presenter"},
    {kQVTypeDirectRenderer, kQVParamDirectRenderer, "direct renderer"},
    {kQVTypeCalibCommerce, kQVParamCalibCommerce, "calibration export and conversion"},
    {kQVTypeNetworkController, kQVParamNetworkController, "network controller"},
    {kQVType3DModelTreating, kQVParam3DModelTreating, "3D-model treatment"},
    {kQVTypeScriptHost, kQVParamScriptHost, "script host"},
    {kQVTypeAbstractDisplay, kQVParamAbstractDisplay, "abstract display"},
    {kQVTypeNativeWarpUse, kQVParamNativeWarpUse, "native warp use"},
    {kQVTypeSingleCalib, kQVParamSingleCalib, "single-projector calibration"},
    {kQVTypeMultiCalib, kQVParamMultiCalib, "multi-projector calibration"},
    {kQVType3DModelCalib, kQVParam3DModelCalib, "3D-model calibration"},
    {kQVTypeRoundCaveCalib, kQVParamRoundCaveCalib, "round cave calibration"},
    {kQVTypeScatterCalib, kQVParamScatterCalib, "scatter calibration"},
    {kQVTypeNetCalib, kQVParamNetCalib, "network calibration"},
    {kQVTypeCamBasedCalib, kQVParamCamBasedCalib, "camera-based calibration"},
};

// Activation (3, 19), suspension (2, 18), release (17) and the hand-over of
// a linked device (30, none linked) are the runtime's; the start (23, 50)
// runs the start of the stand-in.
constexpr SQVStandInAnswer kAnswers[] = {
    // Every stand-in.
    {0, kQVAgentReqStopSync, A::kEnd, 1},
    {0, kQVAgentReqCancelSync, A::kEnd, 1},
    {0, kQVAgentReqPublishState, A::kAnswer, 1},
    {0, kQVAgentReqChangedSync, A::kAnswer, 1},
    {0, kQVAgentReqCommand, A::kAnswerWithPayload, -1},
    {0, kQVAgentReqRequestOutcome, A::kAnswerWithPayload, 1},
    {0, kQVAgentReqFillCtrlData, A::kAnswerWithPayload, 0},
    {0, kQVAgentReqScriptControl, A::kAnswerWithPayload, -1},
    {0, kQVAgentReqRemoteCtrlData, A::kAnswerWithPayload, -1},
    {0, kQVAgentReqSettingsChanged, A::kAnswer, 1},
    // Posted without reply slot they are only taken: the process interface
    // holds a presenter with 52 while it sets its playlist up and undoes
    // that with 53.
    {0, kQVAgentReqStop, A::kAnswer, 1},
    {0, kQVAgentReqCancel, A::kAnswer, 1},
    {0, 75, A::kAnswer, 1},
    {0, 81, A::kAnswer, 1},
    {0, kQVAgentReqDesktopChanged, A::kAnswer, 1},
    {0, kQVAgentReqDevicesChanged, A::kAnswer, 1},
    {0, kQVAgentReqTakeStartParams, A::kAnswer, 1},
    {0, 93, A::kAnswer, 1},
    {0, 94, A::kAnswer, 1},
    {0, 98, A::kAnswer, 1},
    {0, 100, A::kAnswer, 1},
    {0, 101, A::kDeliverChannelPart, 1},
    // The presenter publishes and takes its start parameters.
    {kQVTypePresenter, kQVAgentReqPublishState, A::kOwn, 1},
    {kQVTypePresenter, kQVAgentReqTakeStartParams, A::kOwn, 1},
    // The export agent's start and publication answer as configured.
    {kQVTypeCalibCommerce, kQVAgentReqPublishState, A::kConfigured, 1},
    {kQVTypeCalibCommerce, kQVAgentReqStartSync, A::kConfigured, 1},
    // No remote core is connected.
    {kQVTypeNetworkController, kQVAgentReqRemoteCtrlData, A::kOwn, -1},
};

std::atomic<FQVStandInChannelPart> gChannelPart{nullptr};

bool IsSync(int32_t code) { return code >= 17 && code <= 44; }

}  // namespace

const SQVStandInKind* QVFindStandInKind(int32_t typeCode) {
  for (const SQVStandInKind& k : kKinds) {
    if (k.typeCode == typeCode) return &k;
  }
  return nullptr;
}

const SQVStandInAnswer* QVFindStandInAnswer(int32_t typeCode, int32_t code) {
  const SQVStandInAnswer* common = nullptr;
  for (const SQVStandInAnswer& a : kAnswers) {
    if (a.code != code) continue;
    if (a.typeCode == typeCode) return &a;
    if (a.typeCode == 0 && common == nullptr) common = &a;
  }
  return common;
}

std::span<const SQVStandInKind> QVStandInKinds() { return kKinds; }

void QVSetStandInChannelPart(FQVStandInChannelPart deliver) { gChannelPart.store(deliver); }

CQVSA_StandIn::CQVSA_StandIn(int32_t typeCodeValue)
    : CQVSchedulerAgent(typeCodeValue), kind_(QVFindStandInKind(typeCodeValue)) {
  static constexpr SQVStandInKind kNone{kQVTypeNone, -1, "unknown behaviour"};
  if (kind_ == nullptr) kind_ = &kNone;
}

CQVSA_StandIn::~CQVSA_StandIn() = default;

std::vector<int32_t> CQVSA_StandIn::ReceivedRequests() const {
  const std::lock_guard<std::mutex> hold(receivedMutex_);
  return received_;
}

int CQVSA_StandIn::CountReceived(int32_t code) const {
  const std::lock_guard<std::mutex> hold(receivedMutex_);
  return static_cast<int>(std::count(received_.begin(), received_.end(), code));
}

void CQVSA_StandIn::Record(int32_t code) {
  const std::lock_guard<std::mutex> hold(receivedMutex_);
  received_.push_back(code);
}

int CQVSA_StandIn::OnPreCreate(CQVParam* param) {
  if (param == nullptr || param->typeCode != kind_->paramTypeCode) {
    if (param != nullptr) param->error = kQVErrWrongParamContainer;
    return -1;
  }
  return 1;
}

int CQVSA_StandIn::OnCreate(CQVParam* param) {
  // The start (50, or 23 from the creator) is taken at once after the
  // activation that the creator posts before it.
  trigger.SetMask(1);
  CQVDataSet* ds = NewOwnDataSet();
  if (ds == nullptr) return 1;
  CQVDataSetCreateParam p;
  p.core = core;
  p.pOwner = this;
  p.defaultTimeout = defaultTimeout;
  p.SetName(name);
  int32_t error = kQVErrNone;
  if (QVNextInstanceNumber(core, &p.id, defaultTimeout) != 1) {
    ds->Release();
    param->error = kQVErrParamMismatch;
    return -1;
  }
  if (ds->Create(&p) != 1) {
    param->error = p.error;
    ds->Release();
    return -1;
  }
  // The own list takes its reference; this one is the constructor's.
  const int subscribed = subscriptions.Subscribe(ds, nullptr, 0, &error);
  ds->Release();
  if (subscribed != 1) {
    param->error = error;
    return -1;
  }
  ownDataSet_ = ds;
  return 1;
}

int CQVSA_StandIn::OnActivate(uint32_t* error, int64_t, int64_t) {
  trigger.SetMask(1);
  if (error != nullptr) *error = kQVErrNone;
  return 1;
}

bool CQVSA_StandIn::DispatchRequest(int32_t code, void* pointer, int32_t extra, int32_t* loopResult,
                                    uint32_t* error) {
  Record(code);
  if (IsSync(code)) {
    SQVReplySlot* slot = ReplySlotOf(code, pointer);
    // A release names the agent it is about (its sender); without one there
    // is nothing to release.
    if (code == kQVAgentReqRelease && slot != nullptr && slot->sender == nullptr && slot->payload == nullptr) {
      slot->Answer(-1);
      return true;
    }
  }
  return CQVSchedulerAgent::DispatchRequest(code, pointer, extra, loopResult, error);
}

int CQVSA_StandIn::Start(int32_t* result) {
  if (!warned_) {
    warned_ = true;
    LogPrintf(0, 1, "Agent \"%s\": the %s is not available in this build.", name, kind_->behaviour);
  }
  SetStep(1, kQVErrSetMode);
  const SQVStandInAnswer* a = QVFindStandInAnswer(typeCode, kQVAgentReqStartSync);
  *result = a != nullptr && a->action == A::kConfigured ? configuredResult.load() : 1;
  return 1;
}

int CQVSA_StandIn::OnOwnRequest(uint32_t*, int32_t* result, int32_t, void*) {
  *result = -1;
  return 1;
}

int CQVSA_StandIn::HandleRequest(uint32_t* error, int32_t* result, int32_t, int32_t code, void* pointer) {
  if (error != nullptr) *error = kQVErrNone;
  int32_t ignored = 1;
  if (result == nullptr) result = &ignored;
  *result = 1;
  if (code == kQVAgentReqStart) return Start(result);
  const SQVStandInAnswer* a = QVFindStandInAnswer(typeCode, code);
  // Anything else is taken (asynchronous) or refused (synchronous).
  if (a == nullptr) {
    *result = IsSync(code) ? -1 : 1;
    return 1;
  }
  // A synchronous request's payload is its reply slot's.
  void* payload = pointer;
  if (IsSync(code)) {
    const SQVReplySlot* slot = ReplySlotOf(code, pointer);
    payload = slot != nullptr ? slot->payload : nullptr;
  }
  switch (a->action) {
    case A::kAnswer:
      *result = a->value;
      return 1;
    case A::kAnswerWithPayload:
      *result = payload == nullptr ? -1 : a->value;
      return 1;
    case A::kConfigured:
      *result = configuredResult.load();
      return 1;
    case A::kEnd:
      *result = a->value;
      return 0;
    case A::kOwn:
      return OnOwnRequest(error, result, code, payload);
    case A::kDeliverChannelPart: {
      const FQVStandInChannelPart deliver = gChannelPart.load();
      *result = deliver != nullptr ? deliver(core, id, defaultTimeout) : 0;
      return 1;
    }
  }
  return 1;
}
