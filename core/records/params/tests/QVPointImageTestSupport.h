#pragma once
// Point images for the hole-filling and correction-map tests: made from a
// known homography (or any Position -> Texture function) so that what the
// code recovers can be checked against the truth.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVWarpGrid.h"

namespace qv_test {

// A row-major 3 x 3 homography applied to (x, y, 1) in double.
struct Homography {
  double m[9];
  void Apply(double x, double y, double* u, double* v) const {
    const double w = m[6] * x + m[7] * y + m[8];
    *u = (m[0] * x + m[1] * y + m[2]) / w;
    *v = (m[3] * x + m[4] * y + m[5]) / w;
  }
};

// Mildly projective, maps 0 ... 1 into about 0.1 ... 0.9.
inline constexpr Homography kTruth{{0.78, 0.05, 0.1, -0.04, 0.74, 0.12, 0.06, -0.08, 1.0}};

inline SQVVCPoint& PointAt(SQVImgBuffer& image, int32_t row, int32_t col) {
  return reinterpret_cast<SQVVCPoint*>(image.GetFrame(0)->pData +
                                       static_cast<size_t>(row) * image.fmt.BytPerLn)[col];
}

// A zeroed type-34 image of width x height points.
inline void MakePointImage(SQVImgBuffer& image, int32_t width, int32_t height) {
  SQVImgFormat format;
  ASSERT_EQ(format.Init(width, height, kQVImgVCPoint, "points", 0, 0, 0, 0), 1);
  ASSERT_EQ(image.Create(&format, 1), 1);
}

// Interior point (g, t) gets Position x0 + (t - 1) * dx, y0 + (g - 1) * dy;
// its Texture is texture(Position) and it is valid when valid(g, t) says so
// (an invalid point keeps the Texture (-7, -7, -7)). Row 0 and column 0 hold
// a recognisable invalid filler.
inline void FillPointImage(SQVImgBuffer& image, double x0, double y0, double dx, double dy,
                           const std::function<void(double, double, double*, double*)>& texture,
                           const std::function<bool(int32_t, int32_t)>& valid) {
  for (int32_t g = 0; g < image.fmt.Height; ++g) {
    for (int32_t t = 0; t < image.fmt.Width; ++t) {
      SQVVCPoint p;
      if (g == 0 || t == 0) {
        p.fUse = 0x20;
        p.Position = {-3.0f, -3.0f, 0.0f};
        p.Texture = {-5.0f, -5.0f, 1.0f};
      } else {
        const double x = x0 + (t - 1) * dx;
        const double y = y0 + (g - 1) * dy;
        p.Position = {static_cast<float>(x), static_cast<float>(y), 0.0f};
        if (valid(g, t)) {
          double u = 0.0;
          double v = 0.0;
          texture(static_cast<float>(x), static_cast<float>(y), &u, &v);
          p.fUse = kQVVCValid;
          p.Texture = {static_cast<float>(u), static_cast<float>(v), 0.5f};
        } else {
          p.Texture = {-7.0f, -7.0f, -7.0f};
        }
      }
      PointAt(image, g, t) = p;
    }
  }
}

inline std::function<void(double, double, double*, double*)> Through(const Homography& h) {
  return [h](double x, double y, double* u, double* v) { h.Apply(x, y, u, v); };
}

inline bool SameBytes(const SQVVCPoint& a, const SQVVCPoint& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace qv_test
