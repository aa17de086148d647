#include "platform/display/DisplayTiming.h"

#include <cmath>

namespace platform::display {

double RefreshRate(uint64_t dotClockHz, uint32_t hTotal, uint32_t vTotal, bool interlaced, bool doubleScan) {
  if (hTotal == 0 || vTotal == 0) return 0;
  double rate = static_cast<double>(dotClockHz) / (static_cast<double>(hTotal) * static_cast<double>(vTotal));
  if (interlaced) rate *= 2;
  if (doubleScan) rate /= 2;
  return rate;
}

uint32_t ReportedRefresh(double hz) {
  if (!(hz > 0) || !std::isfinite(hz) || hz > 1e6) return 0;
  // The NTSC-family rates sit just below a whole number; Windows reports them
  // one lower, which is how callers tell 59.94 from 60.
  const double k = std::round(hz * 1001.0 / 1000.0);
  if (k >= 1 && std::fabs(hz - k * 1000.0 / 1001.0) <= 0.01) return static_cast<uint32_t>(std::floor(hz));
  return static_cast<uint32_t>(std::lround(hz));
}

std::optional<Orientation> OrientationFromDegrees(int32_t degrees) {
  for (const Orientation& o : kOrientations) {
    if (o.degrees == degrees) return o;
  }
  return std::nullopt;
}

std::optional<Orientation> OrientationFromRandr(uint16_t rotation) {
  const uint16_t turn = rotation & 0x0F;
  for (const Orientation& o : kOrientations) {
    if (o.randrRotation == turn) return o;
  }
  return std::nullopt;
}

std::optional<Orientation> OrientationFromDevMode(uint32_t code) {
  if (code > 3) return std::nullopt;
  return kOrientations[code];
}

std::optional<Orientation> OrientationFromDisplayConfig(int32_t rotation) {
  if (rotation < 1 || rotation > 4) return std::nullopt;
  return kOrientations[rotation - 1];
}

}  // namespace platform::display
