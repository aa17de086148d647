#pragma once
// The data sets of the calibration steps. Each process agent of a
// calibration publishes one under its own name; its scheduler agent reads the
// results there and hands parameters in through the writes open to any
// caller. Writes are owner only unless a class says otherwise.
//
// Image-buffer requests (35, 42, 44, 45) follow QVImgBufferRequests.h: a
// frame write without a buffer fails (-1), a format write clears every frame,
// and an index at or beyond the frame count is refused (0).

#include <cstdint>

#include "core/records/datasets/QVDS_MultiCalib.h"
#include "core/records/datasets/QVDataSetItems.h"
#include "core/records/datasets/QVInDevInfo.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVCalibEntryList.h"
#include "core/records/params/QVManualMPParam.h"
#include "core/records/params/QVMaskImageList.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/records/QVExtrapolateParam.h"

// The threshold step (type 22): the image buffer only.
//   35, 42, 44, 45  read any; write owner only
class CQVDS_AutoThreshold final : public CQVItemDataSet {
 public:
  CQVDS_AutoThreshold();
  SQVImgBuffer img;

 private:
  static const SQVDataSetItemTable& Table();
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};

// The result of the bubble inspection. The inspection agent fixes the
// meaning of the fields; the data set only carries them (empty: zeros).
struct SQVBubbleResult {
  int32_t iState = 0;
  int32_t qBubbles = 0;
  int32_t values[6] = {};
  double measures[4] = {};
};

// The bubble inspection step (type 28).
//   35, 42, 44, 45  image buffer; write owner only
//   88              bubbleResult; write owner only (null: zeros)
class CQVDS_BubbleInspect final : public CQVItemDataSet {
 public:
  CQVDS_BubbleInspect();
  SQVBubbleResult bubbleResult;
  SQVImgBuffer img;

 private:
  static const SQVDataSetItemTable& Table();
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};

// The intrinsic calibration of one projector. The calibration agent fixes
// the meaning of the fields (empty: zeros).
struct SQVIntrinsicCalib {
  int32_t iState = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t reserved = 0;
  double camera[9] = {};
  double distortion[8] = {};
  double error = 0.0;
};

// The intrinsic projector calibration step (type 53).
//   191  int32 state; write owner only (null: 0)
//   192  the intrinsic record; write owner only (null: zeros)
class CQVDS_IntrinsicPrjCalib final : public CQVItemDataSet {
 public:
  CQVDS_IntrinsicPrjCalib();
  int32_t iState = 0;
  SQVIntrinsicCalib intrinsic;

 private:
  static const SQVDataSetItemTable& Table();
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};

// The 64-bit value and the list of the export step (request 193; empty:
// 0 and no elements).
struct SQVExportValue {
  int64_t value = 0;
  CQVArrayT<int32_t> items;

  SQVExportValue() = default;
  SQVExportValue(const SQVExportValue&) = delete;
  SQVExportValue& operator=(const SQVExportValue&) = delete;

  // The list, then the value. 1; 0 when the list cannot be copied (the value
  // is then not copied).
  int CopyFrom(const SQVExportValue& other) noexcept;
  void Clear() noexcept;
};

// The calibration export task step (type 49). Writes from any caller; a
// write code the set does not answer is accepted without effect (0), not
// failed (-1).
//   81   ctrlData copied out / in (null: QVDestroy); 82 its address
//   175  tasks: the list's words and its nodes copied out / in (null:
//        QVClearTaskNodeList); 176 its address
//   193  exportValue copied out / in (null: both emptied); 194 its address
class CQVDS_CalibCommerceTask final : public CQVItemDataSet {
 public:
  CQVDS_CalibCommerceTask();
  ~CQVDS_CalibCommerceTask() override;
  SQVUMA_GUICtrlData ctrlData{};
  SQVCalibEntryList tasks;
  SQVExportValue exportValue;

  int WriteRequest(uint32_t code, void* buffer, CQVAgent* writer) override;

