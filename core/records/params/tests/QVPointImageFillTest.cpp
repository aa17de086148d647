// Filling the holes of point images from local homographies, the reusable
// point homography and the control points of a point image.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVPointImageFill.h"
#include "core/records/params/tests/QVPointImageTestSupport.h"

using qv_test::FillPointImage;
using qv_test::Homography;
using qv_test::kTruth;
using qv_test::MakePointImage;
using qv_test::PointAt;
using qv_test::SameBytes;
using qv_test::Through;

namespace {

constexpr double kStep = 0.05;

// A copy of every point, to tell what a call changed.
std::vector<SQVVCPoint> Snapshot(SQVImgBuffer& image) {
  std::vector<SQVVCPoint> points;
  for (int32_t g = 0; g < image.fmt.Height; ++g) {
    for (int32_t t = 0; t < image.fmt.Width; ++t) points.push_back(PointAt(image, g, t));
  }
  return points;
}

bool Unchanged(SQVImgBuffer& image, const std::vector<SQVVCPoint>& before) {
  return std::memcmp(image.GetFrame(0)->pData, before.data(), before.size() * sizeof(SQVVCPoint)) == 0;
}

// Checks every interior point against the truth: valid, and a filled one
// (invalid before) at truth(Position) with Z 0; every other point as it was.
void ExpectFilledToTruth(SQVImgBuffer& image, const std::vector<SQVVCPoint>& before,
                         const Homography& truth) {
  const int32_t w = image.fmt.Width;
  for (int32_t g = 0; g < image.fmt.Height; ++g) {
    for (int32_t t = 0; t < w; ++t) {
      const SQVVCPoint& was = before[static_cast<size_t>(g) * w + t];
      const SQVVCPoint& now = PointAt(image, g, t);
      if (g == 0 || t == 0 || (was.fUse & kQVVCValid) != 0) {
        EXPECT_TRUE(SameBytes(was, now)) << g << "," << t;
        continue;
      }
      ASSERT_EQ(now.fUse & kQVVCValid, kQVVCValid) << g << "," << t;
      double u = 0.0;
      double v = 0.0;
      truth.Apply(now.Position.X, now.Position.Y, &u, &v);
      EXPECT_NEAR(now.Texture.X, u, 1e-5) << g << "," << t;
      EXPECT_NEAR(now.Texture.Y, v, 1e-5) << g << "," << t;
      EXPECT_EQ(now.Texture.Z, 0.0f);
    }
  }
}

TEST(QVPointImageFillTest, HolesCloseToTheHomographyTheValidPointsFollow) {
  struct Case {
    std::string name;
    int32_t a;
    int32_t b;
    std::function<bool(int32_t, int32_t)> valid;
  };
  std::mt19937 random(29);
  std::set<std::pair<int32_t, int32_t>> holes;
  while (holes.size() < 108)
    holes.insert({1 + static_cast<int32_t>(random() % 19), 1 + static_cast<int32_t>(random() % 19)});
  const std::vector<Case> cases = {
      {"30 % scattered holes, a = 8", 8, 50,
       [&](int32_t g, int32_t t) {
         return holes.count({g, t}) == 0;
       }},
      {"30 % scattered holes, a = 4, few passes allowed", 4, 3,
       [&](int32_t g, int32_t t) {
         return holes.count({g, t}) == 0;
       }},
      {"a 7 x 7 block closes from its border", 4, 50,
       [](int32_t g, int32_t t) { return g < 7 || g > 13 || t < 7 || t > 13; }},
      {"a missing corner region", 6, 50, [](int32_t g, int32_t t) { return g + t > 12; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVImgBuffer image;
    MakePointImage(image, 20, 20);
    FillPointImage(image, 0.0, 0.0, kStep, kStep, Through(kTruth), c.valid);
    const std::vector<SQVVCPoint> before = Snapshot(image);
    ASSERT_EQ(QVFillPointImageHoles(&image, c.a, c.b), 1);
    ExpectFilledToTruth(image, before, kTruth);
  }
}

TEST(QVPointImageFillTest, NothingToFillOrTooLittleToFitFromLeavesTheImage) {
  struct Case {
    std::string name;
    std::function<bool(int32_t, int32_t)> valid;
    int expected;
  };
  const std::vector<Case> cases = {
      // Row 0 and column 0 are invalid but are no holes.
      {"no interior hole", [](int32_t, int32_t) { return true; }, 1},
      {"three valid points", [](int32_t g, int32_t t) { return g == 2 && t < 4; }, 0},
      {"no valid point", [](int32_t, int32_t) { return false; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVImgBuffer image;
    MakePointImage(image, 8, 6);
    FillPointImage(image, 0.0, 0.0, kStep, kStep, Through(kTruth), c.valid);
    const std::vector<SQVVCPoint> before = Snapshot(image);
    EXPECT_EQ(QVFillPointImageHoles(&image, 8, 4), c.expected);
    EXPECT_TRUE(Unchanged(image, before));
  }
}

TEST(QVPointImageFillTest, UnusableInputIsRefused) {
  struct Case {
    std::string name;
    std::function<void(SQVImgBuffer&)> spoil;
    int32_t a;
    int32_t b;
  };
  const std::vector<Case> cases = {
      {"b = 0", [](SQVImgBuffer&) {}, 8, 0},
      {"a < 0", [](SQVImgBuffer&) {}, -1, 4},
      {"no frame data", [](SQVImgBuffer& i) { i.GetFrame(0)->Release(); }, 8, 4},
      {"a frame shorter than the format", [](SQVImgBuffer& i) { i.GetFrame(0)->qBytes -= 52; }, 8, 4},
      {"a frame with fewer rows than the format", [](SQVImgBuffer& i) { i.GetFrame(0)->qRows -= 1; }, 8, 4},
      {"not a point image",
       [](SQVImgBuffer& i) {
         SQVImgFormat f;
         f.Init(8, 6, kQVImgFloatBGR, nullptr, 0, 0, 0, 0);
         i.Create(&f, 1);
       },
       8, 4},
      {"an empty buffer", [](SQVImgBuffer& i) { i.Free(); }, 8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVImgBuffer image;
    MakePointImage(image, 8, 6);
    FillPointImage(image, 0.0, 0.0, kStep, kStep, Through(kTruth), [](int32_t g, int32_t) { return g != 3; });
    c.spoil(image);
    const SQVImgFrame* frame = image.GetFrame(0);
    std::vector<uint8_t> before;
    if (frame != nullptr && frame->pData != nullptr)
      before.assign(frame->pData, frame->pData + frame->qBytes);
    EXPECT_EQ(QVFillPointImageHoles(&image, c.a, c.b), -1);
    if (!before.empty()) {
      EXPECT_EQ(std::memcmp(frame->pData, before.data(), before.size()), 0);
    }
  }
  EXPECT_EQ(QVFillPointImageHoles(nullptr, 8, 4), -1);
}

// Columns 1 ... 3 valid, 4 ... 6 not: every pass reaches one column further,
// because points filled in a pass count only from the next one on; b bounds
// the passes at b + 1.
TEST(QVPointImageFillTest, APointWithoutValidNeighboursWaitsForTheNextPass) {
  for (int32_t b = 1; b <= 3; ++b) {
    SCOPED_TRACE("b = " + std::to_string(b));
    SQVImgBuffer image;
    MakePointImage(image, 7, 6);
    FillPointImage(image, 0.0, 0.0, kStep, kStep, Through(kTruth), [](int32_t, int32_t t) { return t <= 3; });
    ASSERT_EQ(QVFillPointImageHoles(&image, 8, b), 1);
    for (int32_t t = 4; t <= 6; ++t) {
      const bool filled = t - 3 <= b + 1;
      for (int32_t g = 1; g <= 5; ++g) {
        EXPECT_EQ((PointAt(image, g, t).fUse & kQVVCValid) != 0, filled) << g << "," << t;
      }
    }
  }
}

// The hole (4, 4) sits in a ring of points made by one homography inside a
// field made by another: a = 0 fits the first ring alone and recovers the
// inner homography; a larger a reaches into the field and does not.
TEST(QVPointImageFillTest, AZeroStopsEveryQuadrantAfterItsFirstRing) {
  constexpr Homography kField{{1.3, 0.2, -0.1, 0.1, 0.9, 0.3, 0.4, 0.2, 1.0}};
  const auto texture = [&](double x, double y, double* u, double* v) {
    const int32_t t = static_cast<int32_t>(std::lround(x / kStep)) + 1;
    const int32_t g = static_cast<int32_t>(std::lround(y / kStep)) + 1;
    (std::abs(g - 4) <= 1 && std::abs(t - 4) <= 1 ? kTruth : kField).Apply(x, y, u, v);
  };
  for (const int32_t a : {0, 3}) {
    SCOPED_TRACE("a = " + std::to_string(a));
    SQVImgBuffer image;
    MakePointImage(image, 10, 10);
    FillPointImage(image, 0.0, 0.0, kStep, kStep, texture,
                   [](int32_t g, int32_t t) { return g != 4 || t != 4; });
    ASSERT_EQ(QVFillPointImageHoles(&image, a, 1), 1);
    const SQVVCPoint& hole = PointAt(image, 4, 4);
    ASSERT_EQ(hole.fUse & kQVVCValid, kQVVCValid);
    double u = 0.0;
    double v = 0.0;
    kTruth.Apply(hole.Position.X, hole.Position.Y, &u, &v);
    const double miss = std::hypot(hole.Texture.X - u, hole.Texture.Y - v);
    if (a == 0) {
      EXPECT_LT(miss, 1e-5);
    } else {
      EXPECT_GT(miss, 1e-3);
    }
  }
}

// (4, 4) sees three valid points in its first ring and is marked as tried;
// (4, 5) is filled in the same pass, which gives (4, 4) a fourth neighbour,
// but it is not tried again. With (4, 5) valid from the start it is filled.
TEST(QVPointImageFillTest, APointWithAtMostThreeNeighboursIsNotTriedAgain) {
  for (const bool fourthFromStart : {false, true}) {
    SCOPED_TRACE(fourthFromStart ? "four neighbours at the start" : "three neighbours at the start");
    const std::set<std::pair<int32_t, int32_t>> valid = {{3, 3}, {3, 4}, {3, 5}, {3, 6}, {4, 6}};
    SQVImgBuffer image;
    MakePointImage(image, 9, 9);
    FillPointImage(image, 0.0, 0.0, kStep, kStep, Through(kTruth), [&](int32_t g, int32_t t) {
      return valid.count({g, t}) != 0 || (fourthFromStart && g == 4 && t == 5);
    });
    ASSERT_EQ(QVFillPointImageHoles(&image, 0, 8), 1);
    EXPECT_EQ(PointAt(image, 4, 5).fUse & kQVVCValid, kQVVCValid);
    const SQVVCPoint& hole = PointAt(image, 4, 4);
    if (fourthFromStart) {
      EXPECT_EQ(hole.fUse & kQVVCValid, kQVVCValid);
    } else {
      EXPECT_EQ(hole.fUse & kQVVCValid, 0);
      EXPECT_EQ(hole.Texture.X, -7.0f);
      EXPECT_EQ(hole.Texture.Z, -7.0f);
    }
  }
}

SQVVCPoint ControlPoint(float px, float py, float tx, float ty) {
  SQVVCPoint p;
  p.Position = {px, py, 0.0f};
  p.Texture = {tx, ty, 0.0f};
  return p;
}

TEST(QVPointHomographyTest, FourPointsGiveThePerspectiveTransform) {
  const cv::Point2f from[4] = {{0.1f, 0.2f}, {0.9f, 0.15f}, {0.05f, 0.8f}, {0.95f, 0.9f}};
  const cv::Point2f to[4] = {{0.0f, 0.0f}, {1.0f, 0.1f}, {0.2f, 1.0f}, {0.8f, 0.7f}};
  CQVArrayT<SQVVCPoint> points;
  for (int i = 0; i < 4; ++i) {
    SQVVCPoint p = ControlPoint(from[i].x, from[i].y, to[i].x, to[i].y);
    p.fUse = i == 2 ? 0 : kQVVCValid;  // use flags are not looked at
    points.Append(&p);
  }
  const cv::Mat expected = cv::getPerspectiveTransform(from, to);
  SQVPointHomography fitter;
  ASSERT_EQ(fitter.Fit(points), 1);
  EXPECT_EQ(fitter.capacity, 4u);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(fitter.H[i], expected.at<double>(i / 3, i % 3), 1e-5) << i;
}

TEST(QVPointHomographyTest, MemoryFollowsThePointCountAndBadSetsGiveZero) {
  SQVPointHomography fitter;
  CQVArrayT<SQVVCPoint> points;
  for (int i = 0; i < 3; ++i) {
    const SQVVCPoint p = ControlPoint(0.1f * i, 0.2f * (i % 2), 0.1f * i, 0.2f * (i % 2));
    points.Append(&p);
  }
  EXPECT_EQ(fitter.Fit(points), 0);
  EXPECT_EQ(fitter.capacity, 0u);
  for (const int32_t n : {9, 5, 9, 9}) {
    points.count = 0;
    for (int32_t i = 0; i < n; ++i) {
      double u = 0.0;
      double v = 0.0;
      const float x = 0.1f * static_cast<float>(i % 3);
      const float y = 0.1f * static_cast<float>(i / 3);
      kTruth.Apply(x, y, &u, &v);
      const SQVVCPoint p = ControlPoint(x, y, static_cast<float>(u), static_cast<float>(v));
      points.Append(&p);
    }
    ASSERT_EQ(fitter.Fit(points), 1);
    EXPECT_EQ(fitter.capacity, static_cast<uint32_t>(n));
    EXPECT_EQ(fitter.points.count, static_cast<uint64_t>(n));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(fitter.H[i], kTruth.m[i], 1e-4) << i;
  }
  // Every point the same: no homography.
  for (uint64_t i = 0; i < points.count; ++i) points[i] = ControlPoint(0.5f, 0.5f, 0.3f, 0.3f);
  EXPECT_EQ(fitter.Fit(points), 0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(fitter.H[i], 0.0f);
  EXPECT_EQ(fitter.Allocate(0), 1);
  EXPECT_EQ(fitter.capacity, 0u);
  EXPECT_EQ(fitter.H, nullptr);
  fitter.Release();
  fitter.Release();
  EXPECT_EQ(fitter.points.buffer, nullptr);
}

TEST(QVPointImageToControlPointsTest, ValidInteriorPointsBecomeControlPointsInRowOrder) {
  SQVImgBuffer image;
  MakePointImage(image, 5, 4);
  FillPointImage(image, 0.0, 0.0, kStep, kStep, Through(kTruth),
                 [](int32_t g, int32_t t) { return (g + t) % 2 == 0; });
  PointAt(image, 0, 2).fUse = kQVVCValid;  // row 0 is not part of the grid
  PointAt(image, 2, 0).fUse = kQVVCValid;  // nor is column 0
  PointAt(image, 1, 1).fPos = kQVVCTopLeft;
  PointAt(image, 1, 1).TangenteX = {3.0f, 45.0f};
  CQVArrayT<SQVVCPoint> out;
  const SQVVCPoint stale = ControlPoint(9.0f, 9.0f, 9.0f, 9.0f);
  out.Append(&stale);
  ASSERT_EQ(QVPointImageToControlPoints(&out, image.GetFrame(0), &image.fmt), 1);
  std::vector<std::pair<int32_t, int32_t>> expected;
  for (int32_t g = 1; g < 4; ++g) {
    for (int32_t t = 1; t < 5; ++t) {
      if ((g + t) % 2 == 0) expected.emplace_back(g, t);
    }
  }
  ASSERT_EQ(out.count, expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const SQVVCPoint& from = PointAt(image, expected[i].first, expected[i].second);
    SQVVCPoint want;
    want.Position = from.Position;
    want.Texture = from.Texture;
    EXPECT_TRUE(SameBytes(out[i], want)) << i;
  }
}

TEST(QVPointImageToControlPointsTest, UnusableFramesAndFormatsGiveZeroAndAnEmptyArray) {
  struct Case {
    std::string name;
    std::function<void(SQVImgBuffer&, SQVImgFormat&, SQVImgFrame&)> spoil;
  };
  const std::vector<Case> cases = {
      {"an unusable frame", [](SQVImgBuffer&, SQVImgFormat&, SQVImgFrame& f) { f.tFill = -1; }},
      {"no rows", [](SQVImgBuffer&, SQVImgFormat&, SQVImgFrame& f) { f.qRows = 0; }},
      {"fewer rows than the format", [](SQVImgBuffer&, SQVImgFormat&, SQVImgFrame& f) { f.qRows = 3; }},
      {"a frame shorter than the format",
       [](SQVImgBuffer&, SQVImgFormat&, SQVImgFrame& f) { f.qBytes -= 4; }},
      {"another image type", [](SQVImgBuffer&, SQVImgFormat& fmt,
                                SQVImgFrame&) { fmt.Init(5, 4, kQVImgFloatBGRA, nullptr, 0, 0, 0, 0); }},
      {"an invalid format", [](SQVImgBuffer&, SQVImgFormat& fmt, SQVImgFrame&) { fmt.Width = 0; }},
      {"height 1", [](SQVImgBuffer&, SQVImgFormat& fmt,
                      SQVImgFrame&) { fmt.Init(20, 1, kQVImgVCPoint, nullptr, 0, 0, 0, 0); }},
      {"no valid point",
       [](SQVImgBuffer& i, SQVImgFormat&, SQVImgFrame&) {
         FillPointImage(i, 0.0, 0.0, kStep, kStep, Through(kTruth), [](int32_t, int32_t) { return false; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVImgBuffer image;
    MakePointImage(image, 5, 4);
    FillPointImage(image, 0.0, 0.0, kStep, kStep, Through(kTruth), [](int32_t, int32_t) { return true; });
    SQVImgFormat format = image.fmt;
    SQVImgFrame frame = *image.GetFrame(0);  // a view of the same pixels
    c.spoil(image, format, frame);
    CQVArrayT<SQVVCPoint> out;
    const SQVVCPoint stale = ControlPoint(9.0f, 9.0f, 9.0f, 9.0f);
    out.Append(&stale);
    EXPECT_EQ(QVPointImageToControlPoints(&out, &frame, &format), 0);
    EXPECT_EQ(out.count, 0u);
  }
  CQVArrayT<SQVVCPoint> out;
  EXPECT_EQ(QVPointImageToControlPoints(&out, nullptr, nullptr), 0);
  EXPECT_EQ(QVPointImageToControlPoints(nullptr, nullptr, nullptr), 0);
}

}  // namespace
