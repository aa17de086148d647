#pragma once
// The display-resource cache: the hand-made adjustments of display compounds
// (colour adjustment, blend curves, render options, warp grid, projector
// mask, and per member display its colours, warp grid, mask and contour
// sets), kept apart from their calibrations so that a new calibration can
// take them over. Two task-script steps use it: one fills a cache from the
// stored calibrations and writes it to a file, the other reads such a file
// and applies it to the stored calibrations while it holds the data set
// "MANAGE_ABSRESOURCE" locked exclusively.
//
// The cache is local to the script step that uses it and does not lock.
//
// File form (little-endian, back to back): int32 magic 8, the 8-byte header,
// int32 compound count, then per compound: int32 784, the 784-byte plain
// part, the warp grid (248-byte header, int32 point count, 52-byte points),
// the projector mask's raw file block, int32 display count and per display:
// int32 688, the 688-byte plain part, warp grid, mask, the overlap contour
// groups' binary form, the black-level contour set's 104-byte plain part and
// its contour groups' binary form.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVBlendParam.h"
#include "core/records/params/QVCalibSet.h"
#include "core/records/params/QVContourGroups.h"
#include "core/records/params/QVOverlapContourSet.h"
#include "core/records/params/QVPrjMask.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVList.h"

inline constexpr int32_t kQVDisplayCacheMagic = 8;
inline constexpr uint32_t kQVCompoundCachePlainSize = 784;
inline constexpr uint32_t kQVDisplayCachePlainSize = 688;
inline constexpr int kQVCacheNameUnits = 260;

// fExtCalib bits of a display compound that travel with its cached
// adjustments: the calibration bitmaps keep their black-level map (the
// cached contour sets are not rendered into them), and the black-level
// contours are rendered in combined mode.
inline constexpr uint32_t kQVExtCalibKeepBlacklevelBitmap = 0x02000000;
inline constexpr uint32_t kQVExtCalibBlacklevelCombined = 0x04000000;
inline constexpr uint32_t kQVCompoundCacheFlagBits = kQVExtCalibKeepBlacklevelBitmap | kQVExtCalibBlacklevelCombined;

struct SQVCompoundCachePlain {
  // The display compound's calibration-set name (strSrcW).
  char16_t name[kQVCacheNameUnits] = {};
  float colorAdjustment[kQVColorAdjustCount] = {};
  SQVBlendParam EdgeBlend;
  // Of the compound's method options.
  int32_t fDefRenderFeature = 0;
  int32_t bKeepCntRatio = 0;
  // The compound's fExtCalib; only kQVCompoundCacheFlagBits are taken over.
  uint32_t fExtCalib = 0;
  // Written as 0.
  uint32_t reserved = 0;
};
static_assert(std::is_standard_layout_v<SQVCompoundCachePlain>);
static_assert(std::is_trivially_copyable_v<SQVCompoundCachePlain>);
static_assert(sizeof(SQVCompoundCachePlain) == kQVCompoundCachePlainSize);
static_assert(offsetof(SQVCompoundCachePlain, colorAdjustment) == 520);
static_assert(offsetof(SQVCompoundCachePlain, EdgeBlend) == 628);
static_assert(offsetof(SQVCompoundCachePlain, fDefRenderFeature) == 768);
static_assert(offsetof(SQVCompoundCachePlain, bKeepCntRatio) == 772);
static_assert(offsetof(SQVCompoundCachePlain, fExtCalib) == 776);
static_assert(offsetof(SQVCompoundCachePlain, reserved) == 780);

struct SQVDisplayCachePlain {
  // The display's source projector (descStr of its description).
  char16_t name[kQVCacheNameUnits] = {};
  // Of the display's own single-display calibration set.
  float colorAdjustment[kQVColorAdjustCount] = {};
  int32_t fDefRenderFeature = 0;
  int32_t bKeepCntRatio = 0;
  // Of the display calibration inside the compound.
  float primColor[4] = {};
  float topLevelPrimColor[4] = {};
  float extAdjust[4] = {};
  // Written as 0.
  uint32_t reserved = 0;
};
static_assert(std::is_standard_layout_v<SQVDisplayCachePlain>);
static_assert(std::is_trivially_copyable_v<SQVDisplayCachePlain>);
static_assert(sizeof(SQVDisplayCachePlain) == kQVDisplayCachePlainSize);
static_assert(offsetof(SQVDisplayCachePlain, colorAdjustment) == 520);
static_assert(offsetof(SQVDisplayCachePlain, fDefRenderFeature) == 628);
static_assert(offsetof(SQVDisplayCachePlain, bKeepCntRatio) == 632);
static_assert(offsetof(SQVDisplayCachePlain, primColor) == 636);
static_assert(offsetof(SQVDisplayCachePlain, topLevelPrimColor) == 652);
static_assert(offsetof(SQVDisplayCachePlain, extAdjust) == 668);
static_assert(offsetof(SQVDisplayCachePlain, reserved) == 684);

