// The creation of the process agents that scheduler agents run as the steps
// of their behaviours, and the registry of their classes.

#include "core/runtime/scheduling/QVProcessAgentFactory.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <map>
#include <mutex>
#include <string>

#include "core/runtime/agents/QVQuitAgent.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/scheduling/QVSchedulerAgent.h"
#include "core/runtime/sync/QVHold.h"
#include "platform/text/Format.h"

namespace {

struct SQVProcessAgentClasses {
  std::mutex mutex;
  std::map<int32_t, QVProcessAgentConstructor> constructors;
};

// Never destroyed: classes are looked up as long as agents are created.
SQVProcessAgentClasses& Classes() {
  static auto* classes = new SQVProcessAgentClasses();
  return *classes;
}

constexpr const char* kQVCalibCommerceTaskName = "PA_CALIBCOMMERCE_TASK";
constexpr const char* kQVManualMPName = "PA_MANUALMP_MC";
constexpr const char* kQVBubbleInspectName = "PA_BUBBLEINSPECT_MC";
constexpr const char* kQVModelComputeName = "PA_MODELCOMPUTE_3DT";

}  // namespace

void QVSetProcessAgentClass(int32_t typeCode, QVProcessAgentConstructor constructor) {
  SQVProcessAgentClasses& classes = Classes();
  std::lock_guard lock(classes.mutex);
  if (constructor) {
    classes.constructors[typeCode] = std::move(constructor);
  } else {
    classes.constructors.erase(typeCode);
  }
}

CQVEntityRef<CQVProcessAgent> QVNewProcessAgent(int32_t typeCode) {
  QVProcessAgentConstructor constructor;
  {
    SQVProcessAgentClasses& classes = Classes();
    std::lock_guard lock(classes.mutex);
    const auto it = classes.constructors.find(typeCode);
    if (it == classes.constructors.end()) return {};
    constructor = it->second;
  }
  try {
    CQVEntityRef<CQVProcessAgent> agent = constructor();
    if (agent && (agent->typeCode != typeCode || agent->kind != CQVAgent::kKindProcess)) return {};
    return agent;
  } catch (...) {
    return {};
  }
}

// ---------------------------------------------------------------------------
// The creation procedure

bool CQVSchedulerAgent::ReplaceChild(CQVAgent* child, uint32_t timeoutMs) {
  bool unlinked = false;
  {
    const CQVHold hold(childSet.lock, 1, timeoutMs);
    // A child still listed is never deleted: the creation fails instead.
    if (!hold.Held()) return false;
    unlinked = childSet.children.Remove(child);
  }
  // Gone meanwhile: whoever unlinked it ends it.
  if (!unlinked) return true;
  const auto held = CQVEntityRef<CQVAgent>::Adopt(child);
  // A quit request and a wait for the thread, Terminate when it does not end; a
  // thread still running is abandoned (exit code 76), never killed.
  QVQuitAgent(child, timeoutMs, nullptr);
  CQVAgent* expected = this;
  child->owner.compare_exchange_strong(expected, nullptr);
  child->Destroy();
  return true;
}

int CQVSchedulerAgent::CreateStep(CQVEntityRef<CQVAgent>* agent, const SQVStepRecipe& recipe,
                                  CQVAgentCreateParam* param, int32_t* error, uint32_t timeoutMs) {
  if (agent != nullptr) agent->Reset();
  if (childSet.state.load(std::memory_order_acquire) != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -1;
  }
  if (recipe.name == nullptr || recipe.name[0] == '\0' || recipe.replacedName == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return -1;
  }
  CQVEntityRef<CQVAgent> older;
  childSet.FindChildByName(&older, recipe.replacedName);
  if (older) {
    QVSetError(error, kQVErrNone);
    if (!ReplaceChild(older.Get(), timeoutMs)) return -1;
    older.Reset();
  } else {
    QVSetError(error, kQVErrAgentNotFound);
  }
  if (!recipe.checkPassed) {
    if (recipe.checkError != 0) QVSetError(error, recipe.checkError);
    return 0;
  }
  CQVEntityRef<CQVProcessAgent> child = QVNewProcessAgent(recipe.typeCode);
  if (!child) {
    QVSetError(error, kQVErrCreateAgent);
    return -1;
  }
  if (param == nullptr || NameCreateParam(param, recipe.name, recipe.instanceSuffix) != 1) {
    QVSetError(error, kQVErrParamMismatch);
    return -1;
  }
  // A refusal leaves the agent destroyed; the reference here deletes it.
  if (child->Create(param) != 1) {
    QVSetError(error, param->error);
    return -1;
  }
  int32_t e = 0;
  if (childSet.AddChild(child.Get(), &e) != 1) {
    QVSetError(error, e);
    child->Destroy();
    return -1;
  }
  if (agent != nullptr) *agent = CQVEntityRef<CQVAgent>(child.Get());
  QVSetError(error, kQVErrNone);
  return 1;
}

