#include "core/environment/QVEnvironment.h"

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <utility>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVLogFile.h"

namespace {

constexpr size_t kMaxKeptMessages = 256;
constexpr size_t kMaxKeptMessageBytes = 4096;
constexpr uint32_t kNoticeLogTimeoutMs = 5000;
constexpr uint32_t kNoticePostTimeoutMs = 1000;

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

int SQVEnvironment::WriteKeptLogMessages() {
  return frame_.kept.WriteToLog([this](const SQVKeptLogMessage& notice) {
    SQVConsoleEntry entry;
    entry.sender = -1;  // the core itself
    entry.entryClass = kQVConsoleError;
    entry.code = notice.noticeCode;
    interaction.PostConsoleEntry(entry, kNoticePostTimeoutMs);
  });
}

void CQVKeptLogMessages::Keep(int8_t severity, std::string text) {
  std::lock_guard guard(mutex_);
  if (kept_.size() >= kMaxKeptMessages) {
    ++dropped_;
    return;
  }
  if (text.size() > kMaxKeptMessageBytes) text.resize(kMaxKeptMessageBytes);
  kept_.push_back({severity, std::move(text)});
}

void CQVKeptLogMessages::Notice(int8_t severity, int32_t code, std::string text) {
  if (text.size() > kMaxKeptMessageBytes) text.resize(kMaxKeptMessageBytes);
  std::fprintf(stderr, "Nuvexa: %s\n", text.c_str());
  std::fflush(stderr);
  std::lock_guard guard(mutex_);
  if (kept_.size() >= kMaxKeptMessages) {
    ++dropped_;
    return;
  }
  kept_.push_back({severity, std::move(text), code != 0 ? code : kQVErrUndefined});
}

std::vector<SQVKeptLogMessage> CQVKeptLogMessages::Copy() const {
  std::lock_guard guard(mutex_);
  return kept_;
}

int CQVKeptLogMessages::WriteToLog(const std::function<void(const SQVKeptLogMessage&)>& tell) {
  std::vector<SQVKeptLogMessage> messages;
  int32_t dropped = 0;
  {
    std::lock_guard guard(mutex_);
    messages.swap(kept_);
    dropped = dropped_;
    dropped_ = 0;
  }
  for (const SQVKeptLogMessage& message : messages) {
    if (message.noticeCode != 0) {
      // Level 0 writes nothing else; a notice is the reason the user looks.
      QVWriteLogLine(message.text.c_str(), message.severity, kNoticeLogTimeoutMs);
      if (tell) tell(message);
    } else {
      LogPrintf(0, message.severity, "%s", message.text.c_str());
    }
  }
  if (dropped > 0) LogPrintf(0, 1, "%i further start-up messages were dropped.", dropped);
  return static_cast<int>(messages.size()) + dropped;
}
