// Contour points as XML elements, and the polyline simplifier.

#include "core/records/params/QVContourPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/xml/Node.h"

using platform::xml::Node;

namespace {

// Present attributes whose text does not convert read as 0.
bool ReadCoordinate(Node element, const char* name, double& field) {
  if (!element.HasAttribute(name)) return false;
  field = static_cast<double>(element.AttributeFloat(name).value_or(0.0f));
  return true;
}

bool ReadInteger(Node element, const char* name, int32_t& field) {
  if (!element.HasAttribute(name)) return false;
  field = element.AttributeInt32(name).value_or(0);
  return true;
}

double SquaredDistance(const SQVContourPoint& a, const SQVContourPoint& b) noexcept {
  const double dx = b.coordX - a.coordX;
  const double dy = b.coordY - a.coordY;
  return dx * dx + dy * dy;
}

}  // namespace

// ---------------------------------------------------------------------------
// Point element

int SQVContourPoint::ReadXml(Node element) {
  *this = SQVContourPoint{};
  if (!element.IsElement()) return 0;
  if (!ReadCoordinate(element, "coordX", coordX) || !ReadCoordinate(element, "coordY", coordY) ||
      !ReadCoordinate(element, "coordZ", coordZ) || !ReadInteger(element, "posX", posX) ||
      !ReadInteger(element, "posY", posY) || !ReadInteger(element, "bMark", bMark) ||
      !ReadInteger(element, "bSuitable", bSuitable)) {
    return 0;
  }
  return 1;
}

