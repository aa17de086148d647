#include "core/records/image/QVImgOps.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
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

// A frame of the format whose samples, row by row without padding, are
// values (bytes for 8-bit types); the padding holds 0xAB.
struct Frame {
  SQVImgFrame frame;
  explicit Frame(const SQVImgFormat& f, const std::vector<float>& values = {}) {
    EXPECT_EQ(frame.Alloc(static_cast<uint32_t>(f.BytPerBm), static_cast<uint32_t>(f.Height), 1), 1);
    std::memset(frame.pData, 0xAB, frame.qBytes);
    const int32_t perRow = f.Width * f.ChnPerPx;
    for (int32_t y = 0; y < f.Height; ++y) {
      for (int32_t i = 0; i < perRow; ++i) {
        const size_t k = static_cast<size_t>(y) * perRow + i;
        const float v = k < values.size() ? values[k] : 0.0f;
        if (f.tChannel == kQVChnF32) {
          SetF(frame.ppRows[y] + 4 * i, v);
        } else {
          frame.ppRows[y][i] = static_cast<uint8_t>(v);
        }
      }
    }
  }
  ~Frame() { frame.Release(); }
  std::vector<float> Samples(const SQVImgFormat& f) const {
    std::vector<float> out;
    for (int32_t y = 0; y < f.Height; ++y) {
      for (int32_t i = 0; i < f.Width * f.ChnPerPx; ++i) {
        out.push_back(f.tChannel == kQVChnF32 ? F(frame.ppRows[y] + 4 * i) : frame.ppRows[y][i]);
      }
    }
    return out;
  }
};

// A reference frame: one float per pixel.
struct Reference {
  SQVImgFrame frame;
  explicit Reference(const std::vector<float>& values) {
    EXPECT_EQ(frame.Alloc(static_cast<uint32_t>(4 * values.size()), 1, 1), 1);
    for (size_t i = 0; i < values.size(); ++i) SetF(frame.pData + 4 * i, values[i]);
  }
  ~Reference() { frame.Release(); }
};

