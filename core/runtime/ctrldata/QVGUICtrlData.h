#pragma once
// The GUI control-data record: every piece of interaction data crosses
// between the core and the front ends as a type code and two byte buffers, a
// fixed-size init buffer (the type's record) and a variable work buffer
// (entries, file bytes, pixels). The record crosses the library boundary, so
// its layout is fixed; both buffers come from the core's heap and are released
// by the core (QVDestroy, QVDestroyWorkBuffer), never by the caller's own
// allocator. Wide text inside the buffers is UTF-16 (char16_t).
//
// Also here: the table of control types each GUI interaction carries, the
// interaction record's completeness rules, the GUI channel list that gathers
// multi-part data for the front ends, and converters that fill some types.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "platform/kernel/Event.h"
#include "platform/messages/Msg.h"

class CQVDataSet;

// Control types 1 to 92; 0 is an empty record. Named here are the types whose
// layout the core itself fixes.
enum EQVUMA_GUICtrlTyp : uint32_t {
  kQVGUICtrlNone = 0,
  kQVGUICtrlFirst = 1,
  kQVGUICtrlRefused = 2,  // never created
  kQVGUICtrlSlider = 4,
  kQVGUICtrlSwitchList = 6,
  kQVGUICtrlValuePair = 8,
  kQVGUICtrlColorValues = 9,
  kQVGUICtrlWarpGrid = 7,
  kQVGUICtrlExportFileList = 10,
  // 8-byte init buffer (the entry count), SQVUMA_CustomResource entries in
  // the work buffer.
  kQVGUICtrlCustomResources = 14,
  kQVGUICtrlSevenInts = 15,
  kQVGUICtrlEdgeBlend = 17,
  kQVGUICtrlMaskImageList = 18,
  kQVGUICtrlCalibInfo = 21,
  kQVGUICtrlPresentStartParam = 23,
  kQVGUICtrlWarpGridSet = 25,
  kQVGUICtrlManualMP = 27,
  kQVGUICtrlPrjMask = 31,
  kQVGUICtrlAddCalibParam = 38,
  kQVGUICtrlCntSpaceInfoList = 56,
  kQVGUICtrlFactorSlider = 61,
  // 1028-byte init buffer (the name count at byte 1024), names of 72 bytes
  // in the work buffer.
  kQVGUICtrlNameList = 62,
  kQVGUICtrlDisplayContentInfo = 64,
  kQVGUICtrlAddGUIInteraction = 67,
  kQVGUICtrlDirListing = 72,
  kQVGUICtrlDirRequest = 73,
  kQVGUICtrlBlacklevelState = 81,
  kQVGUICtrlBlacklevelCommand = 82,
  // 80-byte init buffer (content-space name, request code, data size), the
  // request data in the work buffer.
  kQVGUICtrlVCRRequest = 87,
  kQVGUICtrlMultiCalibROI = 91,
  kQVGUICtrlLast = 92,
};

struct SQVUMA_GUICtrlData {
  uint32_t type;
  uint32_t initSize;
  uint8_t* initBuffer;
  uint32_t workSize;
  uint32_t reserved;
  uint8_t* workBuffer;

  // Makes the init buffer the type's size (an existing buffer of that size is
  // reused, one of another size replaced), fills it from source (min(size,
  // length) bytes; the rest is zeroed) or with zeros, and sets the type. The
  // work buffer is not touched. 1 done; 0 for a type outside 1..92 or 2, or
  // without memory (the record is then unchanged).
  int CreateInitBuffer(uint32_t newType, const void* source, uint64_t length) noexcept;

  // Makes this record a copy of other: a buffer of another size than other's
  // is released, one of other's size is allocated when needed and filled,
  // then the type is copied. 1 done; 0 without memory (a buffer may then be
  // gone, never half-copied).
  int CopyFrom(const SQVUMA_GUICtrlData& other) noexcept;
  // CopyFrom, or for null: both buffers released and the record zeroed.
  int Assign(const SQVUMA_GUICtrlData* other) noexcept;
};
static_assert(sizeof(SQVUMA_GUICtrlData) == 32);
static_assert(offsetof(SQVUMA_GUICtrlData, type) == 0);
static_assert(offsetof(SQVUMA_GUICtrlData, initSize) == 4);
static_assert(offsetof(SQVUMA_GUICtrlData, initBuffer) == 8);
static_assert(offsetof(SQVUMA_GUICtrlData, workSize) == 16);
static_assert(offsetof(SQVUMA_GUICtrlData, workBuffer) == 24);
static_assert(std::is_trivially_copyable_v<SQVUMA_GUICtrlData>);

// The init-buffer size of a control type; 0 for a type outside 1..92 or 2.
uint32_t QVGetCtrlInitSize(uint32_t type) noexcept;

