#pragma once
// The data sets of the calibration runs other than the multi-projector one:
// single projector (31), scatter (32), 3D model (34), round cave (36) and
// network (37).
// Each answers a subset of the multi-projector calibration data set's codes
// with the same records, defaults, copy rules and null-write resets
// (QVDS_MultiCalib.h), and a few items of its own. Every other code answers
// -1; none answers the change mask (117).

#include <cstdint>
#include <type_traits>

#include "core/records/datasets/QVDS_MultiCalib.h"
#include "core/records/params/QVCalibSetEntry.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

// The scatter run's parameters: 27 factors (1.0, 1000.0 in the second), two
// counts and a zero word.
struct SQVScatterParam {
  float factors[27] = {1.0f, 1000.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                       1.0f, 1.0f,    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  int32_t count = 5;
  int32_t count2 = 4;
  int32_t reserved = 0;
};
static_assert(sizeof(SQVScatterParam) == 120);

// Entries of the scatter list and the model list, and the round-cave record:
// the calibration agents that fill them fix their inner layout; these data
// sets only copy them.
struct SQVScatterEntry {
  int32_t words[8] = {};
};
struct SQVModelEntry {
  int32_t id = 0;
  int32_t kind = 0;
  // UTF-8.
  char name[260] = {};
  int32_t reserved = 0;
};
struct SQVModelList {
  CQVArrayT<SQVModelEntry> entries;
};
struct SQVCaveParam {
  double values[16] = {};
  int32_t words[8] = {};
};
static_assert(std::is_trivially_copyable_v<SQVCaveParam>);

struct SQVModelRef {
  int32_t id = 0;
  int32_t kind = 1;
  int32_t count = 4;
};

class CQVDS_SingleCalib final : public CQVDS_CalibRunBase {
 public:
  SQVPresentColorParam correctionParam;
  SQVImgBuffer images[7];
  SQVCalibRefValue refValue;
  SQVGeomCorrParam geomCorrParam;
  SQVWarpGrid warpGrid;
  SQVWarpGrid warpGrid2;
  SQVCalibScaleParam scaleParam;
  SQVCalibLevelParam levelParam;

  CQVDS_SingleCalib();
  void RestoreDefaults() noexcept override;

 private:
  static const SQVDataSetItemTable& Table();
  int ReadWarpGrid(void* buffer, CQVAgent*);
  int WriteWarpGrid(void* buffer, CQVAgent*);
  int ReadWarpGrid2(void* buffer, CQVAgent*);
  int WriteWarpGrid2(void* buffer, CQVAgent*);
  int ReadScale(void* buffer, CQVAgent*);
  int WriteScale(void* buffer, CQVAgent*);
};

class CQVDS_ScatterCalib final : public CQVDS_CalibRunBase {
 public:
  // Image buffers 1 and 2 (codes 50 to 57).
  SQVImgBuffer images[2];
  CQVArrayT<SQVScatterEntry> scatterList;
  SQVScatterParam scatterParam;

  CQVDS_ScatterCalib();
  void RestoreDefaults() noexcept override;

 private:
  static const SQVDataSetItemTable& Table();
  int ReadScatter(void* buffer, CQVAgent*);
  int WriteScatter(void* buffer, CQVAgent*);
};

class CQVDS_3DModelCalib final : public CQVDS_CalibRunBase {
 public:
  // Image buffers 1 (codes 50 to 53) and 5 (66 to 69).
  SQVImgBuffer image1[1];
  SQVImgBuffer image5[1];
  CQVArrayT<int32_t> idList;
  SQVModelRef modelRef;
  SQVModelList modelList;

  CQVDS_3DModelCalib();
  void RestoreDefaults() noexcept override;

 private:
  static const SQVDataSetItemTable& Table();
  int ReadIds(void* buffer, CQVAgent*);
  int WriteIds(void* buffer, CQVAgent*);
  int ReadModels(void* buffer, CQVAgent*);
  int WriteModels(void* buffer, CQVAgent*);
};

class CQVDS_RoundCaveCalib final : public CQVDS_CalibRunBase {
 public:
  // Image buffer 2 (codes 55 to 57; its state is not answered).
  SQVImgBuffer image2[1];
  // Answered under 91 and 92 alike.
  SQVCaveParam caveParam;

  CQVDS_RoundCaveCalib();
  void RestoreDefaults() noexcept override;

 private:
  static const SQVDataSetItemTable& Table();
};

// The network run's selection: the first 16 bytes of the GUI control record
// it was written from, and that record's work data.
struct SQVNetSelection {
  uint8_t head[16] = {};
  CQVArrayT<uint8_t> list;
};

// Remote display descriptions, the state block, the summary and the options
// of the network run: the network calibration agent fixes their inner
// layout; this data set only copies them.
struct SQVNetDisplayDesc {
  // UTF-8.
  char name[64] = {};
  int32_t words[8] = {};
};
struct SQVNetDisplays {
  int32_t count = 0;
  int32_t reserved = 0;
  SQVNetDisplayDesc displays[32] = {};
};
static_assert(std::is_trivially_copyable_v<SQVNetDisplays>);
struct SQVNetState {
  int32_t value = 0;
  int32_t index = -1;
  int32_t reserved[2] = {};
  int32_t value2 = 0;
};
static_assert(sizeof(SQVNetState) == 20);
struct SQVNetSummaryPlain {
  int32_t words[16] = {};
};
struct SQVNetSummary {
  SQVNetSummaryPlain plain;
  CQVArrayT<SQVCalibPairEntry> entries;
};
struct SQVNetOptions {
  uint8_t blockA[32] = {};
  uint8_t blockB[32] = {};
  int32_t blockC[5] = {0, 0, 0, 0, 3};
};
static_assert(sizeof(SQVNetOptions) == 84);

class CQVDS_NetCalib final : public CQVDS_CalibRunBase {
 public:
  // One image buffer under the family codes 35, 42, 44 and 45.
  SQVImgBuffer image;
  SQVManualMPParam manualMP;
  // Its address only is handed out (138); no request writes it.
  SQVMaskImageList maskImages;
  SQVNetSelection netSelection;
  SQVUMA_GUICtrlData ctrlA{};
  SQVUMA_GUICtrlData ctrlB{};
  SQVNetDisplays netDisplays;
  SQVNetState netState;
  SQVNetSummary netSummary;
  SQVNetOptions netOptions;
  SQVCalibSetEntry calibSetEntry;

  CQVDS_NetCalib();
  ~CQVDS_NetCalib() override;
  void RestoreDefaults() noexcept override;

 private:
  static const SQVDataSetItemTable& Table();
  int WriteSelection(void* buffer, CQVAgent*);
  int ReadCtrlA(void* buffer, CQVAgent*);
  int WriteCtrlA(void* buffer, CQVAgent*);
  int ReadCtrlB(void* buffer, CQVAgent*);
  int WriteCtrlB(void* buffer, CQVAgent*);
  int WriteCtrlBRef(void* buffer, CQVAgent*);
  int ReadManualMP(void* buffer, CQVAgent*);
  int WriteManualMP(void* buffer, CQVAgent*);
  int ReadSummary(void* buffer, CQVAgent*);
  int WriteSummary(void* buffer, CQVAgent*);
};
