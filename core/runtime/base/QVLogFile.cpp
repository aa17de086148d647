#include "core/runtime/base/QVLogFile.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/kernel/Clock.h"
#include "platform/text/Format.h"

namespace pk = platform::kernel;

namespace {

constexpr uint32_t kFormattedLineTimeoutMs = 5000;
// The line end is written as CR LF explicitly: the file is the one the
// Windows text mode produced, and readers of it expect that.
constexpr char kLineSuffix[] = " ---\r\n";
constexpr size_t kLineSuffixLength = sizeof(kLineSuffix) - 1;

std::atomic<int32_t> gLogLevel{0};

const char* SeverityText(int8_t severity) noexcept {
  if (severity == 0) return "INFO";
  if (severity == 1 || severity < 0) return "WARNING";
  if (severity == 2) return "ERROR";
  return "!FATAL ERROR!";
}

// "--- (yymmdd hh:mm:ss:mmm) LEVEL: " in local time.
std::string LinePrefix(int8_t severity) {
  const platform::SYSTEMTIME t = pk::GetLocalTime();
  return platform::text::Format("--- (%.2hu%.2hu%.2hu %.2hu:%.2hu:%.2hu:%.3hu) %s: ", t.wYear % 100, t.wMonth,
                                t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
                                SeverityText(severity));
}

bool WriteAll(std::FILE* file, const std::string& text) noexcept {
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

pk::EventHandle CreateLockEvent() noexcept {
  try {
    return pk::CreateEvent(false, true);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

SQVLogFile::SQVLogFile() noexcept : lockEvent_(CreateLockEvent()) {}

int SQVLogFile::Acquire(const void* owner, uint32_t timeoutMs) noexcept {
  if (lockEvent_ == nullptr) return -1;
  const uint32_t wait = pk::WaitOne(*lockEvent_, timeoutMs);
  if (wait == pk::kWaitTimeout) return 0;
  if (wait != pk::kWaitObject0) return -2;
  std::lock_guard hold(holdMutex_);
  held_ = true;
  owner_ = owner;
  return 1;
}

int SQVLogFile::Release(const void* owner) noexcept {
  if (lockEvent_ == nullptr) return 0;
  {
    std::lock_guard hold(holdMutex_);
    if (!held_ || owner_ != owner) return 0;
    held_ = false;
    owner_ = nullptr;
  }
  lockEvent_->Set();
  return 1;
}

int SQVLogFile::SetPath(const char* newPath, uint32_t timeoutMs) noexcept {
  if (newPath == nullptr) return -2;
  const size_t length = std::strlen(newPath);
  if (length >= kPathChars) return -2;
  // A private owner, so that no line writer can release this hold.
  static const char kSetter = 0;
  const int acquired = Acquire(&kSetter, timeoutMs);
  if (acquired != 1) return acquired;
  std::memcpy(path, newPath, length + 1);
  Release(&kSetter);
  return 1;
}

std::FILE* SQVLogFile::OpenForAppend() const noexcept {
  if (path[0] == '\0') return nullptr;
  // Binary append: the line ends are written as CR LF by the writers. The
  // Windows file was also opened denying other writers while a line is
  // written; in this process the event lock already serialises every writer,
  // and other processes only read the file, so no file lock is taken. "e":
  // helper programs started meanwhile do not inherit the descriptor.
  return std::fopen(path, "abe");
}

void SQVLogFile::FinishWrite(std::FILE* file) noexcept {
  if (file != nullptr) {
    std::fclose(file);
    pk::Sleep(1);
  }
  Release(nullptr);
}

int SQVLogFile::AppendRaw(const void* bytes, size_t length, uint32_t timeoutMs) noexcept {
  if (bytes == nullptr || length == 0) return -2;
  const int acquired = Acquire(nullptr, timeoutMs);
  if (acquired != 1) return acquired;
  std::FILE* file = OpenForAppend();
  int result = -2;
  if (file != nullptr && std::fwrite(bytes, 1, length, file) == length && std::fflush(file) == 0) result = 1;
  FinishWrite(file);
  return result;
}

int SQVLogFile::WriteLine(const char* message, int8_t severity, uint32_t timeoutMs) noexcept {
  if (message == nullptr || message[0] == '\0') return -2;
  const int acquired = Acquire(nullptr, timeoutMs);
  if (acquired != 1) return acquired;
  std::FILE* file = OpenForAppend();
  int result = -2;
  if (file != nullptr) {
    try {
      // The time is read under the lock, so the stamps in the file ascend.
      std::string line = LinePrefix(severity);
      line += message;
      line.append(kLineSuffix, kLineSuffixLength);
      if (WriteAll(file, line) && std::fflush(file) == 0) result = 1;
    } catch (...) {
      result = -2;
    }
  }
  FinishWrite(file);
  return result;
}

int SQVLogFile::WriteLineFormatted(int8_t severity, const char* format, va_list args) noexcept {
  if (format == nullptr) return -2;
  std::string message;
  try {
    // Formatted before the lock is taken, to keep the hold short.
    message = platform::text::FormatV(format, args);
  } catch (...) {
    return -2;
  }
  const int acquired = Acquire(nullptr, kFormattedLineTimeoutMs);
  if (acquired != 1) return acquired;
  std::FILE* file = OpenForAppend();
  int result = -2;
  if (file != nullptr) {
    try {
      const std::string prefix = LinePrefix(severity);
      // Three pieces, as the line was always written: an empty message still
      // leaves prefix and suffix in the file but does not count as a line.
      const bool prefixWritten = !prefix.empty() && WriteAll(file, prefix);
      const bool messageWritten = !message.empty() && WriteAll(file, message);
      const bool suffixWritten = std::fwrite(kLineSuffix, 1, kLineSuffixLength, file) == kLineSuffixLength;
      if (std::fflush(file) == 0 && prefixWritten && messageWritten && suffixWritten) result = 1;
    } catch (...) {
      result = -2;
    }
  }
  FinishWrite(file);
  return result;
}

SQVLogFile& QVGetLogFile() noexcept {
  // Built in static storage and never destroyed (see the header). The
  // constructor does not throw.
  alignas(SQVLogFile) static unsigned char storage[sizeof(SQVLogFile)];
  static SQVLogFile* const instance = ::new (static_cast<void*>(storage)) SQVLogFile();
  return *instance;
}

void QVSetLogLevel(int32_t level) noexcept {
  gLogLevel.store(level < 0 ? 0 : level, std::memory_order_relaxed);
}

int32_t QVGetLogLevel() noexcept { return gLogLevel.load(std::memory_order_relaxed); }

int QVWriteLogLine(const char* message, int8_t severity, uint32_t timeoutMs) noexcept {
  return QVGetLogFile().WriteLine(message, severity, timeoutMs);
}

int LogPrintf(int32_t verbosity, int8_t severity, const char* format, ...) noexcept {
  const int32_t level = QVGetLogLevel();
  if (level <= 0 || verbosity >= level) return 0;
  va_list args;
  va_start(args, format);
  const int written = QVGetLogFile().WriteLineFormatted(severity, format, args);
  va_end(args);
  return written == 1 ? 1 : 0;
}
