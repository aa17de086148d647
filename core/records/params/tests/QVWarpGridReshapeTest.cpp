#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVWarpGrid.h"

namespace {

SQVWarpGrid Default(uint32_t rows, uint32_t cols) {
  SQVWarpGrid g;
  EXPECT_EQ(g.MakeDefault(1.0f, kQVPtTopoRegular, 0, rows, cols), 1);
  return g;
}

void ExpectSamePoints(const SQVWarpGrid& got, const SQVWarpGrid& want) {
  ASSERT_EQ(got.points.count, want.points.count);
  for (uint64_t i = 0; i < got.points.count; ++i) {
    SCOPED_TRACE(i);
    const SQVVCPoint& a = got.points[i];
    const SQVVCPoint& b = want.points[i];
    EXPECT_EQ(a.fPos, b.fPos);
    EXPECT_EQ(a.fUse, b.fUse);
    EXPECT_NEAR(a.Position.X, b.Position.X, 1e-6);
    EXPECT_NEAR(a.Position.Y, b.Position.Y, 1e-6);
    EXPECT_EQ(a.Position.Z, b.Position.Z);
    EXPECT_NEAR(a.Texture.X, b.Texture.X, 1e-6);
    EXPECT_NEAR(a.Texture.Y, b.Texture.Y, 1e-6);
    EXPECT_EQ(a.Texture.Z, b.Texture.Z);
    EXPECT_EQ(a.TangenteX.distance, 1.0f);
    EXPECT_EQ(a.TangenteY.distance, 1.0f);
  }
}

bool SamePlainAndPoints(const SQVWarpGrid& a, const SQVWarpGrid& b) {
  return std::memcmp(static_cast<const SQVWarpGridPlain*>(&a), static_cast<const SQVWarpGridPlain*>(&b),
                     sizeof(SQVWarpGridPlain)) == 0 &&
         a.points.count == b.points.count &&
         (a.points.count == 0 ||
          std::memcmp(a.points.buffer, b.points.buffer, a.points.count * sizeof(SQVVCPoint)) == 0);
}

TEST(QVWarpGridReshapeTest, ResampleByTextureOfTheDefaultGridGivesTheDefaultGrid) {
  SQVWarpGrid g = Default(2, 2);
  g.viewRatio = 1.5f;
  g.bKeepRatio = 1;
  g.icParam.bUseIC = 1;
  ASSERT_EQ(g.ResampleByTexture(3, 3), 1);
  SQVWarpGrid want = Default(3, 3);
  EXPECT_EQ(g.tPtTopo, kQVPtTopoRegular);
  EXPECT_EQ(g.tPtInterpolate, 0);
  EXPECT_EQ(g.qPtRows, 3u);
  EXPECT_EQ(g.qPtCols, 3u);
  EXPECT_EQ(g.viewRatio, 1.5f) << "the ratios stay";
  EXPECT_EQ(g.bKeepRatio, 0) << "the flags do not";
  EXPECT_EQ(g.icParam.bUseIC, 0);
  ExpectSamePoints(g, want);
}

TEST(QVWarpGridReshapeTest, ResampleByPositionRaisesSizesToTwo) {
  SQVWarpGrid g = Default(2, 2);
  g.prjRatio = 0.75f;
  ASSERT_EQ(g.bDummyVC, 1);
  SQVWarpGrid before;
  ASSERT_EQ(before.CopyFrom(g), 1);
  ASSERT_EQ(g.ResampleByPosition(1, 0), 1);
  EXPECT_EQ(g.qPtRows, 2u);
  EXPECT_EQ(g.qPtCols, 2u);
  EXPECT_EQ(g.bDummyVC, 0);
  EXPECT_EQ(g.prjRatio, 0.75f);
  ExpectSamePoints(g, before);
}

// A 2 x 2 grid whose corners sit at the given output places (u, v), textures
// at the unit square's corners.
SQVWarpGrid Keystone(const cv::Point2f (&places)[4]) {
  SQVWarpGrid g = Default(2, 2);
  for (int i = 0; i < 4; ++i) {
    g.points[i].Position.X = places[i].x - 0.5f;
    g.points[i].Position.Y = 0.5f - places[i].y;
  }
  return g;
}

TEST(QVWarpGridReshapeTest, FourCornerFitEqualsThePerspectiveTransform) {
  const cv::Point2f places[4] = {{0.1f, 0.05f}, {0.95f, 0.2f}, {0.0f, 0.9f}, {0.8f, 1.0f}};
  const cv::Point2f textures[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

  SQVWarpGrid byTexture = Keystone(places);
  ASSERT_EQ(byTexture.ResampleByTexture(4, 5), 1);
  const cv::Mat toPlace = cv::getPerspectiveTransform(textures, places);
  ASSERT_EQ(byTexture.points.count, 20u);
  for (const SQVVCPoint& p : byTexture.points) {
    std::vector<cv::Point2d> in{{p.Texture.X, p.Texture.Y}}, out;
    cv::perspectiveTransform(in, out, toPlace);
    EXPECT_NEAR(p.Position.X, out[0].x - 0.5, 2e-6);
    EXPECT_NEAR(p.Position.Y, 0.5 - out[0].y, 2e-6);
  }
  EXPECT_FLOAT_EQ(byTexture.points[7].Texture.X, 0.5f) << "a regular lattice of textures";
  EXPECT_FLOAT_EQ(byTexture.points[7].Texture.Y, 1.0f / 3.0f);

  SQVWarpGrid byPosition = Keystone(places);
  ASSERT_EQ(byPosition.ResampleByPosition(3, 3), 1);
  const cv::Mat toTexture = cv::getPerspectiveTransform(places, textures);
  for (const SQVVCPoint& p : byPosition.points) {
    std::vector<cv::Point2d> in{{p.Position.X + 0.5, 0.5 - p.Position.Y}}, out;
    cv::perspectiveTransform(in, out, toTexture);
    EXPECT_NEAR(p.Texture.X, out[0].x, 2e-6);
    EXPECT_NEAR(p.Texture.Y, out[0].y, 2e-6);
  }
  // The centre place lies halfway between the corners' midpoints.
  EXPECT_NEAR(byPosition.points[4].Position.X + 0.5f, (0.1f + 0.95f + 0.0f + 0.8f) / 4, 1e-6);
}

TEST(QVWarpGridReshapeTest, ResamplingRefusesGridsWithoutTheirCorners) {
  // Points of a 3 x 3 grid; its corners are 0, 2, 6 and 8.
  struct Case {
    const char* what;
    uint64_t point;
    int32_t fPos;
    int byTexture, byPosition;
  } cases[] = {
      {"two top-left corners", 1, kQVVCTopLeft, 0, 0},
      {"top-left excluded (fPos 70)", 0, kQVVCTopLeft | kQVVCExcluded, 0, 0},
      {"top-right excluded: not needed by texture", 2, kQVVCTopRight | kQVVCExcluded, 1, 0},
      {"three corner-like points", 8, kQVVCBorderBottom, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int byTexture = 0; byTexture < 2; ++byTexture) {
      SQVWarpGrid g = Default(3, 3);
      g.points[c.point].fPos = c.fPos;
      SQVWarpGrid before;
      ASSERT_EQ(before.CopyFrom(g), 1);
      const int result = byTexture ? g.ResampleByTexture(4, 4) : g.ResampleByPosition(4, 4);
      EXPECT_EQ(result, byTexture ? c.byTexture : c.byPosition) << (byTexture ? "by texture" : "by position");
      if (result == 0) {
        EXPECT_TRUE(SamePlainAndPoints(g, before));
      }
    }
  }
  SQVWarpGrid five;
  ASSERT_EQ(five.MakeDefault(1.0f, kQVPtTopoCornersCentre, 0, 0, 0), 1);
  EXPECT_EQ(five.ResampleByTexture(3, 3), 0);
  EXPECT_EQ(five.ResampleByPosition(3, 3), 0);
}

TEST(QVWarpGridReshapeTest, ADegenerateFitFailsAndKeepsTheGrid) {
  SQVWarpGrid g = Default(2, 2);
  for (SQVVCPoint& p : g.points) p.Texture = {0.5f, 0.5f, 1.0f};
  SQVWarpGrid before;
  ASSERT_EQ(before.CopyFrom(g), 1);
  EXPECT_EQ(g.ResampleByTexture(3, 3), -1);
  EXPECT_TRUE(SamePlainAndPoints(g, before));
}

TEST(QVWarpGridReshapeTest, ReduceToCornersKeepsTheFormerCorners) {
  SQVWarpGrid g = Default(4, 5);
  g.viewRatio = 2.0f;
  g.bAsGUIDefault = 1;
  g.icParam.ICFocal0 = 5.0f;
  g.points[19].fUse = 3;
  SQVWarpGrid before;
  ASSERT_EQ(before.CopyFrom(g), 1);
  ASSERT_EQ(g.ReduceToCorners(), 1);
  EXPECT_EQ(g.tPtTopo, kQVPtTopoRegular);
  EXPECT_EQ(g.tPtInterpolate, 2);
  EXPECT_EQ(g.qPtRows, 2u);
  EXPECT_EQ(g.qPtCols, 2u);
  EXPECT_EQ(g.viewRatio, 2.0f);
  EXPECT_EQ(g.bDummyVC + g.bAsGUIDefault, 0);
  EXPECT_EQ(g.icParam.ICFocal0, 1.0f);
  ASSERT_EQ(g.points.count, 4u);
  const uint64_t corners[4] = {0, 4, 15, 19};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::memcmp(&g.points[i], &before.points[corners[i]], sizeof(SQVVCPoint)), 0) << i;
  }

