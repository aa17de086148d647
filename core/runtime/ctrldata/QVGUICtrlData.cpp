#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <new>

#include "core/runtime/base/QVMem.h"
#include "platform/messages/MessageWindow.h"

namespace {

// Work buffers stay below 2^31 bytes: the front ends take their sizes as int.
constexpr uint64_t kMaxWorkSize = 0x7FFFFFFFu;

struct SizeGroup {
  uint32_t size;
  std::initializer_list<uint32_t> types;
};

// Init-buffer size per control type; types not listed have 4 bytes, type 2 is
// never created.
constexpr SizeGroup kSizeGroups[] = {
    {4, {29, 41, 45, 46, 47, 54, 55, 56, 63, 74, 79, 80, 83, 84, 92}},
    {8, {1, 14, 34, 65, 78, 88}},
    {12, {6, 22, 39, 52, 69, 71, 81}},
    {16, {3, 5, 12, 21, 33, 36, 82}},
    {20, {8, 13, 25, 26, 59}},
    {24, {4}},
    {28, {75}},
    {32, {15}},
    {48, {10, 19, 20, 60}},
    {60, {31, 40}},
    {68, {61}},
    {80, {87}},
    {84, {32}},
    {88, {28}},
    {92, {76}},
    {104, {64, 86}},
    {128, {9}},
    {160, {18}},
    {176, {48}},
    {180, {16}},
    {184, {17}},
    {264, {43, 72}},
    {268, {51, 67, 91}},
    {272, {42, 73}},
    {276, {53}},
    {284, {44, 49}},
    {296, {89}},
    {304, {11}},
    {312, {27}},
    {360, {77}},
    {364, {23}},
    {384, {7}},
    {448, {24}},
    {536, {50}},
    {576, {30}},
    {648, {37}},
    {672, {57}},
    {784, {38}},
    {880, {68}},
    {976, {85}},
    {1028, {62}},
    {1048, {90}},
    {1312, {66}},
    {1324, {58}},
    {2084, {70}},
    {2240, {35}},
};

constexpr std::array<uint32_t, kQVGUICtrlLast + 1> BuildSizeTable() {
  std::array<uint32_t, kQVGUICtrlLast + 1> table{};
  for (uint32_t t = kQVGUICtrlFirst; t <= kQVGUICtrlLast; ++t) table[t] = 4;
  for (const SizeGroup& g : kSizeGroups) {
    for (uint32_t t : g.types) table[t] = g.size;
  }
  table[kQVGUICtrlNone] = 0;
  table[kQVGUICtrlRefused] = 0;
  return table;
}

constexpr std::array<uint32_t, kQVGUICtrlLast + 1> kInitSizes = BuildSizeTable();
static_assert(kInitSizes[7] == 384 && kInitSizes[35] == 2240 && kInitSizes[2] == 0 &&
              kInitSizes[93 - 1] == 4);

// Control types per slot of each interaction type.
struct SlotRow {
  std::initializer_list<int32_t> interactions;
  std::initializer_list<uint32_t> slots;
};

constexpr SlotRow kSlotRows[] = {
    {{0}, {6, 6, 6, 60, 11, 12, 23, 28}},
    {{1}, {7, 5, 9, 17, 18, 18, 71, 81, 82}},
    {{2}, {13, 15, 14}},
    {{3}, {28, 29}},
    {{4}, {65, 66}},
    {{5}, {3, 35, 21}},
    {{6}, {3, 35, 21, 56}},
    {{7}, {21}},
    {{9, 45}, {3, 1, 37, 22}},
    {{10, 12, 46}, {1}},
    {{11}, {1, 5}},
    {{13}, {1, 6, 6, 16, 38}},
    {{14}, {8}},
    {{15}, {5, 11, 12, 5}},
    {{16}, {19}},
    {{17}, {20}},
    {{18}, {4, 5}},
    {{19}, {5, 4, 4}},
    {{20}, {61, 5}},
    {{21, 41}, {7, 5, 9, 17, 18, 6, 71}},
    {{22}, {26, 25, 5, 18}},
    {{23, 39}, {27}},
    {{24}, {6, 39, 6}},
    {{25}, {41, 42, 11, 12}},
    {{26}, {47, 48, 5}},
    {{28, 43}, {18}},
    {{29}, {67, 72, 73}},
    {{30}, {68, 69, 70, 72, 73}},
    {{34}, {3, 1, 37, 36, 22}},
    {{35}, {30}},
    {{36}, {6, 30}},
    {{37}, {32, 6, 28}},
    {{38}, {33, 34, 30}},
    {{40}, {26, 25, 5}},
    {{42}, {59}},
    {{47}, {43}},
    {{48}, {44, 45, 56}},
    {{49}, {46}},
};

const SlotRow* FindRow(int32_t interactionType) noexcept {
  for (const SlotRow& row : kSlotRows) {
    for (int32_t t : row.interactions) {
      if (t == interactionType) return &row;
    }
  }
  return nullptr;
}

int32_t RowLength(int32_t interactionType) noexcept {
  const SlotRow* row = FindRow(interactionType);
  return row != nullptr ? static_cast<int32_t>(row->slots.size()) : 0;
}

void PutInt32(uint8_t* buffer, uint64_t offset, int32_t value) noexcept {
  std::memcpy(buffer + offset, &value, sizeof(value));
}

int32_t GetInt32(const uint8_t* buffer, uint64_t offset) noexcept {
  int32_t value = 0;
  std::memcpy(&value, buffer + offset, sizeof(value));
  return value;
}

// Makes dst a copy of n bytes at src (zeros for a null src) in a buffer of
// exactly n bytes, reusing one of that size. False without memory.
bool CopyBuffer(uint8_t*& dst, uint32_t& dstSize, const uint8_t* src, uint32_t n) noexcept {
  if (dstSize != n || (n != 0 && dst == nullptr)) {
    QVFreeMem(dst);
    dst = nullptr;
    dstSize = 0;
  }
  if (n == 0) return true;
  if (dst == nullptr) {
    dst = QVAllocMem(n);
    if (dst == nullptr) return false;
    dstSize = n;
  }
  if (src != nullptr) {
    std::memmove(dst, src, n);
  } else {
    std::memset(dst, 0, n);
  }
  return true;
}

bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t size) noexcept {
  if (size == 0) return true;
  if (a == nullptr || b == nullptr) return a == b;
  return std::memcmp(a, b, size) == 0;
}

