#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVPrjMask.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

namespace {

bool SamePlain(const SQVPrjMaskPlain& a, const SQVPrjMaskPlain& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<uint8_t> Frame0(const SQVImgBuffer& b) {
  const SQVImgFrame* f = b.GetFrame(0);
  if (f == nullptr || f->pData == nullptr) return {};
  return std::vector<uint8_t>(f->pData, f->pData + f->qBytes);
}

std::vector<uint16_t> Units(const SQVPrjMask& m) {
  return std::vector<uint16_t>(m.MaskDef.buffer, m.MaskDef.buffer + m.MaskDef.count);
}

// A one-frame image of the type with pseudo-random bytes (padding included).
void MakeImage(SQVImgBuffer& image, int32_t width, int32_t height, uint32_t type, uint32_t seed,
               uint32_t orientation = 0) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(width, height, type, nullptr, 1, 0, orientation, 0), 1);
  ASSERT_EQ(image.Create(&f, 1), 1);
  std::mt19937 rng(seed);
  for (uint32_t i = 0; i < image.frames[0]->qBytes; ++i)
    image.frames[0]->pData[i] = static_cast<uint8_t>(rng());
}

// A mask whose grey bitmap holds every byte value, with a definition.
void MakeGreyMask(SQVPrjMask& m) {
  ASSERT_EQ(m.Create(1920, 1080, 1), 1);
  SQVImgFrame* f = m.MaskBmp.frames[0];
  for (uint32_t i = 0; i < f->qBytes; ++i) f->pData[i] = static_cast<uint8_t>(i * 7);
  const std::string text = "<MaskStack layers=\"2\"/>";
  ASSERT_EQ(m.SetMaskDefFromText(text.data(), text.size()), 1);
}

// ---------------------------------------------------------------------------
// Record

TEST(QVPrjMaskTest, NewMaskHasTheDefaults) {
  SQVPrjMask m;
  EXPECT_EQ(m.qPlainSize, 56u);
  EXPECT_TRUE(SamePlain(m, SQVPrjMaskPlain{}));
  EXPECT_EQ(m.paramScaleRed, 1.0f);
  EXPECT_EQ(m.paramBlackPt, 0.0f);
  EXPECT_EQ(m.paramGamma, 0.5f);
  EXPECT_EQ(m.paramScaleInverseBlue, 0.5f);
  EXPECT_EQ(m.HasBitmap(), 0);
  EXPECT_EQ(m.MaskBmp.iCurrent, -1);
  EXPECT_EQ(m.MaskDef.elementSize, 2u);
  EXPECT_EQ(m.BinarySize(), 192u);
}

TEST(QVPrjMaskTest, CreateMakesTheBlankBitmapOnlyForAPositiveSize) {
  struct Case {
    int32_t w, h, make;
    int result;
    int32_t viewW, viewH;
    int32_t bmpW;  // 0: no bitmap
  };
  const Case cases[] = {
      {1920, 1080, 1, 1, 1920, 1080, 227},
      {1920, 1080, 0, 1, 1920, 1080, 0},
      {-5, 100, 1, 1, 0, 100, 0},
      {100, 0, 1, 1, 100, 0, 0},
      {1080, 1920, 1, 1, 1080, 1920, 72},
      // Too narrow for one column: nothing is made, the view size not stored.
      {1, 1000, 1, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SQVPrjMask m;
    m.fKindOf = 6;
    m.paramGamma = 0.9f;
    EXPECT_EQ(m.Create(c.w, c.h, c.make), c.result) << c.w << "x" << c.h;
    EXPECT_EQ(m.ViewW, c.viewW);
    EXPECT_EQ(m.ViewH, c.viewH);
    EXPECT_EQ(m.fKindOf, 0u);
    EXPECT_EQ(m.paramGamma, 0.5f);
    EXPECT_EQ(m.HasBitmap(), c.bmpW != 0 ? 1 : 0);
    if (c.bmpW == 0) continue;
    EXPECT_EQ(m.MaskBmp.fmt.Width, c.bmpW);
    EXPECT_EQ(m.MaskBmp.fmt.Height, 128);
    EXPECT_EQ(m.MaskBmp.fmt.tImage, kQVImgGray);
    EXPECT_EQ(m.MaskBmp.fmt.tDesired, 1);
    const std::vector<uint8_t> bytes = Frame0(m.MaskBmp);
    EXPECT_EQ(bytes.size(), static_cast<size_t>(m.MaskBmp.fmt.BytPerLn) * 128);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 255; }));
  }
  SQVPrjMask m;
  ASSERT_EQ(m.Create(1920, 1080, 1), 1);
  EXPECT_EQ(m.MaskBmp.fmt.BytPerLn, 228);
}

