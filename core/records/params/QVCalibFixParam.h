#pragma once
// The options a calibration request fixes, and the calibration method codes.
//
// A request to the multi-projector or network calibration may fix single
// options; fGiven says which. The calibration applies them to its options at
// its start (SQVCalibOptions::ApplyFixedParams, marking them in fFixParam),
// and the network calibration fills a request back from its options
// (SQVCalibOptions::ExportFixedParams).
//
// A method code names the geometry kind together with the two surface bits
// of fExtCalib:
//   0 manual single display   tCorrGeom 0
//   1 any surface             tCorrGeom 1
//   2 any surface with LOD    tCorrGeom 2, neither surface bit
//   3 simple surface          tCorrGeom 2, kQVExtCalibSimpleSurface
//   4 extended simple surface tCorrGeom 2, kQVExtCalibExtSimpleSurface
//   5..9                      tCorrGeom 3..7
//   10                        none

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVCalibOptions.h"

inline constexpr int32_t kQVCalibMethodNone = 10;

// Bits of fGiven, and of SQVCalibOptions::fFixParam.
inline constexpr uint32_t kQVFixMethod = 0x2;
inline constexpr uint32_t kQVFixDisplayArrangement = 0x4;
inline constexpr uint32_t kQVFixDefCntRatio = 0x8;
inline constexpr uint32_t kQVFixGeomCorrAreaSz = 0x10;
inline constexpr uint32_t kQVFixEdgeBlendLinearize = 0x20;
inline constexpr uint32_t kQVFixExtCalib = 0x40;
inline constexpr uint32_t kQVFixValueA = 0x200;
inline constexpr uint32_t kQVFixValueB = 0x400;
inline constexpr uint32_t kQVFixPatternPadding = 0x1000;
inline constexpr uint32_t kQVFixCamSpaceConvert = 0x2000;
inline constexpr uint32_t kQVFixExtSCCalibCreate = 0x4000;

// Every transfer ApplyFixedParams makes.
inline constexpr uint32_t kQVFixAllTransfers = 0x707E;
// Method, display arrangement and camera-space conversion.
inline constexpr uint32_t kQVFixMethodAndLayout = 0x2006;

// The fExtCalib bits a request may set; the others stay the options' own.
inline constexpr uint32_t kQVFixExtCalibRequestBits = 0x05FF63F8;
inline constexpr uint32_t kQVFixExtCalibKeptBits = ~kQVFixExtCalibRequestBits;
static_assert(kQVFixExtCalibKeptBits == 0xFA009C07);

struct SQVCalibFixParam {
  uint32_t fGiven = 0;  // kQVFix... bits
  // Taken by the multi-projector calibration itself (kQVFixValueA).
  int32_t valueA = 0;
  // 0..9, kQVCalibMethodNone for none.
  int32_t methodCode = kQVCalibMethodNone;
  int32_t tCamSpaceConvert = 0;
  int32_t tDisplayArrangement = 0;
  float defCntRatio = 0.0f;
  float fGeomCorrAreaSz = 0.0f;
  int32_t patternPadding = 0;
  float fEdgeBlendLinearize = 0.0f;
  // Only kQVFixExtCalibRequestBits count.
  int32_t fExtCalib = 0;
  int32_t fExtSCCalibCreate = 0;
  // Tested by the multi-projector calibration itself (kQVFixValueB).
  int32_t valueB = 0;
};

static_assert(std::is_standard_layout_v<SQVCalibFixParam>);
static_assert(std::is_trivially_copyable_v<SQVCalibFixParam>);
static_assert(sizeof(SQVCalibFixParam) == 48);
static_assert(offsetof(SQVCalibFixParam, methodCode) == 8);
static_assert(offsetof(SQVCalibFixParam, fExtCalib) == 36);
static_assert(offsetof(SQVCalibFixParam, valueB) == 44);

// Sets tCorrGeom and the two surface bits of options.fExtCalib from a method
// code. 1; 0 for a code outside 0..9 (nothing changed).
int SetCalibMethodFromCode(SQVCalibOptions& options, int32_t code) noexcept;

// The method code of options; kQVCalibMethodNone when tCorrGeom is none of
// 0..7. A geometry kind 2 with both surface bits counts as a simple surface.
int32_t QVCalibMethodCode(const SQVCalibOptions& options) noexcept;
