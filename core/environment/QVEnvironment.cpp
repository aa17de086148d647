#include "core/environment/QVEnvironment.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "core/environment/QVEnvironmentFrame.h"
#include "core/records/params/QVDisplayContentInfoStub.h"
#include "core/records/params/QVContentSpaceList.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/formats/QVFileHelpers.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/WinPath.h"
#include "platform/kernel/Clock.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"

namespace {

namespace pfs = platform::fs;
namespace ptext = platform::text;

constexpr const char* kWindowClassNames[kQVWindowClassCount] = {
    "QVIMGDISP",    "QVGLDISP",   "QVDXDISP",   "QVDSHCAMWD",       "QVDSHVIDWD",
    "QVCANONCAMWD", "QVOSINFOWD", "QVGROUPWND", "QVAREARCWATCHDOG", "QVRENDERDUMMY"};

constexpr size_t kMaxKeptMessages = 256;
constexpr size_t kMaxKeptMessageBytes = 4096;

}  // namespace

const char* QVWindowClassName(int32_t index) {
  return index >= 0 && index < kQVWindowClassCount ? kWindowClassNames[index] : nullptr;
}

// ---------------------------------------------------------------------------
// Set-up

SQVEnvironment::SQVEnvironment() : contentSpaces_(std::make_unique<SQVContentSpaceFile>()) {
  guiChannels_.combineDisplayContent = QVCombineDisplayContentInfo;
}

SQVEnvironment::~SQVEnvironment() {
  identity.UninstallIdAllocator();
  FreeGUIManipulationRequests();
  contentSpaces_.reset();
}

bool SQVEnvironment::IsReady() const { return frame_.ready == 1; }

int SQVEnvironment::Setup(const SQVEnvironmentSetup& setup) {
  if (frame_.ready == 1) return 0;
  folders.Clear();
  std::string module;
  if (!CQVEnvironmentFolders::UsableModuleFolder(setup, &module)) return -2;

  if (frame_.lock.Create() != 1) return -2;
  frame_.ready = 1;

  identity.SetUp();
  folders.SetUp(module);
  blocks.Reset();
  return 1;
}

// ---------------------------------------------------------------------------
// Window classes

int SQVEnvironment::AddWindowClassUse(int32_t classIndex, uint32_t timeoutMs) {
  if (classIndex < 0 || classIndex >= kQVWindowClassCount || !IsReady()) return -2;
  CQVRWLockHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) return hold.Result();
  if (identity.ModuleHandle() == 0) return -2;
  const char* name = kWindowClassNames[classIndex];
  for (SQVWindowClassEntry& entry : windowClasses_) {
    if (std::strcmp(entry.name, name) == 0) {
      ++entry.useCount;
      return 1;
    }
  }
  SQVWindowClassEntry entry{};
  entry.classIndex = classIndex;
  entry.atom = static_cast<uint16_t>(0xC000 + classIndex);
  entry.useCount = 1;
  ptext::CopyText(entry.name, name);
  ptext::CopyText(entry.wideName, std::string_view(name));
  windowClasses_.push_back(entry);
  return 1;
}

int SQVEnvironment::ReleaseWindowClass(int32_t classIndex, int32_t ignored, uint32_t timeoutMs) {
  (void)ignored;
  if (classIndex < 0 || classIndex >= kQVWindowClassCount || !IsReady()) return -2;
  CQVRWLockHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) return hold.Result();
  if (identity.ModuleHandle() == 0) return -2;
  const char* name = kWindowClassNames[classIndex];
  for (auto it = windowClasses_.begin(); it != windowClasses_.end(); ++it) {
    if (std::strcmp(it->name, name) != 0) continue;
    if (it->useCount > 0) --it->useCount;
    if (it->useCount > 0) return 1;
    // No window system class registry stands behind the table: releasing
    // the last use removes the entry.
    windowClasses_.erase(it);
    return 1;
  }
  return -2;
}

int32_t SQVEnvironment::WindowClassUseCount(int32_t classIndex) {
  if (classIndex < 0 || classIndex >= kQVWindowClassCount || !IsReady()) return -1;
  CQVRWLockHold hold(frame_.lock, false, platform::kernel::kInfinite);
  if (!hold.Held()) return -1;
  for (const SQVWindowClassEntry& entry : windowClasses_) {
    if (entry.classIndex == classIndex) return entry.useCount;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Kept log messages

void CQVKeptLogMessages::Keep(int8_t severity, std::string text) {
  std::lock_guard guard(mutex_);
  if (kept_.size() >= kMaxKeptMessages) {
    ++dropped_;
    return;
  }
  if (text.size() > kMaxKeptMessageBytes) text.resize(kMaxKeptMessageBytes);
  kept_.push_back({severity, std::move(text)});
}

std::vector<SQVKeptLogMessage> CQVKeptLogMessages::Copy() const {
  std::lock_guard guard(mutex_);
  return kept_;
}

int CQVKeptLogMessages::WriteToLog() {
  std::vector<SQVKeptLogMessage> messages;
  int32_t dropped = 0;
  {
    std::lock_guard guard(mutex_);
    messages.swap(kept_);
    dropped = dropped_;
    dropped_ = 0;
  }
  for (const SQVKeptLogMessage& message : messages) {
    LogPrintf(0, message.severity, "%s", message.text.c_str());
  }
  if (dropped > 0) LogPrintf(0, 1, "%i further start-up messages were dropped.", dropped);
  return static_cast<int>(messages.size()) + dropped;
}