  // A corner that is not found becomes a new point.
  SQVWarpGrid missing = Default(3, 3);
  missing.points[2].fPos = 0;
  ASSERT_EQ(missing.ReduceToCorners(), 1);
  EXPECT_EQ(missing.points[1].fPos, 0);
  EXPECT_EQ(missing.points[1].Texture.Z, 0.0f);
  EXPECT_EQ(missing.points[1].TangenteX.distance, 1.0f);

  SQVWarpGrid five;
  ASSERT_EQ(five.MakeDefault(1.0f, kQVPtTopoCornersCentre, 0, 0, 0), 1);
  EXPECT_EQ(five.ReduceToCorners(), 0);
  EXPECT_EQ(five.points.count, 5u);
}

SQVWarpGrid AllValid(uint32_t rows, uint32_t cols) {
  SQVWarpGrid g = Default(rows, cols);
  for (SQVVCPoint& p : g.points) p.fUse = kQVVCValid;
  return g;
}

TEST(QVWarpGridReshapeTest, CropCutsMarginsAndRecomputesBorders) {
  SQVWarpGrid g = AllValid(5, 5);
  ASSERT_EQ(g.Crop(1, 1, 1, 1), 1);
  EXPECT_EQ(g.qPtRows, 3u);
  EXPECT_EQ(g.qPtCols, 3u);
  ASSERT_EQ(g.points.count, 9u);
  const int32_t fPos[9] = {6, 2, 10, 4, 0, 8, 20, 16, 24};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(g.points[i].fPos, fPos[i]) << i;
  EXPECT_FLOAT_EQ(g.points[0].Texture.X, 0.25f) << "old point (1, 1)";
  EXPECT_FLOAT_EQ(g.points[8].Texture.Y, 0.75f) << "old point (3, 3)";

  SQVWarpGrid sides = AllValid(5, 5);
  ASSERT_EQ(sides.Crop(-3, 2, 1, 0), 1) << "a negative count is 0";
  EXPECT_EQ(sides.qPtRows, 3u);
  EXPECT_EQ(sides.qPtCols, 4u);
  EXPECT_FLOAT_EQ(sides.points[0].Texture.Y, 0.5f);
  EXPECT_FLOAT_EQ(sides.points[0].Texture.X, 0.0f);

  SQVWarpGrid tooMuch = AllValid(5, 5);
  EXPECT_EQ(tooMuch.Crop(2, 2, 2, 2), 0);
  EXPECT_EQ(tooMuch.qPtRows, 5u);

  SQVWarpGrid nothing = AllValid(5, 5);
  nothing.points[12].fPos = 0x55;
  nothing.points[3].fUse = 0;
  ASSERT_EQ(nothing.Crop(0, 0, 0, 0), 1);
  EXPECT_EQ(nothing.points[12].fPos, 0x55) << "nothing changes, not even the flags";
  EXPECT_EQ(nothing.points[3].fPos, 2);
}

