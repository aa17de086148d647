#pragma once
// The record that heads the parameter block of the script host's native-warp
// jobs (apply warp and blend, set overlap), and its default display entry.
//
// Parameter block, packed, native byte order:
//   0    u32       sleepMs: settling pause after a change
//   4    u32       timeoutMs: time-out of every lock and wait of the job
//   8    char[72]  job name (the jobs do not read it)
//   80   SQVNativeWarpJobDisplay (624 bytes): the display entry for a
//        target that no appended display entry names
//   704  i32       displayCount: display entries appended after the entries
//   708  u32       entryCount: file entries (apply) or target entries (set
//                  overlap), 472 bytes each for files
//   712  the entries, then the display entries (624 bytes each)
// A block shorter than the head is refused.

#include <cstddef>
#include <cstdint>

inline constexpr size_t kQVNativeWarpNameLength = 72;
inline constexpr int32_t kQVNativeWarpValueCount = 64;
// Size of one file entry appended after the head.
inline constexpr uint32_t kQVNativeWarpJobFileSize = 472;

// The per-display options of apply and set overlap.
struct SQVNativeWarpJobDisplay {
  // -1 for none.
  int32_t displayId;
  char osDisplayName[kQVNativeWarpNameLength];
  // Which optional values are set: 0x04 the two option bits, 0x08
  // triangulation, 0x10 bezel.
  uint32_t given;
  // 0x01 apply the warp, 0x02 apply the blend, 0x04 simple triangulation,
  // 0x80 no scaling; overlap mode 0x20 explicit lists, 0x10 or 0x08 from a
  // total size, none of these one value for all.
  uint32_t flags;
  // Vertical, then horizontal correction.
  int32_t bezel[2];
  int32_t totalWidth;
  int32_t totalHeight;
  int32_t columnValueCount;
  int32_t columnValues[kQVNativeWarpValueCount];
  uint32_t rowValueCount;
  int32_t rowValues[kQVNativeWarpValueCount];
  // The mesh parameter.
  uint32_t triangulation;

  // No display (-1), no name, triangulation 50, everything else 0.
  void Init() noexcept;
};
static_assert(sizeof(SQVNativeWarpJobDisplay) == 624);
static_assert(offsetof(SQVNativeWarpJobDisplay, osDisplayName) == 4);
static_assert(offsetof(SQVNativeWarpJobDisplay, given) == 76);
static_assert(offsetof(SQVNativeWarpJobDisplay, flags) == 80);
static_assert(offsetof(SQVNativeWarpJobDisplay, bezel) == 84);
static_assert(offsetof(SQVNativeWarpJobDisplay, totalWidth) == 92);
static_assert(offsetof(SQVNativeWarpJobDisplay, columnValueCount) == 100);
static_assert(offsetof(SQVNativeWarpJobDisplay, columnValues) == 104);
static_assert(offsetof(SQVNativeWarpJobDisplay, rowValueCount) == 360);
static_assert(offsetof(SQVNativeWarpJobDisplay, rowValues) == 364);
static_assert(offsetof(SQVNativeWarpJobDisplay, triangulation) == 620);

struct NativeWarpJobParams {
  uint32_t sleepMs;
  uint32_t timeoutMs;
  char jobName[kQVNativeWarpNameLength];
  SQVNativeWarpJobDisplay display;
  int32_t displayCount;
  uint32_t entryCount;

  // sleepMs 2000, timeoutMs 10000, no name, the default display entry
  // (SQVNativeWarpJobDisplay::Init), both counts 0.
  void Init() noexcept;
};
static_assert(sizeof(NativeWarpJobParams) == 712);
static_assert(offsetof(NativeWarpJobParams, timeoutMs) == 4);
static_assert(offsetof(NativeWarpJobParams, jobName) == 8);
static_assert(offsetof(NativeWarpJobParams, display) == 80);
static_assert(offsetof(NativeWarpJobParams, displayCount) == 704);
static_assert(offsetof(NativeWarpJobParams, entryCount) == 708);
