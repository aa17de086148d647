#include "core/environment/QVGUIChannelSets.h"

#include <cstring>
#include <new>

#include "core/environment/QVEnvironment.h"
#include "core/environment/QVEnvironmentLockHold.h"
#include "platform/messages/MessageQueue.h"

namespace {

void SetError(int32_t* error, int32_t code) {
  if (error != nullptr) *error = code;
}

bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t size) {
  if (size == 0) return true;
  if (a == nullptr || b == nullptr) return a == b;
  return std::memcmp(a, b, size) == 0;
}

bool SameData(const SQVUMA_GUICtrlData& a, const SQVUMA_GUICtrlData& b) {
  return a.type == b.type && a.initSize == b.initSize && a.workSize == b.workSize &&
         SameBytes(a.initBuffer, b.initBuffer, a.initSize) &&
         SameBytes(a.workBuffer, b.workBuffer, a.workSize);
}

// The window message that tells the front end that a channel's data changed.
constexpr uint32_t kQVMsgGUIChannelData = 1068;

}  // namespace

int SQVGUIChannelSetList::Add(int32_t setId, int32_t notify, int32_t notifyKind,
                              platform::messages::WindowId window) noexcept {
  if (setId < 0) return 0;
  SQVGUIChannelSet* set = Find(setId);
  if (set == nullptr) {
    set = new (std::nothrow) SQVGUIChannelSet{};
    if (set == nullptr) return -1;
    if (sets_.Append(set) != 1) {
      delete set;
      return -1;
    }
  }
  set->setId = setId;
  set->notify = notify;
  set->notifyKind = notifyKind;
  set->window = window;
  set->items.Release();
  return 1;
}

int SQVGUIChannelSetList::Remove(int32_t setId) noexcept {
  if (setId < 0) return 0;
  int removed = 0;
  for (uint64_t i = 0; i < sets_.Count();) {
    if (sets_[i]->setId == setId) {
      delete sets_[i];
      sets_.RemoveAt(i);
      removed = 1;
    } else {
      ++i;
    }
  }
  for (uint64_t i = 0; i < controls_.Count();) {
    if (controls_[i].setId == setId) {
      QVDestroy(&controls_[i].data);
      controls_.RemoveAt(i);
    } else {
      ++i;
    }
  }
  return removed;
}

SQVGUIChannelSet* SQVGUIChannelSetList::Find(int32_t setId) noexcept {
  for (SQVGUIChannelSet* set : sets_) {
    if (set->setId == setId) return set;
  }
  return nullptr;
}

int SQVGUIChannelSetList::SetItems(int32_t setId, const int32_t* values, int32_t count) noexcept {
  SQVGUIChannelSet* set = Find(setId);
  if (set == nullptr || values == nullptr || count <= 0) return 0;
  if (set->items.SetCount(static_cast<uint64_t>(count)) != 1) return 0;
  for (int32_t i = 0; i < count; ++i) set->items[static_cast<uint64_t>(i)] = {values[i], 0};
  return 1;
}

SQVGUIChannelControl* SQVGUIChannelSetList::FindControl(int32_t setId, int32_t controlIndex) noexcept {
  for (SQVGUIChannelControl& control : controls_) {
    if (control.setId == setId && control.controlIndex == controlIndex) return &control;
  }
  return nullptr;
}

int SQVGUIChannelSetList::StoreData(int32_t setId, int32_t controlIndex, const SQVUMA_GUICtrlData& data,
                                    int32_t extra, bool* changed, int32_t* error) noexcept {
  *changed = false;
  SQVGUIChannelControl* control = FindControl(setId, controlIndex);
  if (control != nullptr) {
    if (control->extra == extra && SameData(control->data, data)) {
      SetError(error, 0);
      return 1;
    }
  } else {
    control = controls_.Append();
    if (control == nullptr) {
      SetError(error, 43);
      return 0;
    }
    *control = SQVGUIChannelControl{setId, controlIndex, 0, 0, {}};
  }
  if (control->data.CopyFrom(data) != 1) {
    // Half-copied data must not read as what was sent.
    QVDestroy(&control->data);
    control->extra = 0;
    SetError(error, 43);
    return 0;
  }
  control->extra = extra;
  *changed = true;
  SetError(error, 0);
  return 1;
}

