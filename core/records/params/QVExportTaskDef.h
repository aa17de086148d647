#pragma once
// One export, import or conversion task: what a front end sends with an
// export request, what the parameter cache keeps as the last export and
// conversion, and what an export definition file describes (its main task,
// its pre-tasks and its transfers to other cores or warp devices).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/formats/QVXmlValues.h"

// Task types (tRequest). Files may name 1 to 3 only.
inline constexpr int32_t kQVTaskNone = 0;
inline constexpr int32_t kQVTaskExport = 1;
inline constexpr int32_t kQVTaskImport = 2;
inline constexpr int32_t kQVTaskConvert = 3;
inline constexpr int32_t kQVTaskTypeCount = 4;
extern const char* const kQVTaskTypeNames[kQVTaskTypeCount];

// Formats and conversions (tConvert, a transfer's tFormat): 0 "none", the
// export formats 1 to 18, the conversions 19 to 52, 53 "undefined".
inline constexpr int32_t kQVExportFormatNone = 0;
inline constexpr int32_t kQVExportFormatVwfSeparated = 1;
inline constexpr int32_t kQVExportFormatVwf = 2;
inline constexpr int32_t kQVExportFormatDWM = 3;
inline constexpr int32_t kQVExportFormatMips = 6;
inline constexpr int32_t kQVExportFormatPulse = 7;
inline constexpr int32_t kQVExportFormatWarper4K = 16;
inline constexpr int32_t kQVExportFormatNorxe = 17;
inline constexpr int32_t kQVExportFormatLastExport = 18;
inline constexpr int32_t kQVExportFormatLastUsable = 52;
inline constexpr int32_t kQVExportFormatUndefined = 53;
inline constexpr int32_t kQVExportFormatNameCount = 54;
extern const char* const kQVExportFormatNames[kQVExportFormatNameCount];

// Content-space modes: bit n of fCntSpaceMode for mode n.
inline constexpr int32_t kQVCntSpaceModeCount = 5;
extern const char* const kQVCntSpaceModeNames[kQVCntSpaceModeCount];

// Option bits (fExtend).
inline constexpr uint32_t kQVExtSilent = 1u << 0;
inline constexpr uint32_t kQVExtNoVC = 1u << 1;
inline constexpr uint32_t kQVExtNoGeomCorr = 1u << 2;
inline constexpr uint32_t kQVExtNoBlending = 1u << 3;
inline constexpr uint32_t kQVExtNoMask = 1u << 4;
inline constexpr uint32_t kQVExtSeparatedSplitDisp = 1u << 5;
inline constexpr uint32_t kQVExtNoVCRCalc = 1u << 6;
inline constexpr uint32_t kQVExtCntSpaceBlending = 1u << 7;
inline constexpr uint32_t kQVExtExactFileName = 1u << 8;
inline constexpr uint32_t kQVExtUse3D = 1u << 11;
inline constexpr uint32_t kQVExtAllToMaster = 1u << 12;
inline constexpr uint32_t kQVExtVirtualContentRect = 1u << 13;
inline constexpr uint32_t kQVExtBlankUnusedSplitDispParts = 1u << 14;
// Set by requesters whose task is to come from an export definition file.
inline constexpr uint32_t kQVExtFromDefinitionFile = 1u << 15;
inline constexpr uint32_t kQVExtPostProcess = 1u << 19;
inline constexpr uint32_t kQVExtNiceFrustum = 1u << 20;
inline constexpr uint32_t kQVExtSymmetricFrustum = 1u << 21;
inline constexpr uint32_t kQVExtNoBlacklevel = 1u << 23;
inline constexpr uint32_t kQVExtMergeRemote = 1u << 24;
inline constexpr uint32_t kQVExtAdaptiveTriangulation = 1u << 25;
inline constexpr uint32_t kQVExtMaskedBlack = 1u << 26;
// What a task without option attributes gets.
inline constexpr uint32_t kQVExtDefaults = kQVExtSilent | kQVExtAllToMaster | kQVExtNiceFrustum | kQVExtSymmetricFrustum;

