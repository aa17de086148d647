#include "core/records/params/QVHandleSet.h"

int BuildPointHandles(SQVHandleSet* set, const SQVWarpGrid& grid, int32_t width, int32_t height,
                      int32_t mark) noexcept {
  if (set == nullptr || grid.points.count <= 3 || width <= 0 || height <= 0) return 0;
  // A grid of the four corners and the centre is dragged by its corners.
  const uint64_t n = grid.tPtTopo == kQVPtTopoCornersCentre && grid.points.count >= 5 ? 4 : grid.points.count;
  if (set->handles.SetCount(n) != 1) return -1;
  for (uint64_t i = 0; i < n; ++i) {
    const SQVVCPoint& p = grid.points.buffer[i];
    const auto x = static_cast<int32_t>((0.5f + p.Position.X) * static_cast<float>(width));
    const auto y = static_cast<int32_t>((0.5f - p.Position.Y) * static_cast<float>(height));
    SQVPointHandle h{};
    h.boxLeft = x - kQVPointHandleHalf;
    h.boxTop = y - kQVPointHandleHalf;
    h.boxWidth = kQVPointHandleBox;
    h.boxHeight = kQVPointHandleBox;
    h.centreX = x;
    h.centreY = y;
    h.bSelected = mark != 0 && (p.fUse & kQVVCValid) != 0 ? 1 : 0;
    set->handles.buffer[i] = h;
  }
  set->width = width;
  set->height = height;
  return 1;
}
