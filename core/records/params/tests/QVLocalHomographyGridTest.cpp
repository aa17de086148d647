// The local-homography correction map: ring collection, patch building with
// hypotheses and normals, rendering, and the progress it reports. Ground
// truth comes from known homographies and from planes seen by a virtual
// camera; OpenCV's fit serves as the oracle of the hypotheses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVLocalHomographyGrid.h"
#include "core/records/params/tests/QVPointImageTestSupport.h"
#include "core/runtime/pools/QVBandPool.h"

using qv_test::FillPointImage;
using qv_test::Homography;
using qv_test::kTruth;
using qv_test::MakePointImage;
using qv_test::PointAt;
using qv_test::Through;

namespace {

constexpr double kPi = std::numbers::pi;

SQVGeomCorrParam Options(int32_t hypotheses, int32_t stages, int32_t normals = 0, float maxAngle = 45.0f) {
  SQVGeomCorrParam p;
  SQVGeomCorrParam::Init(p);
  p.qHomoHypothesis = hypotheses;
  p.qStagePerSector = stages;
  p.bEraseBadSector = normals;
  p.maxAngleDiff = maxAngle;
  return p;
}

void MakeMap(SQVImgBuffer& map, int32_t width, int32_t height, uint32_t type = kQVImgFloatBGR) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(width, height, type, "map", 0, 0, 0, 0), 1);
  ASSERT_EQ(map.Create(&f, 1), 1);
  auto* p = reinterpret_cast<float*>(map.GetFrame(0)->pData);
  for (int32_t i = 0; i < f.BytPerBm / 4; ++i) p[i] = 7.0f;
}

float* Px(SQVImgBuffer& map, int32_t x, int32_t y) {
  return reinterpret_cast<float*>(map.GetFrame(0)->pData + static_cast<size_t>(y) * map.fmt.BytPerLn) +
         static_cast<size_t>(x) * map.fmt.ChnPerPx;
}

// A W x H point image whose interior spans the map with a margin, its
// Textures through texture.
void RegularImage(
    SQVImgBuffer& image, int32_t w, int32_t h,
    const std::function<void(double, double, double*, double*)>& texture,
    const std::function<bool(int32_t, int32_t)>& valid = [](int32_t, int32_t) { return true; }) {
  MakePointImage(image, w, h);
  FillPointImage(image, 0.04, 0.05, 0.92 / (w - 2), 0.9 / (h - 2), texture, valid);
}

// ---------------------------------------------------------------- rings

TEST(QVCollectRingPointsTest, RingsGrowRoundByRoundInTheirOrder) {
  using RC = std::pair<int32_t, int32_t>;
  struct Case {
    std::string name;
    int32_t rings, r0, r1, c0, c1;
    std::vector<RC> invalid;
    std::vector<RC> expected;
  };
  const std::vector<Case> cases = {
      {"two rounds in the middle",
       2,
       3,
       4,
       3,
       4,
       {},
       {{3, 3},
        {3, 4},
        {4, 3},
        {4, 4},  // the rectangle's rows
        {2, 2},
        {2, 3},
        {2, 4},
        {2, 5},
        {5, 2},
        {5, 3},
        {5, 4},
        {5, 5},  // top, bottom
        {3, 2},
        {4, 2},
        {3, 5},
        {4, 5}}},  // left, right
      {"sides stop at row 1 and the column limit",
       3,
       1,
       2,
       6,
       7,
       {},
       {{1, 6},
        {1, 7},
        {2, 6},
        {2, 7},  // round 1: top and right stop
        {3, 5},
        {3, 6},
        {3, 7},
        {1, 5},
        {2, 5},  // round 2: bottom, left
        {4, 4},
        {4, 5},
        {4, 6},
        {4, 7},
        {1, 4},
        {2, 4},
        {3, 4}}},
      {"invalid points are skipped",
       2,
       3,
       4,
       3,
       4,
       {{2, 3}, {4, 4}, {3, 5}},
       {{3, 3},
        {3, 4},
        {4, 3},
        {2, 2},
        {2, 4},
        {2, 5},
        {5, 2},
        {5, 3},
        {5, 4},
        {5, 5},
        {3, 2},
        {4, 2},
        {4, 5}}},
      {"a single row is taken once", 1, 4, 4, 2, 5, {}, {{4, 2}, {4, 3}, {4, 4}, {4, 5}}},
      {"every side stopped ends early", 50, 1, 2, 1, 2, {}, {}},
      {"no rounds", 0, 3, 4, 3, 4, {}, {}},
  };
  SQVImgBuffer image;
  MakePointImage(image, 8, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t g = 0; g < 8; ++g) {
      for (int32_t t = 0; t < 8; ++t) {
        SQVVCPoint& p = PointAt(image, g, t);
        p.Position = {static_cast<float>(t), static_cast<float>(g), 0.0f};
        p.fUse = kQVVCValid;
      }
    }
    for (const RC& rc : c.invalid) PointAt(image, rc.first, rc.second).fUse = 0;
    const SQVVCPoint* rows[8];
    for (int32_t g = 0; g < 8; ++g) rows[g] = &PointAt(image, g, 0);
    CQVArrayT<const SQVVCPoint*> list;
    ASSERT_EQ(QVCollectRingPoints(&list, c.rings, rows, c.r0, c.r1, c.c0, c.c1, 7, 7), 1);
    std::vector<RC> got;
    for (uint64_t i = 0; i < list.count; ++i) {
      got.emplace_back(static_cast<int32_t>(list[i]->Position.Y), static_cast<int32_t>(list[i]->Position.X));
    }
    if (c.name == "every side stopped ends early") {
      EXPECT_EQ(got.size(), 49u);  // the whole interior, each point once
      std::sort(got.begin(), got.end());
      EXPECT_EQ(std::unique(got.begin(), got.end()), got.end());
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }
  // Rectangles outside the interior or upside down are refused.
  const SQVVCPoint* rows[8];
  for (int32_t g = 0; g < 8; ++g) rows[g] = &PointAt(image, g, 0);
  CQVArrayT<const SQVVCPoint*> list;
  EXPECT_EQ(QVCollectRingPoints(&list, 1, rows, 0, 2, 1, 2, 7, 7), 0);
  EXPECT_EQ(QVCollectRingPoints(&list, 1, rows, 3, 2, 1, 2, 7, 7), 0);
  EXPECT_EQ(QVCollectRingPoints(&list, 1, rows, 1, 2, 1, 8, 7, 7), 0);
  EXPECT_EQ(QVCollectRingPoints(&list, 1, nullptr, 1, 2, 1, 2, 7, 7), 0);
}

