#pragma once
// Stand-in for the calibration set, holding only what the resource data sets
// use: the method options (their fExtCalib kind bits), the compound and
// super-compound ids, the source name, the point grid of a super compound
// and the list position. Its fields carry the names of the calibration-set
// record, which replaces this file when it is built; the names and
// operations stay.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVCalibOptions.h"
#include "core/records/params/QVCalibSetEntry.h"

// One pixel of a super compound's point grid (image type kQVImgTile, 10912
// bits, 1364 bytes): a used mark and the 72-character name of the display it
// stands for, then data the resource data sets do not read.
struct SQVSuperCompoundTile {
  int32_t bUsed = 0;
  int32_t iReserved = 0;
  char name[72] = {};
  uint8_t data[1364 - 80] = {};
};
static_assert(sizeof(SQVSuperCompoundTile) == 1364);
static_assert(offsetof(SQVSuperCompoundTile, name) == 8);
static_assert(std::is_trivially_copyable_v<SQVSuperCompoundTile>);

struct SQVCalibSet {
  // Zero but for what a set is told apart by: fExtCalib bit 0x2 a display
  // compound, 0x800 a super compound, 0x1000 a kind the look-ups skip.
  SQVCalibOptions MethDesc;
  // The display compound's and the super compound's ids; -1 none.
  int32_t compoundID = -1;
  int32_t superCompoundID = -1;
  // Position in the list that holds the set; -1 outside a list.
  int32_t iListPos = -1;
  // Source name of the set; at most 259 units.
  char16_t strSrcW[260] = {};
  // Image type kQVImgTile for super compounds.
  SQVImgBuffer pointGrid;
  SQVCalibSet* next = nullptr;
  SQVCalibSet* previous = nullptr;

  SQVCalibSet() = default;
  SQVCalibSet(const SQVCalibSet&) = delete;
  SQVCalibSet& operator=(const SQVCalibSet&) = delete;

  // The kind bits of MethDesc.
  uint32_t ExtCalib() const noexcept { return static_cast<uint32_t>(MethDesc.fExtCalib); }

  // Frees the point grid; plain fields to their defaults, links kept.
  void Release() noexcept;
  // Makes this set a copy of source (links kept). 1, or 0 when memory ran
  // out (the set is then released).
  int CopyFrom(const SQVCalibSet& source) noexcept;
  // 1 when the set may be stored: its name is terminated and its point
  // grid is empty or a valid buffer.
  int Validate() const noexcept;
  // The summary of the set: the entry is reset (InitCalibSetEntry), then
  // takes MethDesc, compoundID, superCompoundID and strSrcW; its work index
  // is 0 and its scatter slots stay empty. Nothing happens for a null entry.
  void FillEntry(SQVCalibSetEntry* entry) const noexcept;
};
