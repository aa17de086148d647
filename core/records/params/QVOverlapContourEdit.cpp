// Editing the contours of an overlap contour set: picking under the mouse,
// growing and shrinking, deleting points and removing all contours, with the
// editing images each change makes stale.

#include <cstdint>

#include "core/records/params/QVOverlapContourSet.h"

namespace {

constexpr uint32_t kClosedMinimum = 3;
constexpr uint32_t kOpenMinimum = 2;

}  // namespace

uint32_t SQVOverlapContourSet::StaleMaskOf(int32_t index) const noexcept {
  if (index < 0 || static_cast<uint64_t>(index) >= contours.groups.count) return 0;
  const bool combined = (fParam & kQVOverlapCombined) != 0;
  auto classBit = [&](const SQVContourGroup& g) {
    return combined || g.IsMain() ? kQVImgValidMain : kQVImgValidSecond;
  };
  const SQVContourGroup& changed = contours.groups[index];
  const bool isCurrent = index == iCurrContour;
  uint32_t mask = isCurrent ? kQVImgValidCurrent : classBit(changed);
  // The contours cut by the changed one (their linked area) change too.
  for (uint64_t i = 0; i < contours.groups.count; ++i) {
    const SQVContourGroup& g = contours.groups[i];
    if (g.linkedID != changed.id || changed.id < 0) continue;
    mask |= !isCurrent && static_cast<int64_t>(i) == iCurrContour ? kQVImgValidCurrent : classBit(g);
  }
  return mask;
}

int SQVOverlapContourSet::PickContour(const float* position) noexcept {
  if (bInit == 0 || position == nullptr) return 0;
  const float x = position[0];
  const float y = position[1];
  if (!(x >= 0.0f && x < 1.0f && y >= 0.0f && y < 1.0f) || contours.groups.count == 0) return 0;
  const int32_t col = static_cast<int32_t>(x * static_cast<float>(contours.imgSpaceW));
  const int32_t row = static_cast<int32_t>(y * static_cast<float>(contours.imgSpaceH));
  // Holes are not cut out for picking: a click inside a margin's hole still
  // hits the margin.
  auto hit = [&](int32_t i) {
    return contours.RasteriseGroup(i, 0, 0) == 1 && row < contours.imgSpaceH && col < contours.imgSpaceW &&
           contours.mask.frames[0]->ppRows[row][col] != 0;
  };
  auto select = [&](int32_t i) {
    fImgValid &= ~kQVImgValidAll;
    iCurrContour = i;
    return 1;
  };
  const int32_t count = static_cast<int32_t>(contours.groups.count);
  const int32_t current = iCurrContour;
  // Below the current contour first, then from the top down to it, so that
  // repeated clicks cycle down through stacked contours.
  if (current > 0 && current < count) {
    for (int32_t i = current - 1; i >= 0; --i) {
      if (hit(i)) return select(i);
    }
  }
  const int32_t last = current < 0 ? 0 : current;
  for (int32_t i = count - 1; i >= last; --i) {
    if (!hit(i)) continue;
    return i == current ? 1 : select(i);
  }
  return 0;
}

int SQVOverlapContourSet::OffsetContour(int32_t* staleMask, int32_t index, int32_t amount) noexcept {
  if (staleMask != nullptr) *staleMask = 0;
  if (amount == 0) return 0;
  const int r = contours.OffsetGroup(index, amount, (fParam & kQVOverlapBorderStick) != 0 ? 1 : 0, 0);
  if (r == 0) return 0;
  const uint32_t mask = StaleMaskOf(index);
  fImgValid &= ~mask;
  if (staleMask != nullptr) *staleMask = static_cast<int32_t>(mask);
  return r;
}

int SQVOverlapContourSet::OffsetAllContours(int32_t* staleMask, int32_t* unmoved, int32_t amount) noexcept {
  if (staleMask != nullptr) *staleMask = 0;
  if (unmoved != nullptr) *unmoved = 0;
  if (bInit == 0 || amount == 0) return 0;
  uint32_t all = 0;
  int32_t still = 0;
  for (uint64_t i = 0; i < contours.groups.count; ++i) {
    int32_t mask = 0;
    const int r = OffsetContour(&mask, static_cast<int32_t>(i), amount);
    if (r == 1) {
      all |= static_cast<uint32_t>(mask);
    } else {
      ++still;
    }
  }
  if (staleMask != nullptr) *staleMask = static_cast<int32_t>(all);
  if (unmoved != nullptr) *unmoved = still;
  return 1;
}

int SQVOverlapContourSet::RemovePoints(int32_t* staleMask, const int32_t* indices, uint32_t length) noexcept {
  if (staleMask != nullptr) *staleMask = 0;
  if (bInit == 0 || indices == nullptr || length == 0 || contours.points.count == 0 ||
      contours.groups.count == 0) {
    return 0;
  }
  int64_t deleted = 0;
  for (uint32_t k = 0; k < length; ++k) {
    const int32_t i = indices[k];
    if (i < 0 || static_cast<uint64_t>(i) >= contours.points.count) continue;
    contours.points[i].bMark = 0;
    ++deleted;
  }
  if (deleted == 0) return 0;
  // Every contour keeps its minimum of points: the first dropped ones return.
  for (const SQVContourGroup& g : contours.groups) {
    if (uint64_t{g.iFirstPt} + g.qPts > contours.points.count) continue;
    SQVContourPoint* p = contours.points.buffer + g.iFirstPt;
    const uint32_t minimum = g.IsClosed() ? kClosedMinimum : kOpenMinimum;
    uint32_t inUse = 0;
    for (uint32_t k = 0; k < g.qPts; ++k) inUse += p[k].bMark != 0 ? 1 : 0;
    for (uint32_t k = 0; k < g.qPts && inUse < minimum; ++k) {
      if (p[k].bMark != 0) continue;
      p[k].bMark = 1;
      ++inUse;
      --deleted;
    }
  }
  if (deleted <= 0) return 0;
  const int r = contours.RemoveUnmarkedPoints();
  if (r != 1) {
    // Nothing was dropped: every point is in use again.
    for (SQVContourPoint& p : contours.points) p.bMark = 1;
    return r;
  }
  if (iCurrContour >= static_cast<int64_t>(contours.groups.count)) {
    iCurrContour = contours.groups.count > 0 ? 0 : -1;
  }
  fImgValid &= ~kQVImgValidAll;
  if (staleMask != nullptr) *staleMask = static_cast<int32_t>(kQVImgValidAll);
  return 1;
}

int SQVOverlapContourSet::RemoveAllContours() noexcept {
  if (bInit == 0 || contours.bInit == 0 || contours.groups.count == 0) return 0;
  contours.points.count = 0;
  contours.groups.count = 0;
  fImgValid &= ~kQVImgValidAll;
  iCurrContour = -1;
  return 1;
}
