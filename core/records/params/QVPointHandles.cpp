#include "core/records/params/QVPointHandles.h"

#include <cmath>

int QVMakePointHandles(SQVHandleSet* set, const SQVWarpGrid& grid, int32_t width, int32_t height,
                       int32_t markUsed) noexcept {
  if (grid.tPtTopo == kQVPtTopoCornersCentre && grid.points.count > 3 && grid.points.count < 5) return 0;
  return BuildPointHandles(set, grid, width, height, markUsed);
}

int QVUpdatePointHandles(SQVHandleSet* set, const SQVWarpGrid& grid, int32_t width, int32_t height,
                         const SQVPointHandleView* view) noexcept {
  if (set == nullptr || grid.points.count <= 3 || width <= 0 || height <= 0) return 0;
  const uint64_t n = grid.tPtTopo == kQVPtTopoCornersCentre ? 4 : grid.points.count;
  const uint64_t had = set->handles.count;
  if (n > had) {
    if (set->handles.Extend(n - had) != 1) {
      set->handles.Release();
      set->handles.count = 0;
      return -1;
    }
    for (uint64_t i = had; i < n; ++i) set->handles.buffer[i] = SQVPointHandle{};
  } else {
    set->handles.count = n;
  }
  double x0 = -0.5;
  double y0 = 0.5;
  double sx = width;
  double sy = height;
  if (view != nullptr && view->width > 1e-7 && view->height > 1e-7) {
    x0 = view->x0;
    y0 = view->y0;
    sx = width / view->width;
    sy = height / view->height;
  }
  for (uint64_t i = 0; i < n; ++i) {
    SQVPointHandle& h = set->handles.buffer[i];
    const SQVVCPoint& p = grid.points.buffer[i];
    if (h.boxWidth > 0 && h.boxHeight > 0) {
      h.centreX = static_cast<int32_t>(std::trunc((p.Position.X - x0) * sx));
      h.centreY = static_cast<int32_t>(std::trunc((y0 - p.Position.Y) * sy));
      h.boxLeft = h.centreX - h.boxWidth / 2;
      h.boxTop = h.centreY - h.boxHeight / 2;
    }
    if ((p.fUse & kQVVCValid) != 0) h.bSelected = 1;
  }
  return 1;
}
