#pragma once
// Point handles for the manual adjustment and measurement views: made from a
// warp grid at a view size, and moved again when the grid or the shown part
// of the view changes.

#include <cstdint>

#include "core/records/params/QVHandleSet.h"

// The part of the grid's space a view shows: origin (the grid coordinates at
// the view's top-left) and extent.
struct SQVPointHandleView {
  double x0 = -0.5;
  double y0 = 0.5;
  double width = 1.0;
  double height = 1.0;
};

// One 101 x 101 handle per control point (four for a grid of topology 1 with
// at least five points), as BuildPointHandles. 1; 0 nothing to do (fewer
// than four points, a size that is not positive, topology 1 with four
// points); -1 when the handles could not be had.
int QVMakePointHandles(SQVHandleSet* set, const SQVWarpGrid& grid, int32_t width, int32_t height,
                       int32_t markUsed) noexcept;

// Moves the handles of set to the grid's points: one per point (four for
// topology 1), existing handles reused and missing ones appended zeroed.
// With a view (extents above 1e-7) a point (x, y) goes to ((x - x0) * width
// / w, (y0 - y) * height / h), without one to ((x + 0.5) * width, (0.5 - y) *
// height). Only handles with a box are moved, so appended ones stay unplaced;
// a handle whose point has fUse bit 0 set is selected (never unselected). 1;
// 0 nothing to do (as QVMakePointHandles); -1 when the array could not grow
// (the handles are then released).
int QVUpdatePointHandles(SQVHandleSet* set, const SQVWarpGrid& grid, int32_t width, int32_t height,
                         const SQVPointHandleView* view) noexcept;