struct SQVExportTaskDef {
  int32_t tRequest;
  // The type the file states; the engine uses a definition file only when
  // this matches its request.
  int32_t tOrgRequest;
  uint32_t fExtend;
  uint32_t fMPCDI;
  uint32_t fCntSpaceMode;
  int32_t tConvert;
  // Folder of the output file, with its final separator, and the file part.
  char strPath[260];
  char strName[260];
  char strCustomCntSpace[72];
  char strBaseCntSpace[72];
  // In a request: the export definition file to use.
  char strTemplateFile[260];
  SQVDataSource source;
  int32_t qGridDimX;
  int32_t qGridDimY;
  float fGammaCorr;
  float vEyePoint[3];
  float vParam0[4];
  float vParam1[4];
  int32_t tBlendFormat;
  // The custom display definition: hMonitor to core.
  uint64_t hMonitor;
  int32_t width;
  int32_t height;
  int32_t posX;
  int32_t posY;
  char16_t displayID[260];
  char16_t displayDesc[128];
  char core[72];
  char16_t strCollectDescW[128];
  int32_t bFixParam;
  // The export engine's state and count while it works on the task.
  int32_t engineState;
  int32_t engineCount;

  SQVExportTaskDef() noexcept { Init(); }
  // Everything 0 or empty, except tConvert 2, a 21 x 21 grid, gamma 1.0 and
  // the source "undefined" with id -1.
  void Reset() noexcept;
  // The same end state, for a record being constructed.
  void Init() noexcept { Reset(); }
};
static_assert(std::is_trivially_copyable_v<SQVExportTaskDef>);

// A pre-task of an export definition file.
struct SQVExportTaskEntry {
  SQVExportTaskDef task;
  char16_t strDevice[128];
  char strCore[72];

  SQVExportTaskEntry() noexcept : strDevice{}, strCore{} {}
};
static_assert(std::is_trivially_copyable_v<SQVExportTaskEntry>);

inline constexpr uint32_t kQVTransferCategory = 5;

// A transfer of a produced file to another core or a hardware warp device.
struct SQVTransferTaskDef {
  uint32_t tCategory;
  uint32_t tFormat;
  char16_t strDevice[128];
  char strCore[72];
  // Filled by the export engine with the produced file.
  char16_t strSourceFile[260];
  int32_t vCntOffsetX;
  int32_t vCntOffsetY;
  int32_t vCntSizeX;
  int32_t vCntSizeY;
  int32_t bRectGiven;
  int32_t bUse3D;
  char strCustomCntSpace[72];
  char strBaseCntSpace[72];
  char16_t strDestFileName[260];
  // For the device formats the device's network address.
  char strDestCore[72];

  SQVTransferTaskDef() noexcept { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
};
static_assert(std::is_trivially_copyable_v<SQVTransferTaskDef>);

// True for the formats whose transfer goes to a device ("mips", "pulse",
// "Warper4K", "Norxe").
bool QVIsDeviceTransferFormat(uint32_t format) noexcept;
// Whether the export engine can run the transfer: a file format (not DWM)
// with a destination file, or a device format with a destination file or
// with both a destination core and a device.
bool QVIsTransferSuitable(const SQVTransferTaskDef& transfer) noexcept;

// The content of one export definition file.
struct SQVExportDefinitionSet {
  uint32_t bLoaded = 0;
  char strFileName[260] = {};
  SQVExportTaskDef main;
  // Never read from a file: the engine keeps the request it received here.
  SQVExportTaskDef request;
  // Size of the plain part above, so that it can be copied as one block.
  uint32_t cbPlain = static_cast<uint32_t>(sizeof(uint32_t) + sizeof(strFileName) + 2 * sizeof(SQVExportTaskDef));
  CQVArrayT<SQVExportTaskEntry> entries;
  CQVArrayT<SQVTransferTaskDef> transfers;

  // Empty: not loaded, no file name, both tasks reset, both lists at count 0
  // (their memory kept).
  void Reset() noexcept;
  // Frees both lists' memory.
  void Release() noexcept;
};
