#include "core/environment/QVEnvironment.h"

#include <cstddef>
#include <mutex>
#include <utility>

#include "core/runtime/base/QVLogFile.h"

namespace {

constexpr size_t kMaxKeptMessages = 256;
constexpr size_t kMaxKeptMessageBytes = 4096;

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

SQVEnvironment::SQVEnvironment() = default;

SQVEnvironment::~SQVEnvironment() { identity.UninstallIdAllocator(); }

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
