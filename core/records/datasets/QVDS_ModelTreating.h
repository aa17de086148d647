#pragma once
// The data sets of a 3D-model treatment run, published by the treatment
// scheduler agent: CQVDS_3DModelTreatingData (51) under the agent's own name
// with the state and results of the run, and CQVDS_3DModelTreatingExchange
// (52) under kQVModelExchangeNameFormat, through which the model computation
// agent and the front end exchange the model being treated. Every caller may
// read and write every item; the items shared with the calibration runs keep
// their records, defaults and null-write resets (QVDS_MultiCalib.h). Every
// other code answers -1; neither answers the change mask (117).

#include <cstdint>

#include "core/agents/models/QVMesh.h"
#include "core/agents/models/QVTreatDisplayList.h"
#include "core/records/datasets/QVDS_MultiCalib.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/params/QVAgentParams.h"
#include "core/records/params/QVCalibStatus.h"
#include "core/records/params/QVCustomContentSpace.h"

// The answer of kQVReqTreatPhase: where the owner's treatment run is.
//   0 not active (or a step outside the run), 1 starting, 2 preparing
//   (step 1 to 11 of 12), 3 between, 4 computing (the data set's two
//   counters), 5 finishing (step 1 or 2 of 2), 6 unknown: no such agent,
//   not a treatment agent, or the registry was not had in time.
struct SQVTreatPhase {
  int32_t phase = 6;
  int32_t step = 0;
  int32_t count = 0;
};
static_assert(sizeof(SQVTreatPhase) == 12);

// The treatment's result: a 64-bit value and the content spaces it made,
// copied together (kQVReqTreatResult).
struct SQVTreatResult {
  int64_t value = 0;
  CQVArrayT<SQVUMA_CustomCntSpaceInfo> spaces;

  SQVTreatResult() noexcept = default;
  SQVTreatResult(const SQVTreatResult&) = delete;
  SQVTreatResult& operator=(const SQVTreatResult&) = delete;

  // The array, then the value. 1; 0 when the array cannot be copied (the
  // record is then unchanged).
  int CopyFrom(const SQVTreatResult& other) noexcept;
  // Value 0, array freed.
  void Release() noexcept;
};

// An entry of the treatment's result list: the treatment agent fixes its
// layout; this data set only copies the list whole.
struct SQVTreatResultEntry {
  int32_t words[8] = {};
};
static_assert(std::is_trivially_copyable_v<SQVTreatResultEntry>);

// The state and results of a treatment run (type 51). Any caller.
//   1, 2     calibRef, calibRef2 (null: -1, 7)
//   98       progress (null: 100, 0, 10, 0)
//   177      idList copied out / in (null: emptied)
//   178      status (null: InitStatusRecord)
//   185      treatParam (null: its defaults)
//   186      treatValue (null: 0)
//   193      treatResult copied out / in (null: released); 194 its address
//   202      read: the owner's treatment phase (SQVTreatPhase)
//   203      resultList copied out / in (null: emptied); 204 its address
// Close and destroy restore every item; a new data set starts with them.
class CQVDS_3DModelTreatingData final : public CQVItemDataSet {
 public:
  // How long a phase read waits for the agent registry. The caller holds
  // this data set's lock, and the core takes a registry before a data set:
  // the registry is only tried briefly, and not had it gives phase 6.
  static constexpr uint32_t kRegistryTimeoutMs = 50;

  SQVModelComputeParam treatParam;
  int32_t treatValue = 0;
  SQVCalibStatus status;
  CQVArrayT<int32_t> idList;
  SQVTreatResult treatResult;
  CQVArrayT<SQVTreatResultEntry> resultList;
  SQVCalibProgress progress;
  SQVCalibRef calibRef;
  SQVCalibRef calibRef2;
  // Step and step count of the computing phase; the owner keeps them up to
  // date under its exclusive hold.
  int32_t iComputeStep = 0;
  int32_t iComputeSteps = 0;

  CQVDS_3DModelTreatingData();

  // The phase answered for a treatment agent in this activation state and
  // step, with the computing phase's two counters.
  static SQVTreatPhase PhaseOf(int32_t activation, int32_t step, int32_t computeStep,
                               int32_t computeSteps) noexcept;

 private:
  static const SQVDataSetItemTable& Table();
  int ReadPhase(void* buffer, CQVAgent* reader);
  void RestoreDefaults() noexcept;
  int OnCreate(CQVParam* param) override;
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};

// The model exchange of a treatment run (type 52). Any caller.
//   187      model copied out / in: the plain part, then the four arrays in
//            order; the first failing copy answers -1 with the parts before
//            it copied (null: reset); 188 its address
//   189      meshSet copied out / in, parent links and index rebuilt over
//            the copy; a failure answers -1 with the target cleared (null:
//            cleared)
//   190      read: the first eight bytes of meshSet's plain part
// Destroy resets the model and clears the mesh set; a close keeps both.
class CQVDS_3DModelTreatingExchange final : public CQVItemDataSet {
 public:
  SQVMesh model;
  SQVTreatDisplayList meshSet;

  CQVDS_3DModelTreatingExchange();

 private:
  static const SQVDataSetItemTable& Table();
  int ReadMeshSetHead(void* buffer, CQVAgent* reader);
  int OnDestroyItems() override;
};
