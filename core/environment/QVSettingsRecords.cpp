#include "core/environment/QVSettingsRecords.h"

#include <cstring>

void SQVDebugOptions::Init(SQVDebugOptions& options) {
  std::memset(&options, 0, sizeof(options));
  options.bCatchUnhandled = 1;
  options.saveErrorDump = 1;
  options.bAutoRestartOnError = 1;
  options.autoRestartDelayMs = 2000;
  options.bLoadLastCalibOnAutoRestart = 1;
}

void SQVNciCompressionParam::Init(SQVNciCompressionParam& param) {
  std::memset(&param, 0, sizeof(param));
  param.bCommonUse = 1;
  param.bPrecompressAbsDisplay = 1;
  param.bPrecompressAbsDisplayCalib = 1;
  param.bPrecompressNetPresenter = 1;
  param.qUncompressedDataLimit = 256000;
  param.qMinDataCompressionChunk = 10240;
  param.threadUseFactor = 1.0f;
  param.compressionMethods = 48;
  param.iCompressLevel = 3;
}

void SQVSettingsRecords::Init(SQVSettingsRecords& records) {
  SQVDebugOptions::Init(records.debug);
  SQVNciCompressionParam::Init(records.nciCompression);
  SQVSettingsOptionRecords::Init(records.options);
  SQVNetworkSettings::Init(records.network);
}

SQVSettingsRecords& QVGetSettingsRecords() {
  // Never destroyed: threads abandoned at exit may still read it.
  static SQVSettingsRecords* records = [] {
    auto* created = new SQVSettingsRecords;
    SQVSettingsRecords::Init(*created);
    return created;
  }();
  return *records;
}