// ---------------------------------------------------------------- build

TEST(QVLocalHomographyGridTest, BuildRefusesBadInputAndKeepsTheGrid) {
  struct Case {
    std::string name;
    int32_t mapW, mapH;
    SQVGeomCorrParam param;
    std::function<void(SQVImgBuffer&)> spoil;
  };
  const auto keep = [](SQVImgBuffer&) {};
  const std::vector<Case> cases = {
      {"map width 0", 0, 100, Options(1, 2), keep},
      {"map height negative", 160, -1, Options(1, 2), keep},
      {"no hypothesis", 160, 100, Options(0, 2), keep},
      {"no ring", 160, 100, Options(1, 0), keep},
      {"not a point image", 160, 100, Options(1, 2),
       [](SQVImgBuffer& i) {
         SQVImgFormat f;
         f.Init(6, 5, kQVImgFloatBGR, nullptr, 0, 0, 0, 0);
         i.Create(&f, 1);
       }},
      {"an empty buffer", 160, 100, Options(1, 2), [](SQVImgBuffer& i) { i.Free(); }},
      {"one row of points", 160, 100, Options(1, 2),
       [](SQVImgBuffer& i) { RegularImage(i, 6, 1, Through(kTruth)); }},
      {"a frame shorter than its format", 160, 100, Options(1, 2),
       [](SQVImgBuffer& i) { i.GetFrame(0)->qBytes -= 52; }},
  };
  SQVLocalHomographyGrid grid;
  {
    SQVImgBuffer image;
    RegularImage(image, 6, 5, Through(kTruth));
    ASSERT_EQ(grid.Build(&image, 160, 100, Options(1, 2), 1.0f, 1.0f, nullptr), 1);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVImgBuffer image;
    RegularImage(image, 6, 5, Through(kTruth));
    c.spoil(image);
    EXPECT_EQ(grid.Build(&image, c.mapW, c.mapH, c.param, 1.0f, 1.0f, nullptr), 0);
    EXPECT_EQ(grid.bFilled, 1);
    EXPECT_EQ(grid.qCols, 6);
    EXPECT_EQ(grid.qRows, 5);
    EXPECT_EQ(grid.mapW, 160);
  }
  EXPECT_EQ(grid.Build(nullptr, 160, 100, Options(1, 2), 1.0f, 1.0f, nullptr), 0);
  grid.Clear();
  EXPECT_EQ(grid.bFilled, 0);
  EXPECT_EQ(grid.patches.pData, nullptr);
  EXPECT_EQ(grid.Patch(0, 0), nullptr);
  grid.Release();
}

