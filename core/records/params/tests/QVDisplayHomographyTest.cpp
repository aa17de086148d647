#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVDisplayHomography.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "core/runtime/formats/tests/QVFramedXmlTestSupport.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;

// A homography with a real perspective part, mapping the unit square into
// itself roughly.
const double kTruth[9] = {1.1, 0.05, 0.02, -0.03, 0.95, 0.01, 0.08, -0.04, 1.0};

cv::Matx33d Truth() { return cv::Matx33d(kTruth); }

cv::Point2d Apply(const cv::Matx33d& h, double x, double y) {
  const cv::Vec3d p = h * cv::Vec3d(x, y, 1.0);
  return {p[0] / p[2], p[1] / p[2]};
}

// The fitted matrix scaled to a last entry of 1, against the truth.
void ExpectMatrixNear(const SQVDisplayHomography& h, const cv::Matx33d& truth, double tolerance) {
  ASSERT_NE(h.HomoMat[8], 0.0f);
  for (int i = 0; i < 9; ++i) {
    const double fitted = static_cast<double>(h.HomoMat[i]) / static_cast<double>(h.HomoMat[8]);
    EXPECT_NEAR(fitted, truth(i / 3, i % 3) / truth(2, 2), tolerance) << "entry " << i;
  }
}

bool SameRecord(const SQVDisplayHomography& a, const SQVDisplayHomography& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

SQVDisplayHomography Filled() {
  SQVDisplayHomography h;
  h.bFilled = 1;
  h.dispStartX = 0.25;
  h.dispStartY = -0.5;
  h.dispScaleX = 2.0;
  h.dispScaleY = 0.75;
  for (int i = 0; i < 9; ++i) h.HomoMat[i] = 0.125f * static_cast<float>(i + 1);
  return h;
}

void ExpectDefaults(const SQVDisplayHomography& h) {
  EXPECT_EQ(h.bFilled, 0);
  EXPECT_EQ(h.dispStartX, 0.0);
  EXPECT_EQ(h.dispStartY, 0.0);
  EXPECT_EQ(h.dispScaleX, 1.0);
  EXPECT_EQ(h.dispScaleY, 1.0);
  for (float v : h.HomoMat) EXPECT_EQ(v, 0.0f);
}

// A float map (image type 6) of one frame, or of frames frames.
void MakeMap(SQVImgBuffer& map, int32_t width, int32_t height, int32_t frames = 1) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(width, height, kQVImgFloatBGR, "map", frames, 0, 0, 0), 1);
  ASSERT_EQ(map.Create(&f, 1), 1);
}

float* Pixel(SQVImgBuffer& map, int32_t row, int32_t col, int32_t frame = 0) {
  return reinterpret_cast<float*>(map.frames[frame]->pData + static_cast<size_t>(row) * map.fmt.BytPerLn) +
         static_cast<size_t>(col) * map.fmt.ChnPerPx;
}

// Every pixel (col, row) inside the rectangle holds the point that the truth
// takes to (col / width, row / height), with weight 1; the rest stays 0.
void FillFromTruth(SQVImgBuffer& map, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const cv::Matx33d inverse = Truth().inv();
  for (int32_t row = y0; row < y1; ++row) {
    for (int32_t col = x0; col < x1; ++col) {
      const cv::Point2d p = Apply(inverse, static_cast<double>(col) / map.fmt.Width,
                                  static_cast<double>(row) / map.fmt.Height);
      float* px = Pixel(map, row, col);
      px[0] = static_cast<float>(p.x);
      px[1] = static_cast<float>(p.y);
      px[2] = 1.0f;
    }
  }
}

// ---------------------------------------------------------------------------
// XML element

TEST(QVDisplayHomographyTest, ElementWithoutAttributesGivesTheDefaults) {
  Document doc;
  Node element = doc.AppendElement("LoD0Plane");
  SQVDisplayHomography h = Filled();
  EXPECT_EQ(h.ReadXml(element), 1);
  ExpectDefaults(h);

  h = Filled();
  EXPECT_EQ(h.ReadXml(Node()), 0);
  ExpectDefaults(h);
}

