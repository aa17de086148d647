#pragma once
// Filling the absent cells of a map of the warp and blend algorithms, which
// the view pose calibration uses for its displacement maps.

#include "core/records/image/QVImgBuffer.h"

// Frame 0 of map, an image type 6 map (x, y, flag per pixel) of at least
// 2 x 2: passes over the map, row by row, until one changes nothing. A cell
// whose flag is at most threshold and that has at least two neighbours in its
// 3 x 3 neighbourhood with a flag above threshold takes the mean of their x
// and y and the flag newFlag; cells filled earlier in the same pass count as
// neighbours. Rows that no change can reach are skipped, which gives the same
// map as full passes. 1; 0 (map untouched) for another type, a smaller map or
// a frame without its pixels.
int32_t QVFillAbsentMapValues(SQVImgBuffer& map, float threshold, float newFlag) noexcept;
