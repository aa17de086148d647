#pragma once
// The point of every 2D contour the core keeps, and the polyline simplifier
// that reduces a traced outline to the vertices describing it within a
// distance tolerance (a recursive chord split), optionally cutting long stretches
// evenly and emitting the kept polyline as segments.
//
// A point counts as kept when both bMark and bSuitable are non-zero. In a
// contour-group record coordX / coordY are normalised by the image space and
// posX / posY hold the pixel; bMark non-zero there means the point is present.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"

namespace platform::xml {
class Node;
}

inline constexpr uint32_t kQVContourPointSize = 40;

// Its memory image is its 40-byte binary form (little-endian, no gaps).
struct SQVContourPoint {
  double coordX = 0.0;
  double coordY = 0.0;
  // 0 for 2D contours.
  double coordZ = 0.0;
  int32_t posX = 0;
  int32_t posY = 0;
  int32_t bMark = 0;
  int32_t bSuitable = 0;

  bool IsKept() const noexcept { return bMark != 0 && bSuitable != 0; }

  // The element Point: attributes coordX, coordY, coordZ, posX, posY, bMark,
  // bSuitable in this order. The point is zeroed first. Coordinates pass
  // through a 32-bit float (the stored form's resolution) and are widened.
  // An attribute whose text does not convert counts as present with the
  // value 0. 1 when all seven were there; 0 for a null element or at the
  // first missing one (the fields read before it keep their values). Memory
  // running out in the XML layer raises std::bad_alloc.
  int ReadXml(platform::xml::Node element);
  // 1 when the seven attributes were set; 0 for a null element or when the
  // XML layer refuses one (a coordinate that is not finite has no text).
  int WriteXml(platform::xml::Node element) const;
};

static_assert(std::is_standard_layout_v<SQVContourPoint>);
static_assert(std::is_trivially_copyable_v<SQVContourPoint>);
static_assert(sizeof(SQVContourPoint) == kQVContourPointSize);
static_assert(offsetof(SQVContourPoint, coordY) == 8);
static_assert(offsetof(SQVContourPoint, coordZ) == 16);
static_assert(offsetof(SQVContourPoint, posX) == 24);
static_assert(offsetof(SQVContourPoint, posY) == 28);
static_assert(offsetof(SQVContourPoint, bMark) == 32);
static_assert(offsetof(SQVContourPoint, bSuitable) == 36);

// One span of the kept polyline: its first point and the vector to the next
// kept point.
struct SQVPolySegment {
  double x = 0.0;
  double y = 0.0;
  double dx = 0.0;
  double dy = 0.0;
};
static_assert(sizeof(SQVPolySegment) == 32);
static_assert(std::is_trivially_copyable_v<SQVPolySegment>);

// Bits of SQVPolylineSimplifier::Simplify's flags.
inline constexpr uint32_t kQVSimplifyClip = 0x1;  // points projecting beyond their chord become unsuitable
inline constexpr uint32_t kQVSimplifySegments = 0x2;  // rebuild the segment list

// Chords whose squared length is not above this never split; it is also the
// smallest tolerance.
inline constexpr double kQVSimplifyEpsilon = 1e-7;

// The state of the current chord; zeroed by construction, Free and every
// Simplify.
struct SQVPolylineSimplifierPlain {
  double tolerance = 0.0;
  int32_t bClip = 0;
  double dirX = 0.0;
  double dirY = 0.0;
  double chordLength = 0.0;
  double maxDistance = 0.0;
  const SQVContourPoint* pFirst = nullptr;
  const SQVContourPoint* pLast = nullptr;
  // Kept points after the last simplification.
  uint32_t qKept = 0;
};

struct SQVPolylineSimplifier : SQVPolylineSimplifierPlain {
  uint64_t qPlainSize = sizeof(SQVPolylineSimplifierPlain);
  // Loaded by the caller; the flags are the result.
  CQVArrayT<SQVContourPoint> points;
  // Filled on request.
  CQVArrayT<SQVPolySegment> segments;

  SQVPolylineSimplifier() noexcept { Init(); }
  ~SQVPolylineSimplifier() { Free(); }
  SQVPolylineSimplifier(const SQVPolylineSimplifier&) = delete;
  SQVPolylineSimplifier& operator=(const SQVPolylineSimplifier&) = delete;

  // Plain part zeroed, both arrays empty (their buffers kept).
  void Init() noexcept;
  // Both buffers freed, plain part zeroed.
  void Free() noexcept;

  // Marks the kept points of the loaded polyline (bMark, bSuitable), sets
  // qKept and, with kQVSimplifySegments, the segment list. A polyline whose
  // ends lie within closeTolerance is closed: it is first turned so that the
  // first of its two points farthest apart comes first (the point order
  // changes), and its last point is dropped when it lies within tolerance
  // of the line from the last kept point before it to the first point.
  // maxRun, when not 0, adds evenly spaced marks so that no span between
  // kept points spans more than maxRun index steps. Both tolerances are
  // raised to at least kQVSimplifyEpsilon. 1; 0 for no points or when the
  // segment list could not grow (flags as set so far).
  int Simplify(uint32_t flags, double closeTolerance, double tolerance, uint32_t maxRun) noexcept;
  // The split between points first and last: the suitable point farthest
  // from the chord (the first of equals) is marked when it lies beyond the
  // tolerance, and both halves are split again. A chord whose squared length
  // is not above kQVSimplifyEpsilon is never split.
  void Refine(uint64_t first, uint64_t last) noexcept;
  // The largest x-y distance from point i to a point after it, and that
  // point's index (the first of equals); 0 and i itself when none is farther.
  double FarthestFrom(uint64_t i, uint64_t* index) const noexcept;
};
