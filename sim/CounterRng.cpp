#include "sim/CounterRng.h"

#include <array>
#include <cmath>

namespace sim {

namespace {

// Inverse of the standard normal distribution function: a rational first
// guess refined by one Halley step on erfc, accurate to double rounding.
double InverseNormal(double p) {
  static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                             1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                             6.680131188771972e+01, -1.328068155288572e+01};
  static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                             -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                             3.754408661907416e+00};
  const double low = 0.02425;
  double x = 0;
  if (p < low || p > 1 - low) {
    const double q = std::sqrt(-2 * std::log(p < low ? p : 1 - p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    if (p > 1 - low) {
      x = -x;
    }
  } else {
    const double q = p - 0.5;
    const double r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
  }
  const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
  const double u = e * std::sqrt(2 * 3.14159265358979323846) * std::exp(x * x / 2);
  return x - u / (1 + x * u / 2);
}

struct NormalQuantiles {
  std::array<float, 65536> values;
  NormalQuantiles() {
    std::array<double, 65536> q;
    double variance = 0;
    for (size_t k = 0; k < q.size(); ++k) {
      q[k] = InverseNormal((k + 0.5) / q.size());
      variance += q[k] * q[k];
    }
    // Symmetric, so the mean is zero; the cut tails lose a little variance.
    const double scale = 1 / std::sqrt(variance / q.size());
    for (size_t k = 0; k < q.size(); ++k) {
      values[k] = static_cast<float>(q[k] * scale);
    }
  }
};

}  // namespace

const float* NormalTable() noexcept {
  static const NormalQuantiles table;
  return table.values.data();
}

}  // namespace sim
