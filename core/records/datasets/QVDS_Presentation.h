#pragma once
// Small data sets of the agents that present, render and export: the direct
// renderer (42), the calibration export (43) and the native-warp use
// control value (60). Items shared with the calibration data sets keep
// their records, defaults and null-write resets (QVDS_MultiCalib.h). Every
// code not listed answers -1.

#include <cstdint>

#include "core/records/datasets/QVDS_MultiCalib.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

// 1, 2 and 22, open to any caller.
class CQVDS_DirectRenderer final : public CQVItemDataSet {
 public:
  SQVPresentColorParam correctionParam;
  SQVCalibRef calibRef;
  SQVCalibRef calibRef2;

  CQVDS_DirectRenderer();

 private:
  static const SQVDataSetItemTable& Table();
  int OnDestroyItems() override;
};

// 1, 81 (the GUI control record copied), 82 (its address) and 98, open to
// any caller.
class CQVDS_CalibCommerce final : public CQVItemDataSet {
 public:
  SQVUMA_GUICtrlData ctrl{};
  SQVCalibRef calibRef;
  SQVCalibProgress progress;

  CQVDS_CalibCommerce();
  ~CQVDS_CalibCommerce() override;

 private:
  static const SQVDataSetItemTable& Table();
  int OnCreate(CQVParam* param) override;
  int OnDestroyItems() override;
  int ReadCtrl(void* buffer, CQVAgent*);
  int WriteCtrl(void* buffer, CQVAgent*);
};

// One control value under 117: read by any agent, written by the owner
// (null: 0).
class CQVDS_NWUseSA_Ctrl final : public CQVItemDataSet {
 public:
  CQVDS_NWUseSA_Ctrl();

 private:
  static const SQVDataSetItemTable& Table();
};

// The native warp's information: a 16-byte head and a list, filled by the
// native warp, which fixes the list's inner layout.
struct SQVNativeWarpInfo {
  uint8_t head[16] = {};
  CQVArrayT<SQVCalibPairEntry> list;
};

// 117 (change mask, owner writes), 175 (the record copied, any caller) and
// 176 (its address).
class CQVDS_NWUseSA_Info final : public CQVItemDataSet {
 public:
  SQVNativeWarpInfo info;

  CQVDS_NWUseSA_Info();

 private:
  static const SQVDataSetItemTable& Table();
  int OnDestroyItems() override;
  int ReadInfo(void* buffer, CQVAgent*);
  int WriteInfo(void* buffer, CQVAgent*);
};