TEST(QVImgOpsTest, OperationsGiveTheDocumentedSamples) {
  struct Case {
    const char* what;
    uint32_t type;
    int32_t op;
    float level;
    std::vector<float> a;
    std::vector<float> b;  // frame B for 5, 7, 8; the per-pixel reference for 10 and 11
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"sum of bytes saturates", kQVImgGray, kQVImgOpSum, 0, {200, 10}, {100, 20}, {255, 30}},
      {"sum of floats is not limited", kQVImgFloatGray, kQVImgOpSum, 0, {0.8f}, {0.7f}, {0.8f + 0.7f}},
      {"absolute difference", kQVImgGray, kQVImgOpAbsDiff, 0, {50, 80}, {80, 50}, {30, 30}},
      {"difference clamped", kQVImgGray, kQVImgOpDiffClamped, 0, {50, 80}, {80, 50}, {0, 30}},
      {"float difference clamped", kQVImgFloatBGR, kQVImgOpDiffClamped, 0, {0.5f, 0.25f, 1}, {0.25f, 0.5f, 1},
       {0.25f, 0, 0}},
      {"BGR threshold T = 382", kQVImgBGR, kQVImgOpThreshold, 0.5f, {100, 100, 100, 130, 130, 130}, {},
       {0, 0, 0, 255, 255, 255}},
      {"BGR ramp", kQVImgBGR, kQVImgOpRamp, 0.5f, {100, 100, 100, 130, 130, 130}, {},
       {200, 200, 200, 255, 255, 255}},
      // s = trunc(300 - 76.5) = 223; 223 x 255 / 382 = 148.9
      {"BGR ramp with reference", kQVImgBGR, kQVImgOpRamp, 0.5f, {100, 100, 100}, {0.1f}, {148, 148, 148}},
      {"level 2 acts as 1", kQVImgBGR, kQVImgOpThreshold, 2.0f, {254, 255, 255, 255, 255, 255}, {},
       {0, 0, 0, 255, 255, 255}},
      {"level 0 passes black", kQVImgBGR, kQVImgOpThreshold, 0.0f, {0, 0, 0}, {}, {255, 255, 255}},
      {"level 0 ramp", kQVImgBGR, kQVImgOpRamp, 0.0f, {0, 0, 0}, {}, {255, 255, 255}},
      {"NaN level acts as 0", kQVImgGray, kQVImgOpThreshold, std::numeric_limits<float>::quiet_NaN(), {0}, {},
       {255}},
      {"grey threshold T = 127", kQVImgGray, kQVImgOpThreshold, 0.5f, {126, 127}, {}, {0, 255}},
      {"grey ramp", kQVImgGray, kQVImgOpRamp, 0.5f, {126, 127}, {}, {252, 255}},
      // 100 - 25.5 = 74.5 -> 74; 74 x 255 / 127 = 148.6
      {"grey ramp with reference", kQVImgGray, kQVImgOpRamp, 0.5f, {100, 10}, {0.1f, 0.5f}, {148, 0}},
      {"float grey ramp", kQVImgFloatGray, kQVImgOpRamp, 0.25f, {0.1f, 0.3f}, {}, {0.4f, 1.0f}},
      {"float grey threshold", kQVImgFloatGray, kQVImgOpThreshold, 0.5f, {0.49f, 0.5f}, {}, {0, 1}},
      {"float grey level 0", kQVImgFloatGray, kQVImgOpRamp, 0.0f, {0.0f}, {}, {1}},
      {"float grey reference", kQVImgFloatGray, kQVImgOpRamp, 0.5f, {0.8f, 0.2f}, {0.5f, 0.5f},
       {(0.8f - 0.5f) / 0.5f, 0}},
      {"float BGR threshold", kQVImgFloatBGR, kQVImgOpThreshold, 0.5f, {0.5f, 0.5f, 0.5f, 0.4f, 0.5f, 0.5f}, {},
       {1, 1, 1, 0, 0, 0}},
      {"float BGR ramp", kQVImgFloatBGR, kQVImgOpRamp, 0.5f, {0.4f, 0.5f, 0.5f}, {},
       {(0.4f + 0.5f + 0.5f) / 1.5f, (0.4f + 0.5f + 0.5f) / 1.5f, (0.4f + 0.5f + 0.5f) / 1.5f}},
      {"float BGR reference", kQVImgFloatBGR, kQVImgOpThreshold, 0.5f, {0.5f, 0.5f, 0.5f}, {0.1f}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const SQVImgFormat f = Format(static_cast<int32_t>(c.a.size()) / QVImgTypeInfo(c.type)->ChnPerPx, 1, c.type);
    Frame a(f, c.a);
    const bool twoFrames = c.op == kQVImgOpSum || c.op == kQVImgOpAbsDiff || c.op == kQVImgOpDiffClamped;
    Frame b(f, twoFrames ? c.b : std::vector<float>{});
    Reference ref(twoFrames || c.b.empty() ? std::vector<float>{0} : c.b);
    const SQVImgFrame* second = twoFrames ? &b.frame : c.b.empty() ? nullptr : &ref.frame;
    SQVImgFrame* out = nullptr;
    ASSERT_EQ(QVImgFrameOperation(&out, c.op, &f, &a.frame, second, c.level, 0), 1u) << c.what;
    ASSERT_NE(out, nullptr);
    std::vector<float> got;
    for (int32_t i = 0; i < f.Width * f.ChnPerPx; ++i) {
      got.push_back(f.tChannel == kQVChnF32 ? F(out->pData + 4 * i) : out->pData[i]);
    }
    EXPECT_EQ(got, c.expected) << c.what;
    SQVImgFrame::Delete(out);
  }
}