// Every pixel belongs to exactly one patch, also when the grid lines lie
// outside the map, out of order or are not numbers.
TEST(QVLocalHomographyGridTest, PatchRangesCoverTheMapOnce) {
  struct Case {
    std::string name;
    double x0, dx;
    std::function<void(SQVImgBuffer&)> change;
  };
  const std::vector<Case> cases = {
      {"inside the map", 0.04, 0.92 / 8, [](SQVImgBuffer&) {}},
      {"beyond both edges", -0.3, 0.2, [](SQVImgBuffer&) {}},
      {"out of order and not a number", 0.04, 0.1,
       [](SQVImgBuffer& i) {
         PointAt(i, 1, 3).Position.X = 0.9f;
         PointAt(i, 1, 5).Position.X = std::nanf("");
         PointAt(i, 4, 1).Position.Y = -1e30f;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVImgBuffer image;
    MakePointImage(image, 10, 7);
    FillPointImage(image, c.x0, 0.05, c.dx, 0.15, Through(kTruth), [](int32_t, int32_t) { return true; });
    c.change(image);
    SQVLocalHomographyGrid grid;
    ASSERT_EQ(grid.Build(&image, 200, 120, Options(1, 2), 1.0f, 1.0f, nullptr), 1);
    std::vector<int> hits(200 * 120, 0);
    for (int32_t r = 0; r < grid.qRows; ++r) {
      for (int32_t col = 0; col < grid.qCols; ++col) {
        const SQVHomographyPatch* p = grid.Patch(r, col);
        ASSERT_GE(p->x0, 0);
        ASSERT_LE(p->x1, 200);
        ASSERT_GE(p->y0, 0);
        ASSERT_LE(p->y1, 120);
        for (int32_t y = p->y0; y < p->y1; ++y) {
          for (int32_t x = p->x0; x < p->x1; ++x) ++hits[static_cast<size_t>(y) * 200 + x];
        }
      }
    }
    for (int h : hits) ASSERT_EQ(h, 1);
    SQVImgBuffer map;
    MakeMap(map, 200, 120);
    EXPECT_EQ(grid.RenderMap(&map, 1, 1.0f, 0, nullptr), 1);
  }
}

// The patches' corners as the oracle sees them: the valid points of the
// rectangle grown by rings - 1 around the cell, fitted by OpenCV.
cv::Mat OracleFit(SQVImgBuffer& image, int32_t m, int32_t j, int32_t rings) {
  std::vector<cv::Point2f> from;
  std::vector<cv::Point2f> to;
  for (int32_t g = std::max(1, m - rings + 1); g <= std::min(image.fmt.Height - 1, m + rings); ++g) {
    for (int32_t t = std::max(1, j - rings + 1); t <= std::min(image.fmt.Width - 1, j + rings); ++t) {
      const SQVVCPoint& p = PointAt(image, g, t);
      if ((p.fUse & kQVVCValid) == 0) continue;
      from.emplace_back(p.Position.X, p.Position.Y);
      to.emplace_back(p.Texture.X, p.Texture.Y);
    }
  }
  return cv::findHomography(from, to, 0, 3.0);
}

// The cost of a hypothesis, computed as the comparison of hypotheses states.
double OracleCost(SQVImgBuffer& image, int32_t m, int32_t j, const cv::Mat& h, double sx, double sy) {
  const SQVVCPoint* c[4] = {&PointAt(image, m, j), &PointAt(image, m, j + 1), &PointAt(image, m + 1, j),
                            &PointAt(image, m + 1, j + 1)};
  cv::Point2d want[4];
  cv::Point2d got[4];
  for (int i = 0; i < 4; ++i) {
    want[i] = {c[i]->Texture.X * sx, c[i]->Texture.Y * sy};
    const cv::Vec3d p = cv::Matx33d(h) * cv::Vec3d(c[i]->Position.X, c[i]->Position.Y, 1.0);
    got[i] = {p[0] / p[2] * sx, p[1] / p[2] * sy};
  }
  auto shape = [](const cv::Point2d* q, double out[6]) {
    const cv::Point2d centroid = (q[0] + q[1] + q[2] + q[3]) / 4.0;
    out[0] = centroid.x;
    out[1] = centroid.y;
    out[2] = cv::norm(q[3] - centroid);
    out[3] = cv::norm(q[0] - q[1]);
    out[4] = cv::norm(q[2] - q[3]);
    out[5] = cv::norm(q[0] - q[2]);
    return cv::norm(q[1] - q[3]);
  };
  double a[6];
  double b[6];
  const double rightA = shape(want, a);
  const double rightB = shape(got, b);
  return std::fabs(a[2] - b[2]) + std::fabs(a[3] - b[3]) + std::fabs(a[4] - b[4]) + std::fabs(a[5] - b[5]) +
         std::fabs(rightA - rightB) + 8.0 * std::hypot(a[0] - b[0], a[1] - b[1]);
}

TEST(QVLocalHomographyGridTest, TheHypothesisWithTheLowerCostWins) {
  constexpr int32_t kM = 6;
  constexpr int32_t kJ = 6;
  // Texture offsets of the points at Chebyshev distance ring from the cell
  // (ring 1: the cell's own corners), pushed away from the cell's centre.
  auto distorted = [](int32_t ring) {
    return [ring](double x, double y, double* u, double* v) {
      kTruth.Apply(x, y, u, v);
      const int32_t t = static_cast<int32_t>(std::lround((x - 0.04) / (0.92 / 12))) + 1;
      const int32_t g = static_cast<int32_t>(std::lround((y - 0.05) / (0.9 / 12))) + 1;
      const int32_t dist = std::max(std::max(kM - g, g - (kM + 1)), std::max(kJ - t, t - (kJ + 1))) + 1;
      if (dist != ring) return;
      *u += 0.004 * (t - (kJ + 0.5));
      *v += 0.004 * (g - (kM + 0.5));
    };
  };
  const double sx = 1920.0;
  const double sy = 1200.0;
  std::vector<int32_t> winners;
  for (const int32_t ring : {2, 3}) {
    SCOPED_TRACE("distorted ring " + std::to_string(ring));
    SQVImgBuffer image;
    RegularImage(image, 14, 14, distorted(ring));
    SQVLocalHomographyGrid grid;
    ASSERT_EQ(
        grid.Build(&image, 320, 200, Options(2, 2), static_cast<float>(sx), static_cast<float>(sy), nullptr),
        1);
    const cv::Mat h0 = OracleFit(image, kM, kJ, 2);
    const cv::Mat h1 = OracleFit(image, kM, kJ, 3);
    const double cost0 = OracleCost(image, kM, kJ, h0, sx, sy);
    const double cost1 = OracleCost(image, kM, kJ, h1, sx, sy);
    ASSERT_GT(std::fabs(cost0 - cost1), 1e-3);
    const int32_t expected = cost1 < cost0 ? 1 : 0;
    const SQVHomographyPatch* p = grid.Patch(kM, kJ);
    ASSERT_EQ(p->bValid, 1);
    EXPECT_EQ(p->iHypothesis, expected);
    const cv::Mat& chosen = expected == 0 ? h0 : h1;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(p->H[i], chosen.at<double>(i / 3, i % 3), 1e-4) << i;
    winners.push_back(expected);
  }
  // The two distortions make different hypotheses win.
  EXPECT_NE(winners[0], winners[1]);

  // One hypothesis: the first fit is taken as it is.
  SQVImgBuffer image;
  RegularImage(image, 14, 14, distorted(2));
  SQVLocalHomographyGrid grid;
  ASSERT_EQ(grid.Build(&image, 320, 200, Options(1, 3), 1.0f, 1.0f, nullptr), 1);
  const cv::Mat h = OracleFit(image, kM, kJ, 3);
  const SQVHomographyPatch* p = grid.Patch(kM, kJ);
  EXPECT_EQ(p->iHypothesis, 0);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(p->H[i], h.at<double>(i / 3, i % 3), 1e-4) << i;
  // Centre and radius of the cell.
  const float cx = (PointAt(image, kM, kJ).Position.X + PointAt(image, kM, kJ + 1).Position.X) / 2.0f;
  EXPECT_NEAR(p->cx, cx, 1e-6);
  EXPECT_NEAR(p->radius, std::hypot(0.92 / 12, 0.9 / 12) / 2.0, 1e-6);
  EXPECT_EQ(p->normal[2], 1.0f);
}

// ---------------------------------------------------------------- render

// Every pixel of the map against truth(x / width, y / height).
void ExpectMapFollows(SQVImgBuffer& map, const Homography& truth, double tolerance) {
  for (int32_t y = 0; y < map.fmt.Height; ++y) {
    for (int32_t x = 0; x < map.fmt.Width; ++x) {
      const float* p = Px(map, x, y);
      double u = 0.0;
      double v = 0.0;
      truth.Apply(static_cast<double>(x) / map.fmt.Width, static_cast<double>(y) / map.fmt.Height, &u, &v);
      ASSERT_NEAR(p[0], u, tolerance) << x << "," << y;
      ASSERT_NEAR(p[1], v, tolerance) << x << "," << y;
      ASSERT_EQ(p[2], 1.0f) << x << "," << y;
    }
  }
}

TEST(QVLocalHomographyGridTest, OneGlobalHomographyIsRenderedAtEveryPixel) {
  struct Case {
    std::string name;
    SQVGeomCorrParam param;
    int32_t a;
    float s;
    int32_t threads;
  };
  const std::vector<Case> cases = {
      {"one hypothesis, a = 1", Options(1, 2), 1, 1.0f, 0},
      {"three hypotheses, a = 2, narrow weights", Options(3, 1), 2, 0.4f, 0},
      {"normals and their filter, a = 3", Options(2, 2, 1, 10.0f), 3, 2.0f, 0},
      {"rows over four band threads", Options(1, 2), 2, 1.0f, 4},
  };
  SQVImgBuffer image;
  RegularImage(image, 12, 9, Through(kTruth));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVLocalHomographyGrid grid;
    ASSERT_EQ(grid.Build(&image, 240, 150, c.param, 1920.0f, 1200.0f, nullptr), 1);
    SQVBandPool pool;
    if (c.threads > 0) {
      ASSERT_EQ(pool.Start(c.threads, 5000), 1);
    }
    SQVImgBuffer map;
    MakeMap(map, 240, 150);
    ASSERT_EQ(grid.RenderMap(&map, c.a, c.s, 0, nullptr, c.threads > 0 ? &pool : nullptr), 1);
    ExpectMapFollows(map, kTruth, 1e-5);
  }
}

TEST(QVLocalHomographyGridTest, BandsRenderExactlyWhatOneThreadRenders) {
  // A surface no single homography describes, so that every patch differs.
  const auto wavy = [](double x, double y, double* u, double* v) {
    *u = x + 0.03 * std::sin(7.0 * y);
    *v = y + 0.02 * std::cos(5.0 * x) + 0.1 * x * y;
  };
  SQVImgBuffer image;
  RegularImage(image, 15, 11, wavy);
  SQVLocalHomographyGrid grid;
  ASSERT_EQ(grid.Build(&image, 300, 190, Options(2, 2), 1.0f, 1.0f, nullptr), 1);
  SQVImgBuffer single;
  MakeMap(single, 300, 190);
  ASSERT_EQ(grid.RenderMap(&single, 2, 1.0f, 1, nullptr), 1);
  for (const int32_t threads : {2, 3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    SQVBandPool pool;
    ASSERT_EQ(pool.Start(threads, 5000), 1);
    SQVImgBuffer banded;
    MakeMap(banded, 300, 190);
    ASSERT_EQ(grid.RenderMap(&banded, 2, 1.0f, 1, nullptr, &pool), 1);
    EXPECT_EQ(std::memcmp(single.GetFrame(0)->pData, banded.GetFrame(0)->pData, single.fmt.BytPerBm), 0);
  }
}

TEST(QVLocalHomographyGridTest, WithoutValidPatchesEveryPixelIsZero) {
  SQVImgBuffer image;
  RegularImage(image, 8, 6, Through(kTruth), [](int32_t, int32_t) { return false; });
  SQVLocalHomographyGrid grid;
  ASSERT_EQ(grid.Build(&image, 80, 50, Options(1, 2), 1.0f, 1.0f, nullptr), 1);
  for (int32_t r = 0; r < grid.qRows; ++r) {
    for (int32_t c = 0; c < grid.qCols; ++c) EXPECT_EQ(grid.Patch(r, c)->bValid, 0);
  }
  SQVImgBuffer map;
  MakeMap(map, 80, 50, kQVImgFloatBGRA);
  ASSERT_EQ(grid.RenderMap(&map, 2, 1.0f, 0, nullptr), 1);
  for (int32_t y = 0; y < 50; ++y) {
    for (int32_t x = 0; x < 80; ++x) {
      const float* p = Px(map, x, y);
      ASSERT_EQ(p[0], 0.0f);
      ASSERT_EQ(p[1], 0.0f);
      ASSERT_EQ(p[2], 0.0f);
      ASSERT_EQ(p[3], 7.0f);  // channels past the third are left alone
    }
  }
}

// A built grid whose valid patches all get the matrix h.
void SetAllMatrices(SQVLocalHomographyGrid& grid, const float (&h)[9]) {
  for (int32_t r = 0; r < grid.qRows; ++r) {
    for (int32_t c = 0; c < grid.qCols; ++c) {
      SQVHomographyPatch* p = grid.Patch(r, c);
      if (p->bValid != 0) std::copy(h, h + 9, p->H);
    }
  }
}

// Every patch predicts the pixel's own place, one patch that place moved by
// 1 in x: exactly the pixels of the patches within a of it see the move.
TEST(QVLocalHomographyGridTest, ThePixelsOfAPatchBlendThePatchesWithinA) {
  constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  constexpr float kMoved[9] = {1, 0, 1, 0, 1, 0, 0, 0, 1};
  SQVImgBuffer image;
  RegularImage(image, 12, 9, Through(kTruth));
  SQVLocalHomographyGrid grid;
  ASSERT_EQ(grid.Build(&image, 240, 150, Options(1, 2), 1.0f, 1.0f, nullptr), 1);
  SetAllMatrices(grid, kIdentity);
  std::copy(kMoved, kMoved + 9, grid.Patch(4, 5)->H);
  for (const int32_t a : {1, 2, 4}) {
    SCOPED_TRACE("a = " + std::to_string(a));
    SQVImgBuffer map;
    MakeMap(map, 240, 150);
    ASSERT_EQ(grid.RenderMap(&map, a, 2.0f, 0, nullptr), 1);
    for (int32_t r = 0; r < grid.qRows; ++r) {
      for (int32_t c = 0; c < grid.qCols; ++c) {
        const SQVHomographyPatch* p = grid.Patch(r, c);
        const bool within = std::abs(r - 4) <= a && std::abs(c - 5) <= a;
        for (int32_t y = p->y0; y < p->y1; ++y) {
          for (int32_t x = p->x0; x < p->x1; ++x) {
            const double moved = Px(map, x, y)[0] - static_cast<double>(x) / 240.0;
            if (within) {
              ASSERT_GT(moved, 1e-6) << r << "," << c;
            } else {
              ASSERT_LT(std::fabs(moved), 1e-6) << r << "," << c;
            }
          }
        }
      }
    }
  }
}

TEST(QVLocalHomographyGridTest, TheClipSwitchDropsResultsOutsideTheUnitSquare) {
  struct Case {
    std::string name;
    float h[9];
    int32_t clip;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"x = 1.0 clipped", {0, 0, 1, 0, 1, 0, 0, 0, 1}, 1, false},
      {"x = 1.0 kept without the switch", {0, 0, 1, 0, 1, 0, 0, 0, 1}, 0, true},
      {"x = 0.0 kept", {0, 0, 0, 0, 1, 0, 0, 0, 1}, 1, true},
      {"y below 0 clipped", {1, 0, 0, 0, 1, -2, 0, 0, 1}, 1, false},
  };
  SQVImgBuffer image;
  RegularImage(image, 8, 6, Through(kTruth));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVLocalHomographyGrid grid;
    ASSERT_EQ(grid.Build(&image, 80, 50, Options(1, 2), 1.0f, 1.0f, nullptr), 1);
    SetAllMatrices(grid, c.h);
    SQVImgBuffer map;
    MakeMap(map, 80, 50);
    ASSERT_EQ(grid.RenderMap(&map, 1, 1.0f, c.clip, nullptr), 1);
    for (int32_t y = 0; y < 50; ++y) {
      for (int32_t x = 0; x < 80; ++x) {
        const float* p = Px(map, x, y);
        const double u = static_cast<double>(x) / 80.0;
        const double v = static_cast<double>(y) / 50.0;
        const double wantX = c.h[0] * u + c.h[2];
        const double wantY = v + c.h[5];
        if (c.kept) {
          ASSERT_NEAR(p[0], wantX, 1e-6);
          ASSERT_NEAR(p[1], wantY, 1e-6);
          ASSERT_EQ(p[2], 1.0f);
        } else {
          ASSERT_EQ(p[0], 0.0f);
          ASSERT_EQ(p[1], 0.0f);
          ASSERT_EQ(p[2], 0.0f);
        }
      }
    }
  }
}

