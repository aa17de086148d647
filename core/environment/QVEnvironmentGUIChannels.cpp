// The environment's operations on the GUI channel list it holds (the list
// and its channels are the runtime's, core/runtime/QVGUICtrlData.h): a
// scheduler agent's channel is added when it registers its GUI controls and
// removed when it ends; control data stored through the list tell the front
// end of real changes only.

#include <cstdint>
#include "core/runtime/base/QVErrorTexts.h"

#include "core/environment/QVEnvironment.h"
#include "core/environment/QVEnvironmentFrame.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/messages/MessageQueue.h"

namespace {

// The window message that tells the front end that a channel's data changed.
constexpr uint32_t kQVMsgGUIChannelData = 1068;

}  // namespace

int SQVEnvironment::AddGUIChannel(int32_t setId, int32_t notify, int32_t notifyKind,
                                  platform::messages::WindowId window, uint32_t timeoutMs) {
  if (setId < 0 || !IsReady()) return -2;
  CQVRWLockHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) return hold.Result();
  int32_t error = 0;
  if (guiChannels_.Add(nullptr, setId, nullptr, 0, nullptr, window, &error) != 1) return -2;
  SQVGUIChannel* channel = guiChannels_.Find(setId);
  channel->notify = notify;
  channel->notifyKind = notifyKind;
  return 1;
}

int SQVEnvironment::RemoveGUIChannel(int32_t setId, uint32_t timeoutMs) {
  if (setId < 0 || !IsReady()) return -2;
  CQVRWLockHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) return hold.Result();
  // The data stored for the id go as well, also when no channel was
  // registered: the agent that stored them has ended.
  guiChannels_.ReleaseControlData(setId);
  return guiChannels_.Remove(setId) == 1 ? 1 : -2;
}

int SQVEnvironment::SetGUIChannelItems(int32_t setId, const int32_t* values, int32_t count,
                                       uint32_t timeoutMs) {
  if (setId < 0 || values == nullptr || count <= 0 || !IsReady()) return -2;
  CQVRWLockHold hold(frame_.lock, true, timeoutMs);
  if (!hold.Held()) return hold.Result();
  return guiChannels_.SetItems(setId, values, count) == 1 ? 1 : -2;
}

int SQVEnvironment::SetGUIChannelData(int32_t setId, int32_t controlIndex, const SQVUMA_GUICtrlData* data,
                                      int32_t extra, int32_t* error, uint32_t timeoutMs) {
  if (!IsReady()) {
    QVSetError(error, 12);
    return -2;
  }
  if (setId < 0 || controlIndex < 0) {
    QVSetError(error, 13);
    return 1;
  }
  if (data == nullptr) {
    QVSetError(error, 5);
    return -2;
  }
  bool changed = false;
  int stored = 0;
  platform::messages::WindowId window = platform::messages::kNoWindow;
  bool notify = false;
  {
    CQVRWLockHold hold(frame_.lock, true, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, 70);
      return hold.Result();
    }
    stored = guiChannels_.StoreControlData(setId, controlIndex, *data, extra, &changed, error);
    if (changed) {
      const SQVGUIChannel* channel = guiChannels_.Find(setId);
      if (channel != nullptr && channel->notify != 0 && channel->notifyKind == kQVGUIChannelNotifyMessage) {
        window =
            channel->window != platform::messages::kNoWindow ? channel->window : identity.FrontendWindow();
        notify = window != platform::messages::kNoWindow;
      }
    }
  }
  // Posted after the lock is released: the front end's handler may call
  // back into the environment.
  if (notify) {
    const uint64_t wParam = (static_cast<uint64_t>(static_cast<uint16_t>(setId)) << 16) + 6;
    platform::messages::PostMessage(window, kQVMsgGUIChannelData, wParam, 0);
  }
  return stored == 1 ? 1 : -2;
}

int SQVEnvironment::GetGUIChannelData(int32_t setId, int32_t controlIndex, SQVUMA_GUICtrlData* data,
                                      int32_t* extra, int32_t* error, uint32_t timeoutMs) {
  if (!IsReady()) {
    QVSetError(error, 12);
    return -2;
  }
  CQVRWLockHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, 70);
    return hold.Result();
  }
  return guiChannels_.CopyControlData(setId, controlIndex, data, extra, error) == 1 ? 1 : -2;
}

int32_t SQVEnvironment::GUIChannelItemCount(int32_t setId) {
  if (!IsReady()) return -1;
  CQVRWLockHold hold(frame_.lock, false, platform::kernel::kInfinite);
  if (!hold.Held()) return -1;
  const SQVGUIChannel* channel = guiChannels_.Find(setId);
  return channel != nullptr ? static_cast<int32_t>(channel->items.Count()) : -1;
}