TEST(QVPrjMaskTest, ResetFreesTheDefinitionAndClearKeepsItsMemory) {
  SQVPrjMask m;
  MakeGreyMask(m);
  m.bMaskSet = 1;
  m.paramBlackPt = 0.3f;
  const uint64_t capacity = m.MaskDef.capacity;
  m.Clear();
  EXPECT_TRUE(SamePlain(m, SQVPrjMaskPlain{}));
  EXPECT_EQ(m.HasBitmap(), 0);
  EXPECT_EQ(m.MaskBmp.iCurrent, -1);
  EXPECT_EQ(m.MaskDef.count, 0u);
  EXPECT_EQ(m.MaskDef.capacity, capacity);
  MakeGreyMask(m);
  m.Reset();
  EXPECT_EQ(m.MaskDef.count, 0u);
  EXPECT_EQ(m.MaskDef.buffer, nullptr);
  EXPECT_EQ(m.MaskBmp.fmt.Width, 0);
}

TEST(QVPrjMaskTest, CopyFromAndAssignCarryEveryPart) {
  SQVPrjMask source;
  MakeGreyMask(source);
  source.bMaskSet = 1;
  source.fMaskChanged = kQVMaskChangedColor;
  source.fKindOf = kQVMaskApplyColor | kQVMaskClip;
  source.paramScaleGreen = 0.25f;
  SQVPrjMask target;
  ASSERT_EQ(target.Create(640, 480, 1), 1);
  ASSERT_EQ(target.CopyFrom(source), 1);
  EXPECT_TRUE(SamePlain(target, source));
  EXPECT_EQ(std::memcmp(&target.MaskBmp.fmt, &source.MaskBmp.fmt, sizeof(SQVImgFormat)), 0);
  EXPECT_EQ(Frame0(target.MaskBmp), Frame0(source.MaskBmp));
  EXPECT_NE(target.MaskBmp.frames[0]->pData, source.MaskBmp.frames[0]->pData);
  EXPECT_EQ(Units(target), Units(source));

  SQVPrjMask assigned;
  ASSERT_EQ(assigned.Assign(&source), 1);
  EXPECT_EQ(Frame0(assigned.MaskBmp), Frame0(source.MaskBmp));
  ASSERT_EQ(assigned.Assign(nullptr), 1);
  EXPECT_EQ(assigned.HasBitmap(), 0);
  EXPECT_EQ(assigned.MaskDef.count, 0u);
  EXPECT_TRUE(SamePlain(assigned, SQVPrjMaskPlain{}));
}

TEST(QVPrjMaskTest, DefinitionFromNarrowTextIsWholeUnitsWithAZeroUnit) {
  struct Case {
    std::string text;
    std::vector<uint16_t> units;
  };
  const Case cases[] = {
      {"", {0}},
      {"a", {0x0061, 0}},
      {"ab", {0x6261, 0}},
      {"abc", {0x6261, 0x0063, 0}},
      {std::string("\xC3\xA4x", 3), {0xA4C3, 0x0078, 0}},
  };
  for (const Case& c : cases) {
    SQVPrjMask m;
    ASSERT_EQ(m.SetMaskDefFromText(c.text.data(), c.text.size()), 1);
    EXPECT_EQ(m.MaskDef.count, (c.text.size() + 1) / 2 + 1) << c.text;
    EXPECT_EQ(Units(m), c.units) << c.text;
  }
}

// ---------------------------------------------------------------------------
// Bitmap from an image

