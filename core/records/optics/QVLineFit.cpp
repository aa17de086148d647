#include "core/records/optics/QVLineFit.h"

#include <cmath>

int32_t SQVLineFit::Fit(uint32_t minPoints) noexcept {
  meanX = meanY = dirX = dirY = a = b = 0.0;
  bValid = bNotVertical = 0;
  if (n == 0 || n < minPoints) return 0;
  const double count = n;
  meanX = sumX / count;
  meanY = sumY / count;
  const double det = count * sumXX - sumX * sumX;
  if (std::fabs(det) < 1e-7) {
    dirX = 0.0;
    dirY = 1.0;
  } else {
    a = (count * sumXY - sumY * sumX) / det;
    b = (sumY * sumXX - sumXY * sumX) / det;
    dirX = 1.0;
    dirY = a;
    bNotVertical = 1;
  }
  bValid = 1;
  return 1;
}
