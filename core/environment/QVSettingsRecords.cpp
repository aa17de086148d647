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

void SQVSettingsRecords::Init(SQVSettingsRecords& records) { SQVDebugOptions::Init(records.debug); }

SQVSettingsRecords& QVGetSettingsRecords() {
  // Never destroyed: threads abandoned at exit may still read it.
  static SQVSettingsRecords* records = [] {
    auto* created = new SQVSettingsRecords;
    SQVSettingsRecords::Init(*created);
    return created;
  }();
  return *records;
}
