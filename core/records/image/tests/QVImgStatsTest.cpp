#include "core/records/image/QVImgStats.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/core/matx.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/records/image/QVImgOpenCV.h"

namespace {

SQVImgFormat Format(int32_t w, int32_t h, uint32_t type, int32_t desired = 0) {
  SQVImgFormat f;
  EXPECT_EQ(f.Init(w, h, type, nullptr, desired, 0, 0, 0), 1);
  return f;
}

float F(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
void SetF(uint8_t* p, float v) { std::memcpy(p, &v, 4); }

// A one-frame buffer whose samples, row by row without padding, are values
// (bytes for 8-bit types); padding bytes hold pad.
struct Image {
  SQVImgFormat f;
  SQVImgBuffer b;
  Image(int32_t w, int32_t h, uint32_t type, const std::vector<float>& values, uint8_t pad = 0xAB)
      : f(Format(w, h, type)) {
    EXPECT_EQ(b.Create(&f, 1), 1);
    std::memset(b.frames[0]->pData, pad, b.frames[0]->qBytes);
    const int32_t perRow = w * f.ChnPerPx;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t i = 0; i < perRow; ++i) {
        const size_t k = static_cast<size_t>(y) * perRow + i;
        const float v = k < values.size() ? values[k] : 0.0f;
        if (f.tChannel == kQVChnF32) {
          SetF(Row(y) + 4 * i, v);
        } else {
          Row(y)[i] = static_cast<uint8_t>(v);
        }
      }
    }
  }
  SQVImgFrame* Frame() { return b.frames[0]; }
  uint8_t* Data() { return b.frames[0]->pData; }
  uint8_t* Row(int32_t y) { return b.frames[0]->ppRows[y]; }
  std::vector<float> Samples() {
    std::vector<float> out;
    for (int32_t y = 0; y < f.Height; ++y) {
      for (int32_t i = 0; i < f.Width * f.ChnPerPx; ++i) {
        out.push_back(f.tChannel == kQVChnF32 ? F(Row(y) + 4 * i) : Row(y)[i]);
      }
    }
    return out;
  }
};

TEST(QVImgStatsTest, StatisticsOfTheDocumentedImages) {
  struct Case {
    const char* what;
    int32_t w, h;
    uint32_t type;
    std::vector<float> values;
    float min, max, mean;
    int32_t atMin, atMax;
  };
  const Case cases[] = {
      {"grey", 3, 1, kQVImgGray, {200, 200, 100}, 100 / 255.0f, 200 / 255.0f, 500 / 3.0f / 255.0f, 1, 2},
      {"flat black", 6, 4, kQVImgGray, {}, 0, 0, 0, 24, 24},
      // Grey 11.33: 11 for the extremes, 11.33 in the mean.
      {"BGR", 1, 1, kQVImgBGR, {10, 11, 13}, 11 / 255.0f, 11 / 255.0f, 34 / 3.0f / 255.0f, 1, 1},
      {"BGRA ignores alpha", 2, 1, kQVImgBGRA, {10, 11, 13, 255, 30, 30, 30, 0}, 11 / 255.0f, 30 / 255.0f,
       (34 / 3.0f + 30) / 2 / 255.0f, 1, 1},
      // 5 x 2 grey has 3 padding bytes a row, here 255.
      {"padding ignored", 5, 2, kQVImgGray, {10, 20, 30, 40, 50, 10, 20, 30, 40, 50}, 10 / 255.0f, 50 / 255.0f,
       30 / 255.0f, 2, 2},
      {"float grey", 3, 1, kQVImgFloatGray, {0.5f, -0.25f, 0.5f}, -0.25f, 0.5f, 0.75f / 3, 1, 2},
      {"float BGR", 2, 1, kQVImgFloatBGR, {0.3f, 0.6f, 0.9f, 0, 0, 0.3f}, 0.1f, 0.6f, 0.35f, 1, 1},
      {"float BGRA", 1, 2, kQVImgFloatBGRA, {0.3f, 0.3f, 0.3f, 9, 0.3f, 0.3f, 0.3f, -9}, 0.3f, 0.3f, 0.3f, 2, 2},
  };
  for (const Case& c : cases) {
    Image img(c.w, c.h, c.type, c.values, 0xFF);
    SQVImgStats s;
    ASSERT_EQ(QVGetImgFrameStats(&s, img.Data(), &img.f), 1) << c.what;
    EXPECT_FLOAT_EQ(s.min, c.min) << c.what;
    EXPECT_FLOAT_EQ(s.max, c.max) << c.what;
    EXPECT_FLOAT_EQ(s.mean, c.mean) << c.what;
    EXPECT_EQ(s.qAtMin, c.atMin) << c.what;
    EXPECT_EQ(s.qAtMax, c.atMax) << c.what;
  }
}