TEST(QVLocalHomographyGridTest, MapsThatDoNotFitAreRefusedUntouched) {
  struct Case {
    std::string name;
    int32_t w, h;
    uint32_t type;
    int32_t a;
    std::function<void(SQVImgBuffer&)> spoil;
  };
  const auto keep = [](SQVImgBuffer&) {};
  const std::vector<Case> cases = {
      {"one column more", 81, 50, kQVImgFloatBGR, 1, keep},
      {"one row fewer", 80, 49, kQVImgFloatBGR, 1, keep},
      {"8-bit pixels", 80, 50, kQVImgBGR, 1, keep},
      {"two float channels", 80, 50, kQVImgFloatRG, 1, keep},
      {"a = 0", 80, 50, kQVImgFloatBGR, 0, keep},
      {"a frame shorter than its format", 80, 50, kQVImgFloatBGR, 1,
       [](SQVImgBuffer& m) { m.GetFrame(0)->qBytes -= 4; }},
  };
  SQVImgBuffer image;
  RegularImage(image, 8, 6, Through(kTruth));
  SQVLocalHomographyGrid grid;
  ASSERT_EQ(grid.Build(&image, 80, 50, Options(1, 2), 1.0f, 1.0f, nullptr), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVImgBuffer map;
    MakeMap(map, c.w, c.h, c.type);
    c.spoil(map);
    const std::vector<uint8_t> before(map.GetFrame(0)->pData,
                                      map.GetFrame(0)->pData + map.GetFrame(0)->qBytes);
    EXPECT_EQ(grid.RenderMap(&map, c.a, 1.0f, 0, nullptr), 0);
    EXPECT_EQ(std::memcmp(before.data(), map.GetFrame(0)->pData, before.size()), 0);
  }
  SQVImgBuffer map;
  MakeMap(map, 80, 50);
  EXPECT_EQ(grid.RenderMap(nullptr, 1, 1.0f, 0, nullptr), 0);
  SQVLocalHomographyGrid empty;
  EXPECT_EQ(empty.RenderMap(&map, 1, 1.0f, 0, nullptr), 0);
}

