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

#include "core/environment/QVSettingsOptionRecords.h"
#include "core/environment/QVNetworkSettings.h"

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

// RuntimeOptions/Network/NCI/DataCompression: the compression options of the
// command link, read by the link and by the agents that send calibration and
// presentation data over it. They compress only data larger than
// qUncompressedDataLimit, each only while its switch is on, with
// QVCompressBuffer (core/runtime/QVBlockCompression.h): compressionMethods
// are its method bits, iCompressLevel its level, qMinDataCompressionChunk its
// minimum chunk and threadUseFactor its factor.
struct SQVNciCompressionParam {
  int32_t bCommonUse;                   // replies of the link
  int32_t bPrecompressAbsDisplay;       // display data of the abstract display
  int32_t bPrecompressAbsDisplayCalib;  // its calibration data
  int32_t bPrecompressNetPresenter;     // the network projector correction
  int64_t qUncompressedDataLimit;       // bytes; larger data are compressed
  int64_t qMinDataCompressionChunk;     // bytes, at least 1
  float threadUseFactor;                // 0.2..5
  // Bits 0x08 zlib, 0x10 LZO, 0x20 chunked on the worker pool; 0 compresses
  // nothing.
  int32_t compressionMethods;
  int32_t iCompressLevel;  // zlib level, 1..9

  // The defaults: every switch on, 256000, 10240, 1.0, LZO and chunked, 3.
  static void Init(SQVNciCompressionParam& param);
};
static_assert(offsetof(SQVNciCompressionParam, qUncompressedDataLimit) == 16);
static_assert(offsetof(SQVNciCompressionParam, qMinDataCompressionChunk) == 24);
static_assert(offsetof(SQVNciCompressionParam, threadUseFactor) == 32);
static_assert(offsetof(SQVNciCompressionParam, compressionMethods) == 36);
static_assert(offsetof(SQVNciCompressionParam, iCompressLevel) == 40);
static_assert(sizeof(SQVNciCompressionParam) == 48);

struct SQVSettingsRecords {
  SQVDebugOptions debug;
  SQVNciCompressionParam nciCompression;
  SQVSettingsOptionRecords options;  // processing, run-time and device sections
  SQVNetworkSettings network;

  // Every record at its start values.
  static void Init(SQVSettingsRecords& records);
};

// The process's records, at their start values until the reader runs.
SQVSettingsRecords& QVGetSettingsRecords();
