#pragma once
// The core's log file: one plain-text file for the whole process. Every line
// is appended by opening the file, writing, flushing and closing it again
// under one process-wide event lock, so lines from many threads never
// interleave and the file can be read, copied or sent while the core runs.
// LogPrintf filters by verbosity against the configured log level; the lower
// writers append a finished line or raw bytes. The same lock guards the
// record of the last file request, which the crash handler reads.
//
// A log write never raises: every failure is a result (1 written, 0 lock
// time-out, -1 no lock event, -2 failed).

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "platform/kernel/Event.h"

class SQVLogFile {
 public:
  static constexpr size_t kPathChars = 260;

  // Fields in the system's order. The two paths and the last-file fields are
  // read and written only by a holder of the lock.
  int32_t lastFileFlag = 0;        // 1 when the last-file fields hold a file
  char lastFile[kPathChars] = {};  // the last file named by a file request
  int32_t lastFileKind = 0;        // the kind of that request
  char path[kPathChars] = {};      // the log file; empty: logging to file is off

  // Creates the lock: an auto-reset event, signalled (free).
  SQVLogFile() noexcept;
  SQVLogFile(const SQVLogFile&) = delete;
  SQVLogFile& operator=(const SQVLogFile&) = delete;

  // Takes the lock for owner (null for the line writers themselves).
  // 1 taken, 0 time-out, -2 the wait failed, -1 no lock event.
  int Acquire(const void* owner, uint32_t timeoutMs) noexcept;
  // 1 released; 0 when there is no lock event or the lock is not held by
  // owner. The lock has no owning thread: the owner pointer is what tells
  // holders apart.
  int Release(const void* owner) noexcept;

  // Sets the log file path under the lock, which it takes itself (a holder
  // writes `path` directly). An empty path switches logging to file off.
  // 1 set; -2 null or a path of kPathChars or more bytes (nothing changed);
  // otherwise the Acquire result.
  int SetPath(const char* newPath, uint32_t timeoutMs) noexcept;

  // Appends the bytes unchanged. 1 written; -2 null or empty input, empty
  // path, open or write failure; otherwise the Acquire result.
  int AppendRaw(const void* bytes, size_t length, uint32_t timeoutMs) noexcept;

  // Appends one line "--- (yymmdd hh:mm:ss:mmm) LEVEL: message ---" with a
  // CR LF line end. 1 written; -2 null or empty message (the lock is not
  // taken), empty path, open or write failure; otherwise the Acquire result.
  int WriteLine(const char* message, int8_t severity, uint32_t timeoutMs) noexcept;

  // The same line with a message formatted in the core's printf dialect
  // (platform::text::FormatV); the lock wait is 5000 ms. The line counts as
  // written only when prefix and message each put at least one character and
  // the suffix was written whole; otherwise -2, and what was written stays.
  int WriteLineFormatted(int8_t severity, const char* format, va_list args) noexcept;

 private:
  // Opens the file for one append; null when there is no path or it fails.
  std::FILE* OpenForAppend() const noexcept;
  // Ends a write: closes the file, spaces out back-to-back writers, and gives
  // the lock back if a line writer still holds it.
  void FinishWrite(std::FILE* file) noexcept;

  const platform::kernel::EventHandle lockEvent_;
  // Who holds the lock; the lock itself cannot be asked.
  std::mutex holdMutex_;
  bool held_ = false;
  const void* owner_ = nullptr;
};

// The process's log file. A function-local static, built on first use and
// never destroyed: a thread that was abandoned rather than killed may still
// log while the process exits.
SQVLogFile& QVGetLogFile() noexcept;

// The configured log level: a message of verbosity v is written when
// v < level; 0 writes nothing. Negative values are taken as 0. It starts at 0
// and is set by the core's start-up.
void QVSetLogLevel(int32_t level) noexcept;
int32_t QVGetLogLevel() noexcept;

// Appends one finished line to the process's log file (see
// SQVLogFile::WriteLine). Callers test the log level themselves.
int QVWriteLogLine(const char* message, int8_t severity, uint32_t timeoutMs) noexcept;

// The core's general log call: when verbosity is below the configured level,
// writes one line with the formatted message. 1 written; 0 filtered out or
// the write failed. Severity selects the level text: 0 "INFO", 1 and every
// negative value "WARNING", 2 "ERROR", 3 and above "!FATAL ERROR!".
int LogPrintf(int32_t verbosity, int8_t severity, const char* format, ...) noexcept;