// ---------------------------------------------------------------- progress

std::vector<std::pair<int32_t, int32_t>>& Reports() {
  static std::vector<std::pair<int32_t, int32_t>> reports;
  return reports;
}

int RecordReport(const SQVProgressRecord& record, const char16_t*) {
  Reports().emplace_back(record.iTarget, record.qStepsToAdd);
  return 1;
}

TEST(QVLocalHomographyGridTest, ProgressReachesTheReporterInSteps) {
  const QVProgressReporter previous = QVSetProgressReporter(&RecordReport);
  CQVDataSet* const dataSet = reinterpret_cast<CQVDataSet*>(&Reports());  // only passed on, never used
  SQVImgBuffer image;
  RegularImage(image, 12, 9, Through(kTruth));
  SQVLocalHomographyGrid grid;
  SQVProgressRecord progress{dataSet, 3, 7, 0, 4};
  Reports().clear();
  ASSERT_EQ(grid.Build(&image, 240, 150, Options(1, 2), 1.0f, 1.0f, &progress), 1);
  EXPECT_EQ(Reports(), (std::vector<std::pair<int32_t, int32_t>>{{3, 7}}));
  EXPECT_EQ(progress.qStepsToAdd, 0);

  SQVImgBuffer map;
  MakeMap(map, 240, 150);
  for (const int32_t divisor : {4, 9, 20}) {
    SCOPED_TRACE("divisor " + std::to_string(divisor));
    Reports().clear();
    progress.divisor = divisor;
    ASSERT_EQ(grid.RenderMap(&map, 1, 1.0f, 0, &progress), 1);
    int32_t total = 0;
    for (const auto& [target, steps] : Reports()) {
      EXPECT_EQ(target, 3);
      EXPECT_GT(steps, 0);
      total += steps;
    }
    EXPECT_EQ(total, divisor);
    EXPECT_LE(Reports().size(), static_cast<size_t>(std::min(divisor, grid.qRows)));
  }
  // Nothing without a data set, a target or steps.
  for (SQVProgressRecord silent :
       {SQVProgressRecord{nullptr, 3, 7, 0, 4}, SQVProgressRecord{dataSet, -1, 7, 0, 4},
        SQVProgressRecord{dataSet, 3, 0, 0, 4}}) {
    Reports().clear();
    ASSERT_EQ(grid.Build(&image, 240, 150, Options(1, 2), 1.0f, 1.0f, &silent), 1);
    ASSERT_EQ(grid.RenderMap(&map, 1, 1.0f, 0, &silent), 1);
    EXPECT_TRUE(Reports().empty());
  }
  QVSetProgressReporter(nullptr);
  SQVProgressRecord pending{dataSet, 3, 7, 5, 4};
  EXPECT_EQ(QVReportProgress(&pending, nullptr), 0);
  EXPECT_EQ(pending.qStepsToAdd, 5);
  QVSetProgressReporter(previous);
}

