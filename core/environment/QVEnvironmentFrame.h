#pragma once
// The frame every part of the environment works in: the environment's one
// lock and its set-up flag. The parts share both, so that one hold guards
// whatever a caller reads across parts, and every guarded operation of every
// part ends the same way when the environment is not set up or the lock is
// not obtained. Holds of the lock are CQVHold guards, as every hold of
// a CQVRWLock outside the runtime is.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/sync/QVRWLock.h"
#include "core/runtime/sync/QVHold.h"

// Characters (with the terminating NUL) of a path and of a name the
// environment keeps.
inline constexpr size_t kQVEnvPathChars = 260;
inline constexpr size_t kQVEnvNameChars = 72;

// A message kept until the log is open (settings read before the log exists).
struct SQVKeptLogMessage {
  int8_t severity;  // as LogPrintf: 0 info, 1 warning, 2 error, 3 fatal
  std::string text;
  // Non-zero for a start-up notice: a problem the user must learn of
  // whatever the log level (a settings file that is not well-formed or not
  // trusted, a data folder refused or replaced). The error code (the core's
  // error-text table) goes to the front end with it.
  int32_t noticeCode = 0;
};

// The messages kept until the log is open. They have their own mutex: they
// are added while the environment lock may be held.
class CQVKeptLogMessages {
 public:
  // At most 256 messages of at most 4096 bytes each are kept; later ones are
  // counted and reported as one line.
  void Keep(int8_t severity, std::string text);
  // Keeps a start-up notice and writes it to standard error at once
  // ("Nuvexa: <text>"), so that it is seen even when no log is ever opened.
  void Notice(int8_t severity, int32_t code, std::string text);
  std::vector<SQVKeptLogMessage> Copy() const;
  // Writes the kept messages to the log and forgets them: ordinary messages
  // at verbosity 0, notices whatever the log level. Each notice is then
  // handed to tell (the front end's share), outside the mutex. Returns how
  // many messages there were.
  int WriteToLog(const std::function<void(const SQVKeptLogMessage&)>& tell = {});

 private:
  mutable std::mutex mutex_;
  std::vector<SQVKeptLogMessage> kept_;
  int32_t dropped_ = 0;
};

struct SQVEnvironmentFrame {
  CQVRWLock lock;
  // 1 once Setup has created the lock; it never goes back.
  int32_t ready = 0;
  // Any part may keep a message for the log.
  CQVKeptLogMessages kept;

  bool IsReady() const { return ready == 1; }
};

// A guarded operation: -2 with error 12 when the environment is not set up;
// the lock's own result with error 70 when the lock is not obtained;
// otherwise body's result, with error 0 when it is 1 (a body that fails sets
// its own error).
template <typename Body>
int QVEnvironmentGuarded(SQVEnvironmentFrame& frame, bool exclusive, uint32_t timeoutMs, int32_t* error,
                         Body&& body) {
  if (!frame.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  CQVHold hold(frame.lock, exclusive, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaInterface);
    return hold.Result();
  }
  const int result = body();
  if (result == 1) QVSetError(error, kQVErrNone);
  return result;
}