bool SameData(const SQVUMA_GUICtrlData& a, const SQVUMA_GUICtrlData& b) noexcept {
  return a.type == b.type && a.initSize == b.initSize && a.workSize == b.workSize &&
         SameBytes(a.initBuffer, b.initBuffer, a.initSize) &&
         SameBytes(a.workBuffer, b.workBuffer, a.workSize);
}

// Type 64's header: the summary, the request id and the entry count.
constexpr uint64_t kContentRequestIdAt = 96;
constexpr uint64_t kContentEntryCountAt = 100;

}  // namespace

// ---------------------------------------------------------------------------
// Combination of display content information

namespace {

int ClearDisplayContentSummary(uint8_t* summary, const uint8_t* entries, int32_t /*entryCount*/) noexcept {
  if (summary == nullptr || entries == nullptr) return 0;
  std::memset(summary, 0, kQVDisplayContentSummarySize);
  return 1;
}

std::atomic<FQVCombineDisplayContent> g_combineDisplayContent{ClearDisplayContentSummary};

}  // namespace

void QVSetCombineDisplayContent(FQVCombineDisplayContent combine) noexcept {
  g_combineDisplayContent.store(combine != nullptr ? combine : ClearDisplayContentSummary);
}

FQVCombineDisplayContent QVGetCombineDisplayContent() noexcept { return g_combineDisplayContent.load(); }

// ---------------------------------------------------------------------------
// The record

uint32_t QVGetCtrlInitSize(uint32_t type) noexcept { return type <= kQVGUICtrlLast ? kInitSizes[type] : 0; }

int SQVUMA_GUICtrlData::CreateInitBuffer(uint32_t newType, const void* source, uint64_t length) noexcept {
  const uint32_t size = QVGetCtrlInitSize(newType);
  if (size == 0) return 0;
  uint8_t* buffer = initBuffer;
  if (buffer == nullptr || initSize != size) {
    buffer = QVAllocMem(size);
    if (buffer == nullptr) return 0;
    QVFreeMem(initBuffer);
    initBuffer = buffer;
    initSize = size;
  }
  // A short source leaves no byte of the record unset: these bytes cross the
  // library boundary.
  const uint64_t copied = source != nullptr ? (length < size ? length : size) : 0;
  if (copied != 0) std::memmove(buffer, source, static_cast<size_t>(copied));
  std::memset(buffer + copied, 0, static_cast<size_t>(size - copied));
  type = newType;
  return 1;
}

int SQVUMA_GUICtrlData::CopyFrom(const SQVUMA_GUICtrlData& other) noexcept {
  if (&other == this) return 1;
  if (!CopyBuffer(initBuffer, initSize, other.initBuffer, other.initSize)) return 0;
  if (!CopyBuffer(workBuffer, workSize, other.workBuffer, other.workSize)) return 0;
  type = other.type;
  return 1;
}