// Wide random frames (vector groups and a tail) against the rule written out
// pixel by pixel.
TEST(QVImgOpsTest, ThresholdsFollowTheRuleOnWideFrames) {
  std::mt19937 rng(11);
  for (uint32_t type : {kQVImgBGR, kQVImgBGRA, kQVImgGray}) {
    const SQVImgFormat f = Format(53, 7, type);
    std::vector<float> values;
    for (int i = 0; i < 53 * 7 * f.ChnPerPx; ++i) values.push_back(static_cast<float>(rng() % 256));
    Frame a(f, values);
    std::vector<float> refs;
    for (int i = 0; i < 53 * 7; ++i) refs.push_back(static_cast<float>(rng() % 1000) / 2000.0f);
    Reference ref(refs);
    const int chn = type == kQVImgGray ? 1 : 3;
    const int top = 255 * chn;
    for (int32_t op : {kQVImgOpThreshold, kQVImgOpRamp}) {
      for (float level : {0.0f, 0.1f, 0.37f, 0.5f, 0.999f, 1.0f}) {
        for (bool withRef : {false, true}) {
          SQVImgFrame* out = nullptr;
          ASSERT_EQ(QVImgFrameOperation(&out, op, &f, &a.frame, withRef ? &ref.frame : nullptr, level, 0), 1u);
          const int32_t t = static_cast<int32_t>(static_cast<float>(top) * level);
          for (int32_t y = 0; y < 7; ++y) {
            for (int32_t x = 0; x < 53; ++x) {
              const uint8_t* p = a.frame.ppRows[y] + x * f.ChnPerPx;
              int32_t sum = 0;
              for (int c = 0; c < chn; ++c) sum += p[c];
              if (withRef) {
                const float v = static_cast<float>(sum) - static_cast<float>(top) * refs[y * 53 + x];
                sum = v > 0 ? static_cast<int32_t>(v) : 0;
              }
              int expected = 255;
              if (sum < t) {
                expected = op == kQVImgOpRamp
                               ? static_cast<int>(static_cast<float>(sum * 255) / static_cast<float>(t))
                               : 0;
              }
              for (int c = 0; c < chn; ++c) {
                ASSERT_EQ(out->ppRows[y][x * f.ChnPerPx + c], expected)
                    << "type " << type << " op " << op << " level " << level << " ref " << withRef << " at " << x
                    << "," << y;
              }
            }
          }
          SQVImgFrame::Delete(out);
        }
      }
    }
  }
}

TEST(QVImgOpsTest, ThresholdKeepsAlphaAndPadding) {
  for (int32_t op : {kQVImgOpThreshold, kQVImgOpRamp}) {
    const SQVImgFormat bgra = Format(2, 1, kQVImgBGRA);
    Frame a(bgra, {100, 100, 100, 7, 200, 200, 200, 9});
    Frame out(bgra, {0, 0, 0, 41, 0, 0, 0, 42});
    SQVImgFrame* o = &out.frame;
    ASSERT_EQ(QVImgFrameOperation(&o, op, &bgra, &a.frame, nullptr, 0.5f, 0), 1u);
    EXPECT_EQ(out.frame.pData[3], 41);
    EXPECT_EQ(out.frame.pData[7], 42);
    EXPECT_EQ(out.frame.pData[4], 255);

    // BGR with a padding byte at the end of each row.
    const SQVImgFormat bgr = Format(1, 2, kQVImgBGR);
    Frame c(bgr, {100, 100, 100, 200, 200, 200});
    Frame d(bgr);
    SQVImgFrame* p = &d.frame;
    ASSERT_EQ(QVImgFrameOperation(&p, op, &bgr, &c.frame, nullptr, 0.5f, 0), 1u);
    EXPECT_EQ(d.frame.pData[3], 0xAB);
    EXPECT_EQ(d.frame.pData[7], 0xAB);
  }
}