TEST(QVProgressReportTest, RoundFractionMovesAwayFromZeroPastTheTolerance) {
  struct Case {
    double value;
    double tolerance;
    int32_t expected;
  };
  const Case cases[] = {{2.85, 0.8, 3},  {2.8, 0.8, 2},         {2.5, 0.8, 2}, {-2.85, 0.8, -3},
                        {-2.5, 0.8, -2}, {0.0, 0.8, 0},         {3.0, 0.0, 3}, {3.01, 0.0, 4},
                        {1e12, 0.8, 0},  {std::nan(""), 0.8, 0}};
  for (const Case& c : cases) EXPECT_EQ(QVRoundFraction(c.value, c.tolerance), c.expected) << c.value;
}

// ---------------------------------------------------------------- normals

// Unit normal after yaw about y, then pitch about x, of (0, 0, 1); the
// in-plane axes turned the same way.
struct Pose {
  cv::Matx33d r;
  explicit Pose(double yawDeg, double pitchDeg) {
    const double y = yawDeg * kPi / 180.0;
    const double p = pitchDeg * kPi / 180.0;
    const cv::Matx33d ry(std::cos(y), 0, std::sin(y), 0, 1, 0, -std::sin(y), 0, std::cos(y));
    const cv::Matx33d rx(1, 0, 0, 0, std::cos(p), -std::sin(p), 0, std::sin(p), std::cos(p));
    r = ry * rx;
  }
  cv::Vec3d Normal() const { return r * cv::Vec3d(0, 0, 1); }
  // Texture x runs along the plane's x axis, texture y down its y axis.
  cv::Vec3d At(const cv::Vec3d& origin, double bx, double by) const {
    return origin + r * cv::Vec3d(bx, -by, 0);
  }
};