TEST(QVImgStatsTest, StatisticsRefuseOtherTypesAndZeroTheResult) {
  Image words(3, 2, kQVImgI16Gray, {});
  SQVImgStats s{1, 2, 3, 4, 5};
  EXPECT_EQ(QVGetImgFrameStats(&s, words.Data(), &words.f), 0);
  EXPECT_EQ(s.max, 0.0f);
  EXPECT_EQ(s.qAtMax, 0);
  Image grey(3, 2, kQVImgGray, {1});
  SQVImgFormat empty;
  EXPECT_EQ(QVGetImgFrameStats(&s, grey.Data(), &empty), 0);
  EXPECT_EQ(QVGetImgFrameStats(&s, nullptr, &grey.f), 0);
  EXPECT_EQ(QVGetImgFrameStats(nullptr, grey.Data(), &grey.f), 0);
  SQVImgFormat wrongStride = grey.f;
  wrongStride.BytPerLn = 2;
  EXPECT_EQ(QVGetImgFrameStats(&s, grey.Data(), &wrongStride), 0);
}

// Random grey images, bytes and floats, against cv::minMaxLoc, cv::mean and
// counts of the extremes. Widths below and above the vector step and one
// long enough to overflow a byte counter.
TEST(QVImgStatsTest, GreyStatisticsMatchOpenCV) {
  std::mt19937 rng(5);
  struct Case {
    int32_t w, h;
    uint32_t type;
    int levels;  // distinct values, few so that extremes repeat
  };
  const Case cases[] = {{7, 5, kQVImgGray, 256},          {37, 23, kQVImgGray, 256},
                        {4200, 3, kQVImgGray, 3},         {101, 64, kQVImgGray, 40},
                        {7, 5, kQVImgFloatGray, 1000},    {37, 23, kQVImgFloatGray, 5},
                        {1001, 17, kQVImgFloatGray, 100000}};
  for (const Case& c : cases) {
    std::vector<float> values;
    for (int i = 0; i < c.w * c.h; ++i) {
      const int k = static_cast<int>(rng() % static_cast<uint32_t>(c.levels));
      values.push_back(c.type == kQVImgGray ? static_cast<float>(k * 255 / std::max(1, c.levels - 1))
                                            : static_cast<float>(k) / c.levels - 0.25f);
    }
    // The extremes first appear late: the first rows hold middle values.
    for (int i = 0; i < c.w; ++i) values[i] = c.type == kQVImgGray ? 128.0f : 0.3f;
    Image img(c.w, c.h, c.type, values);
    cv::Mat m;
    ASSERT_EQ(QVImgFormatToMat(m, img.f, img.Data()), 1);
    double mn = 0, mx = 0;
    cv::minMaxLoc(m, &mn, &mx);
    const double mean = cv::mean(m)[0];
    const int atMin = cv::countNonZero(m == mn);
    const int atMax = cv::countNonZero(m == mx);
    const double scale = c.type == kQVImgGray ? 255.0 : 1.0;

    SQVImgStats s;
    ASSERT_EQ(QVGetImgFrameStats(&s, img.Data(), &img.f), 1);
    EXPECT_FLOAT_EQ(s.min, static_cast<float>(mn / scale)) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(s.max, static_cast<float>(mx / scale)) << c.w << "x" << c.h;
    EXPECT_NEAR(s.mean, mean / scale, 1e-6) << c.w << "x" << c.h;
    EXPECT_EQ(s.qAtMin, atMin) << c.w << "x" << c.h;
    EXPECT_EQ(s.qAtMax, atMax) << c.w << "x" << c.h;
  }
}