TEST(QVImgOpsTest, FailedOperationsDeleteOnlyTheFrameTheyMade) {
  const SQVImgFormat grey = Format(5, 3, kQVImgGray);
  const SQVImgFormat floatBgra = Format(5, 3, kQVImgFloatBGRA);
  const SQVImgFormat wide = Format(9, 3, kQVImgGray);
  Frame a(grey, {1, 2, 3});
  Frame other(wide);
  Frame bgraA(floatBgra);
  SQVImgFrame unallocated;
  Reference shortRef(std::vector<float>(14, 0.5f));  // one float short of 5 x 3
  SQVImgFormat invalid = grey;
  invalid.BytPerLn = 0;
  SQVImgFormat inconsistent = grey;
  inconsistent.BytPerLn = 4;  // rows of 5 bytes cannot be 4 apart

  struct Case {
    const char* what;
    int32_t op;
    const SQVImgFormat* format;
    const SQVImgFrame* a;
    const SQVImgFrame* b;
  };
  const Case cases[] = {
      {"operation 6", 6, &grey, &a.frame, &a.frame},
      {"unknown operation", 12, &grey, &a.frame, nullptr},
      {"sum without B", kQVImgOpSum, &grey, &a.frame, nullptr},
      {"difference with a B of another size", kQVImgOpAbsDiff, &grey, &a.frame, &other.frame},
      {"clamped difference without B", kQVImgOpDiffClamped, &grey, &a.frame, nullptr},
      {"threshold of float BGRA", kQVImgOpThreshold, &floatBgra, &bgraA.frame, nullptr},
      {"reference shorter than the image", kQVImgOpRamp, &grey, &a.frame, &shortRef.frame},
      {"A not allocated", kQVImgOpThreshold, &grey, &unallocated, nullptr},
      {"A of another size", kQVImgOpThreshold, &grey, &other.frame, nullptr},
      {"invalid format", kQVImgOpThreshold, &invalid, &a.frame, nullptr},
      {"inconsistent format", kQVImgOpThreshold, &inconsistent, &a.frame, nullptr},
      {"no format", kQVImgOpThreshold, nullptr, &a.frame, nullptr},
      {"no A", kQVImgOpThreshold, &grey, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SQVImgFrame* made = nullptr;
    EXPECT_EQ(QVImgFrameOperation(&made, c.op, c.format, c.a, c.b, 0.5f, 0), 0u) << c.what;
    EXPECT_EQ(made, nullptr) << c.what;

    Frame mine(wide, {9, 9, 9});
    mine.frame.iFrameNo = 5;
    SQVImgFrame* given = &mine.frame;
    const uint8_t* pixels = mine.frame.pData;
    EXPECT_EQ(QVImgFrameOperation(&given, c.op, c.format, c.a, c.b, 0.5f, 0), 0u) << c.what;
    EXPECT_EQ(given, &mine.frame) << c.what;
    EXPECT_EQ(mine.frame.pData, pixels) << c.what;
    EXPECT_EQ(mine.frame.iFrameNo, 5);
    EXPECT_EQ(mine.frame.pData[0], 9) << c.what;
  }
  // Masking needs an output that already holds the image.
  SQVImgFrame* made = nullptr;
  EXPECT_EQ(QVImgFrameOperation(&made, kQVImgOpMask, &grey, &a.frame, nullptr, 0, 0), 0u);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(QVImgFrameOperation(nullptr, kQVImgOpSum, &grey, &a.frame, &a.frame, 0, 0), 0u);
}

TEST(QVImgOpsTest, OutputKeepsItsStateAndIsResizedToA) {
  const SQVImgFormat grey = Format(5, 3, kQVImgGray);
  Frame a(grey, {10, 20, 30});
  Frame b(grey, {1, 2, 3});
  Frame out(grey);
  out.frame.tFill = 1;
  out.frame.iFrameNo = 77;
  out.frame.tmStamp = 5;
  SQVImgFrame* o = &out.frame;
  ASSERT_EQ(QVImgFrameOperation(&o, kQVImgOpSum, &grey, &a.frame, &b.frame, 0, 0), 1u);
  EXPECT_EQ(out.frame.tFill, 1);
  EXPECT_EQ(out.frame.iFrameNo, 77);
  EXPECT_EQ(out.frame.tmStamp, 5u);
  EXPECT_EQ(out.frame.pData[2], 33);
  EXPECT_EQ(out.frame.pData[5], 0xAB) << "padding untouched";

  // An output of another size is made to fit A.
  const SQVImgFormat wide = Format(9, 4, kQVImgGray);
  Frame big(wide);
  SQVImgFrame* g = &big.frame;
  ASSERT_EQ(QVImgFrameOperation(&g, kQVImgOpAbsDiff, &grey, &a.frame, &b.frame, 0, 0), 1u);
  EXPECT_EQ(big.frame.qBytes, static_cast<uint32_t>(grey.BytPerBm));
  EXPECT_EQ(big.frame.qRows, 3u);
  EXPECT_EQ(big.frame.pData[1], 18);

  // The output may be A itself.
  SQVImgFrame* self = &a.frame;
  ASSERT_EQ(QVImgFrameOperation(&self, kQVImgOpDiffClamped, &grey, &a.frame, &b.frame, 0, 0), 1u);
  EXPECT_EQ(a.frame.pData[2], 27);
}

// Random frames with odd widths (padded 8-bit rows) against OpenCV's
// saturating arithmetic over the same memory.
TEST(QVImgOpsTest, SumAndDifferencesMatchOpenCV) {
  std::mt19937 rng(7);
  struct Size {
    int32_t w, h;
    uint32_t type;
  };
  const Size sizes[] = {{37, 11, kQVImgGray}, {33, 9, kQVImgBGR},     {16, 5, kQVImgBGRA},
                        {37, 11, kQVImgFloatGray}, {19, 7, kQVImgFloatBGR}};
  for (const Size& s : sizes) {
    const SQVImgFormat f = Format(s.w, s.h, s.type);
    std::vector<float> va, vb;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < s.w * s.h * f.ChnPerPx; ++i) {
      if (f.tChannel == kQVChnF32) {
        va.push_back(unit(rng));
        vb.push_back(unit(rng));
      } else {
        va.push_back(static_cast<float>(rng() % 256));
        vb.push_back(static_cast<float>(rng() % 256));
      }
    }
    Frame a(f, va);
    Frame b(f, vb);
    cv::Mat ma, mb;
    ASSERT_EQ(QVImgFormatToMat(ma, f, a.frame.pData), 1);
    ASSERT_EQ(QVImgFormatToMat(mb, f, b.frame.pData), 1);
    cv::Mat expected[3];
    cv::add(ma, mb, expected[0]);
    cv::absdiff(ma, mb, expected[1]);
    cv::subtract(ma, mb, expected[2]);
    if (f.tChannel == kQVChnF32) expected[2] = cv::max(expected[2], 0.0);
    const int32_t ops[3] = {kQVImgOpSum, kQVImgOpAbsDiff, kQVImgOpDiffClamped};
    for (int k = 0; k < 3; ++k) {
      Frame out(f);
      SQVImgFrame* o = &out.frame;
      ASSERT_EQ(QVImgFrameOperation(&o, ops[k], &f, &a.frame, &b.frame, 0, 0), 1u);
      cv::Mat got;
      ASSERT_EQ(QVImgFormatToMat(got, f, out.frame.pData), 1);
      EXPECT_EQ(cv::norm(got, expected[k], cv::NORM_INF), 0.0) << "type " << s.type << " op " << ops[k];
      for (int32_t y = 0; y < f.Height; ++y) {
        for (int32_t p = f.BytPerLn - f.PadPerLn; p < f.BytPerLn; ++p) {
          ASSERT_EQ(out.frame.ppRows[y][p], 0xAB) << "padding of type " << s.type;
        }
      }
    }
  }
}

