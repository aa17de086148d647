#include "core/environment/QVEnvironmentGUI.h"

#include <cstdint>
#include <cstring>

#include "core/environment/QVEnvironmentIdentity.h"
#include "core/runtime/base/QVFrontendMessages.h"
#include "core/runtime/base/QVErrorTexts.h"
#include "platform/kernel/Event.h"
#include "platform/messages/MessageQueue.h"
#include "platform/text/FixedText.h"

namespace {

namespace ptext = platform::text;

constexpr const char* kWindowClassNames[kQVWindowClassCount] = {
    "QVIMGDISP",    "QVGLDISP",   "QVDXDISP",   "QVDSHCAMWD",       "QVDSHVIDWD",
    "QVCANONCAMWD", "QVOSINFOWD", "QVGROUPWND", "QVAREARCWATCHDOG", "QVRENDERDUMMY"};

}  // namespace

const char* QVWindowClassName(int32_t index) {
  return index >= 0 && index < kQVWindowClassCount ? kWindowClassNames[index] : nullptr;
}

CQVEnvironmentGUI::CQVEnvironmentGUI(SQVEnvironmentFrame& frame, const CQVEnvironmentIdentity& identity)
    : frame_(frame), identity_(identity) {}

// ---------------------------------------------------------------------------
// GUI channels

int CQVEnvironmentGUI::AddGUIChannel(int32_t setId, int32_t notify, int32_t notifyKind,
                                     platform::messages::WindowId window, uint32_t timeoutMs) {
  if (setId < 0 || !frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) return hold.Result();
  int32_t error = 0;
  if (guiChannels_.Add(nullptr, setId, nullptr, 0, nullptr, window, &error) != 1) return -2;
  SQVGUIChannel* channel = guiChannels_.Find(setId);
  channel->notify = notify;
  channel->notifyKind = notifyKind;
  return 1;
}

int CQVEnvironmentGUI::RemoveGUIChannel(int32_t setId, uint32_t timeoutMs) {
  if (setId < 0 || !frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) return hold.Result();
  // The data stored for the id go as well, also when no channel was
  // registered: the agent that stored them has ended.
  guiChannels_.ReleaseControlData(setId);
  return guiChannels_.Remove(setId) == 1 ? 1 : -2;
}

int CQVEnvironmentGUI::SetGUIChannelItems(int32_t setId, const int32_t* values, int32_t count,
                                          uint32_t timeoutMs) {
  if (setId < 0 || values == nullptr || count <= 0 || !frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) return hold.Result();
  return guiChannels_.SetItems(setId, values, count) == 1 ? 1 : -2;
}

int CQVEnvironmentGUI::SetGUIChannelData(int32_t setId, int32_t controlIndex, const SQVUMA_GUICtrlData* data,
                                         int32_t extra, int32_t* error, uint32_t timeoutMs) {
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (setId < 0 || controlIndex < 0) {
    QVSetError(error, kQVErrParamMismatch);
    return 1;
  }
  if (data == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return -2;
  }
  bool changed = false;
  int stored = 0;
  platform::messages::WindowId window = platform::messages::kNoWindow;
  bool notify = false;
  {
    CQVHold hold(frame_.lock, true, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaInterface);
      return hold.Result();
    }
    stored = guiChannels_.StoreControlData(setId, controlIndex, *data, extra, &changed, error);
    if (changed) {
      const SQVGUIChannel* channel = guiChannels_.Find(setId);
      if (channel != nullptr && channel->notify != 0 && channel->notifyKind == kQVGUIChannelNotifyMessage) {
        window =
            channel->window != platform::messages::kNoWindow ? channel->window : identity_.FrontendWindow();
        notify = window != platform::messages::kNoWindow;
      }
    }
  }
  // Posted after the lock is released: the front end's handler may call
  // back into the environment.
  if (notify) {
    platform::messages::PostMessage(
        window, kQVMsgAgentEvent, QVFrontendEventWord(static_cast<uint32_t>(setId), kQVEventGUIChannelData), 0);
  }
  return stored == 1 ? 1 : -2;
}