// Frees both buffers and zeroes every field. Null is ignored.
void QVDestroy(SQVUMA_GUICtrlData* record) noexcept;

// Makes a work buffer of at least size bytes: an existing buffer smaller than
// size is freed; size 0 then returns 1; without a buffer one of exactly size
// bytes is allocated and the work size set to size; a larger buffer is
// reused and its recorded work size stays. With a source, size bytes are
// copied into the buffer. 1 done; 0 for a null record, a size of 2^31 or
// more, or without memory.
int QVCreateWorkBuffer(SQVUMA_GUICtrlData* record, size_t size, const void* source) noexcept;

// Frees the work buffer; work size 0.
void QVDestroyWorkBuffer(SQVUMA_GUICtrlData* record) noexcept;

// ---------------------------------------------------------------------------
// GUI interactions

// Interaction types 0 to 49; 50 is none.
inline constexpr int32_t kQVGUIInteractionNone = 50;

// The control type expected in a slot of an interaction; 0 when there is none.
uint32_t QVGetInteractionSlotCtrlType(int32_t interactionType, int32_t slot) noexcept;

struct SQVGUIInteractionEntry {
  uint32_t ctrlType;
  uint32_t reserved;
  CQVDataSet* dataSet;
  int32_t index;
  int32_t reserved2;
  SQVUMA_GUICtrlData data;
};

// An interaction as the GUI transceiver holds it. Its entries own their
// control data.
struct SQVGUIInteraction {
  int32_t id = -1;
  int32_t value = 0;
  platform::messages::WindowId window = platform::messages::kNoWindow;
  int32_t type = kQVGUIInteractionNone;
  CQVArrayT<SQVGUIInteractionEntry> entries;
  int32_t entryCount = 0;

  SQVGUIInteraction() noexcept = default;
  ~SQVGUIInteraction() { Release(); }
  SQVGUIInteraction(const SQVGUIInteraction&) = delete;
  SQVGUIInteraction& operator=(const SQVGUIInteraction&) = delete;

  // False without a window; otherwise whether the entries carry the control
  // types the interaction type needs (see the rules in the source).
  bool IsComplete() const noexcept;
  // Frees the entries; id -1, value 0, no window, type 50.
  void Release() noexcept;
};

// ---------------------------------------------------------------------------
// GUI channels

struct SQVGUIChannelDesc {
  int32_t first;
  int32_t second;
  char text[72];
  int32_t index;
};
static_assert(sizeof(SQVGUIChannelDesc) == 84);

struct SQVGUIChannelPart {
  int32_t partId;
  int32_t received;
};

struct SQVGUIChannelItem {
  int32_t value;
  int32_t flag;
};

// The kind of notice that goes to the front end as kQVMsgAgentEvent.
inline constexpr int32_t kQVGUIChannelNotifyMessage = 1;

struct SQVGUIChannel {
  int32_t id = 0;
  SQVGUIChannelDesc desc{0, 5, {}, -1};
  platform::messages::WindowId window = platform::messages::kNoWindow;
  char path[260] = {};
  // Manual reset, created non-signalled when the caller asked for one.
  platform::kernel::EventHandle completionEvent;
  // Type 64: a 104-byte header, then 520-byte entries in the work buffer.
  SQVUMA_GUICtrlData data{};
  CQVArrayT<SQVGUIChannelPart> parts;
  // How the front end wants to hear that control data of this channel
  // changed: notify non-zero and kind 1 ask for kQVMsgAgentEvent (to the
  // window above, else the front end's own).
  int32_t notify = 0;
  int32_t notifyKind = 0;
  CQVArrayT<SQVGUIChannelItem> items;
  SQVGUIChannel* next = nullptr;
  SQVGUIChannel* previous = nullptr;

  ~SQVGUIChannel() { QVDestroy(&data); }
};

// Control data stored for one (channel id, control index); owns its buffers.
struct SQVGUIChannelControl {
  int32_t channelId;
  int32_t controlIndex;
  int32_t extra;
  int32_t reserved;
  SQVUMA_GUICtrlData data;
};
static_assert(std::is_trivially_copyable_v<SQVGUIChannelControl>);

// Type 64 (display content information): a 96-byte summary, then the
// request id and the entry count at bytes 96 and 100 of the init buffer; the
// work buffer holds the entries of 520 bytes each.
inline constexpr uint32_t kQVDisplayContentSummarySize = 96;
inline constexpr uint32_t kQVDisplayContentEntrySize = 520;

// Combines the entries of a type-64 record into its summary. The records
// subsystem owns that computation and sits above this library: core start-up
// installs it here. Until then the summary is only cleared.
using FQVCombineDisplayContent = int (*)(uint8_t* summary, const uint8_t* entries, int32_t entryCount) noexcept;