// Wide random colour images: OpenCV sums the channels, the integer grey value
// is that sum / 3.
TEST(QVImgStatsTest, ColourStatisticsMatchOpenCVChannelSums) {
  std::mt19937 rng(9);
  struct Case {
    int32_t w, h;
    uint32_t type;
    int levels;
  };
  const Case cases[] = {{53, 9, kQVImgBGR, 256}, {1500, 3, kQVImgBGR, 4}, {45, 7, kQVImgBGRA, 256},
                        {21, 2, kQVImgBGRA, 2}};
  for (const Case& c : cases) {
    std::vector<float> values;
    const int chn = c.type == kQVImgBGR ? 3 : 4;
    for (int i = 0; i < c.w * c.h * chn; ++i) {
      values.push_back(static_cast<float>(rng() % static_cast<uint32_t>(c.levels) * (255 / (c.levels - 1))));
    }
    Image img(c.w, c.h, c.type, values);
    cv::Mat m, mf, sums;
    ASSERT_EQ(QVImgFormatToMat(m, img.f, img.Data()), 1);
    m.convertTo(mf, CV_32F);
    if (chn == 3) {
      cv::transform(mf, sums, cv::Matx13f(1, 1, 1));
    } else {
      cv::transform(mf, sums, cv::Matx14f(1, 1, 1, 0));
    }
    cv::Mat grey(sums.size(), CV_32F);
    for (int y = 0; y < sums.rows; ++y) {
      for (int x = 0; x < sums.cols; ++x) grey.at<float>(y, x) = std::floor(sums.at<float>(y, x) / 3.0f);
    }
    double mn = 0, mx = 0;
    cv::minMaxLoc(grey, &mn, &mx);
    SQVImgStats s;
    ASSERT_EQ(QVGetImgFrameStats(&s, img.Data(), &img.f), 1);
    EXPECT_FLOAT_EQ(s.min, static_cast<float>(mn / 255.0)) << c.w << " type " << c.type;
    EXPECT_FLOAT_EQ(s.max, static_cast<float>(mx / 255.0)) << c.w << " type " << c.type;
    EXPECT_NEAR(s.mean, cv::mean(sums)[0] / 765.0, 1e-6) << c.w << " type " << c.type;
    EXPECT_EQ(s.qAtMin, cv::countNonZero(grey == mn)) << c.w << " type " << c.type;
    EXPECT_EQ(s.qAtMax, cv::countNonZero(grey == mx)) << c.w << " type " << c.type;
  }
}

TEST(QVImgStatsTest, FloatStatisticsSkipNaNSamples) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> values(40, 0.5f);
  values[3] = nan;
  values[17] = 0.25f;
  values[30] = nan;
  Image img(20, 2, kQVImgFloatGray, values);
  SQVImgStats s;
  ASSERT_EQ(QVGetImgFrameStats(&s, img.Data(), &img.f), 1);
  EXPECT_EQ(s.min, 0.25f);
  EXPECT_EQ(s.max, 0.5f);
  EXPECT_EQ(s.qAtMin, 1);
  EXPECT_EQ(s.qAtMax, 37);
  EXPECT_TRUE(std::isnan(s.mean));
}

