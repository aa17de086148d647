#include "core/agents/numeric/QVLinearSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

namespace {

// An augmented matrix laid out as an image frame holds it: rows of n + 1
// doubles in one block, reached through a row table. offset shifts the block
// off the double alignment.
struct Augmented {
  uint32_t n;
  std::vector<uint8_t> block;
  std::vector<uint8_t*> rows;

  Augmented(uint32_t size, size_t offset = 0) : n(size), block(offset + size * (size + 1) * sizeof(double)) {
    for (uint32_t r = 0; r < n; ++r) rows.push_back(block.data() + offset + r * (n + 1) * sizeof(double));
  }
  uint32_t Bytes() const { return n * (n + 1) * sizeof(double); }
  void Set(uint32_t r, uint32_t c, double v) { std::memcpy(rows[r] + c * sizeof(double), &v, sizeof v); }
  int Solve(double* x) { return QVSolveLinearSystem(rows.data(), n, Bytes(), x); }
};

TEST(QVSolveLinearSystem, RandomSystemsAgreeWithOpenCV) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> v(-10.0, 10.0);
  for (uint32_t n = 1; n <= 8; ++n) {
    for (size_t offset : {size_t{0}, size_t{4}}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " offset " << offset);
      Augmented m(n, offset);
      cv::Mat a(n, n, CV_64F);
      cv::Mat b(n, 1, CV_64F);
      for (uint32_t r = 0; r < n; ++r) {
        for (uint32_t c = 0; c <= n; ++c) {
          const double x = v(rng);
          m.Set(r, c, x);
          if (c < n) {
            a.at<double>(r, c) = x;
          } else {
            b.at<double>(r) = x;
          }
        }
      }
      cv::Mat oracle;
      ASSERT_TRUE(cv::solve(a, b, oracle, cv::DECOMP_SVD));
      std::vector<double> x(n);
      ASSERT_EQ(m.Solve(x.data()), 1);
      for (uint32_t i = 0; i < n; ++i) EXPECT_NEAR(x[i], oracle.at<double>(i), 1e-9 * (1 + std::fabs(x[i])));
    }
  }
}

TEST(QVSolveLinearSystem, PivotsPastAZeroDiagonal) {
  // 0x + 2y = 4, 3x + 1y = 5: the first pivot is 0 unless rows are swapped.
  Augmented m(2);
  m.Set(0, 0, 0.0), m.Set(0, 1, 2.0), m.Set(0, 2, 4.0);
  m.Set(1, 0, 3.0), m.Set(1, 1, 1.0), m.Set(1, 2, 5.0);
  double x[2] = {};
  ASSERT_EQ(m.Solve(x), 1);
  EXPECT_DOUBLE_EQ(x[0], 1.0);
  EXPECT_DOUBLE_EQ(x[1], 2.0);
}

TEST(QVSolveLinearSystem, SingularOrMalformedMatricesGiveNoSolution) {
  // Parallel lines, and a third row that is the sum of the first two.
  Augmented parallel(2);
  parallel.Set(0, 0, 1.0), parallel.Set(0, 1, 2.0), parallel.Set(0, 2, 3.0);
  parallel.Set(1, 0, 2.0), parallel.Set(1, 1, 4.0), parallel.Set(1, 2, 1.0);
  double x[3] = {};
  EXPECT_EQ(parallel.Solve(x), 0);

  Augmented dependent(3);
  const double rowsOf[3][4] = {{1, 2, 3, 1}, {4, 5, 6, 2}, {5, 7, 9, 3}};
  for (uint32_t r = 0; r < 3; ++r) {
    for (uint32_t c = 0; c < 4; ++c) dependent.Set(r, c, rowsOf[r][c]);
  }
  EXPECT_EQ(dependent.Solve(x), 0);

  Augmented zero(2);
  EXPECT_EQ(zero.Solve(x), 0);

  Augmented nan(2);
  nan.Set(0, 0, 1.0), nan.Set(1, 1, 1.0), nan.Set(1, 2, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(nan.Solve(x), 0);

  Augmented ok(2);
  ok.Set(0, 0, 1.0), ok.Set(1, 1, 1.0);
  EXPECT_EQ(QVSolveLinearSystem(ok.rows.data(), 2, ok.Bytes() - 8, x), 0) << "rows too short";
  EXPECT_EQ(QVSolveLinearSystem(ok.rows.data(), 2, ok.Bytes() + 16, x), 0) << "not n x (n + 1)";
  EXPECT_EQ(QVSolveLinearSystem(ok.rows.data(), 0, 0, x), 0);
  EXPECT_EQ(QVSolveLinearSystem(nullptr, 2, ok.Bytes(), x), 0);
  EXPECT_EQ(QVSolveLinearSystem(ok.rows.data(), 2, ok.Bytes(), nullptr), 0);
  uint8_t* holed[2] = {ok.rows[0], nullptr};
  EXPECT_EQ(QVSolveLinearSystem(holed, 2, ok.Bytes(), x), 0);
  EXPECT_EQ(ok.Solve(x), 1);
}

TEST(QVSolveLinearSystem, TheScaleOfTheSystemDoesNotDecideSingularity) {
  // Two crossing lines of a grid whose steps are a few thousandths long: small
  // coefficients, yet a well-determined intersection.
  Augmented m(2);
  m.Set(0, 0, 0.002), m.Set(0, 1, -0.0), m.Set(0, 2, 0.001);
  m.Set(1, 0, 0.0), m.Set(1, 1, 0.003), m.Set(1, 2, 0.0015);
  double x[2] = {};
  ASSERT_EQ(m.Solve(x), 1);
  EXPECT_DOUBLE_EQ(x[0], 0.5);
  EXPECT_DOUBLE_EQ(x[1], 0.5);
}

}  // namespace
