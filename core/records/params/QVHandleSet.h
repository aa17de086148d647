#pragma once
// Point handles: one 101 x 101 pixel box per control point of a warp grid,
// centred on the point's pixel position, by which a front end lets the user
// drag the points of a display on the common canvas of the manual and the
// network adjustment. The handle set and its list are record lists
// (QVRecordLists.h).

#include <cstdint>

#include "core/records/params/QVRecordLists.h"
#include "core/records/params/QVWarpGrid.h"

inline constexpr int32_t kQVPointHandleBox = 101;
inline constexpr int32_t kQVPointHandleHalf = 50;

// One handle per point of grid (4 for a grid of topology 1 with at least 5
// points: its corners), placed at width x height pixels: x = (0.5 +
// Position X) * width, y = (0.5 - Position Y) * height, cut toward zero;
// with mark, points whose fUse bit 0 is set are selected. The set records
// width and height. 1; 0 for a null set, a grid of 3 points or fewer or a
// size that is not positive (set untouched); -1 when the handles cannot be
// had.
int BuildPointHandles(SQVHandleSet* set, const SQVWarpGrid& grid, int32_t width, int32_t height,
                      int32_t mark) noexcept;
