#include "core/runtime/sync/QVSyncTrigger.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <cmath>

#include "platform/kernel/Clock.h"

namespace pk = platform::kernel;

namespace {

constexpr double kMinRate = 0.0000001;

// Nearest integer, an exact half rounded down.
int64_t RoundHalfDown(double value) {
  const double whole = std::floor(value);
  return static_cast<int64_t>(value - whole > 0.5 ? whole + 1.0 : whole);
}

// Writes a time and its invalid flag: a valid value with result 1, or 0 with
// the flag set.
int ReportTime(int64_t* out, int32_t* invalid, int64_t value, int valid) {
  if (out != nullptr) {
    *out = valid != 0 ? value : 0;
  }
  if (invalid != nullptr) {
    *invalid = valid != 0 ? 0 : 1;
  }
  return valid;
}

int64_t SaturatingScaled(double seconds, int64_t scaledFrequency) {
  const double scaled = seconds * static_cast<double>(scaledFrequency);
  return scaled >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(scaled);
}

}  // namespace

// ---- base: a trigger that cannot run ---------------------------------------

CQVHWS_SyncTrigger_Super::~CQVHWS_SyncTrigger_Super() = default;

void CQVHWS_SyncTrigger_Super::ClearBase() {
  configured_ = 0;
  // A released trigger cannot be running: WaitNext would work on a zero
  // period.
  running_ = 0;
  rate_ = 0.0;
  period_ = 0.0;
  periodCount_ = 0;
}

void CQVHWS_SyncTrigger_Super::Reset() { ClearBase(); }

void CQVHWS_SyncTrigger_Super::Release() { ClearBase(); }

int CQVHWS_SyncTrigger_Super::SetRate(double rateHz, double /*leadSeconds*/, int* error) {
  if (!(rateHz >= kMinRate)) {
    QVSetError(error, kQVErrParamMismatch);
    return -1;
  }
  if (configured_ != 0) {
    QVSetError(error, kQVErrAlreadyExists);
    return -1;
  }
  rate_ = rateHz;
  period_ = 1.0 / rateHz;
  running_ = 0;
  QVSetError(error, kQVErrSetMode);
  return 0;
}

int CQVHWS_SyncTrigger_Super::Start(int* error) {
  QVSetError(error, configured_ != 0 ? kQVErrSetMode : kQVErrInitObject);
  return 0;
}

