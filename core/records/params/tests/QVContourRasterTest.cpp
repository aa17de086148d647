#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVContourGroups.h"
#include "core/records/params/tests/QVContourTestSupport.h"

namespace {

using qv_contour_test::AddGroup;
using qv_contour_test::Pixels;

// An 8-bit frame as text, one line per row: '.' for 0, the digit otherwise.
std::vector<std::string> Picture(const SQVImgFrame& frame, int32_t width, int32_t height) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < height; ++y) {
    std::string row;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t v = frame.ppRows[y][x];
      row += v == 0 ? '.' : static_cast<char>('0' + v);
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> Picture(const SQVContourGroups& r, int32_t frame) {
  return Picture(*r.mask.frames[frame], r.imgSpaceW, r.imgSpaceH);
}

// ---------------------------------------------------------------------------
// The Part's shapes, pixel for pixel

struct ShapeCase {
  const char* name;
  int32_t width, height;
  Pixels corners;
  std::vector<std::string> outline;
  std::vector<std::string> fill;
};

const ShapeCase kShapes[] = {
    {"Square",
     10,
     10,
     {{2, 2}, {2, 5}, {5, 5}, {5, 2}},
     {"..........", "..........", "..4334....", "..1..1....", "..1..1....", "..4224....", "..........",
      "..........", "..........", ".........."},
     {"..........", "..........", "..1111....", "..1111....", "..1111....", "..1111....", "..........",
      "..........", "..........", ".........."}},
    // The run of the inner vertex (5, 5) has no outline below it: no
    // crossing, so row 5 is filled through; the notch above it stays open.
    {"PentagonNotch",
     11,
     11,
     {{1, 1}, {5, 5}, {9, 1}, {9, 9}, {1, 9}},
     {"...........", ".4.......4.", ".31.....21.", ".3.1...2.1.", ".3..1.2..1.", ".3...4...1.", ".3.......1.",
      ".3.......1.", ".3.......1.", ".422222224.", "..........."},
     {"...........", ".1.......1.", ".11.....11.", ".111...111.", ".1111.1111.", ".111111111.", ".111111111.",
      ".111111111.", ".111111111.", ".111111111.", "..........."}},
    // Row 4 holds the horizontal edge from (5, 4) to (9, 4) and is filled
    // from column 1 to 9.
    {"LShape",
     11,
     11,
     {{1, 1}, {5, 1}, {5, 4}, {9, 4}, {9, 9}, {1, 9}},
     {"...........", ".41114.....", ".3...2.....", ".3...2.....", ".3...41114.", ".3.......2.", ".3.......2.",
      ".3.......2.", ".3.......2.", ".411111114.", "..........."},
     {"...........", ".11111.....", ".11111.....", ".11111.....", ".111111111.", ".111111111.", ".111111111.",
      ".111111111.", ".111111111.", ".111111111.", "..........."}},
    // On the image border the first and last rows are outline runs only.
    {"FullImage",
     8,
     6,
     {{0, 0}, {7, 0}, {7, 5}, {0, 5}},
     {"41111114", "3......2", "3......2", "3......2", "3......2", "41111114"},
     {"11111111", "11111111", "11111111", "11111111", "11111111", "11111111"}},
};

class Shape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shape, RasterisesPixelForPixel) {
  const ShapeCase& c = GetParam();
  SQVContourGroups r;
  ASSERT_EQ(r.Setup(c.width, c.height), 1);
  AddGroup(r, c.corners, kQVContourClosed);
  ASSERT_EQ(r.RasteriseGroup(0, 1, 0), 1);
  EXPECT_EQ(Picture(r, 1), c.outline);
  EXPECT_EQ(Picture(r, 0), c.fill);
  // The fill-two flag fills with 2.
  ASSERT_EQ(r.RasteriseGroup(0, 1, 1), 1);
  std::vector<std::string> two = c.fill;
  for (std::string& row : two) std::replace(row.begin(), row.end(), '1', '2');
  EXPECT_EQ(Picture(r, 0), two);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Shape, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContourRaster, ALinkedInnerGroupIsCutOutAsARing) {
  SQVContourGroups r;
  ASSERT_EQ(r.Setup(10, 10), 1);
  AddGroup(r, {{1, 1}, {1, 8}, {8, 8}, {8, 1}}, kQVContourClosed, 1);
  AddGroup(r, {{3, 3}, {3, 6}, {6, 6}, {6, 3}}, kQVContourClosed);
  ASSERT_EQ(r.RasteriseGroup(0, 1, 0), 1);
  const std::vector<std::string> ring = {"..........", ".11111111.", ".11111111.", ".11....11.",
                                         ".11....11.", ".11....11.", ".11....11.", ".11111111.",
                                         ".11111111.", ".........."};
  EXPECT_EQ(Picture(r, 0), ring);
  // Without the subtraction the whole group.
  ASSERT_EQ(r.RasteriseGroup(0, 0, 0), 1);
  EXPECT_EQ(Picture(r, 0)[4], ".11111111.");
}

