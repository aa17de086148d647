#pragma once
// Ground truth of the simulated rig: what every projector pixel lights and
// every camera pixel sees, computed in double from the true geometry.
//
// Pixel coordinates put the centre of pixel (i, j) at (i, j). Invalid entries
// (nothing hit, hidden, off the other device's image) hold x = y = -1 and
// validity 0, never NaN.

#include <cstdint>
#include <vector>

#include "sim/Image.h"
#include "sim/Scene.h"

namespace sim {

// The two pixel-centre conventions of normalised maps in the code base.
enum class PixelCentre : int32_t {
  kIndexOverSize = 0,  // pixel i's centre at i / size (the map-filling convention)
  kHalfOffset = 1,     // pixel i's centre at (i + 0.5) / size
};

// Truth for one projector and the camera.
struct PairTruth {
  int32_t projector = -1;
  int32_t projectorWidth = 0;
  int32_t projectorHeight = 0;
  int32_t cameraWidth = 0;
  int32_t cameraHeight = 0;
  // P2C: per projector pixel, the camera pixel coordinates of the screen point
  // its centre lights, and a validity (1 or 0): x, y, valid.
  std::vector<double> p2c;
  // C2P: per camera pixel, the projector pixel coordinates of the screen point
  // its centre sees: x, y, valid.
  std::vector<double> c2p;
  // The screen point each projector pixel's centre lights (world, metres).
  std::vector<Vec3> screenPoints;
  std::vector<uint8_t> screenPointValid;
  // Projector space, GREY8: 255 where the camera sees the lit screen point;
  // the number of projectors lighting the pixel's screen point (itself included).
  Image projectorCoverage;
  Image projectorOverlap;

  // The maps normalised by the other device's size in one convention, as
  // three floats per pixel (x, y, validity): the image buffer's type 6.
  Image P2cMap(PixelCentre centre) const;
  Image C2pMap(PixelCentre centre) const;
};

// Camera space, GREY8: 255 where a projector lights the screen point a camera
// pixel's centre sees, and the number of projectors lighting it.
struct CameraTruth {
  Image coverage;
  Image overlap;
};

}  // namespace sim