int SQVUMA_GUICtrlData::Assign(const SQVUMA_GUICtrlData* other) noexcept {
  if (other == nullptr) {
    QVDestroy(this);
    return 1;
  }
  return CopyFrom(*other);
}

void QVDestroy(SQVUMA_GUICtrlData* record) noexcept {
  if (record == nullptr) return;
  QVFreeMem(record->initBuffer);
  QVFreeMem(record->workBuffer);
  std::memset(record, 0, sizeof(*record));
}

int QVCreateWorkBuffer(SQVUMA_GUICtrlData* record, size_t size, const void* source) noexcept {
  if (record == nullptr || size > kMaxWorkSize) return 0;
  if (record->workBuffer != nullptr && record->workSize < size) QVDestroyWorkBuffer(record);
  if (size == 0) return 1;
  if (record->workBuffer == nullptr) {
    record->workBuffer = QVAllocMem(size);
    if (record->workBuffer == nullptr) {
      record->workSize = 0;
      return 0;
    }
    record->workSize = static_cast<uint32_t>(size);
  }
  if (source != nullptr) std::memmove(record->workBuffer, source, size);
  return 1;
}

void QVDestroyWorkBuffer(SQVUMA_GUICtrlData* record) noexcept {
  if (record == nullptr) return;
  QVFreeMem(record->workBuffer);
  record->workBuffer = nullptr;
  record->workSize = 0;
}

// ---------------------------------------------------------------------------
// Interactions

uint32_t QVGetInteractionSlotCtrlType(int32_t interactionType, int32_t slot) noexcept {
  const SlotRow* row = FindRow(interactionType);
  if (row == nullptr || slot < 0 || static_cast<size_t>(slot) >= row->slots.size()) return 0;
  return row->slots.begin()[slot];
}

bool SQVGUIInteraction::IsComplete() const noexcept {
  if (window == platform::messages::kNoWindow) return false;
  const int32_t n = entryCount < 0 ? 0
                                   : (static_cast<uint64_t>(entryCount) > entries.count
                                          ? static_cast<int32_t>(entries.count)
                                          : entryCount);
  const auto matches = [&](int32_t slot) {
    return slot < n &&
           entries[static_cast<uint64_t>(slot)].ctrlType == QVGetInteractionSlotCtrlType(type, slot);
  };
  const auto firstMatch = [&](int32_t slots) {
    for (int32_t s = 0; s < slots; ++s) {
      if (!matches(s)) return false;
    }
    return true;
  };
  switch (type) {
    case 0:
      // The eighth slot is optional.
      return n >= 7 && firstMatch(7) && (n < 8 || matches(7));
    case 1:
      // Slot 5 carries either of two kinds of the same control.
      if (n < 9) return false;
      for (int32_t s = 0; s < 9; ++s) {
        if (s != 5 && !matches(s)) return false;
      }
      return true;
    case 9:
    case 45:
    case 30:
      return firstMatch(3);
    case 15:
      // A single entry, or the full four; two or three are incomplete.
      if (n == 1) return matches(0);
      return n >= 4 && firstMatch(4);
    case 29:
      return firstMatch(1);
    case 34:
      return firstMatch(4);
    default: {
      const int32_t length = RowLength(type);
      return length > 0 && firstMatch(length);
    }
  }
}

void SQVGUIInteraction::Release() noexcept {
  for (uint64_t i = 0; i < entries.count; ++i) QVDestroy(&entries[i].data);
  entries.Release();
  entryCount = 0;
  id = -1;
  value = 0;
  window = platform::messages::kNoWindow;
  type = kQVGUIInteractionNone;
}

// ---------------------------------------------------------------------------
// GUI channels

SQVGUIChannel* SQVGUIChannelList::Find(int32_t channelId) const noexcept {
  for (SQVGUIChannel* c = head; c != nullptr; c = c->next) {
    if (c->id == channelId) return c;
  }
  return nullptr;
}

void SQVGUIChannelList::Unlink(SQVGUIChannel* channel) noexcept {
  if (channel == nullptr) return;
  if (channel->previous != nullptr) {
    channel->previous->next = channel->next;
  } else {
    head = channel->next;
  }
  if (channel->next != nullptr) {
    channel->next->previous = channel->previous;
  } else {
    tail = channel->previous;
  }
  --count;
  delete channel;
}

void SQVGUIChannelList::Clear() noexcept {
  while (head != nullptr) Unlink(head);
  for (SQVGUIChannelControl& control : controls) QVDestroy(&control.data);
  controls.Release();
}