TEST(QVImgOpsTest, MaskOperationMasksTheOutputInPlace) {
  const SQVImgFormat grey = Format(3, 2, kQVImgGray);
  Frame mask(grey, {255, 254, 255, 0, 255, 128});
  Frame image(grey, {10, 20, 30, 40, 50, 60});
  SQVImgFrame* o = &image.frame;
  ASSERT_EQ(QVImgFrameOperation(&o, kQVImgOpMask, &grey, &mask.frame, nullptr, 0, 0), 1u);
  EXPECT_EQ(image.Samples(grey), (std::vector<float>{10, 0, 30, 0, 50, 0}));

  const SQVImgFormat fg = Format(4, 1, kQVImgFloatGray);
  Frame fmask(fg, {0.99999f, 1.0f, 2.0f, 0.5f});
  for (float level : {0.0f, 1.0f}) {
    Frame fimage(fg, {0.3f, 0.3f, 0.3f, 0.3f});
    SQVImgFrame* p = &fimage.frame;
    ASSERT_EQ(QVImgFrameOperation(&p, kQVImgOpMask, &fg, &fmask.frame, nullptr, level, 0), 1u);
    const std::vector<float> weighted = {0, 0.3f, 0.6f, 0};
    const std::vector<float> plain = {0, 0.3f, 0.3f, 0};
    EXPECT_EQ(fimage.Samples(fg), level > 0 ? weighted : plain) << "level " << level;
  }
}