TEST(QVDisplayHomographyTest, WrittenElementReadsBackThroughTheFramedForm) {
  Document doc;
  Node element = doc.AppendElement("LoD0Plane");
  SQVDisplayHomography written = Filled();
  written.HomoMat[4] = 1.0f / 3.0f;
  written.dispStartX = 0.1;
  ASSERT_EQ(written.WriteXml(element), 1);

  std::vector<std::string> names;
  for (const platform::xml::AttributeEntry& a : element.Attributes()) names.push_back(a.name);
  const std::vector<std::string> expected = {
      "_bFilled",     "dispStartX",   "dispStartY",   "dispScaleX",   "dispScaleY",
      "_HomoMat3x30", "_HomoMat3x31", "_HomoMat3x32", "_HomoMat3x33", "_HomoMat3x34",
      "_HomoMat3x35", "_HomoMat3x36", "_HomoMat3x37", "_HomoMat3x38"};
  EXPECT_EQ(names, expected);

  SQVXmlBinaryWriter writer;
  Loaded loaded;
  ASSERT_NO_FATAL_FAILURE(FrameAndLoad(doc, writer, loaded));
  SQVDisplayHomography read;
  ASSERT_EQ(read.ReadXml(loaded.document.Root()), 1);
  EXPECT_TRUE(SameRecord(read, written));

  // Writing again replaces the values in place.
  EXPECT_EQ(SQVDisplayHomography{}.WriteXml(element), 1);
  EXPECT_EQ(element.Attributes().size(), 14u);
  EXPECT_EQ(element.Attribute("dispScaleX"), "1");
  EXPECT_EQ(SQVDisplayHomography{}.WriteXml(Node()), 0);
}

TEST(QVDisplayHomographyTest, ValuesThatDoNotConvertKeepTheResetValue) {
  struct Case {
    const char* attribute;
    const char* text;
  };
  const Case cases[] = {{"_bFilled", "yes"},        {"dispStartX", "left"}, {"dispScaleX", ""},
                        {"dispScaleY", "1,5"},      {"_HomoMat3x34", "?"},  {"_HomoMat3x38", "1e999"}};
  for (const Case& c : cases) {
    Document doc;
    Node element = doc.AppendElement("LoD0Plane");
    ASSERT_EQ(Filled().WriteXml(element), 1);
    ASSERT_TRUE(element.SetAttribute(c.attribute, c.text));
    SQVDisplayHomography h;
    ASSERT_EQ(h.ReadXml(element), 1) << c.attribute;
    SQVDisplayHomography expected = Filled();
    const SQVDisplayHomography reset;
    const std::string name = c.attribute;
    if (name == "_bFilled") expected.bFilled = reset.bFilled;
    if (name == "dispStartX") expected.dispStartX = reset.dispStartX;
    if (name == "dispScaleX") expected.dispScaleX = reset.dispScaleX;
    if (name == "dispScaleY") expected.dispScaleY = reset.dispScaleY;
    if (name == "_HomoMat3x34") expected.HomoMat[4] = 0.0f;
    if (name == "_HomoMat3x38") expected.HomoMat[8] = 0.0f;
    EXPECT_TRUE(SameRecord(h, expected)) << c.attribute << "=" << c.text;
  }
}

// ---------------------------------------------------------------------------
// Fit from control points

CQVArrayT<SQVVCPoint> Points(const std::vector<std::pair<cv::Point2d, cv::Point2d>>& pairs) {
  CQVArrayT<SQVVCPoint> points;
  for (const auto& [position, texture] : pairs) {
    SQVVCPoint p;
    p.Position = {static_cast<float>(position.x), static_cast<float>(position.y), 0.0f};
    p.Texture = {static_cast<float>(texture.x), static_cast<float>(texture.y), 0.0f};
    p.fUse = 0;  // use flags do not matter
    EXPECT_NE(points.Append(&p), nullptr);
  }
  return points;
}