TEST(QVWarpGridReshapeTest, PointsThatAreNotValidBecomeUnused) {
  SQVWarpGrid g = AllValid(4, 3);
  g.points[4].fUse = 0;  // centre of the upper middle row
  g.points[4].Position.X = 0.3f;
  ASSERT_EQ(g.Crop(0, 1, 0, 0), 1);
  // Rows left: old rows 1 to 3; the point that is not valid is new (0, 1).
  const SQVVCPoint& unused = g.points[1];
  EXPECT_EQ(unused.fPos, kQVVCUnused);
  EXPECT_EQ(unused.Position.X, 0.0f);
  EXPECT_EQ(unused.Texture.Z, 0.0f);
  EXPECT_EQ(unused.TangenteY.distance, 1.0f);
  EXPECT_EQ(g.points[0].fPos, kQVVCTopLeft | kQVVCBorderRight) << "its left neighbour";
  EXPECT_EQ(g.points[2].fPos, kQVVCTopRight | kQVVCBorderLeft);
  EXPECT_EQ(g.points[4].fPos, kQVVCBorderTop) << "the point below it";
}

// A float mask of w x h pixels, all at value.
struct Mask {
  SQVImgBuffer buffer;
  Mask(int32_t w, int32_t h, float value) {
    EXPECT_EQ(buffer.Prepare(w, h, kQVImgFloatGray, 1, 1), 1);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) Set(x, y, value);
    }
  }
  void Set(int32_t x, int32_t y, float value) {
    std::memcpy(buffer.GetFrame(0)->ppRows[y] + 4 * x, &value, sizeof(value));
  }
};