TEST(QVPrjMaskTest, SetBitmapFromImageTakesFrameZeroAsTwentyFourBits) {
  struct Case {
    const char* what;
    uint32_t type;
    uint32_t orientation;
    int32_t viewW;  // before
    int32_t expectViewW;
  };
  const Case cases[] = {
      {"BGR, no view size", kQVImgBGR, 0, 0, 50},
      {"BGR, view size kept", kQVImgBGR, 0, 1920, 1920},
      {"grey", kQVImgGray, 0, 0, 50},
      {"BGR stored bottom-up", kQVImgBGR, 1, 0, 50},
  };
  for (const Case& c : cases) {
    SQVImgBuffer image;
    MakeImage(image, 50, 30, c.type, 3, c.orientation);
    SQVPrjMask m;
    m.ViewW = c.viewW;
    m.ViewH = c.viewW != 0 ? 1080 : 0;
    m.fKindOf = kQVMaskInvert;
    ASSERT_EQ(m.SetBitmapFromImage(image), 1) << c.what;
    EXPECT_EQ(m.ViewW, c.expectViewW) << c.what;
    EXPECT_EQ(m.fKindOf, kQVMaskInvert) << c.what;  // not reset
    EXPECT_EQ(m.MaskBmp.fmt.tImage, kQVImgBGR);
    EXPECT_EQ(m.MaskBmp.fmt.tOrientate, 0u);
    ASSERT_EQ(m.MaskBmp.fmt.Width, 50);
    ASSERT_EQ(m.MaskBmp.fmt.Height, 30);
    // Every pixel against the source, row by row from the top.
    const SQVImgFormat& sf = image.fmt;
    const SQVImgFormat& df = m.MaskBmp.fmt;
    bool same = true;
    for (int32_t y = 0; y < 30 && same; ++y) {
      const int32_t sy = c.orientation == 1 ? 29 - y : y;
      for (int32_t x = 0; x < 50 && same; ++x) {
        const uint8_t* d = m.MaskBmp.frames[0]->pData + y * df.BytPerLn + 3 * x;
        const uint8_t* s = image.frames[0]->pData + sy * sf.BytPerLn + x * sf.ChnPerPx;
        for (int i = 0; i < 3; ++i) same = same && d[i] == s[c.type == kQVImgGray ? 0 : i];
      }
    }
    EXPECT_TRUE(same) << c.what;
  }
}

TEST(QVPrjMaskTest, SetBitmapFromUnusableImagesLeavesTheMaskAlone) {
  SQVPrjMask m;
  MakeGreyMask(m);
  const std::vector<uint8_t> before = Frame0(m.MaskBmp);
  SQVImgBuffer empty;
  EXPECT_EQ(m.SetBitmapFromImage(empty), 0);
  SQVImgBuffer noPixels;
  SQVImgFormat f;
  ASSERT_EQ(f.Init(8, 8, kQVImgBGR, nullptr, -1, 0, 0, 0), 1);
  ASSERT_EQ(noPixels.Create(&f, 1), 1);
  EXPECT_EQ(m.SetBitmapFromImage(noPixels), 0);
  // A stride that does not belong to the type would walk past the frame.
  SQVImgBuffer lying;
  MakeImage(lying, 8, 8, kQVImgBGR, 1);
  lying.fmt.BytPerLn = 4096;
  EXPECT_EQ(m.SetBitmapFromImage(lying), 0);
  EXPECT_EQ(Frame0(m.MaskBmp), before);
  // Its own bitmap is taken as well.
  ASSERT_EQ(m.SetBitmapFromImage(m.MaskBmp), 1);
  EXPECT_EQ(m.MaskBmp.fmt.tImage, kQVImgBGR);
  EXPECT_EQ(m.MaskBmp.frames[0]->pData[0], before[0]);
}

// ---------------------------------------------------------------------------
// Rendering