int CQVHWS_SyncTrigger_Super::Stop(int* error) {
  if (configured_ == 0) {
    QVSetError(error, kQVErrInitObject);
    return 0;
  }
  running_ = 0;
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVHWS_SyncTrigger_Super::TimeToNextMs(int64_t* ms, int32_t* invalid) {
  return ReportTime(ms, invalid, 0, 0);
}

int CQVHWS_SyncTrigger_Super::TimeToNext100ns(int64_t* time100ns, int32_t* invalid) {
  return ReportTime(time100ns, invalid, 0, 0);
}

// ---- the performance-counter trigger ---------------------------------------

CQVHWS_SyncTrigger_QPC::~CQVHWS_SyncTrigger_QPC() = default;

void CQVHWS_SyncTrigger_QPC::Reset() {
  scaledFrequency_ = 0;
  periodLength_ = 0;
  periodLengthExact_ = 0.0;
  lead_ = 0;
  start_ = 0;
  currentDue_ = 0;
  nextDue_ = 0;
  conversionFrequency_ = 0;
  scratch_ = 0;
  lastSample_ = 0;
}

void CQVHWS_SyncTrigger_QPC::Release() {
  ClearBase();
  Reset();
}

int CQVHWS_SyncTrigger_QPC::SetRate(double rateHz, double leadSeconds, int* error) {
  if (!(rateHz >= kMinRate)) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  if (configured_ != 0) {
    QVSetError(error, kQVErrAlreadyExists);
    return 0;
  }
  // The kernel layer's counter frequency is fixed and positive, so reading it
  // cannot fail here.
  const int64_t scaledFrequency = pk::QueryPerformanceFrequency() * 1000;
  const double exact = static_cast<double>(scaledFrequency) / rateHz;
  const int64_t length = RoundHalfDown(exact);
  if (length < 1) {
    // A zero period would make every wait divide by zero.
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  rate_ = rateHz;
  period_ = 1.0 / rateHz;
  running_ = 0;
  Reset();
  scaledFrequency_ = scaledFrequency;
  conversionFrequency_ = scaledFrequency;
  periodLength_ = length;
  periodLengthExact_ = exact;
  if (leadSeconds > 0.0) {
    lead_ = SaturatingScaled(leadSeconds, scaledFrequency);
  }
  configured_ = 1;
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVHWS_SyncTrigger_QPC::Start(int* error) {
  if (configured_ == 0) {
    QVSetError(error, kQVErrInitObject);
    return 0;
  }
  if (running_ != 0) {
    QVSetError(error, kQVErrEntityWrongState);
    return 0;
  }
  const int64_t now = ScaledNow();
  start_ = now;
  currentDue_ = now;
  nextDue_ = now + periodLength_;
  periodCount_ = 0;
  running_ = 1;
  QVSetError(error, kQVErrNone);
  return 1;
}

int64_t CQVHWS_SyncTrigger_QPC::ScaledNow() {
  lastSample_ = pk::QueryPerformanceCounter();
  return lastSample_ * 1000;
}

int64_t CQVHWS_SyncTrigger_QPC::ToMs(int64_t r) const {
  const int64_t f = conversionFrequency_;
  return (r / f) * 1000 + ((r % f) * 1000) / f;
}

int64_t CQVHWS_SyncTrigger_QPC::To100ns(int64_t r) const {
  const int64_t f = conversionFrequency_;
  return (r / f) * 10'000'000 + ((r % f) * 10'000'000) / f;
}

int CQVHWS_SyncTrigger_QPC::TimeToNextMs(int64_t* ms, int32_t* invalid) {
  if (running_ == 0) {
    return ReportTime(ms, invalid, 0, 0);
  }
  return ReportTime(ms, invalid, ToMs(nextDue_ - ScaledNow()), 1);
}

int CQVHWS_SyncTrigger_QPC::TimeToNext100ns(int64_t* time100ns, int32_t* invalid) {
  if (running_ == 0) {
    return ReportTime(time100ns, invalid, 0, 0);
  }
  return ReportTime(time100ns, invalid, To100ns(nextDue_ - ScaledNow()), 1);
}

int CQVHWS_SyncTrigger_QPC::RunTime100ns(int64_t* time100ns) {
  const int64_t value = running_ != 0 ? To100ns(currentDue_ - start_) : 0;
  if (time100ns != nullptr) {
    *time100ns = value;
  }
  return running_ != 0 ? 1 : 0;
}

int CQVHWS_SyncTrigger_QPC::WaitNext(int64_t* missed) {
  if (running_ == 0) {
    return 0;
  }
  const int64_t now = ScaledNow();
  if (nextDue_ < now) {
    // Late: skip to the first boundary at or after now.
    const int64_t late = (now - nextDue_ + periodLength_ - 1) / periodLength_;
    if (missed != nullptr) {
      *missed += late;
    }
    periodCount_ += late + 1;
    currentDue_ = nextDue_ + late * periodLength_;
  } else {
    periodCount_ += 1;
    currentDue_ = nextDue_;
  }
  nextDue_ = currentDue_ + periodLength_;

  // Sleep half the remaining time, so the wake-up lands close to the boundary
  // without busy waiting; the last 2 ms are a yielding poll.
  for (;;) {
    const int64_t remaining = currentDue_ - ScaledNow();
    scratch_ = remaining;
    if (remaining <= lead_) {
      return 1;
    }
    pk::Sleep(static_cast<uint32_t>(ToMs(remaining) / 2));
  }
}