TEST(QVDisplayHomographyTest, UnitSquareOntoItselfGivesTheIdentity) {
  const CQVArrayT<SQVVCPoint> square =
      Points({{{0, 0}, {0, 0}}, {{1, 0}, {1, 0}}, {{1, 1}, {1, 1}}, {{0, 1}, {0, 1}}});
  SQVDisplayHomography h = Filled();
  ASSERT_EQ(h.Fit(square), 1);
  EXPECT_EQ(h.bFilled, 1);
  EXPECT_EQ(h.dispStartX, 0.0);
  EXPECT_EQ(h.dispStartY, 0.0);
  EXPECT_EQ(h.dispScaleX, 1.0);
  EXPECT_EQ(h.dispScaleY, 1.0);
  ExpectMatrixNear(h, cv::Matx33d::eye(), 1e-6);
}

TEST(QVDisplayHomographyTest, ThreePointsAreRefusedAndTheRecordStays) {
  const CQVArrayT<SQVVCPoint> three = Points({{{0, 0}, {0, 0}}, {{1, 0}, {1, 0}}, {{1, 1}, {1, 1}}});
  SQVDisplayHomography h = Filled();
  EXPECT_EQ(h.Fit(three), 0);
  EXPECT_TRUE(SameRecord(h, Filled()));
}

TEST(QVDisplayHomographyTest, ControlPointsOfAKnownHomographyGiveItBack) {
  std::vector<std::pair<cv::Point2d, cv::Point2d>> pairs;
  for (int r = 0; r <= 8; ++r) {
    for (int c = 0; c <= 12; ++c) {
      const double x = c / 12.0;
      const double y = r / 8.0;
      pairs.push_back({{x, y}, Apply(Truth(), x, y)});
    }
  }
  SQVDisplayHomography h;
  ASSERT_EQ(h.Fit(Points(pairs)), 1);
  ExpectMatrixNear(h, Truth(), 1e-5);
}

TEST(QVDisplayHomographyTest, PointsWithoutAHomographyFailAndResetTheRecord) {
  // Every position the same point: no plane can be fitted.
  const CQVArrayT<SQVVCPoint> same =
      Points({{{0.5, 0.5}, {0, 0}}, {{0.5, 0.5}, {1, 0}}, {{0.5, 0.5}, {1, 1}}, {{0.5, 0.5}, {0, 1}}});
  SQVDisplayHomography h = Filled();
  EXPECT_EQ(h.Fit(same), -1);
  ExpectDefaults(h);
}

// ---------------------------------------------------------------------------
// Filling maps and projecting points

SQVDisplayHomography FromTruth() {
  SQVDisplayHomography h;
  h.bFilled = 1;
  for (int i = 0; i < 9; ++i) h.HomoMat[i] = static_cast<float>(kTruth[i]);
  return h;
}

TEST(QVDisplayHomographyTest, FillMapFollowsTheHomographyWithStartScaleAndOffsets) {
  SQVImgBuffer map;
  SQVImgBuffer weight;
  MakeMap(map, 64, 48);
  MakeMap(weight, 64, 48);
  // Weights: 0.25 in the left half, 1 in the right half; threshold 0.5.
  for (int32_t row = 0; row < 48; ++row) {
    for (int32_t col = 0; col < 64; ++col) Pixel(weight, row, col)[2] = col < 32 ? 0.25f : 1.0f;
    for (int32_t col = 0; col < 64; ++col) Pixel(map, row, col)[2] = 7.0f;
  }
  SQVDisplayHomography h = FromTruth();
  h.dispStartX = 0.1;
  h.dispStartY = 0.2;
  h.dispScaleX = 0.5;
  h.dispScaleY = 0.6;
  ASSERT_EQ(h.FillMap(&map, map.frames[0], &weight, weight.frames[0], 0.5f, 0.01f, -0.02f), 1);

  std::vector<cv::Point2d> in;
  for (int32_t row = 0; row < 48; ++row) {
    for (int32_t col = 0; col < 64; ++col) in.emplace_back(col * 0.5 / 64 + 0.1, row * 0.6 / 48 + 0.2);
  }
  std::vector<cv::Point2d> expected;
  cv::Matx33d asFloat;
  for (int i = 0; i < 9; ++i) asFloat(i / 3, i % 3) = static_cast<float>(kTruth[i]);
  cv::perspectiveTransform(in, expected, asFloat);
  for (int32_t row = 0; row < 48; ++row) {
    for (int32_t col = 0; col < 64; ++col) {
      const float* px = Pixel(map, row, col);
      if (col < 32) {
        EXPECT_EQ(px[0], 0.0f);
        EXPECT_EQ(px[1], 0.0f);
        EXPECT_EQ(px[2], 0.0f);
        continue;
      }
      const cv::Point2d& e = expected[static_cast<size_t>(row) * 64 + col];
      EXPECT_NEAR(px[0], e.x + 0.01, 1e-6);
      EXPECT_NEAR(px[1], e.y - 0.02, 1e-6);
      EXPECT_EQ(px[2], 1.0f);
    }
  }
}

