#pragma once
// The last setup file: the file that the latest file request of the front end
// (request type 17, kinds 8 to 16) named. The behaviour dispatcher records it;
// the crash filter reads it to restart the core with that file. It lives in
// the log file's record and is guarded by the log file's lock, so the crash
// filter can read it with the one lock it takes.

#include <cstdint>

#include "core/runtime/base/QVLogFile.h"

struct SQVLastSetupFile {
  int32_t flag = 0;  // 1 when path holds a file
  char path[SQVLogFile::kPathChars] = {};
  int32_t kind = 0;

  // Records a file request's file. Only kinds 8..16 with a non-empty name
  // that fits count: 1 recorded; 0 nothing to record; otherwise the log
  // lock's result.
  static int Record(const char* file, int32_t kind, uint32_t timeoutMs);
  // Copies the record out. 1, or the log lock's result (the copy is then all
  // zero).
  static int Read(SQVLastSetupFile* out, uint32_t timeoutMs);
  // Forgets the file. 1, or the log lock's result.
  static int Clear(uint32_t timeoutMs);
};
