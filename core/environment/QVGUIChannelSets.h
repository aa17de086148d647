#pragma once
// GUI channel sets: through them scheduler agents feed control data to the
// front end. A set is registered when an agent registers its GUI controls
// and removed when the agent ends; it carries how the front end wants to be
// told of new data (a notify flag, a notify kind, a window) and a list of
// integer items. Control data are stored per (set id, control index) and
// the store reports whether anything changed, so that the front end is told
// only of real changes.
//
// The list does not lock: the environment serialises access with its lock.

#include <cstdint>

#include "core/runtime/QVArray.h"
#include "core/runtime/QVGUICtrlData.h"
#include "platform/messages/Msg.h"

struct SQVGUIChannelItem {
  int32_t value;
  int32_t flag;
};

struct SQVGUIChannelSet {
  int32_t setId;
  int32_t notify;      // non-zero: the front end wants notices
  int32_t notifyKind;  // 1: window message 1068
  platform::messages::WindowId window;
  CQVArrayT<SQVGUIChannelItem> items;
};

// Control data stored for one (set id, control index); owns its buffers.
struct SQVGUIChannelControl {
  int32_t setId;
  int32_t controlIndex;
  int32_t extra;
  int32_t reserved;
  SQVUMA_GUICtrlData data;
};
static_assert(std::is_trivially_copyable_v<SQVGUIChannelControl>);

class SQVGUIChannelSetList {
 public:
  SQVGUIChannelSetList() = default;
  ~SQVGUIChannelSetList() { Clear(); }
  SQVGUIChannelSetList(const SQVGUIChannelSetList&) = delete;
  SQVGUIChannelSetList& operator=(const SQVGUIChannelSetList&) = delete;

  // Adds a set, replacing one with the same id (its items go, its stored
  // data stay). 1, 0 for a negative id, -1 without memory.
  int Add(int32_t setId, int32_t notify, int32_t notifyKind, platform::messages::WindowId window) noexcept;
  // Removes the set and the data stored for it. 1 when a set was removed.
  int Remove(int32_t setId) noexcept;
  SQVGUIChannelSet* Find(int32_t setId) noexcept;
  // Replaces the items by (value, 0) pairs; the list grows to count + 5
  // when it is too small. 1, 0 when no set has that id or the list cannot
  // grow.
  int SetItems(int32_t setId, const int32_t* values, int32_t count) noexcept;
  // Stores a copy of data and extra for (set id, control index); changed is
  // set when there was nothing stored or anything differs (type, either
  // buffer, extra). 1 stored (error 0); 0 with error 5 (no data) or 43 (no
  // memory).
  int StoreData(int32_t setId, int32_t controlIndex, const SQVUMA_GUICtrlData& data, int32_t extra,
                bool* changed, int32_t* error) noexcept;
  // Copies the stored data into data. 1, 0 with error 21 when none is
  // stored, -1 with error 43 when the copy fails.
  int CopyData(int32_t setId, int32_t controlIndex, SQVUMA_GUICtrlData* data, int32_t* extra,
               int32_t* error) noexcept;
  void Clear() noexcept;

  uint64_t SetCount() const noexcept { return sets_.Count(); }

 private:
  SQVGUIChannelControl* FindControl(int32_t setId, int32_t controlIndex) noexcept;

  // Sets are held by pointer, so a set's own arrays never move as raw bytes.
  CQVArrayT<SQVGUIChannelSet*> sets_;
  CQVArrayT<SQVGUIChannelControl> controls_;
};