int SQVGUIChannelSetList::CopyData(int32_t setId, int32_t controlIndex, SQVUMA_GUICtrlData* data,
                                   int32_t* extra, int32_t* error) noexcept {
  SQVGUIChannelControl* control = FindControl(setId, controlIndex);
  if (control == nullptr || data == nullptr) {
    SetError(error, 21);
    return 0;
  }
  if (data->CopyFrom(control->data) != 1) {
    SetError(error, 43);
    return -1;
  }
  if (extra != nullptr) *extra = control->extra;
  SetError(error, 0);
  return 1;
}

void SQVGUIChannelSetList::Clear() noexcept {
  for (SQVGUIChannelSet* set : sets_) delete set;
  sets_.Release();
  for (SQVGUIChannelControl& control : controls_) QVDestroy(&control.data);
  controls_.Release();
}

// ---------------------------------------------------------------------------
// The environment's operations on its channel sets.

int SQVEnvironment::AddGUIChannel(int32_t setId, int32_t notify, int32_t notifyKind,
                                  platform::messages::WindowId window, uint32_t timeoutMs) {
  if (setId < 0 || !IsReady()) return -2;
  CQVEnvironmentLockHold hold(lock_, true, timeoutMs);
  if (!hold.Held()) return hold.Result();
  return guiChannels_.Add(setId, notify, notifyKind, window) == 1 ? 1 : -2;
}

int SQVEnvironment::RemoveGUIChannel(int32_t setId, uint32_t timeoutMs) {
  if (setId < 0 || !IsReady()) return -2;
  CQVEnvironmentLockHold hold(lock_, true, timeoutMs);
  if (!hold.Held()) return hold.Result();
  return guiChannels_.Remove(setId) == 1 ? 1 : -2;
}

int SQVEnvironment::SetGUIChannelItems(int32_t setId, const int32_t* values, int32_t count,
                                       uint32_t timeoutMs) {
  if (setId < 0 || values == nullptr || count <= 0 || !IsReady()) return -2;
  CQVEnvironmentLockHold hold(lock_, true, timeoutMs);
  if (!hold.Held()) return hold.Result();
  return guiChannels_.SetItems(setId, values, count) == 1 ? 1 : -2;
}

int SQVEnvironment::SetGUIChannelData(int32_t setId, int32_t controlIndex, const SQVUMA_GUICtrlData* data,
                                      int32_t extra, int32_t* error, uint32_t timeoutMs) {
  if (!IsReady()) {
    SetError(error, 12);
    return -2;
  }
  if (setId < 0 || controlIndex < 0) {
    SetError(error, 13);
    return 1;
  }
  if (data == nullptr) {
    SetError(error, 5);
    return -2;
  }
  bool changed = false;
  int stored = 0;
  platform::messages::WindowId window = platform::messages::kNoWindow;
  bool notify = false;
  {
    CQVEnvironmentLockHold hold(lock_, true, timeoutMs);
    if (!hold.Held()) {
      SetError(error, 70);
      return hold.Result();
    }
    stored = guiChannels_.StoreData(setId, controlIndex, *data, extra, &changed, error);
    if (changed) {
      const SQVGUIChannelSet* set = guiChannels_.Find(setId);
      if (set != nullptr && set->notify != 0 && set->notifyKind == 1) {
        window = set->window != platform::messages::kNoWindow ? set->window : frontendWindow_;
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
    SetError(error, 12);
    return -2;
  }
  CQVEnvironmentLockHold hold(lock_, false, timeoutMs);
  if (!hold.Held()) {
    SetError(error, 70);
    return hold.Result();
  }
  return guiChannels_.CopyData(setId, controlIndex, data, extra, error) == 1 ? 1 : -2;
}

int32_t SQVEnvironment::GUIChannelItemCount(int32_t setId) {
  if (!IsReady()) return -1;
  CQVEnvironmentLockHold hold(lock_, false, platform::kernel::kInfinite);
  if (!hold.Held()) return -1;
  const SQVGUIChannelSet* set = guiChannels_.Find(setId);
  return set != nullptr ? static_cast<int32_t>(set->items.Count()) : -1;
}