TEST(QVWarpGridReshapeTest, MaskPointsKeepsPointsOnTheMask) {
  Mask mask(4, 4, 1.0f);
  SQVWarpGrid g = Default(3, 3);
  ASSERT_EQ(g.MaskPoints(&mask.buffer.fmt, mask.buffer.GetFrame(0)), 1);
  // A texture of 1.0 lands one past the last pixel: the right column and the
  // bottom row go.
  const int32_t fPos[9] = {6, 10, kQVVCUnused, 20, 24, kQVVCUnused, kQVVCUnused, kQVVCUnused, kQVVCUnused};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(g.points[i].fPos, fPos[i]) << i;
    EXPECT_EQ(g.points[i].fUse, 0);
  }

  // Textures just inside the unit square keep the full grid; Texture Z and
  // the mask's value decide the rest.
  SQVWarpGrid inner = Default(3, 3);
  for (SQVVCPoint& p : inner.points) {
    p.Texture.X *= 0.99f;
    p.Texture.Y *= 0.99f;
  }
  inner.points[0].Texture.Z = 0.5f;
  mask.Set(3, 3, 0.5f);  // under point (2, 2)
  ASSERT_EQ(inner.MaskPoints(&mask.buffer.fmt, mask.buffer.GetFrame(0)), 1);
  const int32_t innerPos[9] = {kQVVCUnused, 6, 10, 6, 0, 24, 20, 24, kQVVCUnused};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(inner.points[i].fPos, innerPos[i]) << i;
}

TEST(QVWarpGridReshapeTest, MaskPointsRefusals) {
  Mask mask(4, 4, 1.0f);
  SQVImgBuffer gray;
  ASSERT_EQ(gray.Prepare(4, 4, kQVImgGray, 1, 1), 1);
  SQVWarpGrid g = Default(3, 3);
  EXPECT_EQ(g.MaskPoints(&gray.fmt, gray.GetFrame(0)), 0);
  EXPECT_EQ(g.MaskPoints(nullptr, mask.buffer.GetFrame(0)), 0);
  EXPECT_EQ(g.MaskPoints(&mask.buffer.fmt, nullptr), 0);
  SQVImgFormat taller = mask.buffer.fmt;
  taller.Height = 8;  // more rows than the frame has
  EXPECT_EQ(g.MaskPoints(&taller, mask.buffer.GetFrame(0)), 0);
  EXPECT_EQ(g.points[0].fPos, kQVVCTopLeft);
}