// Installs the combination (null: back to the clearing default).
void QVSetCombineDisplayContent(FQVCombineDisplayContent combine) noexcept;
// The installed combination; never null.
FQVCombineDisplayContent QVGetCombineDisplayContent() noexcept;

// Channels that gather multi-part data, and through which scheduler agents
// feed control data to the front end. The list does not lock: its owner (the
// environment) serialises access.
struct SQVGUIChannelList {
  SQVGUIChannel* head = nullptr;
  SQVGUIChannel* tail = nullptr;
  int32_t count = 0;
  // Stored control data, by channel id and control index. They are kept
  // beside the channels, not in them: an agent may store data before its
  // channel is registered (or without one), and a channel added again in
  // place of an older one keeps what was stored for its id.
  CQVArrayT<SQVGUIChannelControl> controls;

  SQVGUIChannelList() noexcept = default;
  ~SQVGUIChannelList() { Clear(); }
  SQVGUIChannelList(const SQVGUIChannelList&) = delete;
  SQVGUIChannelList& operator=(const SQVGUIChannelList&) = delete;

  // Adds a channel after removing every channel with the same id. It gets a
  // zeroed type-64 init buffer, the expected parts (received 0), a manual-reset
  // completion event when completion is given (returned there), the
  // description when one is given whose first value is not 0, and the window
  // when it is a valid window. 1 added; 0 with error 13 for a negative id;
  // -1 with error 37 (init buffer or event) or 43 (parts).
  int Add(platform::kernel::EventHandle* completion, int32_t channelId, const int32_t* partIds,
          int32_t partCount, const SQVGUIChannelDesc* desc, platform::messages::WindowId window,
          int32_t* error) noexcept;

  // 1 when at least one channel with that id was removed and freed, else 0.
  int Remove(int32_t channelId) noexcept;

  // Records one part: its bytes (if any) are appended to the channel's work
  // buffer; for type 64 the entry count at byte 100 becomes work size / 520.
  // When every part is received, *complete is set and the completion event
  // signalled. 1 done (error 0); 0 with error 13 (negative id), 21 (channel
  // or part unknown), 41 (part already received, repeat not allowed), 5 (no
  // valid record to append to) or 43 (no memory).
  int SetPartData(int32_t* complete, int32_t channelId, int32_t partId, const void* bytes, uint32_t length,
                  bool allowRepeat, int32_t* error) noexcept;

  // Copies the channel's record into destination; for type 64 the channel id
  // goes into the header as the request id and the summary is recomputed
  // from the entries (QVGetCombineDisplayContent). 1 (error 0); 0 with error 13 or 21; -1 with error 43.
  int CopyData(SQVUMA_GUICtrlData* destination, int32_t channelId, int32_t* error) noexcept;

  // Replaces the items of the channel with that id by (value, 0) pairs; the
  // item list grows to count + 5 when it is too small. 1; 0 when no channel
  // has that id, no values are given or the list cannot grow.
  int SetItems(int32_t channelId, const int32_t* values, int32_t itemCount) noexcept;

  // Stores a copy of data and extra for (channel id, control index); changed
  // is set when nothing was stored yet or anything differs (type, either
  // buffer, extra). 1 stored (error 0); 0 with error 43 without memory (what
  // was stored there is then gone, never half-copied).
  int StoreControlData(int32_t channelId, int32_t controlIndex, const SQVUMA_GUICtrlData& data, int32_t extra,
                       bool* changed, int32_t* error) noexcept;
  // Copies the data stored for (channel id, control index) into data and its
  // extra value into extra (when given). 1 (error 0); 0 with error 21 when
  // nothing is stored or data is null; -1 with error 43 when the copy fails.
  int CopyControlData(int32_t channelId, int32_t controlIndex, SQVUMA_GUICtrlData* data, int32_t* extra,
                      int32_t* error) noexcept;
  // Frees every control data stored for the channel id.
  void ReleaseControlData(int32_t channelId) noexcept;

  // Takes the channel out of the list and frees it.
  void Unlink(SQVGUIChannel* channel) noexcept;
  SQVGUIChannel* Find(int32_t channelId) const noexcept;
  SQVGUIChannelControl* FindControl(int32_t channelId, int32_t controlIndex) noexcept;
  // Frees every channel and every stored control data.
  void Clear() noexcept;
};

// ---------------------------------------------------------------------------
// Converters into records

// Type 15: frees the work buffer and writes source[0], 0, source[1..6] into
// the init buffer. 1 filled; 0 for a missing record, source or init buffer;
// -1 for another type.
int QVFillSevenIntsCtrlData(const int32_t* source, SQVUMA_GUICtrlData* record) noexcept;

// The 312-byte record of control type 27: a copy of other, or the default
// (all zero, the int32 at byte 264 set to -1).
inline constexpr uint32_t kQVCtrlType27Size = 312;
void QVInitCtrlType27Record(uint8_t* record, const uint8_t* other) noexcept;