// Independent oracle: the colour treatment per pixel in double precision.
uint8_t Reference(const SQVPrjMaskPlain& p, const uint8_t c[3], int channel) {
  const double scale[3] = {p.paramScaleRed, p.paramScaleGreen, p.paramScaleBlue};
  const double inverse[3] = {p.paramScaleInverseRed, p.paramScaleInverseGreen, p.paramScaleInverseBlue};
  double x[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = c[i] * scale[i] / 255.0;
    if (p.fKindOf & kQVMaskInvert) {
      const double k = 2.0 * inverse[i];
      x[i] = k <= 1.0 ? k * (1.0 - x[i]) : (k - 1.0) * x[i] + (1.0 - x[i]);
    }
    x[i] += p.paramBlackPt;
  }
  const double g = p.paramGamma;
  const double e = g > 0.5 ? std::min(5.0, (g - 0.5) * 8.0 + 1.0) : std::max(0.001, 2.0 * g);
  const bool clip = (p.fKindOf & kQVMaskClip) != 0;
  double v = x[channel];
  if (p.fKindOf & kQVMaskSaturate) {
    const double m = std::min({x[0], x[1], x[2]});
    v = (v - m) * e + m;
    if (clip) v = std::min(v, 1.0);
  } else {
    if (clip) v = std::min(v, 1.0);
    v = std::pow(v, e);
  }
  const double b = v * 255.0;
  if (!(b > 0.0)) return 0;
  return b >= 255.0 ? 255 : static_cast<uint8_t>(b);
}

TEST(QVPrjMaskTest, RenderingFollowsTheColourParameters) {
  SQVPrjMask m;
  MakeGreyMask(m);
  const std::vector<uint8_t> grey = Frame0(m.MaskBmp);
  const int32_t width = m.MaskBmp.fmt.Width;
  const int32_t greyStride = m.MaskBmp.fmt.BytPerLn;

  struct Case {
    const char* what;
    uint32_t kind;
    float gamma;
    // Expected output byte for grey byte b, and the allowed difference.
    uint8_t (*expect)(uint8_t b);
    int tolerance;
  };
  const Case cases[] = {
      {"kind 0 copies", 0, 0.5f, [](uint8_t b) { return b; }, 0},
      {"colour with defaults is unchanged", kQVMaskApplyColor, 0.5f, [](uint8_t b) { return b; }, 0},
      {"inversion with defaults", kQVMaskApplyColor | kQVMaskInvert, 0.5f,
       [](uint8_t b) { return static_cast<uint8_t>(255 - b); }, 1},
      {"gamma 0 lifts every byte but 0", kQVMaskApplyColor, 0.0f,
       [](uint8_t b) { return static_cast<uint8_t>(b == 0 ? 0 : 254); }, 1},
      {"flags without 0x2 do nothing", kQVMaskInvert | kQVMaskSaturate, 0.0f, [](uint8_t b) { return b; }, 0},
  };
  for (const Case& c : cases) {
    m.fKindOf = c.kind;
    m.paramGamma = c.gamma;
    SQVImgBuffer out;
    ASSERT_EQ(m.RenderToImage(&out), 1) << c.what;
    ASSERT_EQ(out.fmt.tImage, kQVImgBGR);
    ASSERT_EQ(out.fmt.Width, width);
    ASSERT_EQ(out.fmt.Height, 128);
    int worst = 0;
    for (int32_t y = 0; y < 128; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t b = grey[y * greyStride + x];
        for (int i = 0; i < 3; ++i) {
          const uint8_t got = out.frames[0]->pData[y * out.fmt.BytPerLn + 3 * x + i];
          worst = std::max(worst, std::abs(int{got} - int{c.expect(b)}));
        }
      }
    }
    EXPECT_LE(worst, c.tolerance) << c.what;
  }
}

