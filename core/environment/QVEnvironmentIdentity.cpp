#include "core/environment/QVEnvironmentIdentity.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "core/runtime/agents/QVCoreServices.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Event.h"
#include "platform/kernel/SystemInfo.h"
#include "platform/text/FixedText.h"

namespace {

namespace ptext = platform::text;

// A refusal inside a guarded operation: -2 with the error.
int Refuse(int32_t* error, int32_t code) {
  QVSetError(error, code);
  return -2;
}

uint32_t PriorityClassOfNice(int nice) {
  if (nice < -10) return 0x80;   // high
  if (nice < 0) return 0x8000;   // above normal
  if (nice == 0) return 0x20;    // normal
  if (nice < 10) return 0x4000;  // below normal
  return 0x40;                   // idle
}

SQVProcessRecord ReadProcessRecord() {
  namespace pk = platform::kernel;
  SQVProcessRecord record{};
  const std::optional<uint64_t> affinity = pk::ProcessAffinityMask();
  if (!affinity) return {};
  const int32_t online = pk::OnlineProcessorCount();
  if (online <= 0) return {};
  const uint64_t system = online >= 64 ? ~uint64_t{0} : (uint64_t{1} << online) - 1;
  const std::optional<int32_t> nice = pk::ProcessNiceValue();
  if (!nice) return {};
  record.processId = pk::CurrentProcessId();
  record.currentAffinity = *affinity;
  record.processAffinity = *affinity;
  record.systemAffinity = system;
  record.priorityClass = PriorityClassOfNice(*nice);
  record.savedPriorityClass = record.priorityClass;
  return record;
}

// The wall clock against the performance counter: the mean over twelve
// samples of (file-time seconds - counter seconds), so that a counter reading
// can be turned into local time without asking the clock again.
void CalibrateClock(SQVEnvSyncParam& sync) {
  namespace pk = platform::kernel;
  QVInitEnvSyncParam(sync);
  const int64_t frequency = pk::QueryPerformanceFrequency();
  if (frequency != 0) {
    constexpr int kSamples = 12;
    double sum = 0.0;
    for (int i = 0; i < kSamples; ++i) {
      if (i != 0) pk::Sleep(8);
      const platform::SYSTEMTIME now = pk::GetLocalTime();
      const int64_t counter = pk::QueryPerformanceCounter();
      sum += QVSystemTimeToFileSeconds(now) - static_cast<double>(counter) / static_cast<double>(frequency);
    }
    sync.timeOffset = sum / kSamples;
    sync.localTimeAtStart = pk::GetLocalTime();
    sync.tickAtStart = pk::GetTickCount();
    sync.counterFrequency = frequency;
    sync.frequency = static_cast<double>(frequency);
    sync.counterAtStart =
        static_cast<int64_t>((QVSystemTimeToFileSeconds(sync.localTimeAtStart) - sync.timeOffset) *
                             static_cast<double>(frequency));
    return;
  }
  sync.localTimeAtStart = pk::GetLocalTime();
  sync.tickAtStart = pk::GetTickCount();
  sync.counterFrequency = 1000;
  sync.frequency = 1000.0;
  sync.counterAtStart = sync.tickAtStart;
  sync.timeOffset = QVSystemTimeToFileSeconds(sync.localTimeAtStart) - sync.tickAtStart / 1000.0;
}

// Services that draw ids from an environment and keep the registries of the
// services installed before.
class CQVEnvironmentIdServices final : public CQVCoreServices {
 public:
  CQVEnvironmentIdServices(CQVEnvironmentIdentity* identity, std::shared_ptr<CQVCoreServices> previous)
      : identity_(identity), previous_(std::move(previous)) {}
  int NextInstanceNumber(SQVCoreState*, int32_t* number, uint32_t timeoutMs) override {
    if (number == nullptr) return -2;
    return identity_->NextInstanceNumber(number, timeoutMs);
  }
  SQVEntityRegistry* DataSetRegistry(SQVCoreState* core) override { return previous_->DataSetRegistry(core); }
  SQVEntityRegistry* EntityRegistry(SQVCoreState* core) override { return previous_->EntityRegistry(core); }
  const std::shared_ptr<CQVCoreServices>& Previous() const { return previous_; }

 private:
  CQVEnvironmentIdentity* identity_;
  std::shared_ptr<CQVCoreServices> previous_;
};

}  // namespace