int SQVContourPoint::WriteXml(Node element) const {
  if (!element.IsElement()) return 0;
  const bool ok = element.SetAttributeDouble("coordX", coordX) &&
                  element.SetAttributeDouble("coordY", coordY) &&
                  element.SetAttributeDouble("coordZ", coordZ) && element.SetAttributeInt32("posX", posX) &&
                  element.SetAttributeInt32("posY", posY) && element.SetAttributeInt32("bMark", bMark) &&
                  element.SetAttributeInt32("bSuitable", bSuitable);
  return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Simplifier

void SQVPolylineSimplifier::Init() noexcept {
  std::memset(static_cast<void*>(static_cast<SQVPolylineSimplifierPlain*>(this)), 0, qPlainSize);
  points.count = 0;
  segments.count = 0;
}

void SQVPolylineSimplifier::Free() noexcept {
  points.Release();
  segments.Release();
  std::memset(static_cast<void*>(static_cast<SQVPolylineSimplifierPlain*>(this)), 0, qPlainSize);
}

double SQVPolylineSimplifier::FarthestFrom(uint64_t i, uint64_t* index) const noexcept {
  double best = 0.0;
  uint64_t at = i;
  for (uint64_t k = i + 1; k < points.count; ++k) {
    const double d = SquaredDistance(points[i], points[k]);
    if (d > best) {
      best = d;
      at = k;
    }
  }
  if (index != nullptr) *index = at;
  return std::sqrt(best);
}

void SQVPolylineSimplifier::Refine(uint64_t first, uint64_t last) noexcept {
  // The left half recurses, the right half continues in this call.
  while (first < last && last < points.count) {
    const SQVContourPoint& p = points[first];
    const SQVContourPoint& q = points[last];
    const double vx = q.coordX - p.coordX;
    const double vy = q.coordY - p.coordY;
    const double squared = vx * vx + vy * vy;
    if (squared <= kQVSimplifyEpsilon) return;

    pFirst = &p;
    pLast = &q;
    chordLength = std::sqrt(squared);
    dirX = vx / chordLength;
    dirY = vy / chordLength;
    maxDistance = 0.0;
    uint64_t farthest = first;
    for (uint64_t i = first + 1; i < last; ++i) {
      SQVContourPoint& r = points[i];
      if (r.bSuitable == 0) continue;
      const double ux = r.coordX - p.coordX;
      const double uy = r.coordY - p.coordY;
      const double s = ux * dirX + uy * dirY;
      double distance = 0.0;
      if (bClip != 0 && (s < 0.0 || s > chordLength)) {
        r.bSuitable = 0;
      } else {
        const double ex = ux - s * dirX;
        const double ey = uy - s * dirY;
        distance = std::sqrt(ex * ex + ey * ey);
      }
      if (distance > maxDistance) {
        maxDistance = distance;
        farthest = i;
      }
    }
    if (!(maxDistance > tolerance)) return;
    points[farthest].bMark = 1;
    Refine(first, farthest);
    first = farthest;
  }
}

namespace {

// The next kept point after i; n when there is none.
uint64_t NextKept(const CQVArrayT<SQVContourPoint>& points, uint64_t i) noexcept {
  for (uint64_t k = i + 1; k < points.count; ++k) {
    if (points[k].IsKept()) return k;
  }
  return points.count;
}

// Marks extra points in every gap of more than maxRun index steps between
// kept points, cutting it into spans of step + 1 (the first `extra` ones)
// and step index steps.
void SpaceEvenly(CQVArrayT<SQVContourPoint>& points, uint32_t maxRun) noexcept {
  const uint64_t n = points.count;
  for (uint64_t from = 0; from < n;) {
    const uint64_t to = NextKept(points, from);
    if (to >= n) break;
    const uint64_t gap = to - from;
    if (gap > maxRun) {
      const uint64_t spans = (gap + maxRun - 1) / maxRun;
      const uint64_t step = gap / spans;
      uint64_t extra = gap % spans;
      for (uint64_t position = step; position < gap;) {
        const uint64_t at = position + (extra > 0 ? 1 : 0);
        points[from + at].bMark = 1;
        position = at + step;
        if (extra > 0) --extra;
      }
    }
    from = to;
  }
}

// Distance of p from the line through a and b; 0 when a and b coincide.
double DistanceFromLine(const SQVContourPoint& p, const SQVContourPoint& a,
                        const SQVContourPoint& b) noexcept {
  const double vx = b.coordX - a.coordX;
  const double vy = b.coordY - a.coordY;
  const double squared = vx * vx + vy * vy;
  if (squared <= kQVSimplifyEpsilon) return 0.0;
  const double cross = (p.coordX - a.coordX) * vy - (p.coordY - a.coordY) * vx;
  return std::fabs(cross) / std::sqrt(squared);
}

SQVPolySegment SegmentBetween(const SQVContourPoint& a, const SQVContourPoint& b) noexcept {
  return SQVPolySegment{a.coordX, a.coordY, b.coordX - a.coordX, b.coordY - a.coordY};
}

}  // namespace

int SQVPolylineSimplifier::Simplify(uint32_t flags, double closeTolerance, double tolerance,
                                    uint32_t maxRun) noexcept {
  segments.count = 0;
  std::memset(static_cast<void*>(static_cast<SQVPolylineSimplifierPlain*>(this)), 0, qPlainSize);
  const uint64_t n = points.count;
  if (n == 0) return 0;
  const bool wantSegments = (flags & kQVSimplifySegments) != 0;

  if (n < 3) {
    points[0].bMark = points[0].bSuitable = 1;
    qKept = 1;
    if (n == 1) return 1;
    points[n - 1].bMark = points[n - 1].bSuitable = 1;
    qKept = 2;
    if (wantSegments) {
      SQVPolySegment* segment = segments.Append();
      if (segment == nullptr) return 0;
      *segment = SegmentBetween(points[0], points[n - 1]);
    }
    return 1;
  }

  this->tolerance = std::max(kQVSimplifyEpsilon, tolerance);
  bClip = (flags & kQVSimplifyClip) != 0 ? 1 : 0;
  for (SQVContourPoint& p : points) {
    p.bMark = 0;
    p.bSuitable = 1;
  }

  const double ends = std::sqrt(SquaredDistance(points[0], points[n - 1]));
  const bool closed = !(ends > std::max(kQVSimplifyEpsilon, closeTolerance));
  if (!closed) {
    points[0].bMark = 1;
    points[n - 1].bMark = 1;
    uint64_t m = 0;
    const double d = FarthestFrom(0, &m);
    if (ends < d) {
      points[m].bMark = 1;
      Refine(0, m);
    } else {
      m = 0;
    }
    Refine(m, n - 1);
  } else {
    // The two points farthest apart (the first such pair) split the ring.
    uint64_t m = 0;
    double best = FarthestFrom(0, &m);
    uint64_t t = 0;
    for (uint64_t i = 1; i + 1 < n; ++i) {
      uint64_t k = 0;
      const double u = FarthestFrom(i, &k);
      if (best < u) {
        t = i;
        m = k;
        best = u;
      }
    }
    if (t != 0) {
      std::rotate(points.begin(), points.begin() + t, points.end());
      m -= t;
    }
    points[0].bMark = 1;
    points[m].bMark = 1;
    points[n - 1].bMark = 1;
    Refine(0, m);
    Refine(m, n - 1);
  }

  if (maxRun != 0) SpaceEvenly(points, maxRun);

  uint64_t kept = 0;
  for (const SQVContourPoint& p : points) kept += p.IsKept() ? 1 : 0;
  qKept = static_cast<uint32_t>(kept);

  // A ring traced back onto its start ends with a point that adds nothing.
  bool dropLast = false;
  bool closing = closed && qKept > 2;
  if (closing) {
    uint64_t r = 0;
    for (uint64_t k = n - 2; k >= 1; --k) {
      if (points[k].IsKept()) {
        r = k;
        break;
      }
    }
    if (r != 0 && DistanceFromLine(points[n - 1], points[r], points[0]) <= this->tolerance) {
      dropLast = true;
      --qKept;
      closing = qKept >= 3;
    }
  }

  if (wantSegments) {
    if (segments.capacity < n && segments.SetCapacity(n, true) != 1) return 0;
    segments.count = 0;
    uint64_t from = 0;
    for (uint64_t to = NextKept(points, 0); to < n; to = NextKept(points, to)) {
      *segments.Append() = SegmentBetween(points[from], points[to]);
      from = to;
    }
    if (closing) {
      if (!dropLast) {
        *segments.Append() = SegmentBetween(points[n - 1], points[0]);
      } else if (segments.count != 0) {
        SQVPolySegment& final = segments[segments.count - 1];
        final.dx = points[0].coordX - final.x;
        final.dy = points[0].coordY - final.y;
      }
    }
  }

  if (dropLast) points[n - 1].bMark = 0;
  return 1;
}
