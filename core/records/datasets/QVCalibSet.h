#pragma once
// Stand-in for the calibration set and its summary entry, holding only what
// the resource data sets use (flags, calibration id, network index, wide
// name, point grid, list position). The calibration-set records replace this
// file when they are built; the names and operations stay.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"

// Compound bits of fExtCalib.
inline constexpr uint32_t kQVCalibDisplayCompound = 0x2;
inline constexpr uint32_t kQVCalibSuperCompound = 0x800;
inline constexpr uint32_t kQVCalibOtherCompound = 0x1000;

inline constexpr uint32_t kQVImgTypeSuperCompoundTile = 35;

// One pixel of a point grid of image type 35 (10912 bits, 1364 bytes): a
// used mark and the 72-character name of the display it stands for, then
// data the resource data sets do not read.
struct SQVSuperCompoundTile {
  int32_t bUsed = 0;
  int32_t iReserved = 0;
  char name[72] = {};
  uint8_t data[1364 - 80] = {};
};
static_assert(sizeof(SQVSuperCompoundTile) == 1364);
static_assert(offsetof(SQVSuperCompoundTile, name) == 8);
static_assert(std::is_trivially_copyable_v<SQVSuperCompoundTile>);

struct SQVCalibSetEntry {
  int32_t iIndex = -1;
  uint32_t fExtCalib = 0;
  int32_t iCalibId = -1;
  int32_t iNetIndex = -1;
  char16_t wszName[260] = {};
};
static_assert(std::is_trivially_copyable_v<SQVCalibSetEntry>);

struct SQVCalibSet {
  uint32_t fExtCalib = 0;
  int32_t iCalibId = -1;
  int32_t iNetIndex = -1;
  // Position in the list that holds the set; -1 outside a list.
  int32_t iIndex = -1;
  char16_t wszName[260] = {};
  // Image type 35 for super compounds.
  SQVImgBuffer pointGrid;
  SQVCalibSet* next = nullptr;
  SQVCalibSet* previous = nullptr;

  SQVCalibSet() = default;
  SQVCalibSet(const SQVCalibSet&) = delete;
  SQVCalibSet& operator=(const SQVCalibSet&) = delete;

  // Frees the point grid; plain fields to their defaults, links kept.
  void Release() noexcept;
  // Makes this set a copy of source (links kept). 1, or 0 when memory ran
  // out (the set is then released).
  int CopyFrom(const SQVCalibSet& source) noexcept;
  // 1 when the set may be stored: its name is terminated and its point
  // grid is empty or a valid buffer.
  int Validate() const noexcept;
  // The summary of the set; nothing happens for a null entry.
  void FillEntry(SQVCalibSetEntry* entry) const noexcept;
};