TEST(QVImgStatsTest, MaskedStatisticsCountBytesAbove127) {
  Image img(4, 2, kQVImgGray, {10, 20, 30, 40, 50, 60, 70, 80});
  Image mask(4, 2, kQVImgGray, {0, 128, 127, 255, 0, 0, 200, 0});
  SQVImgStats s;
  ASSERT_EQ(QVGetImgFrameStatsMasked(&s, img.Frame(), &img.f, mask.Frame(), &mask.b), 1);
  EXPECT_FLOAT_EQ(s.min, 20 / 255.0f);
  EXPECT_FLOAT_EQ(s.max, 70 / 255.0f);
  EXPECT_FLOAT_EQ(s.mean, 130 / 3.0f / 255.0f);
  EXPECT_EQ(s.qAtMin, 1);
  EXPECT_EQ(s.qAtMax, 1);

  // Integer grey means of BGR bytes; floats keep their fraction.
  Image bgr(2, 1, kQVImgBGR, {10, 11, 13, 1, 1, 1});
  Image m2(2, 1, kQVImgGray, {255, 0});
  ASSERT_EQ(QVGetImgFrameStatsMasked(&s, bgr.Frame(), &bgr.f, m2.Frame(), &m2.b), 1);
  EXPECT_FLOAT_EQ(s.mean, 11 / 255.0f);
  Image fl(2, 1, kQVImgFloatBGR, {0.1f, 0.2f, 0.6f, 0, 0, 0});
  ASSERT_EQ(QVGetImgFrameStatsMasked(&s, fl.Frame(), &fl.f, m2.Frame(), &m2.b), 1);
  EXPECT_FLOAT_EQ(s.mean, (0.1f + 0.2f + 0.6f) / 3.0f);
  EXPECT_EQ(s.qAtMin, 1);

  Image none(4, 2, kQVImgGray, {127, 0, 5, 100, 127, 127, 0, 1});
  s = SQVImgStats{1, 1, 1, 1, 1};
  EXPECT_EQ(QVGetImgFrameStatsMasked(&s, img.Frame(), &img.f, none.Frame(), &none.b), 0);
  EXPECT_EQ(s.qAtMin, 0);
  Image otherSize(3, 2, kQVImgGray, {255, 255, 255, 255, 255, 255});
  EXPECT_EQ(QVGetImgFrameStatsMasked(&s, img.Frame(), &img.f, otherSize.Frame(), &otherSize.b), 0);
  Image floatMask(4, 2, kQVImgFloatGray, {1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(QVGetImgFrameStatsMasked(&s, img.Frame(), &img.f, floatMask.Frame(), &floatMask.b), 0);
  Image words(4, 2, kQVImgI16Gray, {});
  EXPECT_EQ(QVGetImgFrameStatsMasked(&s, words.Frame(), &words.f, mask.Frame(), &mask.b), 0);
  EXPECT_EQ(QVGetImgFrameStatsMasked(&s, img.Frame(), &img.f, nullptr, &mask.b), 0);
}

TEST(QVImgStatsTest, AddImgFramesSaturatesBytesAndKeepsPadding) {
  Image a(5, 2, kQVImgGray, {200, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  Image b(5, 2, kQVImgGray, {100, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  Image d(5, 2, kQVImgGray, {}, 0xEE);
  ASSERT_EQ(QVAddImgFrames(d.Data(), a.Data(), b.Data(), &a.f), 1);
  EXPECT_EQ(d.Samples(), (std::vector<float>{255, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(d.Row(1)[5], 0xEE);

  Image fa(3, 1, kQVImgFloatBGR, {0.8f, 0.5f, -1.0f, 0, 0, 0, 1, 1, 1});
  Image fb(3, 1, kQVImgFloatBGR, {0.7f, 0.5f, 0.5f, 0, 0, 0, 1, 1, 1});
  // The destination may be the first source.
  ASSERT_EQ(QVAddImgFrames(fa.Data(), fa.Data(), fb.Data(), &fa.f), 1);
  EXPECT_EQ(fa.Samples(), (std::vector<float>{0.8f + 0.7f, 1.0f, -0.5f, 0, 0, 0, 2, 2, 2}));

  Image words(3, 1, kQVImgI16Gray, {});
  EXPECT_EQ(QVAddImgFrames(words.Data(), words.Data(), words.Data(), &words.f), 0);
  EXPECT_EQ(QVAddImgFrames(nullptr, a.Data(), b.Data(), &a.f), 0);
}

TEST(QVImgStatsTest, ApplyImgMaskZeroesUncoveredPixels) {
  // Float grey, wide enough for the vector path and its tail.
  std::vector<float> mask(11, 1.0f);
  mask[0] = 0.99999f;
  mask[5] = 2.0f;
  mask[9] = 0.5f;
  mask[10] = 2.0f;
  for (int32_t weighting : {0, 1}) {
    Image img(11, 1, kQVImgFloatGray, std::vector<float>(11, 0.3f));
    Image m(11, 1, kQVImgFloatGray, mask);
    ASSERT_EQ(QVApplyImgMask(img.Data(), m.Data(), &img.f, weighting), 1);
    std::vector<float> expected(11, 0.3f);
    expected[0] = 0;
    expected[9] = 0;
    if (weighting) expected[5] = expected[10] = 0.6f;
    EXPECT_EQ(img.Samples(), expected) << "weighting " << weighting;
  }
  Image bright(2, 1, kQVImgFloatBGR, {0.7f, 0.2f, 0.4f, 0.7f, 0.2f, 0.4f});
  Image bm(2, 1, kQVImgFloatGray, {2.0f, 0.9f});
  ASSERT_EQ(QVApplyImgMask(bright.Data(), bm.Data(), &bright.f, 1), 1);
  EXPECT_EQ(bright.Samples(), (std::vector<float>{1.0f, 0.4f, 0.8f, 0, 0, 0}));

  // 8-bit BGR with a grey mask whose rows are padded to 4 bytes.
  Image bgr(5, 2, kQVImgBGR, std::vector<float>(30, 9), 0xEE);
  const uint8_t byteMask[16] = {255, 254, 255, 0, 255, 0, 0, 0, 0, 255, 255, 255, 128, 7, 7, 7};
  ASSERT_EQ(QVApplyImgMask(bgr.Data(), byteMask, &bgr.f, 1), 1);
  const std::vector<float> got = bgr.Samples();
  const bool kept[10] = {true, false, true, false, true, false, true, true, true, false};
  for (int p = 0; p < 10; ++p) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(got[3 * p + c], kept[p] ? 9 : 0) << "pixel " << p;
  }
  EXPECT_EQ(bgr.Row(0)[15], 0xEE) << "padding";

  Image words(3, 1, kQVImgI16Gray, {});
  EXPECT_EQ(QVApplyImgMask(words.Data(), byteMask, &words.f, 0), 0);
}

TEST(QVImgStatsTest, WeightImgByMapScalesAndLimitsBytes) {
  Image img(4, 1, kQVImgBGR, {100, 100, 100, 100, 200, 50, 100, 100, 100, 100, 100, 100}, 0xEE);
  Image weights(4, 1, kQVImgFloatGray,
                {0.5f, 2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()});
  ASSERT_EQ(QVWeightImgByMap(img.Data(), &img.f, reinterpret_cast<const float*>(weights.Data()), &weights.b), 1);
  EXPECT_EQ(img.Samples(), (std::vector<float>{50, 50, 50, 200, 255, 100, 0, 0, 0, 0, 0, 0}));

  Image other(3, 1, kQVImgFloatGray, {1, 1, 1});
  EXPECT_EQ(QVWeightImgByMap(img.Data(), &img.f, reinterpret_cast<const float*>(other.Data()), &other.b), 0);
  Image floats(4, 1, kQVImgFloatGray, {1, 1, 1, 1});
  EXPECT_EQ(QVWeightImgByMap(floats.Data(), &floats.f, reinterpret_cast<const float*>(weights.Data()), &weights.b),
            0);
  Image greyWeights(4, 1, kQVImgGray, {1, 1, 1, 1});
  EXPECT_EQ(QVWeightImgByMap(img.Data(), &img.f, reinterpret_cast<const float*>(weights.Data()), &greyWeights.b),
            0);
}

TEST(QVImgStatsTest, OverlayFrameCopiesNonBlackPixels) {
  SQVImgBuffer b;
  const SQVImgFormat f = Format(3, 1, kQVImgBGR, 2);
  ASSERT_EQ(b.Create(&f, 1), 1);
  const uint8_t dst[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  const uint8_t src[9] = {0, 0, 0, 0, 0, 1, 5, 6, 7};
  std::memcpy(b.frames[0]->pData, dst, 9);
  std::memcpy(b.frames[1]->pData, src, 9);
  ASSERT_EQ(b.OverlayFrame(0, 1), 1);
  EXPECT_EQ(std::vector<uint8_t>(b.frames[0]->pData, b.frames[0]->pData + 9),
            (std::vector<uint8_t>{9, 9, 9, 0, 0, 1, 5, 6, 7}));
  EXPECT_EQ(b.OverlayFrame(0, 2), 0);
  EXPECT_EQ(b.OverlayFrame(-1, 0), 0);

  SQVImgBuffer fl;
  const SQVImgFormat ff = Format(3, 1, kQVImgFloatGray, 2);
  ASSERT_EQ(fl.Create(&ff, 1), 1);
  EXPECT_EQ(fl.OverlayFrame(0, 1), 0);
}

TEST(QVImgStatsTest, NormalizedCoordMapHoldsPixelCoordinates) {
  Image map(4, 2, kQVImgFloatBGR, {});
  ASSERT_EQ(QVFillNormalizedCoordMap(map.Data(), &map.f, nullptr, 0.75f), 1);
  const std::vector<float> got = map.Samples();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(got[12 * y + 3 * x], 0.25f * x);
      EXPECT_EQ(got[12 * y + 3 * x + 1], 0.5f * y);
      EXPECT_EQ(got[12 * y + 3 * x + 2], 0.75f);
    }
  }

  // Odd sizes, a rectangle and the four-float type, against the formula.
  struct Case {
    uint32_t type;
    int32_t w, h;
    SQVCoordRect rect;
    bool withRect;
  };
  const Case cases[] = {
      {kQVImgFloatBGR, 7, 3, {}, false},
      {kQVImgFloatBGR, 13, 5, {0.25f, 0.5f, 0.75f, 1.0f}, true},
      {kQVImgFloatBGRA, 9, 4, {0.1f, 0.2f, 0.6f, 0.4f}, true},
      {kQVImgFloatBGR, 6, 2, {0.0f, 0.0f, 3.0f, 3.0f}, true},  // extents limited to 1
  };
  for (const Case& c : cases) {
    Image m(c.w, c.h, c.type, {}, 0xEE);
    ASSERT_EQ(QVFillNormalizedCoordMap(m.Data(), &m.f, c.withRect ? &c.rect : nullptr, -1.0f), 1);
    const int chn = m.f.ChnPerPx;
    const float ex = c.withRect ? std::min(1.0f, c.rect.x1 - c.rect.x0) : 1.0f;
    const float ey = c.withRect ? std::min(1.0f, c.rect.y1 - c.rect.y0) : 1.0f;
    const std::vector<float> v = m.Samples();
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const float* p = &v[static_cast<size_t>(y * c.w + x) * chn];
        const float u = c.withRect ? c.rect.x0 + static_cast<float>(x) * ex / c.w : static_cast<float>(x) / c.w;
        const float w = c.withRect ? c.rect.y0 + static_cast<float>(y) * ey / c.h : static_cast<float>(y) / c.h;
        ASSERT_EQ(p[0], u) << c.w << "x" << c.h << " at " << x << "," << y;
        ASSERT_EQ(p[1], w) << c.w << "x" << c.h << " at " << x << "," << y;
        ASSERT_EQ(p[2], -1.0f);
        if (chn == 4) {
          ASSERT_EQ(p[3], 0.0f);
        }
      }
    }
  }

  const SQVCoordRect flat{0.5f, 0.0f, 0.5f, 1.0f};
  Image keep(4, 2, kQVImgFloatBGR, {}, 0);
  EXPECT_EQ(QVFillNormalizedCoordMap(keep.Data(), &keep.f, &flat, 1.0f), 0);
  for (float s : keep.Samples()) ASSERT_EQ(s, 0.0f);
  const SQVCoordRect thin{0.0f, 0.5f, 1.0f, 0.5f};
  EXPECT_EQ(QVFillNormalizedCoordMap(keep.Data(), &keep.f, &thin, 1.0f), 0);
  Image grey(4, 2, kQVImgFloatGray, {});
  EXPECT_EQ(QVFillNormalizedCoordMap(grey.Data(), &grey.f, nullptr, 1.0f), 0);
  EXPECT_EQ(QVFillNormalizedCoordMap(nullptr, &keep.f, nullptr, 1.0f), 0);
  SQVImgFormat invalid;
  EXPECT_EQ(QVFillNormalizedCoordMap(keep.Data(), &invalid, nullptr, 1.0f), 0);
}

}  // namespace