// The place of a 3-D point on the virtual camera's map (view angle 90
// degrees, so the map's half-width at depth z is z).
cv::Point2d ToMap(const cv::Vec3d& p, double aspect) {
  return {(p[0] / p[2] + 1.0) / 2.0, (1.0 - p[1] / p[2] * aspect) / 2.0};
}

double AngleBetween(const float n[3], const cv::Vec3d& truth) {
  const double dot = (n[0] * truth[0] + n[1] * truth[1] + n[2] * truth[2]) /
                     std::sqrt(double{n[0]} * n[0] + double{n[1]} * n[1] + double{n[2]} * n[2]);
  return std::acos(std::min(1.0, dot));
}

TEST(QVEstimatePatchNormalTest, AQuadOfAKnownPlaneGivesItsNormal) {
  struct Case {
    std::string name;
    double yaw, pitch, aspect, ratio;
  };
  const std::vector<Case> cases = {
      {"facing the camera", 0, 0, 1.6, 1.6},
      {"turned 30 degrees", 30, 0, 1.6, 1.6},
      {"tilted -25 degrees", 0, -25, 1.0, 1.0},
      {"turned and tilted", -40, 20, 1.25, 1.5},
      {"steep", 55, 35, 1.6, 0.8},
  };
  SQVGeomCorrParam options;
  SQVGeomCorrParam::Init(options);
  const double d2 = options.unnamed3;
  // An irregular quad in texture units.
  const float texture[8] = {0.30f, 0.40f, 0.36f, 0.41f, 0.31f, 0.47f, 0.37f, 0.49f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pose pose(c.yaw, c.pitch);
    const cv::Vec3d origin(3.0, -2.0, 40.0);
    float position[8];
    for (int i = 0; i < 4; ++i) {
      const double bx = (texture[2 * i] - texture[0]) * d2;
      const double by = (texture[2 * i + 1] - texture[1]) * d2 / c.ratio;
      const cv::Point2d m = ToMap(pose.At(origin, bx, by), c.aspect);
      position[2 * i] = static_cast<float>(m.x);
      position[2 * i + 1] = static_cast<float>(m.y);
    }
    float normal[3] = {};
    ASSERT_EQ(QVEstimatePatchNormal(normal, position, texture, c.aspect, c.ratio, options), 1);
    EXPECT_LT(AngleBetween(normal, pose.Normal()), 1e-3);
    EXPECT_NEAR(std::hypot(normal[0], normal[1], normal[2]), 1.0, 1e-6);
  }
}

TEST(QVEstimatePatchNormalTest, DegenerateQuadsAndSettingsGiveNoNormal) {
  struct Case {
    std::string name;
    float position[8];
    float texture[8];
    double aspect, ratio, d2;
    int expected;
  };
  const float square[8] = {0.4f, 0.4f, 0.5f, 0.4f, 0.4f, 0.5f, 0.5f, 0.5f};
  auto make = [&](std::string name, const float* pos, const float* tex, double aspect, double ratio,
                  double d2, int expected) {
    Case c{std::move(name), {}, {}, aspect, ratio, d2, expected};
    std::copy(pos, pos + 8, c.position);
    std::copy(tex, tex + 8, c.texture);
    return c;
  };
  const float collapsed[8] = {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.5f, 0.5f, 0.5f};
  const float parallel[8] = {0.0f, 0.0f, 0.01f, 0.0f, 0.02f, 0.01f, 0.01f, 0.01f};
  const float crossingOutside[8] = {0.4f, 0.4f, 0.6f, 0.4f, 0.8f, 0.45f, 0.5f, 0.5f};
  const std::vector<Case> cases = {
      make("ratio 0", square, square, 1.6, 0.0, 100.0, 0),
      make("aspect 0", square, square, 0.0, 1.0, 100.0, 0),
      make("second distance 0", square, square, 1.6, 1.0, 0.0, 0),
      make("two texture corners at one place", square, collapsed, 1.6, 1.0, 100.0, 0),
      make("texture diagonals that do not cross", square, parallel, 1.6, 1.0, 100.0, 0),
      make("map diagonals crossing outside the corners", crossingOutside, square, 1.6, 1.0, 100.0, -1),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVGeomCorrParam options;
    SQVGeomCorrParam::Init(options);
    options.unnamed3 = c.d2;
    float normal[3] = {9.0f, 9.0f, 9.0f};
    EXPECT_EQ(QVEstimatePatchNormal(normal, c.position, c.texture, c.aspect, c.ratio, options), c.expected);
    EXPECT_EQ(normal[0], 9.0f);
  }
}

TEST(QVPatchNormalAnglesTest, FlatAndKinkedFields) {
  // 3 x 4 patches; column 0 faces the camera, the others are turned by 30
  // degrees about y: a kink between columns 0 and 1.
  const double turn = 30.0 * kPi / 180.0;
  SQVHomographyPatch patches[3][4] = {};
  SQVHomographyPatch* rows[3] = {patches[0], patches[1], patches[2]};
  auto setUp = [&](bool kinked) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) {
        SQVHomographyPatch& p = patches[r][c];
        p.bValid = 1;
        const bool turned = kinked && c > 0;
        p.normal[0] = turned ? static_cast<float>(std::sin(turn)) : 0.0f;
        p.normal[1] = 0.0f;
        p.normal[2] = turned ? static_cast<float>(std::cos(turn)) : 1.0f;
      }
    }
  };
  struct Case {
    std::string name;
    bool kinked;
    int32_t row, col;
    std::vector<std::pair<int, int>> invalid;
    int expected;
    double mean, max;  // degrees
  };
  const std::vector<Case> cases = {
      {"flat", false, 1, 1, {}, 1, 0.0, 0.0},
      {"at the kink: 3 of 8 neighbours across", true, 1, 1, {}, 1, 30.0 * 3 / 8, 30.0},
      {"corner at the kink: 2 of 3 across", true, 0, 0, {}, 1, 20.0, 30.0},
      {"away from the kink", true, 1, 3, {}, 1, 0.0, 0.0},
      {"invalid neighbours do not count", true, 1, 1, {{0, 0}, {2, 0}}, 1, 30.0 / 6, 30.0},
      {"no valid neighbour", true, 0, 3, {{0, 2}, {1, 2}, {1, 3}}, 0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUp(c.kinked);
    for (const auto& [r, col] : c.invalid) patches[r][col].bValid = 0;
    float mean = -1.0f;
    float max = -1.0f;
    EXPECT_EQ(QVPatchNormalAngles(&mean, &max, c.col, c.row, rows, 3, 2), c.expected);
    EXPECT_NEAR(mean, c.mean * kPi / 180.0, 1e-5);
    EXPECT_NEAR(max, c.max * kPi / 180.0, 1e-5);
  }
}