 private:
  static const SQVDataSetItemTable& Table();
  int ReadCtrlData(void* buffer, CQVAgent* reader);
  int WriteCtrlData(void* buffer, CQVAgent* writer);
  int ReadTasks(void* buffer, CQVAgent* reader);
  int WriteTasks(void* buffer, CQVAgent* writer);
  int ReadExportValue(void* buffer, CQVAgent* reader);
  int WriteExportValue(void* buffer, CQVAgent* writer);
  void Empty() noexcept;
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};

// The helper set of the calibration export step (type 50), published under
// the agent's name + kQVCalibCommerceHlpSuffix. Any caller.
//   1   calibRef (null: -1 and 7)
//   98  progress (null: range 100, step 10, the rest 0)
// Destroy restores both; a new data set starts with them.
class CQVDS_CalibCommerceTaskHlp final : public CQVItemDataSet {
 public:
  CQVDS_CalibCommerceTaskHlp();
  SQVCalibRef calibRef;
  SQVCalibProgress progress;

 private:
  static const SQVDataSetItemTable& Table();
  int OnCreate(CQVParam* param) override;
  int OnDestroyItems() override;
};

// The state of the manual multi-projector adjustment (request 153): a plain
// record the adjustment agent fills; reset is its default value.
struct SQVManualAdjustState {
  int32_t iSelDisplay = -1;
  int32_t iSelPoint = -1;
  int32_t tMode = 0;
  uint32_t fState = 0;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  int32_t values[10] = {};
};

// The cursor of the manual adjustment (empty: zeros with iDisplay -1).
struct SQVManualCursor {
  int32_t bVisible = 0;
  int32_t iDisplay = -1;
  float x = 0.0f;
  float y = 0.0f;
  int32_t tShape = 0;
  int32_t reserved = 0;
};

// The manual multi-projector adjustment step (type 27). Any caller unless
// owner only.
//   35, 42, 44, 45  image buffer; 42 and 44 written by the owner only, 45 by
//                   any caller
//   117             change mask; write owner only
//   153             adjustState (null: reset); 154 its address
//   155             cursor (null: zeros, iDisplay -1)
//   156             manualMP copied out / in (null: SQVManualMPParam::Reset,
//                   the display list kept); 157 its address
class CQVDS_ManualMPAdjust final : public CQVItemDataSet {
 public:
  CQVDS_ManualMPAdjust();
  SQVImgBuffer img;
  SQVManualAdjustState adjustState;
  SQVManualCursor cursor;
  SQVManualMPParam manualMP;

 private:
  static const SQVDataSetItemTable& Table();
  int ReadManualMP(void* buffer, CQVAgent* reader);
  int WriteManualMP(void* buffer, CQVAgent* writer);
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};

// The same agent's big-data set (type 63), published under its name +
// kQVBigDataSuffix.
//   117  change mask; write owner only
//   137  write owner only: the mask-and-image list copied in (null clears)
//   138  read: its address
class CQVDS_ManualMPAdjustBigData final : public CQVItemDataSet {
 public:
  CQVDS_ManualMPAdjustBigData();
  SQVMaskImageList maskImages;

 private:
  static const SQVDataSetItemTable& Table();
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};

// The added interaction of a step: a plain part and a point list. The step
// agents fix the meaning of the fields.
struct SQVAddedInteractionPlain {
  int32_t iKind = 0;
  int32_t iDisplay = 0;
  int32_t values[6] = {};
};
struct SQVAddedInteractionPoint {
  float x = 0.0f;
  float y = 0.0f;
  int32_t id = 0;
  uint32_t flags = 0;
};
struct SQVAddedInteraction : SQVAddedInteractionPlain {
  CQVArrayT<SQVAddedInteractionPoint> points;

  SQVAddedInteraction() = default;
  SQVAddedInteraction(const SQVAddedInteraction&) = delete;
  SQVAddedInteraction& operator=(const SQVAddedInteraction&) = delete;

