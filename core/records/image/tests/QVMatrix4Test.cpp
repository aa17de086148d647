#include "core/records/image/QVMatrix4.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace {

using M4 = std::array<double, 16>;

M4 Multiply(const M4& a, const M4& b) {
  M4 out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 4; ++k) out[4 * r + c] += a[4 * r + k] * b[4 * k + c];
    }
  }
  return out;
}

void ExpectNear(const M4& got, const M4& want, double tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "element " << i;
}

constexpr M4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(QVMatrix4Test, IdentityInvertsToItself) {
  M4 inv{};
  EXPECT_EQ(QVInvertMatrix4x4(inv.data(), kIdentity.data()), inv.data());
  EXPECT_EQ(inv, kIdentity);
}

TEST(QVMatrix4Test, RigidTransformInvertsToTransposedRotationAndRotatedNegatedTranslation) {
  // A rotation about the axis (1, 2, 2) / 3 by 0.7 rad, then a translation.
  const double a = 0.7;
  const double u[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
  const double c = std::cos(a);
  const double s = std::sin(a);
  double R[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) R[i][j] = (i == j ? c : 0) + (1 - c) * u[i] * u[j];
  }
  R[0][1] -= s * u[2];
  R[0][2] += s * u[1];
  R[1][0] += s * u[2];
  R[1][2] -= s * u[0];
  R[2][0] -= s * u[1];
  R[2][1] += s * u[0];
  const double t[3] = {4.0, -2.5, 10.0};
  M4 m{};
  M4 want{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      m[4 * i + j] = R[i][j];
      want[4 * i + j] = R[j][i];
    }
    m[4 * i + 3] = t[i];
    want[4 * i + 3] = -(R[0][i] * t[0] + R[1][i] * t[1] + R[2][i] * t[2]);
  }
  m[15] = 1;
  want[15] = 1;
  M4 inv{};
  QVInvertMatrix4x4(inv.data(), m.data());
  ExpectNear(inv, want, 1e-12);
}

TEST(QVMatrix4Test, RandomMatricesTimesTheirInverseAreTheIdentity) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> any(-1.0, 1.0);
  for (int round = 0; round < 200; ++round) {
    M4 m{};
    for (double& v : m) v = any(rng);
    // Kept well conditioned, so that 1e-12 is rounding and not conditioning.
    for (int i = 0; i < 4; ++i) m[5 * i] += 4.0;
    M4 inv{};
    QVInvertMatrix4x4(inv.data(), m.data());
    ExpectNear(Multiply(m, inv), kIdentity, 1e-12);
    ExpectNear(Multiply(inv, m), kIdentity, 1e-12);
    // OpenCV's LU inverse as an independent oracle.
    cv::Mat want = cv::Mat(4, 4, CV_64F, m.data()).inv(cv::DECOMP_LU);
    for (int i = 0; i < 16; ++i) ASSERT_NEAR(inv[i], want.at<double>(i / 4, i % 4), 1e-12) << round << ", " << i;

    // The checked form gives the same elements and calls them regular; the
    // result may be the source itself.
    M4 checked{};
    int32_t singular = -1;
    QVInvertMatrix4x4Checked(checked.data(), m.data(), &singular);
    EXPECT_EQ(singular, 0);
    EXPECT_EQ(checked, inv);
    M4 inPlace = m;
    QVInvertMatrix4x4(inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, inv);
  }
}

TEST(QVMatrix4Test, CheckedInverseReportsSingularMatricesWhateverTheirScale) {
  struct Case {
    const char* what;
    M4 m;
    int32_t singular;
  };
  const Case cases[] = {
      {"zero", {}, 1},
      {"rank 3: last row the sum of the first two", {1, 2, 3, 4, 0, 1, 5, 2, 3, 3, 1, 1, 1, 3, 8, 6}, 1},
      {"a zero row", {1, 2, 3, 4, 0, 0, 0, 0, 3, 3, 1, 1, 1, 0, 0, 1}, 1},
      {"nearly dependent rows",
       {1, 2, 3, 4, 0, 1, 5, 2, 3, 3, 1, 1, 1, 3, 8, 6 + 1e-14}, 1},
      {"not finite", {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1},
      {"tiny but regular", {1e-6, 0, 0, 0, 0, 1e-6, 0, 0, 0, 0, 1e-6, 0, 0, 0, 0, 1e-6}, 0},
      {"huge but regular", {1e8, 0, 0, 5, 0, 2e8, 0, 0, 0, 0, 1e8, 0, 0, 0, 0, 1}, 0},
      {"identity", kIdentity, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    M4 inv{};
    int32_t singular = -1;
    EXPECT_EQ(QVInvertMatrix4x4Checked(inv.data(), c.m.data(), &singular), inv.data());
    EXPECT_EQ(singular, c.singular);
    if (c.singular == 0) ExpectNear(Multiply(c.m, inv), kIdentity, 1e-12);
  }
  // Without a slot for the answer the inverse is still made.
  M4 inv{};
  QVInvertMatrix4x4Checked(inv.data(), kIdentity.data(), nullptr);
  EXPECT_EQ(inv, kIdentity);
}

}  // namespace