// A point image of a surface seen by the virtual camera: texture place (x,
// y) of the surface lies at surface(x, y) in 3-D; the point's Position is
// where the camera sees it on a map of the given aspect.
void SurfaceImage(SQVImgBuffer& image, int32_t w, int32_t h, double aspect,
                  const std::function<cv::Vec3d(double, double)>& surface) {
  MakePointImage(image, w, h);
  for (int32_t g = 1; g < h; ++g) {
    for (int32_t t = 1; t < w; ++t) {
      const double x = 0.1 + 0.8 * (t - 1) / (w - 2);
      const double y = 0.1 + 0.8 * (g - 1) / (h - 2);
      const cv::Point2d m = ToMap(surface(x, y), aspect);
      SQVVCPoint& p = PointAt(image, g, t);
      p.fUse = kQVVCValid;
      p.Position = {static_cast<float>(m.x), static_cast<float>(m.y), 0.0f};
      p.Texture = {static_cast<float>(x), static_cast<float>(y), 0.0f};
    }
  }
}

TEST(QVLocalHomographyGridTest, PatchNormalsFollowTheSurfaceAndAFoldIsDropped) {
  // Map 320 x 200 (aspect 1.6); textures scaled by 1920 x 1200 (ratio 1.6).
  constexpr double kAspect = 1.6;
  constexpr double kRatio = 1.6;
  const double d2 = 100.0;
  const Pose plane(25, -15);
  const cv::Vec3d origin(-40.0, 25.0, 120.0);
  SQVImgBuffer flat;
  SurfaceImage(flat, 12, 10, kAspect,
               [&](double x, double y) { return plane.At(origin, x * d2, y * d2 / kRatio); });
  SQVLocalHomographyGrid grid;
  ASSERT_EQ(grid.Build(&flat, 320, 200, Options(1, 2, 1, 5.0f), 1920.0f, 1200.0f, nullptr), 1);
  int32_t valid = 0;
  for (int32_t r = 0; r < grid.qRows; ++r) {
    for (int32_t c = 0; c < grid.qCols; ++c) {
      const SQVHomographyPatch* p = grid.Patch(r, c);
      const bool inner = r >= 1 && r <= grid.qRows - 2 && c >= 1 && c <= grid.qCols - 2;
      EXPECT_EQ(p->bValid, inner ? 1 : 0) << r << "," << c;
      EXPECT_EQ(p->tState, inner ? kQVPatchNormalChecked : 0);
      if (!inner) continue;
      ++valid;
      EXPECT_LT(AngleBetween(p->normal, plane.Normal()), 1e-3) << r << "," << c;
      EXPECT_LT(p->angleMax, 1e-3);
    }
  }
  EXPECT_EQ(valid, 10 * 8);

  // Folded by 70 degrees at texture x = 0.5: the patches at the fold see
  // neighbours across it and are dropped with a 20 degree limit; none is
  // dropped without a limit.
  const Pose second(25 + 70, -15);
  const cv::Vec3d fold = plane.At(origin, 0.5 * d2, 0.0);
  const auto folded = [&](double x, double y) {
    return x <= 0.5 ? plane.At(origin, x * d2, y * d2 / kRatio)
                    : second.At(fold, (x - 0.5) * d2, y * d2 / kRatio);
  };
  SQVImgBuffer bent;
  SurfaceImage(bent, 12, 10, kAspect, folded);
  for (const float limit : {20.0f, -1.0f}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    ASSERT_EQ(grid.Build(&bent, 320, 200, Options(1, 1, 1, limit), 1920.0f, 1200.0f, nullptr), 1);
    int32_t dropped = 0;
    for (int32_t r = 1; r <= grid.qRows - 2; ++r) {
      for (int32_t c = 1; c <= grid.qCols - 2; ++c) {
        const SQVHomographyPatch* p = grid.Patch(r, c);
        // Cells whose texture lies wholly on one side, two cells from the fold.
        const double left = 0.1 + 0.8 * (c - 1) / 10.0;
        const bool far = left + 0.08 < 0.5 - 0.16 || left > 0.5 + 0.16;
        if (far) {
          EXPECT_EQ(p->bValid, 1) << r << "," << c;
        }
        if (p->bValid == 0) ++dropped;
        EXPECT_EQ(p->tState, limit >= 0.0f ? kQVPatchNormalChecked : 0);
      }
    }
    if (limit >= 0.0f) {
      EXPECT_GT(dropped, 0);
    } else {
      EXPECT_EQ(dropped, 0);
    }
  }
}

}  // namespace
