// Editing of contour groups in place: a default rectangle, midpoints, point
// removal, duplicated groups, offset ring copies and growing or shrinking a
// closed contour.
//
// Every operation that rebuilds the arrays builds the new content in the
// work arrays and exchanges them with the live ones only once it is
// complete, so a failure leaves points and groups as they were.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/records/params/QVContourGroups.h"

namespace {

// Edges shorter than this have no direction, and bisectors shorter than this
// move nothing.
constexpr double kTiny = 2.220446049250313e-16;

// Moves the extreme remaining entry (its first occurrence) to the front.
template <typename Before>
void SelectionSort(int32_t* indices, uint32_t length, Before before) noexcept {
  for (uint32_t i = 0; i + 1 < length; ++i) {
    uint32_t best = i;
    for (uint32_t k = i + 1; k < length; ++k) {
      if (before(indices[k], indices[best])) best = k;
    }
    if (best != i) std::swap(indices[i], indices[best]);
  }
}

// Truncation towards zero that saturates instead of overflowing (coordinates
// come from files).
int32_t TruncToInt32(double v) noexcept {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Half-way from p towards q, halved towards minus infinity.
int32_t HalfWay(int32_t p, int32_t q) noexcept {
  const int64_t difference = int64_t{q} - p;
  return static_cast<int32_t>(p + (difference >> 1));
}

// The part of an offset that moves a point along one axis; see OffsetGroup.
double AxisFraction(double position, double offset, int32_t size, bool clamp) noexcept {
  if (std::fabs(offset) <= kTiny) return 0.0;
  const double last = static_cast<double>(size) - 1.0;
  if (position + offset < 0.0) return -position / offset;
  if (position + offset > last) return (last - position) / offset;
  if (clamp && (position < 0.5 || position >= last)) return 0.0;
  return 1.0;
}

}  // namespace

int QVSortIndicesDescending(int32_t* indices, uint32_t length) noexcept {
  if (indices == nullptr || length == 0) return 0;
  SelectionSort(indices, length, [](int32_t a, int32_t b) { return a > b; });
  return 1;
}

int SQVContourGroups::AddRectangle(uint32_t flags) noexcept {
  if (!IsSetUp()) return 0;
  const int32_t w = imgSpaceW;
  const int32_t h = imgSpaceH;
  const int32_t x0 = (w >> 1) - (w >> 3);
  const int32_t y0 = (h >> 1) - (h >> 3);
  const int32_t x1 = x0 + (w >> 2);
  const int32_t y1 = y0 + (h >> 2);

  const uint64_t before = points.count;
  if (points.capacity < before + 4 && points.SetCapacity(before + 9, true) != 1) return -1;
  const int32_t corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  for (const auto& corner : corners) {
    SQVContourPoint& p = *points.Append();
    p.coordX = static_cast<double>(corner[0]) / w;
    p.coordY = static_cast<double>(corner[1]) / h;
    p.coordZ = 0.0;
    p.posX = corner[0];
    p.posY = corner[1];
    p.bMark = 1;
    p.bSuitable = 1;
  }
  SQVContourGroup* g = groups.Append();
  if (g == nullptr) {
    points.count = before;
    return -1;
  }
  *g = SQVContourGroup{};
  g->id = NewGroupId();
  g->iFirstPt = static_cast<uint32_t>(before);
  g->qPts = 4;
  g->fParam = flags & (kQVContourClosed | kQVContourMain);
  return 1;
}

int SQVContourGroups::InsertMidpoints(int32_t* indices, uint32_t length) noexcept {
  if (groups.count == 0 || points.count == 0 || indices == nullptr || length == 0) return 0;
  SelectionSort(indices, length, [](int32_t a, int32_t b) { return a < b; });

  // Built into the work arrays from the live ones, which stay as they are
  // until the exchange.
  const uint64_t a = points.count;
  if (workGroups.CopyFrom(groups) != 1) return -1;
  workPoints.count = 0;
  if (workPoints.capacity < a + length && workPoints.SetCapacity(a + length, false) != 1) return -1;

  uint64_t cursor = 0;
  auto copyUpTo = [&](uint64_t end) {
    for (; cursor < end; ++cursor) *workPoints.Append() = points[cursor];
  };
  for (uint32_t n = 0; n < length; ++n) {
    if (indices[n] < 0 || static_cast<uint64_t>(indices[n]) >= a) continue;
    const uint64_t i = static_cast<uint64_t>(indices[n]);
    uint64_t g = groups.count;
    for (uint64_t k = 0; k < groups.count; ++k) {
      if (groups[k].iFirstPt <= i && i < uint64_t{groups[k].iFirstPt} + groups[k].qPts) {
        g = k;
        break;
      }
    }
    copyUpTo(i + 1);
    if (g == groups.count) continue;
    const SQVContourGroup& group = groups[g];
    const uint64_t last = uint64_t{group.iFirstPt} + group.qPts - 1;
    uint64_t neighbour = i + 1;
    if (i == last) {
      if (!group.IsClosed()) continue;
      neighbour = group.iFirstPt;
    }
    const SQVContourPoint& p = points[i];
    const SQVContourPoint& q = points[neighbour];
    SQVContourPoint& mid = *workPoints.Append();
    mid = p;
    mid.coordX = p.coordX + (q.coordX - p.coordX) * 0.5;
    mid.coordY = p.coordY + (q.coordY - p.coordY) * 0.5;
    mid.posX = HalfWay(p.posX, q.posX);
    mid.posY = HalfWay(p.posY, q.posY);
    ++workGroups[g].qPts;
    for (uint64_t k = 0; k < groups.count; ++k) {
      if (groups[k].iFirstPt >= i + 1) ++workGroups[k].iFirstPt;
    }
  }
  copyUpTo(a);
  if (workPoints.count == a) return 0;
  std::swap(points, workPoints);
  std::swap(groups, workGroups);
  return 1;
}

int SQVContourGroups::RemoveUnmarkedPoints() noexcept {
  if (points.count == 0 || groups.count == 0) return 0;
  const uint64_t a = points.count;
  uint64_t removed = 0;
  for (const SQVContourPoint& p : points) removed += p.bMark == 0 ? 1 : 0;
  if (removed == 0) return 0;

  if (workGroups.CopyFrom(groups) != 1) return -1;
  workPoints.count = 0;
  if (workPoints.capacity < a - removed && workPoints.SetCapacity(a - removed, false) != 1) return -1;

  for (uint64_t k = 0; k < a; ++k) {
    if (points[k].bMark != 0) {
      *workPoints.Append() = points[k];
      continue;
    }
    // Compared with the groups as they were before the call.
    for (uint64_t g = 0; g < groups.count; ++g) {
      const SQVContourGroup& original = groups[g];
      SQVContourGroup& adjusted = workGroups[g];
      if (k < original.iFirstPt) {
        if (adjusted.iFirstPt > 0) --adjusted.iFirstPt;
      } else if (k < uint64_t{original.iFirstPt} + original.qPts) {
        if (adjusted.qPts > 0) --adjusted.qPts;
      }
    }
  }
  uint64_t kept = 0;
  for (uint64_t g = 0; g < workGroups.count; ++g) {
    if (workGroups[g].qPts != 0) workGroups[kept++] = workGroups[g];
  }
  workGroups.count = kept;
  std::swap(points, workPoints);
  std::swap(groups, workGroups);
  return 1;
}

int SQVContourGroups::CopyGroupsAside(const int32_t* indices, uint32_t length, bool offsetCopies) noexcept {
  if (workPoints.CopyFrom(points) != 1 || workGroups.CopyFrom(groups) != 1) return -1;
  const int32_t lastIdBefore = idLastGroup;
  const uint64_t count = groups.count;
  int copied = 0;
  for (uint32_t n = 0; n < length; ++n) {
    const int32_t i = indices[n];
    if (i < 0 || static_cast<uint64_t>(i) >= count) continue;
    const SQVContourGroup source = groups[i];
    if (source.qPts == 0 || uint64_t{source.iFirstPt} + source.qPts > points.count) continue;
    if (offsetCopies && !source.IsMain()) continue;

    const uint64_t p = workPoints.count;
    if (p + source.qPts > std::numeric_limits<uint32_t>::max() || workPoints.Extend(source.qPts) != 1) {
      idLastGroup = lastIdBefore;
      return -1;
    }
    std::copy_n(points.buffer + source.iFirstPt, source.qPts, workPoints.buffer + p);
    SQVContourGroup copy = source;
    copy.iFirstPt = static_cast<uint32_t>(p);
    copy.qResizeAll = 0;
    if (offsetCopies) {
      copy.fParam &= ~kQVContourMain;
      copy.linkedID = source.id;
    }
    // Before its source; the indices are handled from the highest down, so
    // the positions still to come are not disturbed.
    if (workGroups.InsertAt(&copy, static_cast<uint64_t>(i)) == nullptr) {
      idLastGroup = lastIdBefore;
      return -1;
    }
    workGroups[i].id = NewGroupId();
    if (offsetCopies && OffsetGroup(i, kQVContourOffsetCopyDistance, 1, 1) != 1) {
      idLastGroup = lastIdBefore;
      return -1;
    }
    ++copied;
  }
  if (copied == 0) return 0;
  std::swap(points, workPoints);
  std::swap(groups, workGroups);
  return 1;
}

int SQVContourGroups::DuplicateGroups(int32_t* indices, uint32_t length) noexcept {
  if (points.count == 0 || groups.count == 0 || QVSortIndicesDescending(indices, length) != 1) return 0;
  return CopyGroupsAside(indices, length, false);
}

int SQVContourGroups::AddOffsetCopies(int32_t* indices, uint32_t length) noexcept {
  if (points.count == 0 || groups.count == 0 || QVSortIndicesDescending(indices, length) != 1) return 0;
  return CopyGroupsAside(indices, length, true);
}

int SQVContourGroups::OffsetGroup(int32_t index, int32_t distance, int32_t clamp, int32_t work) noexcept {
  CQVArrayT<SQVContourPoint>& pts = work != 0 ? workPoints : points;
  CQVArrayT<SQVContourGroup>& grs = work != 0 ? workGroups : groups;
  if (!IsSetUp() || distance == 0 || pts.count == 0 || index < 0 ||
      static_cast<uint64_t>(index) >= grs.count) {
    return 0;
  }
  SQVContourGroup& group = grs[index];
  if (!group.IsClosed() || group.qPts == 0 || uint64_t{group.iFirstPt} + group.qPts > pts.count) return 0;

  const uint64_t n = group.qPts;
  SQVContourPoint* p = pts.buffer + group.iFirstPt;
  // Every edge before any point moves.
  CQVArrayT<SQVContourEdge> edges;
  if (edges.SetCount(n) != 1) return -1;
  for (uint64_t k = 0; k < n; ++k) {
    const SQVContourPoint& to = p[(k + 1) % n];
    const double dx = to.coordX - p[k].coordX;
    const double dy = to.coordY - p[k].coordY;
    SQVContourEdge& e = edges[k];
    e.length = std::hypot(dx, dy);
    e.dirX = e.length > kTiny ? dx / e.length : 0.0;
    e.dirY = e.length > kTiny ? dy / e.length : 0.0;
  }

  const double a = distance;
  const int32_t w = imgSpaceW;
  const int32_t h = imgSpaceH;
  bool moved = false;
  for (uint64_t k = 0; k < n; ++k) {
    const SQVContourEdge& arriving = edges[(k + n - 1) % n];
    const SQVContourEdge& leaving = edges[k];
    const double sx = arriving.dirX + leaving.dirX;
    const double sy = arriving.dirY + leaving.dirY;
    const double length = std::hypot(sx, sy);
    if (length <= kTiny) continue;
    const double ox = a * -sy / length;
    const double oy = a * sx / length;
    SQVContourPoint& point = p[k];
    const double fx = AxisFraction(point.coordX * w, ox, w, clamp != 0);
    const double fy = AxisFraction(point.coordY * h, oy, h, clamp != 0);
    if (fx > 0.0 || fy > 0.0) {
      point.coordX += fx * ox / w;
      point.coordY += fy * oy / h;
      point.posX = TruncToInt32(point.coordX * w);
      point.posY = TruncToInt32(point.coordY * h);
      moved = true;
    }
  }
  if (!moved) return 0;
  // Wraps rather than overflows under endless repetition.
  group.qResizeAll =
      static_cast<int32_t>(static_cast<uint32_t>(group.qResizeAll) + static_cast<uint32_t>(distance));
  return 1;
}
