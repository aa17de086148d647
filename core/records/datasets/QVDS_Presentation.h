#pragma once
// Small data sets of the agents that present, render and export: the
// presenter's in-out set (38) and content files (39), the direct renderer
// (42), the calibration export (43), the abstract (remote) display (57) and
// its information (58), and the native-warp use control value (60) and
// information (61). Items shared with the calibration data sets keep their
// records, defaults and null-write resets (QVDS_MultiCalib.h). Every code
// not listed answers -1.

#include <cstdint>

#include "core/records/datasets/QVDS_DisplayOutput.h"
#include "core/records/datasets/QVDS_MultiCalib.h"
#include "core/records/params/QVCalibSetEntry.h"
#include "core/records/params/QVPresentStartParam.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

// Names the presenter gives its content-file set and the abstract display
// its information set ("%s": the agent's name).
inline constexpr char kQVPresenterFilesNameFormat[] = "%s_FILES";
inline constexpr char kQVAbstractDisplayInfoNameFormat[] = "%s_INFO";

// The presenter agent's set (type 38, under its name). Requests:
//   1    read / write  calibRef, any caller (null: -1, 7)
//   8    read / write  cameraList copied; write owner only (null empties)
//   10   read / write  displayList, as 8
//   22   read / write  correctionParam; write owner only (null: defaults)
//   23   read / write  presentRecord copied whole, any caller (null: reset)
//   117  read / write  change mask; write owner only
//   126  read / write  selection; write owner only (null: -1)
//   151  read / write  displayList2, as 8
//   179  read / write  calibSetEntry, any caller (null: reset)
//   180  read          its address
// A copy that fails answers -1. Close and destroy empty the lists (destroy
// frees them) and restore every item but calibRef.
class CQVDS_PresenterInOut final : public CQVItemDataSet {
 public:
  CQVArrayT<SQVCalibCameraEntry> cameraList;
  CQVArrayT<SQVCalibDisplayEntry> displayList;
  SQVPresentColorParam correctionParam;
  SQVPresentStartParam presentRecord;
  SQVCalibRef calibRef;
  int32_t selection = -1;
  CQVArrayT<SQVCalibDisplayEntry> displayList2;
  SQVCalibSetEntry calibSetEntry;

  CQVDS_PresenterInOut();

 private:
  static const SQVDataSetItemTable& Table();
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
  void RestoreDefaults(bool release) noexcept;
};

// One file of the presentation's content-file list; the presenter fixes
// what a file's entry carries beyond its path.
struct SQVPresentContentFile {
  char16_t path[260] = {};
  int32_t index[2] = {-1, -1};
};

// The content-file list of the presentation with the GUI control record
// through which the front end lists and picks the files.
struct SQVPresentContentFiles {
  SQVUMA_GUICtrlData ctrl{};
  CQVArrayT<SQVPresentContentFile> files;
};

// The presenter's content-file set (type 39, kQVPresenterFilesNameFormat).
// Every write is the owner's only: another agent's write answers 0 whatever
// its code, before the code is looked at. Requests:
//   80   read / write  the list's control record copied (null write:
//                      destroyed)
//   117  read / write  change mask (null: 0)
//   196  read          address of the content-file list
//   197  read          1, no effect
//        write         null empties the list; any other buffer: 1, no
//                      effect
class CQVDS_PresenterFiles final : public CQVItemDataSet {
 public:
  SQVPresentContentFiles contentFiles;

  CQVDS_PresenterFiles();
  ~CQVDS_PresenterFiles() override;

  int WriteRequest(uint32_t code, void* buffer, CQVAgent* writer) override;

 private:
  static const SQVDataSetItemTable& Table();
  int OnCreate(CQVParam* param) override;
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
  void Empty() noexcept;
  int ReadCtrl(void* buffer, CQVAgent*);
  int WriteCtrl(void* buffer, CQVAgent*);
  int ClearFiles(void* buffer, CQVAgent*);
};

// The abstract display agent's set (type 57, under its name): the items of
// the delta display (QVDS_DisplayOutput.h, the same bits and owner rules),
// except that any agent may write the change mask (117, null: 0), and the
// view record:
//   141  read / write  viewRecord (write null: 0, 0.5, 0.5, 1.0)      0x10
//   142  read          its address, counted as a change              0x10
//   143  read          its address
// Destroy restores the empty items; close keeps them.
class CQVDS_AbstractDisplay final : public CQVDeltaDisplayItems {
 public:
  SQVDisplayView viewRecord;

  CQVDS_AbstractDisplay();

 private:
  static const SQVDataSetItemTable& Table();
  int OnDestroyItems() override;
};

// The abstract display agent's information (type 58,
// kQVAbstractDisplayInfoNameFormat). Requests:
//   121  write         owner only: every subscription of the agent in the
//                      buffer is removed
//   219  read / write  infoValue; write owner only (null: 0)
//   220  read / write  calibSets copied; write owner only (null empties)
//   221  read          address of calibSets
class CQVDS_AbstractDisplayInfo final : public CQVItemDataSet {
 public:
  int64_t infoValue = 0;
  CQVArrayT<SQVCalibSetEntry> calibSets;

  CQVDS_AbstractDisplayInfo();

 private:
  static const SQVDataSetItemTable& Table();
  int OnDestroyItems() override;
};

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
