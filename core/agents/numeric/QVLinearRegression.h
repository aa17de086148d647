#pragma once
// The least-squares line y = intercept + slope * x through samples gathered as
// running sums, so that callers can collect samples without storing them.

#include <cstdint>

struct SQVRegressionSums {
  int32_t n = 0;
  double sumX = 0.0;
  double sumY = 0.0;
  double sumXY = 0.0;
  double sumXX = 0.0;
  // Results of QVLinearRegression.
  double slope = 0.0;
  double intercept = 0.0;

  void Add(double x, double y) noexcept {
    ++n;
    sumX += x;
    sumY += y;
    sumXY += x * y;
    sumXX += x * x;
  }
};

// slope = (n Sxy - Sx Sy) / (n Sxx - Sx^2) and
// intercept = (Sy Sxx - Sxy Sx) / (n Sxx - Sx^2).
// 1 with both set when at least minSamples samples were added and the
// denominator is 1e-7 or more in magnitude. 0 with both 0 otherwise: too few
// samples, all samples at one x (no line is determined), or a null record.
int QVLinearRegression(SQVRegressionSums* sums, int32_t minSamples) noexcept;