// ---------------------------------------------------------------------------
// Averaging

TEST(QVImgOpsTest, AverageFramesOfBytesIsAFloatImageInZeroToOne) {
  SQVImgBuffer src;
  const SQVImgFormat f = Format(3, 2, kQVImgGray, 3);
  ASSERT_EQ(src.Create(&f, 1), 1);
  const uint8_t values[3] = {0, 255, 255};
  for (int i = 0; i < 3; ++i) {
    std::memset(src.frames[i]->pData, 0xCD, src.frames[i]->qBytes);  // padding too
    for (int y = 0; y < 2; ++y) std::memset(src.frames[i]->ppRows[y], values[i], 3);
  }
  for (uint32_t n : {3u, 10u, 0xFFFFFFFFu}) {
    SQVImgBuffer dst;
    ASSERT_EQ(src.AverageFrames(&dst, 0, n), 1) << "n " << n;
    EXPECT_EQ(dst.fmt.tImage, kQVImgFloatGray);
    EXPECT_EQ(dst.fmt.tContent, 1);
    EXPECT_EQ(dst.fmt.tDesired, 1);
    ASSERT_EQ(dst.frames.count, 1u);
    EXPECT_EQ(dst.frames[0]->tFill, 1);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(F(dst.frames[0]->pData + 4 * i), 0.6666667f) << "n " << n;
  }
  SQVImgBuffer two;
  ASSERT_EQ(src.AverageFrames(&two, 0, 2), 1);
  EXPECT_FLOAT_EQ(F(two.frames[0]->pData), 0.5f);

  // n = 0 leaves the destination as it was.
  SQVImgBuffer kept;
  const SQVImgFormat k = Format(2, 2, kQVImgBGR);
  ASSERT_EQ(kept.Create(&k, 1), 1);
  EXPECT_EQ(src.AverageFrames(&kept, 0, 0), 0);
  EXPECT_EQ(kept.fmt.tImage, kQVImgBGR);
  EXPECT_EQ(src.AverageFrames(nullptr, 0, 3), 0);
  EXPECT_EQ(src.AverageFrames(&src, 0, 3), 0);
}

TEST(QVImgOpsTest, AverageFramesMatchesOpenCVAccumulation) {
  std::mt19937 rng(3);
  for (uint32_t type : {kQVImgBGR, kQVImgFloatBGR}) {
    SQVImgBuffer src;
    const SQVImgFormat f = Format(21, 13, type, 5);
    ASSERT_EQ(src.Create(&f, 1), 1);
    cv::Mat acc = cv::Mat::zeros(13, 21, CV_32FC3);
    for (int i = 0; i < 5; ++i) {
      for (uint32_t k = 0; k < src.frames[i]->qBytes; ++k) src.frames[i]->pData[k] = static_cast<uint8_t>(rng());
      if (type == kQVImgFloatBGR) {
        for (uint32_t k = 0; k < src.frames[i]->qBytes / 4; ++k) {
          SetF(src.frames[i]->pData + 4 * k, static_cast<float>(rng() % 1000) / 999.0f);
        }
      }
      cv::Mat m, mf;
      ASSERT_EQ(QVImgFormatToMat(m, f, src.frames[i]->pData), 1);
      m.convertTo(mf, CV_32F);
      acc += mf;
    }
    const double scale = type == kQVImgBGR ? 1.0 / (255.0 * 5) : 1.0 / 5;
    cv::Mat expected;
    acc.convertTo(expected, CV_32F, scale);

    SQVImgBuffer dst;
    // A destination of another shape is rebuilt.
    const SQVImgFormat other = Format(4, 4, kQVImgGray, 2);
    ASSERT_EQ(dst.Create(&other, 1), 1);
    ASSERT_EQ(src.AverageFrames(&dst, 0, 5), 1);
    EXPECT_EQ(dst.fmt.tImage, kQVImgFloatBGR);
    cv::Mat got;
    ASSERT_EQ(QVImgFormatToMat(got, dst.fmt, dst.frames[0]->pData), 1);
    EXPECT_LT(cv::norm(got, expected, cv::NORM_INF), 1e-6) << "type " << type;

    // A destination that fits is reused.
    SQVImgFrame* frame = dst.frames[0];
    ASSERT_EQ(src.AverageFrames(&dst, 0, 5), 1);
    EXPECT_EQ(dst.frames[0], frame);
  }
}