// ---------------------------------------------------------------------------
// The members

int CQVSchedulerAgent::CreateAddGUIInteractionAgent(CQVEntityRef<CQVAgent>* agent, const char* name,
                                                    int32_t mode, int32_t first, int32_t second,
                                                    int32_t third, uint32_t timeoutMs) {
  CQVPAP_AddGUIInteraction param;
  param.mode = mode;
  param.idA = first;
  param.idB = second;
  param.idC = third;
  return CreateStep(agent, {kQVTypeAddGUIInteraction, name, name, false, second >= 0, 0}, &param, nullptr,
                    timeoutMs);
}

int CQVSchedulerAgent::CreateAutoBrightAgent(CQVEntityRef<CQVAgent>* agent, const char* name,
                                             CQVPAP_AutoBright* param, uint32_t timeoutMs) {
  const bool ok =
      param == nullptr || (param->idA >= 0 && param->idB >= 0 && param->displayLink.DataSet() != nullptr);
  return CreateStep(agent, {kQVTypeAutoBright, name, name, false, ok, 0}, param, nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateAutoThresholdAgent(CQVEntityRef<CQVAgent>* agent, const char* name,
                                                CQVPAP_AutoThreshold* param, uint32_t timeoutMs) {
  const bool ok =
      param == nullptr || (param->idA >= 0 && param->idB >= 0 && param->displayLink.DataSet() != nullptr);
  return CreateStep(agent, {kQVTypeAutoThreshold, name, name, false, ok, 0}, param, nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateCalibDevSelAgent(CQVEntityRef<CQVAgent>* agent, const char* name, int32_t idA,
                                              int32_t idB, int32_t value, const int64_t* value64,
                                              uint32_t timeoutMs) {
  CQVPAP_CalibDevSel param;
  param.idA = idA;
  param.idB = idB;
  param.idC = value;
  param.value = value64 != nullptr ? *value64 : 0;
  return CreateStep(agent, {kQVTypeCalibDevSel, name, name, false, idA >= 0 && idB >= 0, 0}, &param, nullptr,
                    timeoutMs);
}

int CQVSchedulerAgent::Create3DCalibDevSelAgent(CQVEntityRef<CQVAgent>* agent, const char* name, int32_t mode,
                                                int32_t first, int32_t second, int32_t third,
                                                uint32_t timeoutMs) {
  CQVPAP_3DCalibDevSel param;
  param.idA = first;
  param.idB = second;
  param.idC = third;
  param.mode = mode;
  const bool ok = first >= 0 && second >= 0 && mode <= 2;
  return CreateStep(agent, {kQVType3DCalibDevSel, name, name, false, ok, 0}, &param, nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateRemoteCoreSelAgent(CQVEntityRef<CQVAgent>* agent, const char* name, int32_t idA,
                                                int32_t idB, int32_t value, int32_t mode, int32_t last,
                                                uint32_t timeoutMs) {
  CQVPAP_RemoteCoreSel param;
  param.idA = idA;
  param.idB = idB;
  param.idC = value;
  param.mode = mode;
  param.value = last;
  return CreateStep(agent, {kQVTypeRemoteCoreSel, name, name, false, idA >= 0 && idB >= 0, 0}, &param,
                    nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateCalibCommerceTaskAgent(CQVEntityRef<CQVAgent>* agent,
                                                    const SQVUMA_GUICtrlData* controlData, int32_t first,
                                                    int32_t second, uint32_t timeoutMs) {
  CQVPAP_CalibCommerceTask param;
  param.idA = first;
  param.idB = second;
  // A copy that fails leaves no parameter to create from.
  const bool copied = controlData == nullptr || param.controlData.CopyFrom(*controlData) == 1;
  return CreateStep(agent,
                    {kQVTypeCalibCommerceTask, kQVCalibCommerceTaskName, kQVCalibCommerceTaskName, true,
                     controlData != nullptr, 0},
                    copied ? &param : nullptr, nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateCalibHelperAgent(CQVEntityRef<CQVAgent>* agent, const char* name,
                                              CQVPAP_CalibHelper* param, uint32_t timeoutMs) {
  const bool ok = param == nullptr || (param->idA >= 0 && (param->mode == 1 || param->mode == 2));
  return CreateStep(agent, {kQVTypeCalibHelper, name, name, false, ok, 0}, param, nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateCalibDevConcAgent(CQVEntityRef<CQVAgent>* agent, const char* name,
                                               CQVPAP_CalibDevConc* param, int32_t* error,
                                               uint32_t timeoutMs) {
  return CreateStep(agent, {kQVTypeCalibDevConc, name, name, true, true, 0}, param, error, timeoutMs);
}

int CQVSchedulerAgent::CreateManualMPAdjustAgent(CQVEntityRef<CQVAgent>* agent, CQVPAP_ManualMPAdjust* param,
                                                 uint32_t timeoutMs) {
  return CreateStep(agent, {kQVTypeManualMPAdjust, kQVManualMPName, kQVManualMPName, true, true, 0}, param,
                    nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateNetManualMPAdjustAgent(CQVEntityRef<CQVAgent>* agent, const char* name,
                                                    CQVPAP_NetManualMPAdjust* param, uint32_t timeoutMs) {
  return CreateStep(agent, {kQVTypeNetManualMPAdjust, name, name, true, true, 0}, param, nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateEstimateGeomAgent(CQVEntityRef<CQVAgent>* agent, const char* name,
                                               CQVPAP_EstimateGeom* param, uint32_t timeoutMs) {
  const bool ok = param == nullptr || (param->idA >= 0 && param->idB >= 0 && param->idC >= 0);
  return CreateStep(agent, {kQVTypeEstimateGeom, name, name, true, ok, 0}, param, nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateEstimateColorAgent(CQVEntityRef<CQVAgent>* agent, const char* name,
                                                CQVPAP_EstimateColor* param, uint32_t timeoutMs) {
  const bool ok = param == nullptr || (param->idA >= 0 && param->idB >= 0 && param->idC >= 0);
  return CreateStep(agent, {kQVTypeEstimateColor, name, name, true, ok, 0}, param, nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateBubbleInspectAgent(CQVEntityRef<CQVAgent>* agent, CQVPAP_BubbleInspect* param,
                                                uint32_t timeoutMs) {
  const bool ok = param == nullptr || (param->idA >= 0 && param->idB >= 0 && param->idC >= 0);
  return CreateStep(agent, {kQVTypeBubbleInspect, kQVBubbleInspectName, kQVBubbleInspectName, true, ok, 0},
                    param, nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateQVCorrectionAgent(CQVEntityRef<CQVAgent>* agent, const char* name,
                                               CQVPAP_QVCorrection* param, uint32_t timeoutMs) {
  return CreateStep(agent, {kQVTypeQVCorrection, name, name, true, true, 0}, param, nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateQVNetCorrectionAgent(CQVEntityRef<CQVAgent>* agent, const char* name,
                                                  CQVPAP_QVNetCorrection* param, uint32_t timeoutMs) {
  return CreateStep(agent, {kQVTypeQVNetCorrection, name, name, true, true, 0}, param, nullptr, timeoutMs);
}

int CQVSchedulerAgent::Create3DModelComputationAgent(CQVEntityRef<CQVAgent>* agent,
                                                     CQVPAP_3DModelComputation* param, int32_t* error,
                                                     uint32_t timeoutMs) {
  const bool ok = param == nullptr || (param->idA >= 0 && param->idB >= 0 && param->idC >= 0);
  return CreateStep(agent,
                    {kQVType3DModelComputation, kQVModelComputeName, kQVModelComputeName, false, ok, 13},
                    param, error, timeoutMs);
}