int SQVGUIChannelList::Remove(int32_t channelId) noexcept {
  if (channelId < 0) return 0;
  int removed = 0;
  while (SQVGUIChannel* c = Find(channelId)) {
    Unlink(c);
    removed = 1;
  }
  return removed;
}

int SQVGUIChannelList::Add(platform::kernel::EventHandle* completion, int32_t channelId,
                           const int32_t* partIds, int32_t partCount, const SQVGUIChannelDesc* desc,
                           platform::messages::WindowId window, int32_t* error) noexcept {
  if (channelId < 0) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  Remove(channelId);
  auto* channel = new (std::nothrow) SQVGUIChannel();
  if (channel == nullptr || channel->data.CreateInitBuffer(kQVGUICtrlDisplayContentInfo, nullptr, 0) != 1) {
    delete channel;
    QVSetError(error, kQVErrCreateResource);
    return -1;
  }
  channel->id = channelId;
  if (partIds != nullptr) {
    for (int32_t i = 0; i < partCount; ++i) {
      const SQVGUIChannelPart part{partIds[i], 0};
      if (channel->parts.Append(&part) == nullptr) {
        delete channel;
        QVSetError(error, kQVErrCreateDynamicList);
        return -1;
      }
    }
  }
  if (completion != nullptr) {
    try {
      channel->completionEvent = platform::kernel::CreateEvent(true, false);
    } catch (...) {
    }
    if (!channel->completionEvent) {
      delete channel;
      QVSetError(error, kQVErrCreateResource);
      return -1;
    }
    *completion = channel->completionEvent;
  }
  if (desc != nullptr && desc->first != 0) channel->desc = *desc;
  if (platform::messages::IsWindow(window)) channel->window = window;
  channel->previous = tail;
  if (tail != nullptr) {
    tail->next = channel;
  } else {
    head = channel;
  }
  tail = channel;
  ++count;
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVGUIChannelList::SetPartData(int32_t* complete, int32_t channelId, int32_t partId, const void* bytes,
                                   uint32_t length, bool allowRepeat, int32_t* error) noexcept {
  if (complete != nullptr) *complete = 0;
  if (channelId < 0 || partId < 0) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  SQVGUIChannel* channel = Find(channelId);
  SQVGUIChannelPart* part = nullptr;
  if (channel != nullptr) {
    for (SQVGUIChannelPart& p : channel->parts) {
      if (p.partId == partId) {
        part = &p;
        break;
      }
    }
  }
  if (part == nullptr) {
    QVSetError(error, kQVErrObjectNotFound);
    return 0;
  }
  if (part->received != 0 && !allowRepeat) {
    QVSetError(error, kQVErrAlreadyExists);
    return 0;
  }
  SQVUMA_GUICtrlData& data = channel->data;
  if (bytes != nullptr && length != 0) {
    if (data.type == kQVGUICtrlNone || data.type > kQVGUICtrlLast || data.initBuffer == nullptr) {
      QVSetError(error, kQVErrParamMissing);
      return 0;
    }
    const uint64_t total = uint64_t{data.workSize} + length;
    uint8_t* grown = total <= kMaxWorkSize ? QVAllocMem(static_cast<size_t>(total)) : nullptr;
    if (grown == nullptr) {
      QVSetError(error, kQVErrCreateDynamicList);
      return 0;
    }
    if (data.workSize != 0) std::memcpy(grown, data.workBuffer, data.workSize);
    std::memcpy(grown + data.workSize, bytes, length);
    QVFreeMem(data.workBuffer);
    data.workBuffer = grown;
    data.workSize = static_cast<uint32_t>(total);
    if (data.type == kQVGUICtrlDisplayContentInfo && data.initSize >= kContentEntryCountAt + 4) {
      PutInt32(data.initBuffer, kContentEntryCountAt,
               static_cast<int32_t>(data.workSize / kQVDisplayContentEntrySize));
    }
  }
  part->received = 1;
  bool all = true;
  for (const SQVGUIChannelPart& p : channel->parts) all = all && p.received != 0;
  if (all) {
    if (complete != nullptr) *complete = 1;
    if (channel->completionEvent) channel->completionEvent->Set();
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVGUIChannelList::CopyData(SQVUMA_GUICtrlData* destination, int32_t channelId, int32_t* error) noexcept {
  if (channelId < 0 || destination == nullptr) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  const SQVGUIChannel* channel = Find(channelId);
  if (channel == nullptr) {
    QVSetError(error, kQVErrObjectNotFound);
    return 0;
  }
  if (destination->CopyFrom(channel->data) != 1) {
    QVSetError(error, kQVErrCreateDynamicList);
    return -1;
  }
  if (destination->type == kQVGUICtrlDisplayContentInfo && destination->initBuffer != nullptr &&
      destination->initSize >= kContentEntryCountAt + 4) {
    PutInt32(destination->initBuffer, kContentRequestIdAt, channelId);
    // The count in the header is bounded by the entries actually present.
    const uint32_t stored = static_cast<uint32_t>(GetInt32(destination->initBuffer, kContentEntryCountAt));
    const uint32_t present =
        destination->workBuffer != nullptr ? destination->workSize / kQVDisplayContentEntrySize : 0;
    QVGetCombineDisplayContent()(destination->initBuffer, destination->workBuffer,
                                 static_cast<int32_t>(std::min(stored, present)));
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVGUIChannelList::SetItems(int32_t channelId, const int32_t* values, int32_t itemCount) noexcept {
  SQVGUIChannel* channel = Find(channelId);
  if (channel == nullptr || values == nullptr || itemCount <= 0) return 0;
  if (channel->items.SetCount(static_cast<uint64_t>(itemCount)) != 1) return 0;
  for (int32_t i = 0; i < itemCount; ++i) channel->items[static_cast<uint64_t>(i)] = {values[i], 0};
  return 1;
}

SQVGUIChannelControl* SQVGUIChannelList::FindControl(int32_t channelId, int32_t controlIndex) noexcept {
  for (SQVGUIChannelControl& control : controls) {
    if (control.channelId == channelId && control.controlIndex == controlIndex) return &control;
  }
  return nullptr;
}

int SQVGUIChannelList::StoreControlData(int32_t channelId, int32_t controlIndex,
                                        const SQVUMA_GUICtrlData& data, int32_t extra, bool* changed,
                                        int32_t* error) noexcept {
  *changed = false;
  SQVGUIChannelControl* control = FindControl(channelId, controlIndex);
  if (control != nullptr) {
    if (control->extra == extra && SameData(control->data, data)) {
      QVSetError(error, kQVErrNone);
      return 1;
    }
  } else {
    control = controls.Append();
    if (control == nullptr) {
      QVSetError(error, kQVErrCreateDynamicList);
      return 0;
    }
    *control = SQVGUIChannelControl{channelId, controlIndex, 0, 0, {}};
  }
  if (control->data.CopyFrom(data) != 1) {
    // Half-copied data must not read as what was sent.
    QVDestroy(&control->data);
    control->extra = 0;
    QVSetError(error, kQVErrCreateDynamicList);
    return 0;
  }
  control->extra = extra;
  *changed = true;
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVGUIChannelList::CopyControlData(int32_t channelId, int32_t controlIndex, SQVUMA_GUICtrlData* data,
                                       int32_t* extra, int32_t* error) noexcept {
  const SQVGUIChannelControl* control = FindControl(channelId, controlIndex);
  if (control == nullptr || data == nullptr) {
    QVSetError(error, kQVErrObjectNotFound);
    return 0;
  }
  if (data->CopyFrom(control->data) != 1) {
    QVSetError(error, kQVErrCreateDynamicList);
    return -1;
  }
  if (extra != nullptr) *extra = control->extra;
  QVSetError(error, kQVErrNone);
  return 1;
}

void SQVGUIChannelList::ReleaseControlData(int32_t channelId) noexcept {
  for (uint64_t i = 0; i < controls.count;) {
    if (controls[i].channelId == channelId) {
      QVDestroy(&controls[i].data);
      controls.RemoveAt(i);
    } else {
      ++i;
    }
  }
}

// ---------------------------------------------------------------------------
// Converters

int QVFillSevenIntsCtrlData(const int32_t* source, SQVUMA_GUICtrlData* record) noexcept {
  if (source == nullptr || record == nullptr || record->initBuffer == nullptr) return 0;
  if (record->type != kQVGUICtrlSevenInts) return -1;
  if (record->initSize < 32) return 0;
  QVDestroyWorkBuffer(record);
  PutInt32(record->initBuffer, 0, source[0]);
  PutInt32(record->initBuffer, 4, 0);
  for (int i = 1; i < 7; ++i) PutInt32(record->initBuffer, 4 + 4 * static_cast<uint64_t>(i), source[i]);
  return 1;
}

void QVInitCtrlType27Record(uint8_t* record, const uint8_t* other) noexcept {
  if (record == nullptr) return;
  if (other != nullptr) {
    std::memmove(record, other, kQVCtrlType27Size);
    return;
  }
  std::memset(record, 0, kQVCtrlType27Size);
  PutInt32(record, 264, -1);
}
