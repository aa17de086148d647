#pragma once
// The black-level adjustment of one display: which display it is, how the
// adjustment is shown on it, and its overlap contour set. The records of an
// installation's displays live in a list; the settings file stores each as a
// BlacklevelAdjust element.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVOverlapContourSet.h"
#include "core/runtime/base/QVArray.h"

namespace platform::xml {
class Node;
}

inline constexpr uint32_t kQVBlacklevelAdjustPlainSize = 896;
inline constexpr int32_t kQVDispIdChars = 260;
inline constexpr int32_t kQVCoreNameChars = 72;
inline constexpr int32_t kQVDispNameChars = 128;

// Bits of fViewChanged.
inline constexpr uint32_t kQVViewCurrentImage = 0x1;
inline constexpr uint32_t kQVViewOtherImages = 0x2;
inline constexpr uint32_t kQVViewCurrentColour = 0x4;
inline constexpr uint32_t kQVViewParams = 0x8;
inline constexpr uint32_t kQVViewShowMouse = 0x10;
inline constexpr uint32_t kQVViewMousePos = 0x20;
inline constexpr uint32_t kQVViewContourIdent = 0x40;

// The view bits of a stale mask of the contour set's editing images.
uint32_t QVViewBitsOfStaleMask(uint32_t staleMask) noexcept;

struct SQVBlacklevelAdjustPlain {
  // Handed out by the set's counter; negative: not a valid record.
  int32_t iViewId = -1;
  char16_t strDispID[kQVDispIdChars] = {};
  // Display number in the calibration; negative: not assigned.
  int32_t iDisplay = -1;
  int32_t iCore = 0;
  char coreName[kQVCoreNameChars] = {};
  char16_t strDispName[kQVDispNameChars] = {};
  int32_t dispX = 0;
  int32_t dispY = 0;
  int32_t dispW = 0;
  int32_t dispH = 0;
  int32_t bShowMouse = 0;
  int32_t bShowContourIdent = 0;
  // Two consumers' change masks; each receives every change.
  uint32_t fViewChanged[2] = {0, 0};
  int32_t iReserved = 0;
};
static_assert(std::is_standard_layout_v<SQVBlacklevelAdjustPlain>);
static_assert(std::is_trivially_copyable_v<SQVBlacklevelAdjustPlain>);
static_assert(sizeof(SQVBlacklevelAdjustPlain) == kQVBlacklevelAdjustPlainSize);
static_assert(offsetof(SQVBlacklevelAdjustPlain, strDispID) == 4);
static_assert(offsetof(SQVBlacklevelAdjustPlain, iDisplay) == 524);
static_assert(offsetof(SQVBlacklevelAdjustPlain, coreName) == 532);
static_assert(offsetof(SQVBlacklevelAdjustPlain, strDispName) == 604);
static_assert(offsetof(SQVBlacklevelAdjustPlain, dispX) == 860);
static_assert(offsetof(SQVBlacklevelAdjustPlain, bShowMouse) == 876);
static_assert(offsetof(SQVBlacklevelAdjustPlain, fViewChanged) == 884);
static_assert(offsetof(SQVBlacklevelAdjustPlain, iReserved) == 892);

struct SQVBlacklevelAdjust : SQVBlacklevelAdjustPlain {
  uint64_t qPlainSize = sizeof(SQVBlacklevelAdjustPlain);
  SQVBlacklevelAdjust* pNext = nullptr;
  SQVBlacklevelAdjust* pPrev = nullptr;
  SQVOverlapContourSet contourSet;

  SQVBlacklevelAdjust() noexcept = default;
  SQVBlacklevelAdjust(const SQVBlacklevelAdjust&) = delete;
  SQVBlacklevelAdjust& operator=(const SQVBlacklevelAdjust&) = delete;

  // A record on the heap; null when memory is short.
  static SQVBlacklevelAdjust* New() noexcept;
  // Resets the record, frees its contour set and the record; null ignored.
  static void Delete(SQVBlacklevelAdjust* record) noexcept;

  // Contour set reset, plain part to its defaults; links untouched.
  void Reset() noexcept;
  // Adds bits to both change masks.
  void MarkViewChanged(uint32_t bits) noexcept {
    fViewChanged[0] |= bits;
    fViewChanged[1] |= bits;
  }

  // The record's attributes and the contour set's share the element.
  // fileVersion goes on to the contour set. 1; 0 without an element; -1 for
  // a missing or unfit required attribute or a failing contour set (the
  // fields read so far stay, iViewId and iDisplay -1).
  int ReadXml(platform::xml::Node element, const int32_t* fileVersion);
  // 1; 0 without an element, for a record without id or display number or
  // with an uninitialised contour set; -1 when writing failed.
  int WriteXml(platform::xml::Node element) const;
};

// The adjustment's view records in order. The list owns its nodes.
struct SQVBlacklevelDisplayList {
  SQVBlacklevelAdjust* pFirst = nullptr;
  SQVBlacklevelAdjust* pLast = nullptr;
  SQVBlacklevelAdjust* pCursor = nullptr;
  int32_t count = 0;

  SQVBlacklevelDisplayList() noexcept = default;
  ~SQVBlacklevelDisplayList() { Clear(); }
  SQVBlacklevelDisplayList(const SQVBlacklevelDisplayList&) = delete;
  SQVBlacklevelDisplayList& operator=(const SQVBlacklevelDisplayList&) = delete;

  // Makes the list an exact copy of source, reusing its nodes; false when a
  // copy failed, the list then being empty.
  bool CopyFrom(const SQVBlacklevelDisplayList& source) noexcept;
  // Deletes every node.
  void Clear() noexcept;
  // Appends a node (taking ownership).
  void Append(SQVBlacklevelAdjust* node) noexcept;
};

// Writes the UTF-16 text (zero-terminated, without byte-order mark and
// terminating zero) to path through the atomic writer. 1 written; 0 for no
// text, an empty text (an empty file is still written) or a failed write.
int QVSaveXmlTextFile(const char16_t* text, const char* path) noexcept;
// Reads the whole file as UTF-16 code units, taken as they are (a byte-order
// mark stays, an odd last byte is ignored), and a terminating zero; the count
// includes the zero. An empty file gives count 0. Files above
// kQVXmlTextFileMaxBytes are refused. 1 read; 0 not (count 0).
inline constexpr uint64_t kQVXmlTextFileMaxBytes = uint64_t{64} << 20;
int QVLoadXmlTextFile(CQVArrayT<char16_t>* buffer, const char* path) noexcept;
