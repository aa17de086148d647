#include "core/export/QVScreenShotArea.h"

#include <algorithm>

bool QVUnionRect(platform::RECT* out, const platform::RECT& a, const platform::RECT& b) {
  if (out == nullptr) return false;
  const bool aEmpty = a.right <= a.left || a.bottom <= a.top;
  const bool bEmpty = b.right <= b.left || b.bottom <= b.top;
  if (aEmpty && bEmpty) {
    *out = platform::RECT{};
    return false;
  }
  if (aEmpty) {
    *out = b;
  } else if (bEmpty) {
    *out = a;
  } else {
    *out = platform::RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                          std::max(a.bottom, b.bottom)};
  }
  return true;
}

int32_t UnionMonitorRectProc(uint64_t monitor, uint64_t deviceContext, const platform::RECT* monitorRect,
                             platform::RECT* accumulated) {
  (void)monitor;
  (void)deviceContext;
  if (accumulated == nullptr) return 0;
  if (monitorRect != nullptr) {
    const platform::RECT current = *accumulated;
    QVUnionRect(accumulated, current, *monitorRect);
  }
  return 1;
}