TEST(ContourRaster, ALinkedGroupThatCannotBeRasterisedCutsNothing) {
  SQVContourGroups r;
  ASSERT_EQ(r.Setup(10, 10), 1);
  AddGroup(r, {{1, 1}, {1, 8}, {8, 8}, {8, 1}}, kQVContourClosed, 1);
  AddGroup(r, {{3, 3}, {3, 6}, {6, 6}, {6, 3}}, 0);  // open
  ASSERT_EQ(r.RasteriseGroup(0, 1, 0), 1);
  const std::vector<std::string> picture = Picture(r, 0);
  for (int32_t y = 1; y <= 8; ++y) EXPECT_EQ(picture[y], ".11111111.") << y;
}

TEST(ContourRaster, RasteriseRefusesWhatItCannotFill) {
  SQVContourGroups r;
  ASSERT_EQ(r.Setup(10, 10), 1);
  AddGroup(r, {{1, 1}, {5, 5}}, kQVContourClosed);
  AddGroup(r, {{1, 1}, {5, 5}, {1, 5}}, kQVContourMain);
  AddGroup(r, {{1, 1}, {5, 5}, {1, 5}}, kQVContourClosed);
  EXPECT_EQ(r.RasteriseGroup(0, 0, 0), 0) << "two points";
  EXPECT_EQ(r.RasteriseGroup(1, 0, 0), 0) << "open";
  EXPECT_EQ(r.RasteriseGroup(3, 0, 0), 0) << "out of range";
  EXPECT_EQ(r.RasteriseGroup(-1, 0, 0), 0) << "out of range";
  EXPECT_EQ(r.RasteriseGroup(2, 0, 0), 1);
  r.groups[2].qPts = 4;  // beyond the points
  EXPECT_EQ(r.RasteriseGroup(2, 0, 0), 0);
  r.groups[2].qPts = 3;
  r.bInit = 0;
  EXPECT_EQ(r.RasteriseGroup(2, 0, 0), 0) << "not set up";
}

// Convex polygons away from their outline agree with OpenCV's polygon fill.
TEST(ContourRaster, ConvexPolygonsAgreeWithOpenCVAwayFromTheOutline) {
  std::mt19937 random(7);
  const int32_t w = 64, h = 48;
  std::uniform_int_distribution<int32_t> x(0, w - 1), y(0, h - 1);
  int compared = 0;
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<cv::Point> cloud;
    for (int i = 0; i < 8; ++i) cloud.push_back({x(random), y(random)});
    std::vector<cv::Point> hull;
    cv::convexHull(cloud, hull);
    if (hull.size() < 3 || cv::contourArea(hull) < 50) continue;

    SQVContourGroups r;
    ASSERT_EQ(r.Setup(w, h), 1);
    Pixels corners;
    for (const cv::Point& p : hull) corners.push_back({p.x, p.y});
    AddGroup(r, corners, kQVContourClosed);
    ASSERT_EQ(r.RasteriseGroup(0, 0, 0), 1);

    cv::Mat reference = cv::Mat::zeros(h, w, CV_8U);
    cv::fillPoly(reference, std::vector<std::vector<cv::Point>>{hull}, cv::Scalar(1), cv::LINE_8);
    cv::Mat outline(h, w, CV_8U, r.mask.frames[1]->pData, static_cast<size_t>(r.mask.fmt.BytPerLn));
    cv::Mat band;
    cv::dilate(outline != 0, band, cv::Mat::ones(3, 3, CV_8U));
    cv::Mat ours(h, w, CV_8U, r.mask.frames[0]->pData, static_cast<size_t>(r.mask.fmt.BytPerLn));
    cv::Mat differ = (ours != reference) & ~band;
    EXPECT_EQ(cv::countNonZero(differ), 0) << "trial " << trial;
    ++compared;
  }
  EXPECT_GT(compared, 100);
}

