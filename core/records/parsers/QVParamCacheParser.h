#pragma once
// The parameter cache QVParamCache.ini: what a user last used, offered
// again by the front ends. The displays and cameras of the last calibration,
// its method description and additional parameters, and the last export and
// conversion tasks with the calibrations they referred to:
//
//   <Qelvar>
//     <File version="1.0.0" build="11064" />
//     <LastCalib>
//       <Display name="..." />  <Camera name="..." />
//       <MethDesc ... />  <AddCalibParam fAvailable="..." ... />
//     </LastCalib>
//     <LastExport>  task elements, then calibration elements  </LastExport>
//     <LastConvert> the same </LastConvert>
//   </Qelvar>
//
// Whoever fills the records sets the fCacheContent bits; the writer writes
// only what a bit marks.

#include <cstdint>
#include <type_traits>

#include "core/records/params/QVAgentPanels.h"
#include "core/records/params/QVCalibOptions.h"
#include "core/records/params/QVDeviceRef.h"
#include "core/records/params/QVExportTaskDef.h"
#include "core/records/parsers/QVParserBase.h"

// fCacheContent bits.
inline constexpr uint32_t kQVParamCacheDisplays = 0x01;
inline constexpr uint32_t kQVParamCacheCameras = 0x02;
inline constexpr uint32_t kQVParamCacheMethDesc = 0x04;
inline constexpr uint32_t kQVParamCacheAddCalibParam = 0x08;
inline constexpr uint32_t kQVParamCacheExportTask = 0x10;
inline constexpr uint32_t kQVParamCacheExportCalibs = 0x20;
inline constexpr uint32_t kQVParamCacheConvertTask = 0x40;
inline constexpr uint32_t kQVParamCacheConvertCalibs = 0x80;

// The save choices (SQVAddCalibParam) are the record the front ends get:
// its attributes here are fAvailable (fParam), defSaveFileName (strFile),
// defSavePath (strFolder) and strDescW (strDesc).

// A display or camera name: at most 127 UTF-16 units and a NUL.
struct SQVCacheName {
  char16_t name[128];
};
static_assert(sizeof(SQVCacheName) == 256);

// Appends the name unless the list holds it already (exact comparison). 1
// appended; 0 for a null or empty name, one of 128 units or more (never cut:
// a cut name would name another device) or one already there; -1 when the
// list cannot grow.
int AddUniqueWideName(CQVArrayT<SQVCacheName>& list, const char16_t* name) noexcept;

class CQVSWS_ParamCache_FileParser final : public CQVSWS_NoPlaceholder_FileParser {
 public:
  uint32_t fCacheContent = 0;
  SQVCalibOptions MethDesc;
  SQVAddCalibParam AddCalibParam{};
  CQVArrayT<SQVCacheName> displayNames;
  CQVArrayT<SQVCacheName> cameraNames;
  SQVExportTaskDef lastExport;
  CQVArrayT<SQVDeviceRef> lastExportCalibs;
  SQVExportTaskDef lastConvert;
  CQVArrayT<SQVDeviceRef> lastConvertCalibs;

  CQVSWS_ParamCache_FileParser() noexcept;

  // fCacheContent 0, method description and additional parameters zeroed,
  // both tasks reset; the lists are left alone.
  void Reset() noexcept;
  // The lists emptied (memory kept), the base cleared, Reset.
  void Clear() override;
  // The lists' memory freed, the base cleared, Reset.
  void Release() override;
  // The whole cache as the file's text. 1; -1 when the text cannot grow
  // (the text is then incomplete and must not be written).
  int WriteText(CQVTextArray* text) override;
  // 1 read (error 0); 0 with 5 (no path), 48 or 75 (missing or not
  // well-formed), the cache then empty. Every element is optional; a part
  // that cannot be read leaves its bit clear.
  int Load(const char* path, int32_t* error) override;

  // The seven task elements param, source, grid, eyePoint, param0, param1
  // and customDispDef. 1; -1 when the text cannot grow.
  static int WriteTask(CQVTextBuilder& text, const SQVExportTaskDef& task);
  // One calibration element with its split child per entry, in order. 1;
  // -1 when the text cannot grow.
  static int WriteCalibrations(CQVTextBuilder& text, const CQVArrayT<SQVDeviceRef>& list);
  // Resets the task and reads the task elements below node (LastExport or
  // LastConvert); missing ones leave reset values. The version is not
  // looked at. 1 with error 0.
  static int ReadTask(SQVExportTaskDef* task, platform::xml::Node node, const int32_t* version, int32_t* error);
};
