#include "core/agents/numeric/QVLinearRegression.h"

#include <cmath>

int QVLinearRegression(SQVRegressionSums* sums, int32_t minSamples) noexcept {
  if (sums == nullptr) return 0;
  sums->slope = 0.0;
  sums->intercept = 0.0;
  if (sums->n < minSamples) return 0;
  const double n = sums->n;
  const double denominator = n * sums->sumXX - sums->sumX * sums->sumX;
  // Samples that share one x leave the line undetermined: reporting success
  // would hand the caller a line that was never fitted.
  if (!(std::fabs(denominator) >= 1e-7)) return 0;
  sums->slope = (n * sums->sumXY - sums->sumX * sums->sumY) / denominator;
  sums->intercept = (sums->sumY * sums->sumXX - sums->sumXY * sums->sumX) / denominator;
  return 1;
}
