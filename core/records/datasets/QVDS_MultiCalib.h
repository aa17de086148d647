#pragma once
// The data set of a multi-projector calibration run (type 33). The
// calibration agent creates it under its own name and owns it; the process
// agents of the run's steps (device selection, brightness and threshold,
// geometry and colour estimation, manual adjustment) read the run's settings
// from it and write their results into it, and the GUI transceiver reads it
// for the front end. The other calibration data sets answer subsets of its
// codes with the same meanings.
//
// Items are copied in and out whole; arrays only between arrays of the same
// element size. A copy that cannot allocate answers -1 and leaves the item
// as it was, except the bubble mesh set, which is then emptied. A write with a null buffer restores the item's empty state.
// Pointer reads hand out the data set's own record, valid while the caller
// keeps its hold. The change mask (117) is not answered.
//
// The meaning of the option records, the pair list and the scale record
// belongs to the agents that write and read them; here they are stored and
// copied only.

#include <cstdint>
#include <type_traits>

#include "core/records/datasets/QVDataSetItems.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVCalibOptions.h"
#include "core/records/params/QVCalibStatus.h"
#include "core/records/params/QVExtrapolateParamSet.h"
#include "core/records/params/QVManualMPParam.h"
#include "core/records/params/QVMaskImageList.h"
#include "core/records/params/QVPresentColorParam.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/records/QVExtrapolateParam.h"
#include "core/runtime/records/QVGeomCorrParam.h"
#include "core/records/datasets/QVDisplayResources.h"
#include "core/runtime/scheduling/QVResourceQuery.h"

inline constexpr int32_t kQVMultiCalibImageCount = 8;

// A camera of the run. With kind 2, value is the entry's id.
struct SQVCalibCameraEntry {
  int32_t kind = 0;
  int32_t value = 0;
  int32_t further[2] = {};
  int64_t handle = 0;
  // UTF-8.
  char name[260] = {};
  int32_t reserved = 0;
};
static_assert(std::is_trivially_copyable_v<SQVCalibCameraEntry>);
static_assert(sizeof(SQVCalibCameraEntry) == 288);

// A display of the run.
struct SQVCalibDisplayEntry {
  int32_t kind = 0;
  int32_t reserved = 0;
  int64_t handle = 0;
  // UTF-8.
  char name[260] = {};
  int32_t further[2] = {};
  // -1 when empty.
  int32_t index[2] = {-1, -1};
  int32_t reserved2 = 0;
};
static_assert(std::is_trivially_copyable_v<SQVCalibDisplayEntry>);
static_assert(sizeof(SQVCalibDisplayEntry) == 296);

struct SQVCalibPairEntry {
  int32_t values[4] = {};
};
static_assert(sizeof(SQVCalibPairEntry) == 16);

// A calibration id and its kind.
struct SQVCalibRef {
  int32_t id = -1;
  int32_t kind = 7;
};

struct SQVCalibRefValue {
  int64_t value = 0;
  int32_t value2 = 0;
  int32_t reserved = 0;
};

struct SQVCalibOptionsA {
  int32_t words[3] = {};
  float factor = 1.0f;
  int32_t words2[2] = {};
  float fraction = 0.5f;
  float factor2 = 1.0f;
  int32_t words3[2] = {};
  float factor3 = 1.0f;
  int32_t word4 = 0;
};
static_assert(sizeof(SQVCalibOptionsA) == 48);

struct SQVCalibOptionsB {
  int32_t words[9] = {};
  float factor = 1.0f;
  int32_t count = 1;
  float factor2 = 1.0f;
};
static_assert(sizeof(SQVCalibOptionsB) == 48);

// The option records C, D and E: zero when empty.
struct SQVCalibOptionWords {
  int32_t words[16] = {};
};

struct SQVCalibLevelParam {
  float level = 7.0f / 255.0f;
  int32_t value = 2500;
  int32_t value2 = 35000;
};

struct SQVCalibScalePlain {
  int64_t values[3] = {};
  double scale[2] = {1.0, 1.0};
  double further[3] = {};
};
static_assert(std::is_trivially_copyable_v<SQVCalibScalePlain>);

struct SQVCalibScaleParam {
  SQVCalibScalePlain plain;
  uint64_t qPlainSize = sizeof(SQVCalibScalePlain);
  void* reserved[2] = {};
};

struct SQVCalibProgress {
  int32_t range = 100;
  int32_t value = 0;
  int32_t step = 10;
  int32_t position = 0;
};

// The extrapolation result with its plain-size word.
struct SQVExtrapolateResult {
  SQVExtrapolateParam param;
  uint64_t qPlainSize = sizeof(SQVExtrapolateParam);

  SQVExtrapolateResult() noexcept { SQVExtrapolateParam::Init(param); }
};