TEST(QVDisplayHomographyTest, WeightsBelowTheThresholdGiveZerosEverywhere) {
  SQVImgBuffer map;
  SQVImgBuffer weight;
  MakeMap(map, 16, 8);
  MakeMap(weight, 16, 8);
  for (uint32_t i = 0; i < map.frames[0]->qBytes / 4; ++i) reinterpret_cast<float*>(map.frames[0]->pData)[i] = 3.0f;
  for (int32_t row = 0; row < 8; ++row)
    for (int32_t col = 0; col < 16; ++col) Pixel(weight, row, col)[2] = 0.499f;
  ASSERT_EQ(FromTruth().FillMap(&map, map.frames[0], &weight, weight.frames[0], 0.5f, 0.0f, 0.0f), 1);
  for (uint32_t i = 0; i < map.frames[0]->qBytes / 4; ++i)
    ASSERT_EQ(reinterpret_cast<float*>(map.frames[0]->pData)[i], 0.0f) << i;
}

TEST(QVDisplayHomographyTest, ZeroThirdRowFillsOnePlusTheOffsets) {
  SQVImgBuffer map;
  SQVImgBuffer weight;
  MakeMap(map, 8, 4);
  MakeMap(weight, 8, 4);
  for (int32_t row = 0; row < 4; ++row)
    for (int32_t col = 0; col < 8; ++col) Pixel(weight, row, col)[2] = 1.0f;
  SQVDisplayHomography h = FromTruth();
  h.HomoMat[6] = h.HomoMat[7] = h.HomoMat[8] = 0.0f;
  ASSERT_EQ(h.FillMap(&map, map.frames[0], &weight, weight.frames[0], 0.5f, 0.25f, -0.5f), 1);
  for (int32_t row = 0; row < 4; ++row) {
    for (int32_t col = 0; col < 8; ++col) {
      const float* px = Pixel(map, row, col);
      EXPECT_EQ(px[0], 1.25f);
      EXPECT_EQ(px[1], 0.5f);
      EXPECT_EQ(px[2], 1.0f);
    }
  }
}

TEST(QVDisplayHomographyTest, FillMapRefusesWhatItCannotWalk) {
  SQVImgBuffer map;
  SQVImgBuffer weight;
  SQVImgBuffer smallWeight;
  SQVImgBuffer bytes;
  MakeMap(map, 32, 16);
  MakeMap(weight, 32, 16);
  MakeMap(smallWeight, 32, 8);
  SQVImgFormat bgr;
  ASSERT_EQ(bgr.Init(32, 16, kQVImgBGR, "bgr", 1, 0, 0, 0), 1);
  ASSERT_EQ(bytes.Create(&bgr, 1), 1);
  SQVImgFrame shortFrame;
  ASSERT_EQ(shortFrame.Alloc(map.frames[0]->qBytes - 4, 16, 1), 1);
  const std::vector<uint8_t> before(map.frames[0]->pData, map.frames[0]->pData + map.frames[0]->qBytes);

  const SQVDisplayHomography filled = FromTruth();
  struct Case {
    const char* what;
    const SQVDisplayHomography* h;
    const SQVImgBuffer* weight;
    const SQVImgFrame* weightFrame;
    SQVImgFrame* mapFrame;
  };
  const SQVDisplayHomography empty;
  const Case cases[] = {
      {"not filled", &empty, &weight, weight.frames[0], map.frames[0]},
      {"no weight", &filled, nullptr, weight.frames[0], map.frames[0]},
      {"no weight frame", &filled, &weight, nullptr, map.frames[0]},
      {"no map frame", &filled, &weight, weight.frames[0], nullptr},
      {"weight of another size", &filled, &smallWeight, smallWeight.frames[0], map.frames[0]},
      {"weight of bytes", &filled, &bytes, bytes.frames[0], map.frames[0]},
      {"weight frame too short", &filled, &weight, &shortFrame, map.frames[0]},
      {"map frame too short", &filled, &weight, weight.frames[0], &shortFrame},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.h->FillMap(&map, c.mapFrame, c.weight, c.weightFrame, 0.5f, 0.0f, 0.0f), 0) << c.what;
  }
  EXPECT_EQ(filled.FillMap(&bytes, bytes.frames[0], &weight, weight.frames[0], 0.5f, 0.0f, 0.0f), 0);
  EXPECT_EQ(filled.FillMap(nullptr, map.frames[0], &weight, weight.frames[0], 0.5f, 0.0f, 0.0f), 0);
  EXPECT_EQ(std::vector<uint8_t>(map.frames[0]->pData, map.frames[0]->pData + map.frames[0]->qBytes), before);
}

