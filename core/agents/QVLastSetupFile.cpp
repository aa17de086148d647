#include "core/agents/QVLastSetupFile.h"

#include <cstring>

#include "core/environment/QVCrashFilter.h"

namespace {

// The log lock tells its holders apart by an owner pointer.
const char kOwner = 0;

}  // namespace

int SQVLastSetupFile::Record(const char* file, int32_t kind, uint32_t timeoutMs) {
  if (file == nullptr || file[0] == '\0' || kind < 8 || kind > 16) return 0;
  const size_t length = ::strnlen(file, SQVLogFile::kPathChars);
  if (length >= SQVLogFile::kPathChars) return 0;
  SQVLogFile& log = QVGetLogFile();
  const int r = log.Acquire(&kOwner, timeoutMs);
  if (r != 1) return r;
  std::memset(log.lastFile, 0, sizeof(log.lastFile));
  std::memcpy(log.lastFile, file, length);
  log.lastFileKind = kind;
  log.lastFileFlag = 1;
  // The crash filter keeps a copy it can read without the lock.
  QVCrashFilterNoteLastSetupFile(log.lastFile);
  log.Release(&kOwner);
  return 1;
}

int SQVLastSetupFile::Read(SQVLastSetupFile* out, uint32_t timeoutMs) {
  if (out == nullptr) return -2;
  *out = SQVLastSetupFile{};
  SQVLogFile& log = QVGetLogFile();
  const int r = log.Acquire(&kOwner, timeoutMs);
  if (r != 1) return r;
  out->flag = log.lastFileFlag;
  std::memcpy(out->path, log.lastFile, sizeof(out->path));
  out->path[sizeof(out->path) - 1] = '\0';
  out->kind = log.lastFileKind;
  log.Release(&kOwner);
  return 1;
}

int SQVLastSetupFile::Clear(uint32_t timeoutMs) {
  SQVLogFile& log = QVGetLogFile();
  const int r = log.Acquire(&kOwner, timeoutMs);
  if (r != 1) return r;
  log.lastFileFlag = 0;
  log.lastFileKind = 0;
  std::memset(log.lastFile, 0, sizeof(log.lastFile));
  QVCrashFilterNoteLastSetupFile(nullptr);
  log.Release(&kOwner);
  return 1;
}