// ---------------------------------------------------------------------------
// Rendering into image buffers

struct Target {
  SQVImgBuffer buffer;
  explicit Target(int32_t w, int32_t h, uint32_t type, int32_t frames = 1) {
    EXPECT_EQ(buffer.Prepare(w, h, type, frames, 1), 1);
  }
  template <typename T>
  T At(int32_t frame, int32_t x, int32_t y, int32_t channel) const {
    const SQVImgFrame& f = *buffer.frames[frame];
    T value;
    std::memcpy(&value,
                f.pData + y * buffer.fmt.BytPerLn + x * (buffer.fmt.BitPerPx / 8) + channel * sizeof(T),
                sizeof value);
    return value;
  }
};

// A 10 x 10 space with the square (2, 2) .. (5, 5) as a main group of colour
// (0.25, 0.5, 0.75).
void MakeSquare(SQVContourGroups& r, uint32_t fParam = kQVContourClosed | kQVContourMain) {
  ASSERT_EQ(r.Setup(10, 10), 1);
  AddGroup(r, {{2, 2}, {2, 5}, {5, 5}, {5, 2}}, fParam);
  r.groups[0].red = 0.25f;
  r.groups[0].green = 0.5f;
  r.groups[0].blue = 0.75f;
}

TEST(ContourRender, WritesTheMaskByTheTargetsChannels) {
  struct Case {
    const char* name;
    uint32_t type;
    int32_t mainFill;
    float inside[4];  // the samples of pixel (3, 3), bytes as their value
    int32_t channels;
  };
  const Case cases[] = {
      {"8-bit grey", kQVImgGray, 0, {1}, 1},
      {"8-bit grey, fill two", kQVImgGray, 1, {2}, 1},
      {"float grey", kQVImgFloatGray, 1, {2}, 1},
      {"two float channels take the first", kQVImgFloatRG, 1, {2, 0}, 2},
      {"float BGR: colour plus one", kQVImgFloatBGR, 1, {1.25f, 1.5f, 1.75f}, 3},
      {"float BGR without fill two: the colour", kQVImgFloatBGR, 0, {0.25f, 0.5f, 0.75f}, 3},
      {"float BGRA: three channels used", kQVImgFloatBGRA, 1, {1.25f, 1.5f, 1.75f, 0}, 4},
      {"8-bit BGR", kQVImgBGR, 1, {2, 2, 2}, 3},
      {"8-bit BGRA", kQVImgBGRA, 0, {1, 1, 1, 0}, 4},
  };
  for (const Case& c : cases) {
    SQVContourGroups r;
    MakeSquare(r);
    Target t(10, 10, c.type);
    t.buffer.frames[0]->tFill = 1;
    ASSERT_EQ(r.RenderGroupToImage(&t.buffer, 0, c.mainFill), 1) << c.name;
    EXPECT_EQ(t.buffer.frames[0]->tFill, 1) << c.name;
    const bool isFloat = t.buffer.fmt.tChannel == kQVChnF32;
    for (int32_t j = 0; j < c.channels; ++j) {
      const float inside = isFloat ? t.At<float>(0, 3, 3, j) : t.At<uint8_t>(0, 3, 3, j);
      const float outside = isFloat ? t.At<float>(0, 7, 7, j) : t.At<uint8_t>(0, 7, 7, j);
      EXPECT_EQ(inside, c.inside[j]) << c.name << " channel " << j;
      EXPECT_EQ(outside, 0.0f) << c.name << " channel " << j;
    }
  }
}

TEST(ContourRender, AGroupThatIsNotMainIgnoresTheMainFill) {
  SQVContourGroups r;
  MakeSquare(r, kQVContourClosed);
  Target t(10, 10, kQVImgGray);
  ASSERT_EQ(r.RenderGroupToImage(&t.buffer, 0, 1), 1);
  EXPECT_EQ(t.At<uint8_t>(0, 3, 3, 0), 1);
}