struct SQVDisplayCacheEntry : SQVDisplayCachePlain {
  uint64_t qPlainSize = sizeof(SQVDisplayCachePlain);
  SQVWarpGrid warpGrid;
  SQVPrjMask prjMask;
  SQVContourGroups overlapContours;
  SQVOverlapContourSet blacklevelContours;
  SQVDisplayCacheEntry* next = nullptr;
  SQVDisplayCacheEntry* prev = nullptr;

  // Init: plain part zeroed, empty grid, mask, contour groups and set.
  SQVDisplayCacheEntry() noexcept = default;
  SQVDisplayCacheEntry(const SQVDisplayCacheEntry&) = delete;
  SQVDisplayCacheEntry& operator=(const SQVDisplayCacheEntry&) = delete;

  // Grid defaults without points, mask cleared, contour groups cleared,
  // contour set reset, plain part zeroed. The links stay.
  void Reset() noexcept;
  // Releases everything and deletes the entry; null is ignored. The entry
  // must not be in a list any more.
  static void Delete(SQVDisplayCacheEntry* entry) noexcept;
};

using SQVDisplayCacheList =
    CQVListT<SQVDisplayCacheEntry, &SQVDisplayCacheEntry::next, &SQVDisplayCacheEntry::prev>;

struct SQVCompoundCacheEntry : SQVCompoundCachePlain {
  uint64_t qPlainSize = sizeof(SQVCompoundCachePlain);
  SQVWarpGrid warpGrid;
  SQVPrjMask prjMask;
  SQVDisplayCacheList displays;
  SQVCompoundCacheEntry* next = nullptr;
  SQVCompoundCacheEntry* prev = nullptr;

  // Init: plain part zeroed with the blend defaults, empty grid, mask and
  // display list.
  SQVCompoundCacheEntry() noexcept { EdgeBlend.SetDefaults(); }
  SQVCompoundCacheEntry(const SQVCompoundCacheEntry&) = delete;
  SQVCompoundCacheEntry& operator=(const SQVCompoundCacheEntry&) = delete;

  // Grid defaults without points, mask cleared, display list cleared, plain
  // part zeroed (blend included). The links stay.
  void Reset() noexcept;
  static void Delete(SQVCompoundCacheEntry* entry) noexcept;
};

using SQVCompoundCacheList =
    CQVListT<SQVCompoundCacheEntry, &SQVCompoundCacheEntry::next, &SQVCompoundCacheEntry::prev>;

struct SQVDisplayResourceCache {
  // Carried through the file unchanged; nothing here reads it.
  uint8_t header[8] = {};
  uint64_t qPlainSize = sizeof header;
  SQVCompoundCacheList compounds;

  SQVDisplayResourceCache() noexcept = default;
  ~SQVDisplayResourceCache() { Release(); }
  SQVDisplayResourceCache(const SQVDisplayResourceCache&) = delete;
  SQVDisplayResourceCache& operator=(const SQVDisplayResourceCache&) = delete;

  // Every entry deleted, the header zeroed.
  void Release() noexcept;

  // Writes the file through the atomic writer: a failed write leaves any
  // previous file as it was. 1 (error kQVErrNone); 0 for a null or empty
  // path (kQVErrParamMismatch); -1 when the file cannot be created
  // (kQVErrCreateResource) or a write or the final commit fails
  // (kQVErrSaveToFile).
  int WriteFile(const char* path, int32_t* error) const noexcept;
  // Replaces the content by the file's. Every count and frame size is
  // bounded by the bytes left in the file before anything is allocated; mask
  // formats must be the ones their size and type derive; contour groups
  // whose points leave the point array are refused. 1 (kQVErrNone) when at
  // least one compound was read; 0 for a null or empty path
  // (kQVErrParamMismatch) or a file without compounds (kQVErrObjectNotFound);
  // -1 with the cache empty: kQVErrCreateResource the file cannot be opened,
  // kQVErrFileTypeRejected a wrong magic number or record size,
  // kQVErrSaveToFile a compound's mask cannot be read, kQVErrCreateDynamicList
  // a point array cannot grow, kQVErrLoadFromFile any other short or
  // inconsistent part.
  int ReadFile(const char* path, int32_t* error) noexcept;
  // Takes the cache over into the calibration sets linked from first
  // (matching compounds by name, displays by their source projector's name,
  // single-display sets by their projector's descStr; all case-sensitive).
  // Copies that fail are counted in failed and do not stop the walk. 1; 0
  // with both counts 0 for a null list or an empty cache.
  int ApplyTo(int32_t* changed, int32_t* failed, SQVCalibSet* first) const noexcept;
};