TEST(QVDisplayHomographyTest, FillMapFrameMarksTheMapFrame) {
  SQVImgBuffer map;
  SQVImgBuffer weight;
  MakeMap(map, 8, 8, 2);
  MakeMap(weight, 8, 8);
  const SQVDisplayHomography h = FromTruth();

  EXPECT_EQ(h.FillMapFrame(&map, 1, &weight, 0, 0.5f, 0.0f, 0.0f), 1);
  EXPECT_EQ(map.frames[1]->tFill, 1);
  // A weight frame that does not exist, a record that is not filled, a
  // weight image of another size: the map frame is marked empty.
  EXPECT_EQ(h.FillMapFrame(&map, 1, &weight, 1, 0.5f, 0.0f, 0.0f), 0);
  EXPECT_EQ(map.frames[1]->tFill, 0);
  map.frames[1]->tFill = 1;
  EXPECT_EQ(SQVDisplayHomography{}.FillMapFrame(&map, 1, &weight, 0, 0.5f, 0.0f, 0.0f), 0);
  EXPECT_EQ(map.frames[1]->tFill, 0);
  SQVImgBuffer other;
  MakeMap(other, 4, 8);
  map.frames[0]->tFill = 1;
  EXPECT_EQ(h.FillMapFrame(&map, 0, &other, 0, 0.5f, 0.0f, 0.0f), 0);
  EXPECT_EQ(map.frames[0]->tFill, 0);
  EXPECT_EQ(h.FillMapFrame(&map, 2, &weight, 0, 0.5f, 0.0f, 0.0f), 0);
  EXPECT_EQ(h.FillMapFrame(&map, -1, &weight, 0, 0.5f, 0.0f, 0.0f), 0);
}

TEST(QVDisplayHomographyTest, ProjectPointDividesByTheThirdValue) {
  SQVDisplayHomography h;
  const float in[3] = {0.5f, 0.25f, 1.0f};
  float out[3] = {9.0f, 9.0f, 9.0f};
  EXPECT_EQ(h.ProjectPoint(out, in), 0);
  EXPECT_EQ(out[0], 9.0f);

  h = FromTruth();
  h.dispStartX = 5.0;  // start and scale are not applied
  h.dispScaleX = 3.0;
  ASSERT_EQ(h.ProjectPoint(out, in), 1);
  const cv::Point2d e = Apply(Truth(), 0.5, 0.25);
  EXPECT_NEAR(out[0], e.x, 1e-6);
  EXPECT_NEAR(out[1], e.y, 1e-6);
  EXPECT_EQ(out[2], 1.0f);

  // At infinity the undivided product stays.
  h.HomoMat[6] = h.HomoMat[7] = h.HomoMat[8] = 0.0f;
  EXPECT_EQ(h.ProjectPoint(out, in), 0);
  EXPECT_FLOAT_EQ(out[0], 1.1f * 0.5f + 0.05f * 0.25f + 0.02f);
  EXPECT_EQ(out[2], 0.0f);
}

// ---------------------------------------------------------------------------
// Fit from correction maps

