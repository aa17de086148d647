#pragma once
// The least-squares line of the geometry estimation, which the automatic
// display pose uses for the roll of a measured row or column: the caller
// fills the count and the four sums, Fit gives the line y = a x + b.

#include <cstdint>

struct SQVLineFit {
  // Filled by the caller.
  uint32_t n = 0;
  double sumX = 0.0;
  double sumY = 0.0;
  double sumXY = 0.0;
  double sumXX = 0.0;

  // Results of Fit.
  double meanX = 0.0;
  double meanY = 0.0;
  int32_t bValid = 0;
  // (1, a), or (0, 1) for a vertical line; not normalised.
  double dirX = 0.0;
  double dirY = 0.0;
  double a = 0.0;
  double b = 0.0;
  int32_t bNotVertical = 0;

  // Adds one point to the sums.
  void Add(double x, double y) noexcept {
    ++n;
    sumX += x;
    sumY += y;
    sumXY += x * y;
    sumXX += x * x;
  }

  // With at least minPoints points: the means, and the line, vertical (bNotVertical 0)
  // when |n sumXX - sumX^2| < 1e-7; 1 with bValid set. Otherwise the results
  // are cleared and the result is 0.
  int32_t Fit(uint32_t minPoints) noexcept;
};
