// The line fit and the absent-value fill the pose solvers share.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/records/optics/QVAbsentMapValues.h"
#include "core/records/optics/QVLineFit.h"

namespace {

TEST(QVLineFitTest, LinesAndRefusals) {
  SQVLineFit fit;
  for (const double x : {-2.0, 0.0, 1.0, 5.0}) fit.Add(x, 2.0 * x + 1.0);
  ASSERT_EQ(fit.Fit(4), 1);
  EXPECT_EQ(fit.bValid, 1);
  EXPECT_EQ(fit.bNotVertical, 1);
  EXPECT_NEAR(fit.a, 2.0, 1e-12);
  EXPECT_NEAR(fit.b, 1.0, 1e-12);
  EXPECT_EQ(fit.dirX, 1.0);
  EXPECT_NEAR(fit.dirY, 2.0, 1e-12);
  EXPECT_NEAR(fit.meanX, 1.0, 1e-12);
  EXPECT_NEAR(fit.meanY, 3.0, 1e-12);

  SQVLineFit vertical;
  for (const double y : {0.0, 1.0, 7.0}) vertical.Add(3.0, y);
  ASSERT_EQ(vertical.Fit(2), 1);
  EXPECT_EQ(vertical.bNotVertical, 0);
  EXPECT_EQ(vertical.dirX, 0.0);
  EXPECT_EQ(vertical.dirY, 1.0);

  EXPECT_EQ(fit.Fit(5), 0) << "fewer points than the minimum";
  EXPECT_EQ(fit.bValid, 0);
  EXPECT_EQ(fit.a, 0.0);
  SQVLineFit empty;
  EXPECT_EQ(empty.Fit(0), 0);
}

void MakeTypeSix(SQVImgBuffer& map, int32_t w, int32_t h) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(w, h, kQVImgFloatBGR, nullptr, 0, 0, 0, 0), 1);
  ASSERT_EQ(map.Create(&f, 1), 1);
}

float* Cell(SQVImgBuffer& m, int32_t x, int32_t y) {
  return reinterpret_cast<float*>(m.GetFrame(0)->pData + static_cast<size_t>(y) * m.fmt.BytPerLn) + 3 * x;
}

// Full passes over every cell, as the fill is defined.
void NaiveFill(std::vector<float>& v, int32_t w, int32_t h, float threshold, float flag) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        float* c = &v[3 * (static_cast<size_t>(y) * w + x)];
        if (!(c[2] <= threshold)) continue;
        int n = 0;
        double sx = 0, sy = 0;
        for (int32_t j = y - 1; j <= y + 1; ++j) {
          for (int32_t i = x - 1; i <= x + 1; ++i) {
            if (i < 0 || j < 0 || i >= w || j >= h || (i == x && j == y)) continue;
            const float* o = &v[3 * (static_cast<size_t>(j) * w + i)];
            if (o[2] > threshold) ++n, sx += o[0], sy += o[1];
          }
        }
        if (n < 2) continue;
        const float f[3] = {static_cast<float>(sx / n), static_cast<float>(sy / n), flag};
        if (std::memcmp(c, f, sizeof f) != 0) std::memcpy(c, f, sizeof f), changed = true;
      }
    }
  }
}

TEST(QVFillAbsentMapValuesTest, SameMapAsFullPasses) {
  struct Case {
    int32_t w, h;
    double density;
    float flag;
  } cases[] = {{37, 23, 0.05, 2.0f}, {64, 48, 0.01, 2.0f}, {5, 90, 0.2, 2.0f}, {31, 17, 0.1, 1.0f}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SQVImgBuffer map;
    MakeTypeSix(map, c.w, c.h);
    std::vector<float> naive(static_cast<size_t>(c.w) * c.h * 3, 0.0f);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int32_t y = 0; y < c.h; ++y) {
      for (int32_t x = 0; x < c.w; ++x) {
        if (u(rng) >= c.density) continue;
        const float v[3] = {static_cast<float>(u(rng) * 10), static_cast<float>(u(rng) * 10 - 5), 2.0f};
        std::memcpy(Cell(map, x, y), v, sizeof v);
        std::memcpy(&naive[3 * (static_cast<size_t>(y) * c.w + x)], v, sizeof v);
      }
    }
    ASSERT_EQ(QVFillAbsentMapValues(map, 1.5f, c.flag), 1);
    NaiveFill(naive, c.w, c.h, 1.5f, c.flag);
    int filled = 0;
    for (int32_t y = 0; y < c.h; ++y) {
      for (int32_t x = 0; x < c.w; ++x) {
        ASSERT_EQ(std::memcmp(Cell(map, x, y), &naive[3 * (static_cast<size_t>(y) * c.w + x)], 12), 0)
            << c.w << "x" << c.h << " at " << x << "," << y;
        filled += Cell(map, x, y)[2] == c.flag ? 1 : 0;
      }
    }
    EXPECT_GT(filled, 0);
  }
}

TEST(QVFillAbsentMapValuesTest, MeanOfTheMeasuredNeighbours) {
  SQVImgBuffer map;
  MakeTypeSix(map, 3, 3);
  const float a[3] = {1, 10, 2}, b[3] = {3, 30, 2};
  std::memcpy(Cell(map, 0, 0), a, sizeof a);
  std::memcpy(Cell(map, 2, 0), b, sizeof b);
  ASSERT_EQ(QVFillAbsentMapValues(map, 1.5f, 2.0f), 1);
  // (1, 0) sees both: the mean; the row below then fills from row 0.
  EXPECT_EQ(Cell(map, 1, 0)[0], 2.0f);
  EXPECT_EQ(Cell(map, 1, 0)[1], 20.0f);
  EXPECT_EQ(Cell(map, 1, 0)[2], 2.0f);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(Cell(map, x, y)[2], 2.0f) << x << "," << y;
  }
}

TEST(QVFillAbsentMapValuesTest, UnusableMaps) {
  SQVImgBuffer tiny;
  MakeTypeSix(tiny, 1, 5);
  EXPECT_EQ(QVFillAbsentMapValues(tiny, 1.5f, 2.0f), 0);
  SQVImgBuffer grey;
  SQVImgFormat f;
  ASSERT_EQ(f.Init(8, 8, kQVImgFloatGray, nullptr, 0, 0, 0, 0), 1);
  ASSERT_EQ(grey.Create(&f, 1), 1);
  EXPECT_EQ(QVFillAbsentMapValues(grey, 1.5f, 2.0f), 0);
  SQVImgBuffer none;
  EXPECT_EQ(QVFillAbsentMapValues(none, 1.5f, 2.0f), 0);
}

}  // namespace
