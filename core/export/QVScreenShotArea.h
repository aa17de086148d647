#pragma once
// The area a screen-shot export covers: the union of the rectangles of every
// monitor, gathered one monitor at a time as the monitor enumeration reports
// them.

#include <cstdint>

#include "platform/wintypes/WinTypes.h"

// Monitor-enumeration step of the screen-shot export: with no accumulated
// rectangle 0 (the enumeration stops); otherwise the accumulated rectangle
// becomes the union of itself and the monitor's rectangle, and 1.
int32_t UnionMonitorRectProc(uint64_t monitor, uint64_t deviceContext, const platform::RECT* monitorRect,
                             platform::RECT* accumulated);
// The union of two rectangles as the Windows function forms it: an empty
// rectangle (no width or no height) adds nothing; two empty ones give an
// all-zero rectangle and false.
bool QVUnionRect(platform::RECT* out, const platform::RECT& a, const platform::RECT& b);