// What the calibration-run data sets share: the common items, their
// defaults and handlers. Each class lists the rows it answers.
class CQVDS_CalibRunBase : public CQVItemDataSet {
 public:
  SQVCalibRef calibRef;
  SQVCalibRef calibRef2;
  CQVArrayT<SQVCalibCameraEntry> cameraList;
  CQVArrayT<SQVCalibDisplayEntry> displayList;
  CQVArrayT<SQVCalibPairEntry> pairList;
  SQVCalibOptionsA optionsA;
  SQVCalibOptionsB optionsB;
  SQVCalibOptionWords optionsC;
  SQVCalibOptionWords optionsD;
  SQVCalibOptions agentParam;
  SQVCalibProgress progress;
  SQVCalibStatus status;

  // The empty state of every item (the state after OnDestroy).
  virtual void RestoreDefaults() noexcept;

 protected:
  CQVDS_CalibRunBase(int32_t type, const SQVDataSetItemTable& items);

  static const SQVCalibStatus& StatusDefaults();
  static const SQVCalibOptions& AgentParamDefaults();
  static const SQVPresentColorParam& CorrectionDefaults();
  static const SQVGeomCorrParam& GeomCorrDefaults();
  static constexpr SQVCalibRef kDefaultRef{};
  static constexpr SQVCalibOptionsA kDefaultOptionsA{};
  static constexpr SQVCalibOptionsB kDefaultOptionsB{};
  static constexpr SQVCalibProgress kDefaultProgress{};

  int OnCreate(CQVParam* param) override;
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;

  int ReadCameras(void* buffer, CQVAgent*);
  int WriteCameras(void* buffer, CQVAgent*);
  int ReadDisplays(void* buffer, CQVAgent*);
  int WriteDisplays(void* buffer, CQVAgent*);
  int ReadPairs(void* buffer, CQVAgent*);
  int WritePairs(void* buffer, CQVAgent*);
};

class CQVDS_MultiCalib final : public CQVDS_CalibRunBase {
 public:
  SQVCalibRefValue refValue;
  SQVPresentColorParam correctionParam;
  SQVCalibLevelParam levelParam;
  SQVGeomCorrParam geomCorrParam;
  SQVCalibOptionWords optionsE;
  SQVWarpGrid warpGrid;
  SQVWarpGrid warpGrid2;
  SQVCalibScaleParam scaleParam;
  SQVImgBuffer images[kQVMultiCalibImageCount];
  SQVManualMPParam manualMP;
  SQVMaskImageList maskImages;
  SQVDisplaySummary deviceSummary;
  SQVExtrapolateParamSet extrapolation;
  SQVExtrapolateResult resultBlock;
  CQVArrayT<int32_t> idList;

  CQVDS_MultiCalib();

  void RestoreDefaults() noexcept override;

 private:
  static const SQVDataSetItemTable& Table();

  int ReadIds(void* buffer, CQVAgent*);
  int WriteIds(void* buffer, CQVAgent*);
  int ReadWarpGrid(void* buffer, CQVAgent*);
  int WriteWarpGrid(void* buffer, CQVAgent*);
  int ReadWarpGrid2(void* buffer, CQVAgent*);
  int WriteWarpGrid2(void* buffer, CQVAgent*);
  int ReadScale(void* buffer, CQVAgent*);
  int ReadManualMP(void* buffer, CQVAgent*);
  int ReadExtrapolation(void* buffer, CQVAgent*);
  int WriteExtrapolation(void* buffer, CQVAgent*);
  int WriteManualMP(void* buffer, CQVAgent*);
  int WriteScale(void* buffer, CQVAgent*);
};

// Rows every member answers alike.
#define QV_CALIB_RUN_COMMON_ROWS(C)                                                                 \
  QVItemValue<&C::calibRef>(kQVReqCalibRef, kQVItemReadWrite, &C::kDefaultRef),                               \
      QVItemValue<&C::calibRef2>(kQVReqCalibRef2, kQVItemReadWrite, &C::kDefaultRef),                         \
      QVItemReader<&C::ReadCameras>(kQVReqCameraList), QVItemWriter<&C::WriteCameras>(kQVReqCameraList), \
      QVItemAddress<&C::cameraList>(kQVReqCameraListPtr), QVItemReader<&C::ReadDisplays>(kQVReqDisplayList), \
      QVItemWriter<&C::WriteDisplays>(kQVReqDisplayList), QVItemAddress<&C::displayList>(kQVReqDisplayListPtr), \
      QVItemValue<&C::progress>(kQVReqProgress, kQVItemReadWrite, &C::kDefaultProgress),                      \
      QVItemValue<&C::status>(kQVReqCalibStatus, kQVItemReadWrite, &C::StatusDefaults())
