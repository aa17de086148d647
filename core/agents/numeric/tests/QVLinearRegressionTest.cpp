#include "core/agents/numeric/QVLinearRegression.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <random>
#include <vector>

namespace {

TEST(QVLinearRegression, ExactLinesComeBackExactly) {
  struct Case {
    double intercept;
    double slope;
    std::vector<double> xs;
  };
  const Case cases[] = {
      {2.0, 3.0, {0, 1, 2, 3}},
      {-1.5, 0.0, {-4, -3, -2, -1, 1, 2, 3, 4}},
      {10.0, 1.0, {0, 1, 2}},  // segment lengths 10, 11, 12 continue with 13 at x = 3
      {0.25, -0.5, {7, 11}},   // two samples are enough
  };
  for (const Case& c : cases) {
    SQVRegressionSums s;
    for (double x : c.xs) s.Add(x, c.intercept + c.slope * x);
    ASSERT_EQ(QVLinearRegression(&s, 2), 1);
    EXPECT_NEAR(s.slope, c.slope, 1e-12);
    EXPECT_NEAR(s.intercept, c.intercept, 1e-12);
  }
}

TEST(QVLinearRegression, NoisySamplesMatchTheLeastSquaresSolution) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(-5.0, 5.0);
  std::normal_distribution<double> noise(0.0, 0.3);
  SQVRegressionSums s;
  cv::Mat a(40, 2, CV_64F);
  cv::Mat b(40, 1, CV_64F);
  for (int i = 0; i < 40; ++i) {
    const double xi = x(rng);
    const double yi = 1.25 - 0.75 * xi + noise(rng);
    s.Add(xi, yi);
    a.at<double>(i, 0) = 1.0;
    a.at<double>(i, 1) = xi;
    b.at<double>(i) = yi;
  }
  cv::Mat oracle;
  ASSERT_TRUE(cv::solve(a, b, oracle, cv::DECOMP_SVD));
  ASSERT_EQ(QVLinearRegression(&s, 2), 1);
  EXPECT_NEAR(s.intercept, oracle.at<double>(0), 1e-10);
  EXPECT_NEAR(s.slope, oracle.at<double>(1), 1e-10);
}

TEST(QVLinearRegression, TooFewSamplesOrOneAbscissaGiveNoLine) {
  // Leftovers of an earlier fit must not pass for a result.
  SQVRegressionSums few;
  few.Add(1.0, 4.0);
  few.slope = 9.0;
  few.intercept = 9.0;
  EXPECT_EQ(QVLinearRegression(&few, 2), 0);
  EXPECT_EQ(few.slope, 0.0);
  EXPECT_EQ(few.intercept, 0.0);

  // Every sample at x = 3: the denominator vanishes.
  SQVRegressionSums degenerate;
  degenerate.Add(3.0, 1.0);
  degenerate.Add(3.0, 2.0);
  degenerate.Add(3.0, 4.0);
  degenerate.slope = 9.0;
  degenerate.intercept = 9.0;
  EXPECT_EQ(QVLinearRegression(&degenerate, 2), 0);
  EXPECT_EQ(degenerate.slope, 0.0);
  EXPECT_EQ(degenerate.intercept, 0.0);

  EXPECT_EQ(QVLinearRegression(nullptr, 0), 0);

  SQVRegressionSums none;
  EXPECT_EQ(QVLinearRegression(&none, 0), 0) << "no samples determine no line";
}

}  // namespace
