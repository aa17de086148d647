#pragma once
// The core's process-wide settings records: filled by the settings reader
// once per start-up, before any agent or network thread exists, and read
// directly (without a lock) by the parts that use them. The blocks that can
// change at run time are kept in the environment instead
// (QVSettingsBlocks.h).
//
// Start values: the records hold the keys' defaults before the reader runs
// and when there is no settings file, except where a key states a start
// value of its own (DefaultSavePath starts empty).

#include <cstddef>
#include <cstdint>

inline constexpr size_t kQVSettingsPathChars = 260;

// DebugOptions.
struct SQVDebugOptions {
  // DefaultSavePath/Path: folder for debug images, with a trailing '/'.
  char16_t defaultSavePathW[kQVSettingsPathChars];
  char defaultSavePath[kQVSettingsPathChars];
  int32_t bPermitSaving;           // Image/PermitSaving
  int32_t bShowStreamDuringCalib;  // Camera
  int32_t bLoadOnError;            // Calibration
  // ErrorHandling
  int32_t bCatchUnhandled;
  int32_t saveErrorDump;
  int32_t bShowErrorMessage;
  int32_t bAutoRestartOnError;
  int32_t autoRestartDelayMs;
  int32_t bLoadLastCalibOnAutoRestart;
  int32_t logFileLevel;

  static void Init(SQVDebugOptions& options);
};

struct SQVSettingsRecords {
  SQVDebugOptions debug;

  // Every record at its start values.
  static void Init(SQVSettingsRecords& records);
};

// The process's records, at their start values until the reader runs.
SQVSettingsRecords& QVGetSettingsRecords();
