#include "core/records/datasets/QVDS_ModelTreating.h"

#include <cstring>

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVAgentRegistrySeam.h"
#include "core/runtime/entities/QVAgentTypes.h"

namespace {

const SQVCalibStatus& StatusDefaults() {
  static const SQVCalibStatus defaults = [] {
    SQVCalibStatus s;
    InitStatusRecord(&s);
    return s;
  }();
  return defaults;
}

const SQVCalibRef kRef{};
const SQVCalibProgress kProgress{};
const SQVModelComputeParam kTreatParam{};
constexpr int32_t kTreatValue = 0;

// Activation state of a node whose agent is active.
constexpr int32_t kActive = 2;

}  // namespace

// ---------------------------------------------------------------------------
// Result record

int SQVTreatResult::CopyFrom(const SQVTreatResult& other) noexcept {
  if (&other == this) return 1;
  if (spaces.CopyFrom(other.spaces) != 1) return 0;
  value = other.value;
  return 1;
}

void SQVTreatResult::Release() noexcept {
  value = 0;
  spaces.Release();
}

// ---------------------------------------------------------------------------
// State and results

CQVDS_3DModelTreatingData::CQVDS_3DModelTreatingData()
    : CQVItemDataSet(kQVDSType3DModelTreatingData, Table()) {
  status = StatusDefaults();
}

const SQVDataSetItemTable& CQVDS_3DModelTreatingData::Table() {
  using C = CQVDS_3DModelTreatingData;
  static const SQVDataSetItem rows[] = {
      QVItemValue<&C::calibRef>(kQVReqCalibRef, kQVItemReadWrite, &kRef),
      QVItemValue<&C::calibRef2>(kQVReqCalibRef2, kQVItemReadWrite, &kRef),
      QVItemValue<&C::progress>(kQVReqProgress, kQVItemReadWrite, &kProgress),
      QVItemRecordCopy<&C::idList>(kQVReqIdList),
      QVItemValue<&C::status>(kQVReqCalibStatus, kQVItemReadWrite, &StatusDefaults()),
      QVItemValue<&C::treatParam>(kQVReqModelComputeParam, kQVItemReadWrite, &kTreatParam),
      QVItemValue<&C::treatValue>(kQVReqTreatValue, kQVItemReadWrite, &kTreatValue),
      QVItemRecordCopy<&C::treatResult>(kQVReqTreatResult),
      QVItemAddress<&C::treatResult>(kQVReqTreatResultPtr),
      QVItemReader<&C::ReadPhase>(kQVReqTreatPhase),
      QVItemRecordCopy<&C::resultList>(kQVReqResultList),
      QVItemAddress<&C::resultList>(kQVReqResultListPtr),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

SQVTreatPhase CQVDS_3DModelTreatingData::PhaseOf(int32_t activation, int32_t step, int32_t computeStep,
                                                 int32_t computeSteps) noexcept {
  SQVTreatPhase p{.phase = 0, .step = 0, .count = 0};
  if (activation != kActive) return p;
  if (step == 1) {
    p.phase = 1;
  } else if (step >= 2 && step <= 12) {
    p = {.phase = 2, .step = step - 1, .count = 12};
  } else if (step == 13) {
    p.phase = 3;
  } else if (step >= 14 && step <= 18) {
    p = {.phase = 4, .step = computeStep, .count = computeSteps};
  } else if (step == 19 || step == 20) {
    p = {.phase = 5, .step = step - 18, .count = 2};
  }
  return p;
}

int CQVDS_3DModelTreatingData::ReadPhase(void* buffer, CQVAgent*) {
  SQVTreatPhase answer;
  SQVAgentNodeState node;
  if (owner != nullptr && QVGetRegisteredAgentState(owner->id, kRegistryTimeoutMs, &node) == 1 &&
      node.typeCode == kQVType3DModelTreating) {
    answer = PhaseOf(node.activation, node.step, iComputeStep, iComputeSteps);
  }
  *static_cast<SQVTreatPhase*>(buffer) = answer;
  return 1;
}

void CQVDS_3DModelTreatingData::RestoreDefaults() noexcept {
  idList.Release();
  treatResult.Release();
  resultList.Release();
  treatParam.Reset();
  treatValue = 0;
  status = StatusDefaults();
  progress = SQVCalibProgress{};
  calibRef = SQVCalibRef{};
  calibRef2 = SQVCalibRef{};
}

int CQVDS_3DModelTreatingData::OnCreate(CQVParam* param) {
  progress = SQVCalibProgress{};
  return CQVItemDataSet::OnCreate(param);
}

int CQVDS_3DModelTreatingData::OnCloseItems(uint32_t) {
  RestoreDefaults();
  return 1;
}

int CQVDS_3DModelTreatingData::OnDestroyItems() {
  RestoreDefaults();
  return 1;
}

// ---------------------------------------------------------------------------
// Model exchange

CQVDS_3DModelTreatingExchange::CQVDS_3DModelTreatingExchange()
    : CQVItemDataSet(kQVDSType3DModelTreatingExchange, Table()) {}

const SQVDataSetItemTable& CQVDS_3DModelTreatingExchange::Table() {
  using C = CQVDS_3DModelTreatingExchange;
  static const SQVDataSetItem rows[] = {
      QVItemRecordCopy<&C::model, &SQVMesh::Reset>(kQVReqTreatModel),
      QVItemAddress<&C::model>(kQVReqTreatModelPtr),
      QVItemRecordCopy<&C::meshSet, &SQVTreatDisplayList::Clear>(kQVReqMeshSet),
      QVItemReader<&C::ReadMeshSetHead>(kQVReqMeshSetHead),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_3DModelTreatingExchange::ReadMeshSetHead(void* buffer, CQVAgent*) {
  std::memcpy(buffer, &meshSet.plain, 8);
  return 1;
}

int CQVDS_3DModelTreatingExchange::OnDestroyItems() {
  model.Reset();
  meshSet.Clear();
  return 1;
}