TEST(QVDisplayHomographyTest, MapsOfAKnownHomographyGiveItBack) {
  // Four projectors, each seeing one overlapping quadrant of the camera.
  constexpr int32_t w = 320;
  constexpr int32_t h = 180;
  SQVImgBuffer maps[4];
  const int32_t rects[4][4] = {{0, 0, 180, 110}, {140, 0, 320, 110}, {0, 70, 180, 180}, {140, 70, 320, 180}};
  for (int k = 0; k < 4; ++k) {
    MakeMap(maps[k], w, h);
    FillFromTruth(maps[k], rects[k][0], rects[k][1], rects[k][2], rects[k][3]);
  }
  const SQVImgBuffer* list[4] = {&maps[0], &maps[1], &maps[2], &maps[3]};
  SQVDisplayHomography fit = Filled();
  ASSERT_EQ(fit.FitFromMaps(list, 4, 1920, 1080, 0.5f), 1);
  EXPECT_EQ(fit.bFilled, 1);
  EXPECT_EQ(fit.dispStartX, 0.0);
  EXPECT_EQ(fit.dispScaleY, 1.0);
  ExpectMatrixNear(fit, Truth(), 1e-5);
}

TEST(QVDisplayHomographyTest, FiftyValidPixelsFallBackToAllOfThem) {
  // Fewer candidates than the thinning takes: the fit uses every valid pixel.
  SQVImgBuffer map;
  MakeMap(map, 40, 30);
  FillFromTruth(map, 10, 10, 20, 15);  // 10 x 5 = 50 pixels
  const SQVImgBuffer* list[1] = {&map};
  SQVDisplayHomography fit;
  ASSERT_EQ(fit.FitFromMaps(list, 1, 800, 600, 0.5f), 1);
  ExpectMatrixNear(fit, Truth(), 1e-5);
}

TEST(QVDisplayHomographyTest, FitFromMapsRefusesBadArgumentsAndBadMaps) {
  SQVImgBuffer good;
  SQVImgBuffer small;
  SQVImgBuffer noFrame;
  SQVImgBuffer bgra;
  SQVImgBuffer fewValid;
  MakeMap(good, 40, 30);
  FillFromTruth(good, 0, 0, 40, 30);
  MakeMap(small, 40, 20);
  MakeMap(fewValid, 40, 30);
  FillFromTruth(fewValid, 0, 0, 3, 1);
  SQVImgFormat f = good.fmt;
  f.tDesired = -1;
  ASSERT_EQ(noFrame.Create(&f, 1), 1);
  ASSERT_EQ(noFrame.GetFrame(0), nullptr);
  SQVImgFormat fourFloats;
  ASSERT_EQ(fourFloats.Init(40, 30, kQVImgFloatBGRA, "map", 1, 0, 0, 0), 1);
  ASSERT_EQ(bgra.Create(&fourFloats, 1), 1);

  struct Case {
    const char* what;
    std::vector<const SQVImgBuffer*> maps;
    int32_t count;
    int32_t w;
    int32_t h;
    int expected;
  };
  const std::vector<Case> cases = {
      {"no maps", {&good}, 0, 800, 600, 0},
      {"no width", {&good}, 1, 0, 600, 0},
      {"no height", {&good}, 1, 800, -1, 0},
      {"a map of another size", {&good, &small}, 2, 800, 600, -1},
      {"a map without a frame", {&good, &noFrame}, 2, 800, 600, -1},
      {"a first map without a frame", {&noFrame, &good}, 2, 800, 600, -1},
      {"a map of another type", {&good, &bgra}, 2, 800, 600, -1},
      {"a null map", {&good, nullptr}, 2, 800, 600, -1},
      {"three valid pixels", {&fewValid}, 1, 800, 600, -1},
  };
  for (const Case& c : cases) {
    SQVDisplayHomography fit = Filled();
    EXPECT_EQ(fit.FitFromMaps(c.maps.data(), c.count, c.w, c.h, 0.5f), c.expected) << c.what;
    if (c.expected == 0) {
      EXPECT_TRUE(SameRecord(fit, Filled())) << c.what;
    } else {
      ExpectDefaults(fit);
    }
  }
  SQVDisplayHomography fit;
  EXPECT_EQ(fit.FitFromMaps(nullptr, 1, 800, 600, 0.5f), 0);
}

}  // namespace