TEST(QVPrjMaskTest, RenderingMatchesAPerPixelReferenceForEveryFlagCombination) {
  SQVImgBuffer colour;
  MakeImage(colour, 61, 17, kQVImgBGR, 11);
  SQVPrjMask m;
  ASSERT_EQ(m.SetBitmapFromImage(colour), 1);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int round = 0; round < 12; ++round) {
    m.paramScaleRed = unit(rng);
    m.paramScaleGreen = unit(rng);
    m.paramScaleBlue = unit(rng);
    m.paramBlackPt = unit(rng) * 0.3f;
    m.paramGamma = round == 0 ? 0.5f : unit(rng);
    m.paramScaleInverseRed = unit(rng);
    m.paramScaleInverseGreen = unit(rng);
    m.paramScaleInverseBlue = unit(rng);
    for (uint32_t flags = 0; flags < 8; ++flags) {
      m.fKindOf = kQVMaskApplyColor | flags << 2;
      SQVImgBuffer out;
      ASSERT_EQ(m.RenderToImage(&out), 1);
      int worst = 0;
      for (int32_t y = 0; y < 17; ++y) {
        for (int32_t x = 0; x < 61; ++x) {
          const uint8_t* src = m.MaskBmp.frames[0]->pData + y * m.MaskBmp.fmt.BytPerLn + 3 * x;
          const uint8_t* got = out.frames[0]->pData + y * out.fmt.BytPerLn + 3 * x;
          for (int i = 0; i < 3; ++i)
            worst = std::max(worst, std::abs(int{got[i]} - int{Reference(m, src, i)}));
        }
      }
      EXPECT_LE(worst, 1) << "round " << round << " flags " << m.fKindOf;
    }
  }
}

TEST(QVPrjMaskTest, RenderingScalesByteZeroByRedWhateverTheChannelOrder) {
  SQVImgBuffer colour;
  MakeImage(colour, 4, 4, kQVImgBGR, 2);
  std::memset(colour.frames[0]->pData, 200, colour.frames[0]->qBytes);
  SQVPrjMask m;
  ASSERT_EQ(m.SetBitmapFromImage(colour), 1);
  m.fKindOf = kQVMaskApplyColor;
  m.paramScaleRed = 0.5f;
  m.paramScaleGreen = 1.0f;
  m.paramScaleBlue = 0.0f;
  SQVImgBuffer out;
  ASSERT_EQ(m.RenderToImage(&out), 1);
  EXPECT_EQ(out.frames[0]->pData[0], 100);
  EXPECT_EQ(out.frames[0]->pData[1], 200);
  EXPECT_EQ(out.frames[0]->pData[2], 0);
}

TEST(QVPrjMaskTest, RenderingWithoutABitmapEmptiesTheOutput) {
  SQVImgBuffer out;
  MakeImage(out, 16, 16, kQVImgBGR, 1);
  SQVPrjMask m;
  EXPECT_EQ(m.RenderToImage(&out), 0);
  EXPECT_EQ(out.frames.count, 0u);
  EXPECT_EQ(out.fmt.Width, 0);
  EXPECT_EQ(out.iCurrent, -1);
  EXPECT_EQ(m.RenderToImage(nullptr), 0);
  // A bitmap whose stride does not fit its frame is refused, not walked.
  ASSERT_EQ(m.Create(256, 128, 1), 1);
  MakeImage(out, 16, 16, kQVImgBGR, 1);
  m.MaskBmp.fmt.BytPerLn *= 2;
  EXPECT_EQ(m.RenderToImage(&out), -1);
  EXPECT_EQ(out.frames.count, 0u);
  EXPECT_EQ(out.fmt.Width, 0);
}

// ---------------------------------------------------------------------------
// Control data of type 31

struct CtrlRecord {
  SQVUMA_GUICtrlData data{};
  explicit CtrlRecord(uint32_t type) { EXPECT_EQ(data.CreateInitBuffer(type, nullptr, 0), 1); }
  ~CtrlRecord() { QVDestroy(&data); }
  SQVPrjMaskCtrlInit Init() const {
    SQVPrjMaskCtrlInit init;
    std::memcpy(&init, data.initBuffer, sizeof init);
    return init;
  }
};

