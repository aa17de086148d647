#pragma once
// Export jobs: one calibration-set entry (a display or a compound) to be
// exported, with one item per member display holding a copy of that
// display's calibration and the work data the export writers make for it.
// The export process creates the jobs, the writers and conversion tasks fill
// the items, the network calibration agent asks whether an entry suits an
// export type, and the environment collects per-device content rectangles.
//
// Also here, because the records sit below the export engine:
// FreeHostCalibList of the export and conversion task engine.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVBlendParam.h"
#include "core/records/params/QVCalibSetEntry.h"
#include "core/records/params/QVContourGroups.h"
#include "core/records/params/QVDisplayContentInfo.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVArray.h"

struct SQVExportJob;
struct SQVDesktopDisplayList;

// The plain part of an export item, copied bytewise. The writers' own fields
// join it when they come; these are the ones the records use.
struct SQVExportItemPlain {
  // Colour factors taken from the member (1, 1, 1, 1 by default).
  float factors[4];
  float level;
  int32_t reserved0;
  SQVExportJob* owner;
  char name[72];
  SQVContentInfo content;
  char path[4096];
  float factors2[4];
  // Wide name of the display's partial-content region.
  char16_t regionName[260];
  int32_t reserved1;
  // Minimum, maximum and mean of the statistics map (QVMapStatistics).
  double statistics[3];
};
static_assert(std::is_trivially_copyable_v<SQVExportItemPlain>);

struct SQVExportItem : SQVExportItemPlain {
  uint64_t qPlainSize = sizeof(SQVExportItemPlain);
  SQVCalibSetEntry calib;
  SQVWarpGrid grids[3];
  // [1] the warp map the content information is measured from; [3] a map of
  // 64-bit values read by QVMapStatistics.
  SQVImgBuffer images[4];
  CQVArrayT<uint8_t> bytes;
  CQVArrayT<int32_t> values;
  SQVContourGroups contours;
  SQVExportItem* next = nullptr;
  SQVExportItem* prev = nullptr;

  SQVExportItem() noexcept;
  ~SQVExportItem() = default;
  SQVExportItem(const SQVExportItem&) = delete;
  SQVExportItem& operator=(const SQVExportItem&) = delete;

  // Releases the sub-records' storage, zeroes calib (ids -1) and sets the
  // plain defaults.
  void Reset() noexcept;
  // The release step of Reset alone.
  void ReleaseParts() noexcept;
  // Null resets the item (1). Otherwise the plain part, calib, the grids,
  // images, arrays and contours; 1 when every copy succeeded, else 0.
  int CopyFrom(const SQVExportItem* other) noexcept;
};

// A list header of export items.
struct SQVExportItemList {
  SQVExportItem* first = nullptr;
  SQVExportItem* last = nullptr;
  int32_t count = 0;
};

// Resets and deletes every item of the list, then zeroes the header.
void FreeHostCalibList(SQVExportItemList* list) noexcept;

// The plain part of a job, copied bytewise.
struct SQVExportJobPlain {
  float factors[27];
  // Content size the device rectangles are laid out on.
  int32_t contentW;
  int32_t contentH;
  int32_t index;
  int32_t bReady;
  // Members collected by BuildItems, with or without a calibration.
  int32_t qMembers;
};
static_assert(std::is_trivially_copyable_v<SQVExportJobPlain>);

// One output device of DeviceRects: its index in the device list and its
// content rectangle in pixels (right and bottom exclusive).
struct SQVExportDeviceRect {
  int32_t device;
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
static_assert(std::is_trivially_copyable_v<SQVExportDeviceRect>);

struct SQVExportJob : SQVExportJobPlain {
  uint64_t qPlainSize = sizeof(SQVExportJobPlain);
  SQVCalibSetEntry entry;
  SQVBlendParam blend;
  SQVWarpGrid grid;
  SQVImgBuffer image;
  SQVExportItemList items;
  char name[72] = {};
  SQVExportJob* next = nullptr;
  SQVExportJob* prev = nullptr;

  // Init: constructed and reset.
  SQVExportJob() noexcept;
  ~SQVExportJob();
  SQVExportJob(const SQVExportJob&) = delete;
  SQVExportJob& operator=(const SQVExportJob&) = delete;

  void Init() noexcept;
  // Deletes the items, frees the image and the grid, zeroes entry (ids -1),
  // blend defaults, plain part zeroed and the factors set.
  void Reset() noexcept;
  // Deletes the items, frees the image buffer and the grid's points.
  void ReleaseParts() noexcept;
  // Resets, then the plain part, entry, blend, name, image and grid; not the
  // items. 1 when the image and grid copies succeeded, else 0.
  int CopyFrom(const SQVExportJob& other) noexcept;

  // 0 for null; 1 when already listed; else owner set, appended, 1.
  int AddItem(SQVExportItem* item) noexcept;
  // 1 unlinked (owner cleared, not deleted); 0 when not in the list.
  int RemoveItem(SQVExportItem* item) noexcept;

  // Resets the job and makes one item per member display of the compound
  // entry that has a calibration among calibs (display entries, and for a
  // super compound its member compounds). useFirstFactors picks the member's
  // first colour quadruple. 1 (error 0); 0 with error 13 for a missing
  // argument, count 0, an entry that is no compound or a negative id; -1
  // with error 37 when an item cannot be made (job reset).
  static int BuildItems(SQVExportJob* job, const SQVCalibSetEntry* entry, const char* name,
                        const SQVCalibSetEntry* calibs, int32_t count, int32_t useFirstFactors,
                        int32_t* error) noexcept;

  // The content rectangle of every output device the items lie on, in pixels
  // of the job's content size; devices found by the item's name and its
  // calibration's display rectangle. 1 at least one device; 0 none (or no
  // devices); -1 when out cannot grow.
  static int DeviceRects(const SQVExportJob* job, CQVArrayT<SQVExportDeviceRect>* out,
                         const SQVDesktopDisplayList* devices) noexcept;
};

// The two fields of an export task definition the suitability check reads.
struct SQVExportTypeDesc {
  uint32_t fFlags;  // 0x2: the export type is to be checked
  int32_t tExport;
};

// 1 when the entry is a display compound (0x2) with a non-negative id whose
// used members (at most 128) all have their id in ids, and, for a descriptor
// with flag 0x2, its export type fits the entry's geometry correction and
// flags 0x8004. Else 0.
int QVEntrySuitsExportType(const SQVCalibSetEntry* entry, const int32_t* ids, int32_t idCount,
                           const SQVExportTypeDesc* desc) noexcept;

// Minimum, maximum and mean of the third channel of every item's statistics
// map (images[3], 64-bit values, negatives ignored), stored per item; out
// gets (0.1 m, m + 2 x mean excess over m, m) for the overall mean m. 1
// (error 0); 0 with error 117 (no usable values), 21 (no items) or 13 (no
// output).
int QVMapStatistics(double* out, SQVExportItem* first, int32_t* error) noexcept;