  // The points, then the plain part. 1; 0 when the points cannot be copied
  // (the plain part is then not copied).
  int CopyFrom(const SQVAddedInteraction& other) noexcept;
  // The plain part zeroed, the points emptied.
  void Clear() noexcept;
};

// The result of the geometry estimation (empty: zeros).
struct SQVEstimateResult {
  int32_t iState = 0;
  int32_t qPoints = 0;
  double error = 0.0;
  double values[8] = {};
};

// A pointer and a 64-bit value the estimation agent hands its scheduler
// (empty: both 0). The data set does not own what the pointer names.
struct SQVEstimateValue {
  void* pointer = nullptr;
  int64_t value = 0;
};

// The geometry estimation step (type 56). Writes owner only.
//   210  extrapolateParam (null: SQVExtrapolateParam::Init); 211 its address
//   213  estimateValue (null: both 0)
//   214  estimateResult (null: zeros)
//   222  addedInteraction copied out / in (null: cleared); 223 its address
class CQVDS_EstimateGeom final : public CQVItemDataSet {
 public:
  CQVDS_EstimateGeom();
  SQVExtrapolateParam extrapolateParam;
  SQVEstimateValue estimateValue;
  SQVEstimateResult estimateResult;
  SQVAddedInteraction addedInteraction;

 private:
  static const SQVDataSetItemTable& Table();
  int ReadAdded(void* buffer, CQVAgent* reader);
  int WriteAdded(void* buffer, CQVAgent* writer);
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};

// The interaction record of the added GUI interaction step (empty: zeros
// with iTarget -1).
struct SQVInteractionRecord {
  int32_t iKind = 0;
  int32_t iState = 0;
  int32_t iTarget = -1;
  int32_t values[5] = {};
};

// The added GUI interaction step (type 55). Writes owner only.
//   208  interaction (null: zeros, iTarget -1); 209 its address
//   222  addedInteraction copied out / in (null: cleared); 223 its address
class CQVDS_AddGUIInteraction final : public CQVItemDataSet {
 public:
  CQVDS_AddGUIInteraction();
  SQVInteractionRecord interaction;
  SQVAddedInteraction addedInteraction;

 private:
  static const SQVDataSetItemTable& Table();
  int ReadAdded(void* buffer, CQVAgent* reader);
  int WriteAdded(void* buffer, CQVAgent* writer);
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};

// The 3D-model measurement: a plain part the measurement agent fills and the
// warp grid it measured.
struct SQVModelMeasurePlain {
  int32_t iState = 0;
  int32_t iDisplay = -1;
  int32_t qPoints = 0;
  int32_t reserved = 0;
  double error = 0.0;
};
struct SQVModelMeasure : SQVModelMeasurePlain {
  SQVWarpGrid grid;

  SQVModelMeasure() = default;
  SQVModelMeasure(const SQVModelMeasure&) = delete;
  SQVModelMeasure& operator=(const SQVModelMeasure&) = delete;

  // The grid, then the plain part; a grid that cannot be copied leaves the
  // record as it was (0). 1 copied.
  int CopyFrom(const SQVModelMeasure& other) noexcept;
  // Plain defaults and SQVWarpGrid::Reset.
  void Reset() noexcept;
};

// The 3D-model measurement step (type 29). Every write is owner only.
//   183  measure copied out / in (null: reset); 184 its address
//   37   inDevInfo copied out / in (null: reset); 38 its address
//   39   input (null: zeros, iItem and iNext -1)
//   35, 42, 44, 45  image buffer
class CQVDS_3DModelMeasure final : public CQVItemDataSet {
 public:
  CQVDS_3DModelMeasure();
  SQVModelMeasure measure;
  SQVInDevInfo inDevInfo;
  SQVMediaInput input;
  SQVImgBuffer img;

 private:
  static const SQVDataSetItemTable& Table();
  int ReadMeasure(void* buffer, CQVAgent* reader);
  int WriteMeasure(void* buffer, CQVAgent* writer);
  int ReadInDevInfo(void* buffer, CQVAgent* reader);
  int WriteInDevInfo(void* buffer, CQVAgent* writer);
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};