TEST(QVPrjMaskTest, CtrlDataWithoutBitmapOrDefinitionIsTheHeaderAlone) {
  CtrlRecord record(kQVGUICtrlPrjMask);
  ASSERT_EQ(record.data.initSize, kQVPrjMaskCtrlInitSize);
  ASSERT_EQ(QVCreateWorkBuffer(&record.data, 100, nullptr), 1);
  std::memset(record.data.initBuffer, 0xEE, record.data.initSize);
  SQVPrjMask m;
  m.bMaskSet = 1;
  m.ViewW = 1920;
  m.ViewH = 1200;
  m.fKindOf = 0x1A;
  m.paramBlackPt = 0.125f;
  ASSERT_EQ(m.ToCtrlData(&record.data), 1);
  EXPECT_EQ(record.data.workBuffer, nullptr);
  EXPECT_EQ(record.data.workSize, 0u);
  const SQVPrjMaskCtrlInit init = record.Init();
  EXPECT_EQ(init.fApply, 0u);
  EXPECT_EQ(init.bMaskSet, 1);
  EXPECT_EQ(init.ViewW, 1920);
  EXPECT_EQ(init.ViewH, 1200);
  EXPECT_EQ(init.fKindOf, 0x1Au);
  EXPECT_EQ(init.paramScaleRed, 1.0f);
  EXPECT_EQ(init.paramBlackPt, 0.125f);
  EXPECT_EQ(init.paramScaleInverseBlue, 0.5f);
  EXPECT_EQ(init.qBitmapBytes, 0u);
  EXPECT_EQ(init.qMaskDefBytes, 0u);
}

TEST(QVPrjMaskTest, CtrlDataCarriesTheBitmapBlockAndTheDefinition) {
  struct Case {
    const char* what;
    bool colour;  // a 24-bit bitmap rather than the grey one
    uint32_t header;
  };
  const Case cases[] = {{"grey bitmap with palette", false, 1064}, {"24-bit bitmap", true, 40}};
  for (const Case& c : cases) {
    SQVPrjMask m;
    MakeGreyMask(m);
    if (c.colour) {
      SQVImgBuffer image;
      MakeImage(image, 33, 20, kQVImgBGR, 9);
      ASSERT_EQ(m.SetBitmapFromImage(image), 1);
    }
    CtrlRecord record(kQVGUICtrlPrjMask);
    ASSERT_EQ(m.ToCtrlData(&record.data), 1) << c.what;
    const SQVPrjMaskCtrlInit init = record.Init();
    const uint32_t pixels = m.MaskBmp.frames[0]->qBytes;
    EXPECT_EQ(init.qBitmapBytes, c.header + pixels) << c.what;
    EXPECT_EQ(init.qMaskDefBytes, m.MaskDef.count * 2) << c.what;
    ASSERT_EQ(record.data.workSize, init.qBitmapBytes + init.qMaskDefBytes);
    // The bitmap block reads back as the same image; the definition follows.
    CQVByteReader cursor(record.data.workBuffer, record.data.workSize);
    SQVImgBuffer back;
    ASSERT_EQ(back.ReadDibBlock(cursor), 1) << c.what;
    EXPECT_EQ(back.fmt.Width, m.MaskBmp.fmt.Width);
    EXPECT_EQ(back.fmt.tImage, m.MaskBmp.fmt.tImage);
    EXPECT_EQ(Frame0(back), Frame0(m.MaskBmp)) << c.what;
    ASSERT_EQ(cursor.Remaining(), init.qMaskDefBytes);
    EXPECT_EQ(std::memcmp(cursor.Cursor(), m.MaskDef.buffer, init.qMaskDefBytes), 0) << c.what;
  }
}

TEST(QVPrjMaskTest, CtrlDataRefusesOtherRecords) {
  SQVPrjMask m;
  MakeGreyMask(m);
  EXPECT_EQ(m.ToCtrlData(nullptr), 0);
  CtrlRecord other(kQVGUICtrlWarpGrid);
  EXPECT_EQ(m.ToCtrlData(&other.data), 0);
  EXPECT_EQ(other.data.workBuffer, nullptr);
  SQVUMA_GUICtrlData bare{};
  bare.type = kQVGUICtrlPrjMask;
  EXPECT_EQ(m.ToCtrlData(&bare), 0);
  // A hand-made init buffer too short for the header is not written past.
  uint8_t small[40] = {};
  bare.initBuffer = small;
  bare.initSize = sizeof small;
  EXPECT_EQ(m.ToCtrlData(&bare), 0);
  EXPECT_EQ(bare.workBuffer, nullptr);
}

}  // namespace