TEST(ContourRender, RefusalsLeaveTheTargetCleared) {
  struct Case {
    const char* name;
    int32_t w, h;
    uint32_t type;
    int32_t index;
    uint32_t fParam;
  };
  const Case cases[] = {
      {"another size", 10, 11, kQVImgGray, 0, kQVContourClosed},
      {"int32 channels", 10, 10, kQVImgI32Gray, 0, kQVContourClosed},
      {"index out of range", 10, 10, kQVImgGray, 1, kQVContourClosed},
      {"an open group", 10, 10, kQVImgGray, 0, kQVContourMain},
  };
  for (const Case& c : cases) {
    SQVContourGroups r;
    MakeSquare(r, c.fParam);
    Target t(c.w, c.h, c.type);
    SQVImgFrame& f = *t.buffer.frames[0];
    std::memset(f.pData, 7, f.qBytes);
    f.tFill = 1;
    f.tmStamp = 5;
    EXPECT_EQ(r.RenderGroupToImage(&t.buffer, c.index, 0), 0) << c.name;
    EXPECT_EQ(f.tFill, 0) << c.name;
    EXPECT_EQ(f.tmStamp, 0u) << c.name;
    EXPECT_TRUE(std::all_of(f.pData, f.pData + f.qBytes, [](uint8_t b) { return b == 0; })) << c.name;
  }
  SQVContourGroups r;
  MakeSquare(r);
  EXPECT_EQ(r.RenderGroupToImage(nullptr, 0, 0), 0);
}

// ---------------------------------------------------------------------------
// Accumulation