void QVInitEnvSyncParam(SQVEnvSyncParam& param) {
  param = SQVEnvSyncParam{};
  param.fps = kQVDefaultFps;
}

SQVSyncParam SQVEnvSyncParam::ToFrameClockParam() const {
  SQVSyncParam param;
  QVInitSyncParam(param);
  param.referenceCounter = counterAtStart;
  param.counterFrequency = counterFrequency;
  param.referenceTick = tickAtStart;
  param.fps = fps;
  param.frequency = frequency;
  param.wallClockOffset = timeOffset;
  param.bSyncInput = bSyncInput;
  param.bSyncOutput = bSyncOutput;
  return param;
}

double QVSystemTimeToFileSeconds(const platform::SYSTEMTIME& time) {
  // Days from the civil date (proleptic Gregorian), counted from 1601-01-01.
  const int64_t month = time.wMonth;
  const int64_t year = static_cast<int64_t>(time.wYear) - (month <= 2 ? 1 : 0);
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + time.wDay - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const int64_t daysSince1970 = era * 146097 + dayOfEra - 719468;
  constexpr int64_t kDays1601To1970 = 134774;
  const int64_t days = daysSince1970 + kDays1601To1970;
  const int64_t seconds =
      days * 86400 + int64_t{time.wHour} * 3600 + int64_t{time.wMinute} * 60 + time.wSecond;
  return static_cast<double>(seconds) + time.wMilliseconds / 1000.0;
}

// ---------------------------------------------------------------------------
// Set-up

CQVEnvironmentIdentity::CQVEnvironmentIdentity(SQVEnvironmentFrame& frame) : frame_(frame) {
  QVInitEnvSyncParam(sync_);
}

CQVEnvironmentIdentity::~CQVEnvironmentIdentity() { UninstallIdAllocator(); }

void CQVEnvironmentIdentity::SetUp() {
  module_ = kQVExecutableModule;
  process_ = ReadProcessRecord();
  uidCore_ = -1;
  core_ = nullptr;
  CalibrateClock(sync_);
}

// ---------------------------------------------------------------------------
// Ids

int CQVEnvironmentIdentity::NextInstanceNumber(int32_t* number, uint32_t timeoutMs) {
  if (number == nullptr) return -2;
  if (!frame_.IsReady()) {
    *number = -1;
    return -2;
  }
  CQVHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) {
    *number = -1;
    return hold.Result();
  }
  // An overflowing counter restarts at 1000, clear of the small numbers the
  // first agents hold.
  instanceCounter_ = instanceCounter_ == INT32_MAX ? 1000 : instanceCounter_ + 1;
  *number = instanceCounter_;
  return 1;
}

int32_t CQVEnvironmentIdentity::InstanceCounter() {
  if (!frame_.IsReady()) return 0;
  CQVHold hold(frame_.lock, false, platform::kernel::kInfinite);
  return instanceCounter_;
}

void CQVEnvironmentIdentity::SetInstanceCounter(int32_t value) {
  if (!frame_.IsReady()) return;
  CQVHold hold(frame_.lock, true, platform::kernel::kInfinite);
  if (hold.Held()) instanceCounter_ = value;
}

void CQVEnvironmentIdentity::InstallAsIdAllocator() {
  UninstallIdAllocator();
  idServices_ = std::make_shared<CQVEnvironmentIdServices>(this, QVGetCoreServices());
  QVSetCoreServices(idServices_);
}

void CQVEnvironmentIdentity::UninstallIdAllocator() {
  if (!idServices_) return;
  if (QVGetCoreServices() == idServices_) {
    QVSetCoreServices(static_cast<CQVEnvironmentIdServices*>(idServices_.get())->Previous());
  }
  idServices_.reset();
}

// ---------------------------------------------------------------------------
// Small accessors

int CQVEnvironmentIdentity::SetCoreUid(int32_t uid) {
  if (!frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, true, platform::kernel::kInfinite);
  if (!hold.Held()) return hold.Result();
  uidCore_ = uid;
  return 1;
}

int CQVEnvironmentIdentity::GetCoreUid(int32_t* uid, int32_t* error, uint32_t timeoutMs) {
  if (uid != nullptr) *uid = -1;
  return QVEnvironmentGuarded(frame_, false, timeoutMs, error, [&] {
    if (uid == nullptr) return Refuse(error, kQVErrParamMissing);
    *uid = uidCore_;
    return 1;
  });
}

