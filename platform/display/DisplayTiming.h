#pragma once
// Refresh rates and orientations as the Windows-shaped facts report them.

#include <cstdint>
#include <optional>

namespace platform::display {

// Vertical rate of a signal: dot clock / (h total x v total), doubled for an
// interlaced mode (fields per second), halved for a double-scan one. 0 when a
// total is 0.
double RefreshRate(uint64_t dotClockHz, uint32_t hTotal, uint32_t vTotal, bool interlaced, bool doubleScan);

// The whole number Windows reports for a rate: truncated when the rate lies
// within 0.01 Hz of k x 1000/1001 (59.94 -> 59, 23.976 -> 23, 119.88 -> 119),
// otherwise rounded (59.99 -> 60). 0 for rates that are not positive.
uint32_t ReportedRefresh(double hz);

// The one orientation table. RandR rotations are counter-clockwise bits
// (RR_Rotate_0 1, _90 2, _180 4, _270 8); DEVMODEW codes DMDO_DEFAULT..DMDO_270
// are 0-3; DISPLAYCONFIG_ROTATION is 1-4; degrees are those of the desktop
// display record (90 -> code 1).
struct Orientation {
  int32_t degrees;
  uint16_t randrRotation;
  uint32_t devModeCode;
  int32_t displayConfigRotation;
};
inline constexpr Orientation kOrientations[4] = {
    {0, 1, 0, 1},
    {90, 2, 1, 2},
    {180, 4, 2, 3},
    {270, 8, 3, 4},
};
std::optional<Orientation> OrientationFromDegrees(int32_t degrees);
// Reflection bits (RR_Reflect_X 16, _Y 32) are ignored.
std::optional<Orientation> OrientationFromRandr(uint16_t rotation);
std::optional<Orientation> OrientationFromDevMode(uint32_t code);
std::optional<Orientation> OrientationFromDisplayConfig(int32_t rotation);

}  // namespace platform::display