TEST(QVImgOpsTest, AverageFramesRefusesFramesWithoutData) {
  SQVImgBuffer src;
  const SQVImgFormat f = Format(4, 2, kQVImgGray, 3);
  ASSERT_EQ(src.Create(&f, 1), 1);
  src.frames[2]->Release();

  SQVImgBuffer dst;
  const SQVImgFormat d = Format(4, 2, kQVImgFloatGray, 1);
  ASSERT_EQ(dst.Create(&d, 1), 1);
  SetF(dst.frames[0]->pData, 0.25f);
  EXPECT_EQ(src.AverageFrames(&dst, 0, 3), 0);
  EXPECT_EQ(F(dst.frames[0]->pData), 0.25f) << "destination untouched";
  EXPECT_EQ(dst.fmt.tContent, 0);
  // The first two frames have data.
  EXPECT_EQ(src.AverageFrames(&dst, 0, 2), 1);

  SQVImgFrame::Delete(src.frames[1]);
  src.frames[1] = nullptr;
  EXPECT_EQ(src.AverageFrames(&dst, 0, 2), 0);
}

TEST(QVImgOpsTest, AverageFramesOfPackedPixelsOnlyPreparesTheDestination) {
  SQVImgBuffer src;
  const SQVImgFormat f = Format(4, 2, kQVImgRgb565, 2);
  ASSERT_EQ(src.Create(&f, 1), 1);
  SQVImgBuffer dst;
  EXPECT_EQ(src.AverageFrames(&dst, 0, 2), 0);
  EXPECT_EQ(dst.fmt.tImage, kQVImgFloatBGR);
  EXPECT_EQ(dst.fmt.tContent, 1);
  EXPECT_EQ(dst.frames[0]->tFill, 1);

  SQVImgBuffer halves;
  const SQVImgFormat h = Format(4, 2, kQVImgHalfGray, 2);
  ASSERT_EQ(halves.Create(&h, 1), 1);
  EXPECT_EQ(halves.AverageFrames(&dst, 0, 2), 0) << "no float form";
}

// ---------------------------------------------------------------------------
// Gamma, clamping, empty pixels