int CQVEnvironmentGUI::GetGUIChannelData(int32_t setId, int32_t controlIndex, SQVUMA_GUICtrlData* data,
                                         int32_t* extra, int32_t* error, uint32_t timeoutMs) {
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaInterface);
    return hold.Result();
  }
  return guiChannels_.CopyControlData(setId, controlIndex, data, extra, error) == 1 ? 1 : -2;
}

int32_t CQVEnvironmentGUI::GUIChannelItemCount(int32_t setId) {
  if (!frame_.IsReady()) return -1;
  CQVHold hold(frame_.lock, false, platform::kernel::kInfinite);
  if (!hold.Held()) return -1;
  const SQVGUIChannel* channel = guiChannels_.Find(setId);
  return channel != nullptr ? static_cast<int32_t>(channel->items.Count()) : -1;
}

int CQVEnvironmentGUI::DeliverGUIChannelPart(int32_t setId, int32_t partId, const void* bytes, uint32_t length,
                                              uint32_t timeoutMs) {
  if (!frame_.IsReady()) return -2;
  platform::messages::WindowId window = platform::messages::kNoWindow;
  int32_t complete = 0;
  {
    CQVHold hold(frame_.lock, true, timeoutMs);
    if (!hold.Held()) return -2;
    SQVGUIChannel* channel = guiChannels_.Find(setId);
    if (channel == nullptr) return 0;
    bool expected = false;
    for (const SQVGUIChannelPart& part : channel->parts) expected = expected || part.partId == partId;
    if (!expected) {
      SQVGUIChannelPart* added = channel->parts.Append();
      if (added == nullptr) return -2;
      *added = SQVGUIChannelPart{partId, 0};
    }
    int32_t error = 0;
    if (guiChannels_.SetPartData(&complete, setId, partId, bytes, length, false, &error) != 1) return 0;
    if (complete != 0 && channel->notify != 0 && channel->notifyKind == kQVGUIChannelNotifyMessage) {
      window = channel->window != platform::messages::kNoWindow ? channel->window : identity_.FrontendWindow();
    }
  }
  if (window != platform::messages::kNoWindow) {
    platform::messages::PostMessage(
        window, kQVMsgAgentEvent, QVFrontendEventWord(static_cast<uint32_t>(setId), kQVEventGUIChannelData), 0);
  }
  return 1;
}

int CQVEnvironmentGUI::GUIChannelComplete(int32_t setId) {
  if (!frame_.IsReady()) return -1;
  CQVHold hold(frame_.lock, false, platform::kernel::kInfinite);
  if (!hold.Held()) return -1;
  const SQVGUIChannel* channel = guiChannels_.Find(setId);
  if (channel == nullptr) return -1;
  if (channel->parts.count == 0) return 0;
  for (const SQVGUIChannelPart& part : channel->parts) {
    if (part.received == 0) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Window classes

int CQVEnvironmentGUI::AddWindowClassUse(int32_t classIndex, uint32_t timeoutMs) {
  if (classIndex < 0 || classIndex >= kQVWindowClassCount || !frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) return hold.Result();
  if (identity_.ModuleHandle() == 0) return -2;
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

int CQVEnvironmentGUI::ReleaseWindowClass(int32_t classIndex, int32_t ignored, uint32_t timeoutMs) {
  (void)ignored;
  if (classIndex < 0 || classIndex >= kQVWindowClassCount || !frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) return hold.Result();
  if (identity_.ModuleHandle() == 0) return -2;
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

int32_t CQVEnvironmentGUI::WindowClassUseCount(int32_t classIndex) {
  if (classIndex < 0 || classIndex >= kQVWindowClassCount || !frame_.IsReady()) return -1;
  CQVHold hold(frame_.lock, false, platform::kernel::kInfinite);
  if (!hold.Held()) return -1;
  for (const SQVWindowClassEntry& entry : windowClasses_) {
    if (entry.classIndex == classIndex) return entry.useCount;
  }
  return -1;
}