int CQVEnvironmentIdentity::SetReducedCalibFeatureMask(int32_t mask, int32_t* error, uint32_t timeoutMs) {
  return QVEnvironmentGuarded(frame_, true, timeoutMs, error, [&] {
    reducedCalibFeatureMask_ = mask & 0x7F;
    return 1;
  });
}

int CQVEnvironmentIdentity::GetReducedCalibFeatureMask(int32_t* mask, int32_t* error, uint32_t timeoutMs) {
  return QVEnvironmentGuarded(frame_, false, timeoutMs, error, [&] {
    if (mask == nullptr) return Refuse(error, kQVErrParamMissing);
    *mask = reducedCalibFeatureMask_;
    return 1;
  });
}

namespace {

// The exclusive store of one small value, with the results of the setters
// that start-up uses.
template <typename Store>
int StoreExclusive(SQVEnvironmentFrame& frame, int32_t* error, uint32_t timeoutMs, Store&& store) {
  return QVEnvironmentGuarded(frame, true, timeoutMs, error,
                              [&] { return store() == 1 ? 1 : Refuse(error, kQVErrGetData); });
}

}  // namespace

int CQVEnvironmentIdentity::SetFrontendWindow(platform::messages::WindowId window, int32_t* error,
                                              uint32_t timeoutMs) {
  return StoreExclusive(frame_, error, timeoutMs, [&] {
    frontendWindow_ = window;
    return 1;
  });
}

int CQVEnvironmentIdentity::GetFrontendWindow(platform::messages::WindowId* window, int32_t* error,
                                              uint32_t timeoutMs) {
  if (window != nullptr) *window = platform::messages::kNoWindow;
  return QVEnvironmentGuarded(frame_, false, timeoutMs, error, [&] {
    if (window == nullptr) return Refuse(error, kQVErrParamMissing);
    *window = frontendWindow_;
    return frontendWindow_ == platform::messages::kNoWindow ? Refuse(error, kQVErrObjectNotFound) : 1;
  });
}

int CQVEnvironmentIdentity::SetModuleHandle(uint64_t module, int32_t* error, uint32_t timeoutMs) {
  return StoreExclusive(frame_, error, timeoutMs, [&] {
    module_ = module;
    return 1;
  });
}

int CQVEnvironmentIdentity::SetCoreState(SQVCoreState* core, int32_t* error, uint32_t timeoutMs) {
  return StoreExclusive(frame_, error, timeoutMs, [&] {
    core_ = core;
    return 1;
  });
}

int CQVEnvironmentIdentity::SetPresenterCount(int32_t count, int32_t* error, uint32_t timeoutMs) {
  return StoreExclusive(frame_, error, timeoutMs, [&] {
    presenterCount_ = count;
    return 1;
  });
}

int CQVEnvironmentIdentity::SetCoreIP(const char* ip, int32_t* error, uint32_t timeoutMs) {
  return StoreExclusive(frame_, error, timeoutMs, [&] {
    const std::string_view text =
        ip != nullptr ? std::string_view(ip, ::strnlen(ip, kQVEnvNameChars)) : std::string_view();
    if (text.size() >= kQVEnvNameChars) return 0;
    std::memset(coreIP_, 0, sizeof(coreIP_));
    std::memcpy(coreIP_, text.data(), text.size());
    return 1;
  });
}

int CQVEnvironmentIdentity::GetCoreIP(std::string* ip, uint32_t timeoutMs) {
  if (ip == nullptr || !frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) return hold.Result();
  *ip = ptext::TextOf(coreIP_);
  return 1;
}

int CQVEnvironmentIdentity::GetProcessRecord(SQVProcessRecord* record, uint32_t timeoutMs) {
  if (record == nullptr || !frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) return hold.Result();
  *record = process_;
  return 1;
}

int CQVEnvironmentIdentity::GetSyncParam(SQVEnvSyncParam* param, int32_t* error, uint32_t timeoutMs) {
  if (param == nullptr) return Refuse(error, kQVErrParamMissing);
  QVInitEnvSyncParam(*param);
  return QVEnvironmentGuarded(frame_, false, timeoutMs, error, [&] {
    *param = sync_;
    return 1;
  });
}

int CQVEnvironmentIdentity::SetSyncParam(const SQVEnvSyncParam& param) {
  if (!frame_.IsReady() || !param.IsValid()) return -2;
  CQVHold hold(frame_.lock, true, platform::kernel::kInfinite);
  if (!hold.Held()) return hold.Result();
  sync_ = param;
  return 1;
}