TEST(QVImgOpsTest, ApplyGammaCurvesSamples) {
  SQVImgBuffer b;
  const SQVImgFormat f = Format(3, 2, kQVImgGray, 2);
  ASSERT_EQ(b.Create(&f, 1), 1);
  std::memset(b.frames[1]->pData, 0xEE, b.frames[1]->qBytes);
  for (int y = 0; y < 2; ++y) {
    b.frames[1]->ppRows[y][0] = 128;
    b.frames[1]->ppRows[y][1] = 255;
    b.frames[1]->ppRows[y][2] = 0;
  }
  ASSERT_EQ(b.ApplyGamma(1, 2.0f), 1);
  EXPECT_EQ(b.frames[1]->ppRows[1][0], 64);  // trunc(255 x (128 / 255)^2)
  EXPECT_EQ(b.frames[1]->ppRows[1][1], 255);
  EXPECT_EQ(b.frames[1]->ppRows[1][2], 0);
  EXPECT_EQ(b.frames[1]->ppRows[0][3], 0xEE) << "padding untouched";

  SQVImgBuffer fl;
  const SQVImgFormat ff = Format(2, 1, kQVImgFloatGray);
  ASSERT_EQ(fl.Create(&ff, 1), 1);
  SetF(fl.frames[0]->pData, 0.25f);
  SetF(fl.frames[0]->pData + 4, 0.81f);
  ASSERT_EQ(fl.ApplyGamma(0, 0.5f), 1);
  EXPECT_FLOAT_EQ(F(fl.frames[0]->pData), 0.5f);
  EXPECT_FLOAT_EQ(F(fl.frames[0]->pData + 4), 0.9f);

  EXPECT_EQ(b.ApplyGamma(0, -1.0f), 0);
  EXPECT_EQ(b.ApplyGamma(0, std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(b.ApplyGamma(2, 1.0f), 0);
  EXPECT_EQ(b.ApplyGamma(-1, 1.0f), 0);
  SQVImgBuffer packed;
  const SQVImgFormat pf = Format(2, 2, kQVImgRgb565);
  ASSERT_EQ(packed.Create(&pf, 1), 1);
  EXPECT_EQ(packed.ApplyGamma(0, 1.0f), 0);
}

TEST(QVImgOpsTest, ClampLimitsFloatsAndLeavesNaNAndBytes) {
  const SQVImgFormat f = Format(5, 1, kQVImgFloatGray);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Frame frame(f, {-0.5f, 1.5f, 0.3f, nan, 1.0f});
  ASSERT_EQ(QVClampImgFrame(&frame.frame, &f), 1);
  const std::vector<float> got = frame.Samples(f);
  EXPECT_EQ(got[0], 0.0f);
  EXPECT_EQ(got[1], 1.0f);
  EXPECT_EQ(got[2], 0.3f);
  EXPECT_TRUE(std::isnan(got[3]));
  EXPECT_EQ(got[4], 1.0f);

  const SQVImgFormat big = Format(9, 3, kQVImgFloatBGR);
  std::vector<float> many;
  for (int i = 0; i < 81; ++i) many.push_back(static_cast<float>(i - 30) / 25.0f);
  Frame wide(big, many);
  ASSERT_EQ(QVClampImgFrame(&wide.frame, &big), 1);
  const std::vector<float> clamped = wide.Samples(big);
  for (int i = 0; i < 81; ++i) EXPECT_EQ(clamped[i], std::min(1.0f, std::max(0.0f, many[i])));

  const SQVImgFormat g = Format(3, 1, kQVImgGray);
  Frame bytes(g, {0, 128, 255});
  EXPECT_EQ(QVClampImgFrame(&bytes.frame, &g), 1);
  EXPECT_EQ(bytes.Samples(g), (std::vector<float>{0, 128, 255}));

  EXPECT_EQ(QVClampImgFrame(&bytes.frame, &f), 0) << "frame of another size";
  EXPECT_EQ(QVClampImgFrame(nullptr, &f), 0);
  SQVImgFrame bare;
  EXPECT_EQ(QVClampImgFrame(&bare, &f), 0);
}

TEST(QVImgOpsTest, RectHasEmptyLooksInsideTheClippedRectangle) {
  const SQVImgFormat g = Format(6, 4, kQVImgGray);
  std::vector<float> v(24, 200);
  v[2 * 6 + 3] = 0;  // (3, 2)
  Frame mask(g, v);
  struct Case {
    int32_t left, top, width, height;
    int expected;
  };
  const Case cases[] = {
      {0, 0, 6, 4, 1},     {3, 2, 1, 1, 1},   {0, 0, 3, 4, 0},   {4, 0, 2, 4, 0},
      {-10, -10, 14, 13, 1},  // clipped to (0, 0)-(3, 2)
      {-10, -10, 13, 13, 0},  // clipped to columns 0..2
      {6, 0, 5, 5, 0},     {0, 4, 6, 1, 0},   {3, 2, 0, 1, 0},   {3, 2, 1, -1, 0},
      {2147483000, 0, 2000, 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QVImgRectHasEmpty(&mask.frame, &g, c.left, c.top, c.width, c.height), c.expected)
        << c.left << "," << c.top << " " << c.width << "x" << c.height;
  }
  const SQVImgFormat fg = Format(2, 1, kQVImgFloatGray);
  Frame one(fg, {0.5f, 1e-7f});
  Frame two(fg, {0.5f, 2e-7f});
  EXPECT_EQ(QVImgRectHasEmpty(&one.frame, &fg, 0, 0, 2, 1), 1);
  EXPECT_EQ(QVImgRectHasEmpty(&two.frame, &fg, 0, 0, 2, 1), 0);
  const SQVImgFormat bgr = Format(2, 2, kQVImgBGR);
  Frame colour(bgr);
  EXPECT_EQ(QVImgRectHasEmpty(&colour.frame, &bgr, 0, 0, 2, 2), 0) << "more than one channel";
  EXPECT_EQ(QVImgRectHasEmpty(nullptr, &g, 0, 0, 2, 2), 0);
}

}  // namespace
