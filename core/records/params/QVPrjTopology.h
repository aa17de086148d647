#pragma once
// The projector topology of a display calibration: 27 topology values the
// scatter calibration takes from the front end, and the surface areas of the
// display (each a position class with an integer origin and diagonal).
//
// Raw, the plain part is 112 bytes (the 27 floats and a zero word), the
// areas 28 bytes each (seven int32 in field order), little-endian.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"

inline constexpr int32_t kQVPrjTopologyValues = 27;
inline constexpr uint32_t kQVPrjTopologyPlainSize = 112;
inline constexpr uint32_t kQVSurfaceAreaSize = 28;

struct SQVSurfaceArea {
  // Position class of the surface (the scatter calibration uses 0 and 4).
  int32_t fSurfacePos = 0;
  int32_t vOrigin0 = 0;
  int32_t vOrigin1 = 0;
  int32_t vOrigin2 = 0;
  int32_t vDiagonal0 = 0;
  int32_t vDiagonal1 = 0;
  int32_t vDiagonal2 = 0;

  friend bool operator==(const SQVSurfaceArea&, const SQVSurfaceArea&) = default;
};
static_assert(std::is_standard_layout_v<SQVSurfaceArea>);
static_assert(std::is_trivially_copyable_v<SQVSurfaceArea>);
static_assert(sizeof(SQVSurfaceArea) == kQVSurfaceAreaSize);
static_assert(offsetof(SQVSurfaceArea, vOrigin0) == 4);
static_assert(offsetof(SQVSurfaceArea, vDiagonal0) == 16);
static_assert(offsetof(SQVSurfaceArea, vDiagonal2) == 24);

struct SQVPrjTopologyPlain {
  // TP0 .. TP26; value 1 starts at 1000, the others at 1.
  float TP[kQVPrjTopologyValues] = {1.0f, 1000.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                    1.0f, 1.0f,    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                    1.0f, 1.0f,    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  // Alignment gap, named so that it is zero in every raw copy.
  int32_t iReserved = 0;
};
static_assert(std::is_standard_layout_v<SQVPrjTopologyPlain>);
static_assert(std::is_trivially_copyable_v<SQVPrjTopologyPlain>);
static_assert(sizeof(SQVPrjTopologyPlain) == kQVPrjTopologyPlainSize);
static_assert(offsetof(SQVPrjTopologyPlain, iReserved) == 108);

struct SQVPrjTopology : SQVPrjTopologyPlain {
  uint64_t qPlainSize = sizeof(SQVPrjTopologyPlain);
  CQVArrayT<SQVSurfaceArea> surfAreas;

  SQVPrjTopology() noexcept = default;
  SQVPrjTopology(const SQVPrjTopology&) = delete;
  SQVPrjTopology& operator=(const SQVPrjTopology&) = delete;

  // Frees the surface-area array.
  void ReleaseAreas() noexcept { surfAreas.Release(); }
  // Frees the surface areas and restores the topology values.
  void Reset() noexcept {
    ReleaseAreas();
    static_cast<SQVPrjTopologyPlain&>(*this) = SQVPrjTopologyPlain{};
  }
  // Values and areas of source. 1, or 0 when the areas could not be copied
  // (the values are then untouched).
  int CopyFrom(const SQVPrjTopology& source) noexcept {
    if (surfAreas.CopyFrom(source.surfAreas) != 1) return 0;
    static_cast<SQVPrjTopologyPlain&>(*this) = source;
    return 1;
  }
};