TEST(ContourAccumulate, AddsTheChosenGroupsIntoOneFrame) {
  struct Case {
    const char* name;
    int32_t excluded;
    uint32_t selection;
    int32_t fillTwoMain;
    uint8_t overlap;   // pixel (4, 4), covered by both groups
    uint8_t mainOnly;  // pixel (2, 2)
  };
  const Case cases[] = {
      {"both", -1, 3, 0, 2, 1},
      {"both, main filled with two", -1, 3, 1, 3, 2},
      {"main excluded by index", 0, 3, 1, 1, 0},
      {"only the others", -1, 2, 1, 1, 0},
      {"only main", -1, 1, 0, 1, 1},
      {"selection 0", -1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SQVContourGroups r;
    MakeSquare(r);
    AddGroup(r, {{4, 4}, {4, 8}, {8, 8}, {8, 4}}, kQVContourClosed);
    Target t(10, 10, kQVImgGray, 2);
    std::memset(t.buffer.frames[1]->pData, 9, t.buffer.frames[1]->qBytes);
    ASSERT_EQ(r.AccumulateIntoImage(&t.buffer, 1, c.excluded, c.selection, c.fillTwoMain), 1) << c.name;
    EXPECT_EQ(t.buffer.frames[1]->tFill, 1) << c.name;
    EXPECT_EQ(t.At<uint8_t>(1, 4, 4, 0), c.overlap) << c.name;
    EXPECT_EQ(t.At<uint8_t>(1, 2, 2, 0), c.mainOnly) << c.name;
    EXPECT_EQ(t.At<uint8_t>(1, 0, 0, 0), 0) << c.name;
  }
}

TEST(ContourAccumulate, EightBitSumsWrapAround) {
  struct Case {
    int32_t layers;
    uint8_t sum;
  };
  const Case cases[] = {{255, 255}, {256, 0}, {257, 1}};
  for (const Case& c : cases) {
    SQVContourGroups r;
    ASSERT_EQ(r.Setup(10, 10), 1);
    for (int32_t i = 0; i < c.layers; ++i) AddGroup(r, {{2, 2}, {2, 5}, {5, 5}, {5, 2}}, kQVContourClosed);
    Target t(10, 10, kQVImgGray);
    ASSERT_EQ(r.AccumulateIntoImage(&t.buffer, 0, -1, 2, 0), 1);
    EXPECT_EQ(t.At<uint8_t>(0, 3, 3, 0), c.sum) << c.layers;
  }
}

TEST(ContourAccumulate, FloatColourChannelsSumColourPlusFill) {
  SQVContourGroups r;
  MakeSquare(r);
  AddGroup(r, {{2, 2}, {2, 5}, {5, 5}, {5, 2}}, kQVContourClosed);
  Target t(10, 10, kQVImgFloatBGR);
  ASSERT_EQ(r.AccumulateIntoImage(&t.buffer, 0, -1, 3, 1), 1);
  // Main with fill two: colour + 1; the other group: colour 1.0 + 0.
  EXPECT_FLOAT_EQ(t.At<float>(0, 3, 3, 0), 1.25f + 1.0f);
  EXPECT_FLOAT_EQ(t.At<float>(0, 3, 3, 2), 1.75f + 1.0f);
  EXPECT_EQ(t.At<float>(0, 8, 8, 1), 0.0f);
}

TEST(ContourAccumulate, RefusesWhatDoesNotApplyAndFailsOnAnOpenGroup) {
  SQVContourGroups r;
  MakeSquare(r);
  Target t(10, 10, kQVImgGray);
  SQVImgFrame& f = *t.buffer.frames[0];
  std::memset(f.pData, 7, f.qBytes);
  EXPECT_EQ(r.AccumulateIntoImage(&t.buffer, 1, -1, 3, 0), 0) << "no frame 1";
  EXPECT_EQ(r.AccumulateIntoImage(&t.buffer, -1, -1, 3, 0), 0);
  EXPECT_EQ(r.AccumulateIntoImage(nullptr, 0, -1, 3, 0), 0);
  Target other(10, 9, kQVImgGray);
  EXPECT_EQ(r.AccumulateIntoImage(&other.buffer, 0, -1, 3, 0), 0);
  EXPECT_EQ(f.pData[0], 7) << "nothing touched";

  AddGroup(r, {{1, 1}, {1, 3}, {3, 3}}, 0);
  EXPECT_EQ(r.AccumulateIntoImage(&t.buffer, 0, -1, 3, 0), -1);
  EXPECT_EQ(t.At<uint8_t>(0, 3, 3, 0), 1) << "the groups before stay accumulated";
  EXPECT_EQ(r.AccumulateIntoImage(&t.buffer, 0, 1, 3, 0), 1) << "the open group excluded";

  SQVContourGroups none;
  ASSERT_EQ(none.Setup(10, 10), 1);
  EXPECT_EQ(none.AccumulateIntoImage(&t.buffer, 0, -1, 3, 0), 1);
  EXPECT_EQ(t.At<uint8_t>(0, 3, 3, 0), 0);
}

// Rendering works over each group's bounding box only; what it writes must
// equal the full-image form exactly, for every target layout, with groups
// crossing the border, lying far outside, cut by linked groups and open.
TEST(ContourAccumulate, EqualsTheFullImageReferenceOnRandomSets) {
  using qv_contour_test::MaskWrite;
  const uint32_t types[] = {kQVImgGray,     kQVImgBGR,     kQVImgBGRA,      kQVImgFloatGray,
                            kQVImgFloatRG,  kQVImgFloatBGR, kQVImgFloatBGRA};
  std::mt19937 random(2024);
  auto uniform = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  for (int trial = 0; trial < 70; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const int32_t w = trial < 7 ? 1 + trial % 2 : uniform(3, 90);
    const int32_t h = trial < 7 ? 1 + trial / 4 : uniform(3, 70);
    SQVContourGroups r;
    ASSERT_EQ(r.Setup(w, h), 1);
    qv_contour_test::AddRandomGroups(r, random, uniform(1, 12), trial % 3 == 0);
    const uint32_t type = types[trial % 7];
    Target t(w, h, type, 2);
    SQVImgFrame& f = *t.buffer.frames[1];

    MaskWrite how;
    how.excluded = uniform(-1, static_cast<int32_t>(r.groups.count) - 1);
    how.selection = static_cast<uint32_t>(uniform(1, 3));
    how.fillTwoMain = uniform(0, 1);
    int expected = 0;
    const std::vector<uint8_t> sums = qv_contour_test::ReferenceMaskFrame(r, t.buffer.fmt, f.qBytes, how, &expected);
    std::memset(f.pData, 0x5A, f.qBytes);
    ASSERT_EQ(r.AccumulateIntoImage(&t.buffer, 1, how.excluded, how.selection, how.fillTwoMain), expected);
    ASSERT_EQ(std::memcmp(sums.data(), f.pData, f.qBytes), 0);

    // The same sums in bands of random heights, each band its own block.
    std::vector<uint8_t> banded(f.qBytes, 0);
    const int64_t rowBytes = t.buffer.fmt.BytPerLn;
    for (int32_t row0 = 0; row0 < h;) {
      const int32_t rows = std::min(h - row0, uniform(1, 9));
      std::vector<uint8_t> block(static_cast<size_t>(rowBytes * rows), 0);
      const int result = r.AccumulateRows(block.data(), rowBytes, t.buffer.fmt, row0, rows, how.excluded,
                                          how.selection, how.fillTwoMain);
      ASSERT_EQ(result, expected == 1 ? 1 : -1) << row0;
      if (result != 1) break;
      std::memcpy(banded.data() + row0 * rowBytes, block.data(), block.size());
      row0 += rows;
    }
    if (expected == 1) {
      ASSERT_EQ(std::memcmp(sums.data(), banded.data(), f.qBytes), 0);
    }

    // Each group alone into frame 0.
    SQVImgFrame& single = *t.buffer.frames[0];
    for (uint64_t g = 0; g < r.groups.count; ++g) {
      MaskWrite one;
      one.only = static_cast<int32_t>(g);
      one.fillTwoMain = how.fillTwoMain;
      one.add = false;
      const std::vector<uint8_t> mask =
          qv_contour_test::ReferenceMaskFrame(r, t.buffer.fmt, single.qBytes, one, &expected);
      std::memset(single.pData, 0x5A, single.qBytes);
      ASSERT_EQ(r.RenderGroupToImage(&t.buffer, one.only, how.fillTwoMain), expected == 1 ? 1 : 0) << g;
      if (expected == 1) {
        ASSERT_EQ(std::memcmp(mask.data(), single.pData, single.qBytes), 0) << g;
      } else {
        ASSERT_TRUE(std::all_of(single.pData, single.pData + single.qBytes, [](uint8_t b) { return b == 0; }));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// QVDrawMaskLine

using Image = std::vector<std::vector<uint8_t>>;

std::vector<uint8_t*> RowsOf(Image& image) {
  std::vector<uint8_t*> rows;
  for (auto& row : image) rows.push_back(row.data());
  return rows;
}

// The rule walked over every major coordinate without clipping: the oracle
// for the clipped walk.
void ReferenceLine(Image& image, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t empty, uint8_t set) {
  const int64_t height = static_cast<int64_t>(image.size());
  const int64_t width = static_cast<int64_t>(image[0].size());
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const int64_t adx = std::abs(dx), ady = std::abs(dy);
  const bool xMajor = ady < adx;
  int64_t big = xMajor ? adx : ady, small = xMajor ? ady : adx;
  if (big <= 1) {
    big *= 2;
    small *= 2;
  }
  const bool forward = xMajor ? x0 <= x1 : y0 <= y1;
  int64_t major = xMajor ? (forward ? x0 : x1) : (forward ? y0 : y1);
  const int64_t end = major + (xMajor ? adx : ady);
  int64_t minor = xMajor ? (forward ? y0 : y1) : (forward ? x0 : x1);
  const int64_t far = xMajor ? (forward ? y1 : y0) : (forward ? x1 : x0);
  const int64_t step = far > minor ? 1 : -1;
  int64_t error = -(big / 2);
  for (; major <= end; ++major) {
    const int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
    if (x >= 0 && x < width && y >= 0 && y < height) {
      uint8_t& p = image[y][x];
      p = p != 0 ? set : empty;
    }
    const int64_t t = error + small;
    if (t >= 0) {
      minor += step;
      error = t - big;
    } else {
      error = t;
    }
  }
}

Pixels SetPixels(const Image& image) {
  Pixels set;
  for (size_t y = 0; y < image.size(); ++y) {
    for (size_t x = 0; x < image[y].size(); ++x) {
      if (image[y][x] != 0) set.push_back({int32_t(x), int32_t(y)});
    }
  }
  return set;
}

TEST(QVDrawMaskLine, DrawsTheLinesOfTheRule) {
  struct Case {
    const char* name;
    int32_t x0, y0, x1, y1;
    Pixels pixels;  // in row order
  };
  const Case cases[] = {
      {"length 0", 4, 4, 4, 4, {{4, 4}}},
      {"length 1 across", 2, 3, 3, 3, {{2, 3}, {3, 3}}},
      {"length 1 across, backwards", 3, 3, 2, 3, {{2, 3}, {3, 3}}},
      {"length 1 down", 2, 3, 2, 4, {{2, 3}, {2, 4}}},
      {"length 1 diagonal", 1, 1, 2, 2, {{1, 1}, {2, 2}}},
      {"shallow", 0, 0, 5, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {"shallow, backwards", 5, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {"shallow, rising", 0, 5, 5, 3, {{5, 3}, {4, 3}, {1, 4}, {2, 4}, {3, 4}, {0, 5}}},
      {"steep", 0, 0, 2, 5, {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      {"steep, backwards", 2, 5, 0, 0, {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
  };
  for (const Case& c : cases) {
    Image image(8, std::vector<uint8_t>(8, 0));
    auto rows = RowsOf(image);
    EXPECT_EQ(QVDrawMaskLine(rows.data(), 8, 8, c.x0, c.y0, c.x1, c.y1, 1, 4), int(c.pixels.size()))
        << c.name;
    Pixels expected = c.pixels;
    std::sort(expected.begin(), expected.end(),
              [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
    EXPECT_EQ(SetPixels(image), expected) << c.name;
  }
}

TEST(QVDrawMaskLine, ASetPixelTakesTheSetValue) {
  Image image(4, std::vector<uint8_t>(4, 0));
  image[1][2] = 9;
  auto rows = RowsOf(image);
  QVDrawMaskLine(rows.data(), 4, 4, 0, 1, 3, 1, 2, 4);
  EXPECT_EQ(image[1], (std::vector<uint8_t>{2, 2, 4, 2}));
}

// Ends far outside the image: the clipped walk sets exactly the pixels of
// the whole walk.
TEST(QVDrawMaskLine, LinesFromFarOutsideSetTheSamePixelsAsTheWholeWalk) {
  std::mt19937 random(99);
  const int32_t w = 37, h = 23;
  const int32_t reaches[] = {60, 1000, 200000};
  for (int32_t reach : reaches) {
    std::uniform_int_distribution<int32_t> coordinate(-reach, reach);
    for (int trial = 0; trial < 400; ++trial) {
      const int32_t x0 = coordinate(random), y0 = coordinate(random), x1 = coordinate(random),
                    y1 = coordinate(random);
      Image ours(h, std::vector<uint8_t>(w, 0));
      Image reference = ours;
      ours[h / 2][w / 2] = reference[h / 2][w / 2] = 1;
      auto rows = RowsOf(ours);
      QVDrawMaskLine(rows.data(), w, h, x0, y0, x1, y1, 2, 3);
      ReferenceLine(reference, x0, y0, x1, y1, 2, 3);
      ASSERT_EQ(ours, reference) << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")";
    }
  }
}

TEST(QVDrawMaskLine, TheWidestLinesStayWithinTheImage) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  Image image(6, std::vector<uint8_t>(9, 0));
  auto rows = RowsOf(image);
  EXPECT_EQ(QVDrawMaskLine(rows.data(), 9, 6, kMin, 2, kMax, 2, 1, 4), 9);
  EXPECT_EQ(image[2], std::vector<uint8_t>(9, 1));
  // The exact diagonal through the origin.
  EXPECT_EQ(QVDrawMaskLine(rows.data(), 9, 6, kMax, kMax, kMin + 1, kMin + 1, 5, 4), 6);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(image[i][i], i == 2 ? 4 : 5) << i;
  EXPECT_EQ(QVDrawMaskLine(rows.data(), 9, 6, kMin, kMin, kMin, kMax, 1, 1), 0) << "a column far to the left";
  EXPECT_EQ(QVDrawMaskLine(nullptr, 9, 6, 0, 0, 1, 1, 1, 1), 0);
}

// Points from a file may lie anywhere: only the parts of the edges inside the
// image are walked, and the fill follows what lies inside.
TEST(ContourRaster, PointsFarOutsideTheImageRasteriseWithinIt) {
  SQVContourGroups r;
  ASSERT_EQ(r.Setup(20, 10), 1);
  constexpr int32_t kFar = 2000000000;
  AddGroup(r, {{0, 0}, {kFar, 0}, {0, kFar}}, kQVContourClosed);
  ASSERT_EQ(r.RasteriseGroup(0, 0, 0), 1);
  std::vector<std::string> outline(10, "3" + std::string(19, '.'));
  outline[0] = "4" + std::string(19, '1');
  EXPECT_EQ(Picture(r, 1), outline);
  // The last run of a row has no gap after it to fill.
  std::vector<std::string> fill(10, "1" + std::string(19, '.'));
  fill[0] = std::string(20, '1');
  EXPECT_EQ(Picture(r, 0), fill);
}

}  // namespace