std::vector<int32_t> Pixels(const SQVImgBuffer& image) {
  const SQVImgFrame* frame = image.GetFrame(0);
  std::vector<int32_t> out(static_cast<size_t>(image.fmt.Width) * image.fmt.Height);
  for (int32_t y = 0; y < image.fmt.Height; ++y) {
    std::memcpy(out.data() + static_cast<size_t>(y) * image.fmt.Width, frame->ppRows[y],
                sizeof(int32_t) * image.fmt.Width);
  }
  return out;
}

TEST(QVWarpGridReshapeTest, StepDistancesFromTheCentre) {
  SQVWarpGrid g = Default(3, 3);
  g.points[4].fUse = kQVVCValid;
  SQVImgBuffer image;
  ASSERT_EQ(g.MakeStepDistanceImage(&image), 1);
  EXPECT_EQ(image.fmt.tImage, kQVImgI32Gray);
  EXPECT_EQ(image.fmt.Width, 3);
  EXPECT_EQ(image.fmt.Height, 3);
  EXPECT_EQ(image.GetFrame(0)->IsFilled(), 1);
  EXPECT_EQ(Pixels(image), (std::vector<int32_t>{2, 1, 2, 1, 0, 1, 2, 1, 2}));

  SQVWarpGrid none = Default(2, 3);
  ASSERT_EQ(none.MakeStepDistanceImage(&image), 1);
  EXPECT_EQ(Pixels(image), std::vector<int32_t>(6, 6)) << "nothing reached keeps rows x cols";
}

TEST(QVWarpGridReshapeTest, StepDistancesEqualTheCityBlockTransform) {
  std::mt19937 rng(99);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const uint32_t rows = 2 + rng() % 30;
    const uint32_t cols = 2 + rng() % 30;
    SQVWarpGrid g = Default(rows, cols);
    const uint32_t density = 1 + rng() % 20;
    cv::Mat source(static_cast<int>(rows), static_cast<int>(cols), CV_8U, cv::Scalar(255));
    for (uint32_t i = 0; i < rows * cols; ++i) {
      if (rng() % 100 < density || i == rng() % (rows * cols)) {
        g.points[i].fUse = kQVVCValid;
        source.at<uint8_t>(static_cast<int>(i / cols), static_cast<int>(i % cols)) = 0;
      }
    }
    if (cv::countNonZero(source) == static_cast<int>(source.total())) continue;
    cv::Mat distance;
    cv::distanceTransform(source, distance, cv::DIST_L1, 3);
    SQVImgBuffer image;
    ASSERT_EQ(g.MakeStepDistanceImage(&image), 1);
    const std::vector<int32_t> got = Pixels(image);
    for (uint32_t i = 0; i < rows * cols; ++i) {
      ASSERT_EQ(got[i], static_cast<int32_t>(distance.at<float>(static_cast<int>(i / cols), static_cast<int>(i % cols))))
          << "cell " << i;
    }
  }
}

TEST(QVWarpGridReshapeTest, InconsistentRowsAndColumnsAreRefusedByEveryIndexingOperation) {
  Mask mask(4, 4, 1.0f);
  SQVImgBuffer image;
  SQVWarpGrid g = AllValid(3, 3);
  g.qPtRows = 4;  // 9 points, 12 claimed
  SQVWarpGrid before;
  ASSERT_EQ(before.CopyFrom(g), 1);
  EXPECT_FALSE(g.IsRegularConsistent());
  EXPECT_EQ(g.Crop(1, 0, 0, 0), 0);
  EXPECT_EQ(g.MaskPoints(&mask.buffer.fmt, mask.buffer.GetFrame(0)), 0);
  EXPECT_EQ(g.MakeStepDistanceImage(&image), 0);
  float aspect = 1.0f;
  EXPECT_EQ(g.EstimateAspect(&aspect, 1.0f), 0);
  EXPECT_TRUE(SamePlainAndPoints(g, before));
  EXPECT_EQ(image.GetFrame(0), nullptr);

  g.qPtRows = 2;  // fewer claimed than held
  EXPECT_EQ(g.Crop(0, 0, 1, 0), 0);
  EXPECT_EQ(g.MakeStepDistanceImage(&image), 0);
}

}  // namespace
