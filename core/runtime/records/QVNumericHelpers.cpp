#include "core/runtime/records/QVNumericHelpers.h"

#include <cmath>
#include <cstddef>
#include <limits>

int QVSampleMapBilinear(float* values, const float* const* rows, const uint8_t* const* maskRows, double x,
                        double y, int32_t width, int32_t height, int32_t channels, uint8_t threshold) {
  if (values == nullptr || channels <= 0) return 0;
  auto fail = [&] {
    for (int32_t c = 0; c < channels; ++c) values[c] = 0.0f;
    return 0;
  };
  if (rows == nullptr) return fail();

  // The bounds are tested on the floored doubles, so NaN and positions far
  // outside any int never reach a conversion.
  const double floorX = std::floor(x);
  const double floorY = std::floor(y);
  if (!(floorX >= 0.0) || !(floorY >= 0.0) || !(floorX < width) || !(floorY < height)) return fail();
  const int32_t px = static_cast<int32_t>(floorX);
  const int32_t py = static_cast<int32_t>(floorY);
  const double fx = x - floorX;
  const double fy = y - floorY;
  const bool hasRight = px < width - 1;
  const bool hasBelow = py < height - 1;

  bool right = hasRight;
  bool below = hasBelow;
  bool diagonal = hasRight && hasBelow;
  if (maskRows != nullptr) {
    auto valid = [&](int32_t cx, int32_t cy) { return maskRows[cy][cx] > threshold; };
    if (!valid(px, py)) return fail();
    right = hasRight && valid(px + 1, py);
    below = hasBelow && valid(px, py + 1);
    diagonal = hasRight && hasBelow && valid(px + 1, py + 1);
  }

  const size_t stride = static_cast<size_t>(channels);
  const float* upper = rows[py] + static_cast<size_t>(px) * stride;
  const float* lower = (below || diagonal) ? rows[py + 1] + static_cast<size_t>(px) * stride : nullptr;
  for (size_t c = 0; c < stride; ++c) {
    const double base = upper[c];
    const double top = right ? base * (1.0 - fx) + static_cast<double>(upper[stride + c]) * fx : base;
    double result = top;
    if (below) {
      const double left = lower[c];
      const double bottom = diagonal ? left * (1.0 - fx) + static_cast<double>(lower[stride + c]) * fx : left;
      result = bottom * fy + top * (1.0 - fy);
    } else if (diagonal) {
      result = static_cast<double>(lower[stride + c]) * fy + top * (1.0 - fy);
    }
    values[c] = static_cast<float>(result);
  }
  return 1;
}

int32_t QVRound(double value) {
  double whole = 0.0;
  const double fraction = std::modf(value, &whole);
  if (fraction <= -0.5) {
    whole -= 1.0;
  } else if (fraction >= 0.5) {
    whole += 1.0;
  }
  constexpr double kLow = std::numeric_limits<int32_t>::min();
  constexpr double kHigh = std::numeric_limits<int32_t>::max();
  if (!(whole >= kLow && whole <= kHigh)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(whole);
}

double* NormalizeVec3d(double* v) {
  if (v == nullptr) return v;
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // The smallest normal float: anything shorter counts as no direction.
  if (length > 1.1754943508222875e-38) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
  return v;
}

int IsDottedQuadString(const char* text) {
  if (text == nullptr || text[0] < '0' || text[0] > '9') return 0;
  int dots = 0;
  for (const char* p = text + 1; *p != '\0'; ++p) {
    if (*p == '.') ++dots;
  }
  return dots == 3 ? 1 : 0;
}
