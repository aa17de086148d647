#include "core/records/params/QVOverlapContourSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/records/params/tests/QVBlackLevelTestSupport.h"
#include "core/runtime/pools/QVBandPool.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;
using namespace qv_blacklevel_test;

// The display shaders' decode of one packed sample, as texel indices of the
// two eight-entry gain lookups: the fraction is the overlap coordinate, the
// integer part / 1000 the margin coordinate.
struct Levels {
  int overlap;
  int margin;
};
Levels ShaderDecode(float v) {
  double whole = 0.0;
  const double fraction = std::modf(static_cast<double>(v), &whole);
  return {static_cast<int>(std::floor(fraction * 8.0)), static_cast<int>(std::floor(whole / 1000.0 * 8.0))};
}

TEST(OverlapContourSetPack, LevelsOfStackedContours) {
  struct Case {
    int mains;
    int seconds;
    float expected;
  };
  const Case cases[] = {{0, 0, 62.0625f}, {1, 0, 62.1875f}, {2, 0, 62.3125f}, {7, 0, 62.9375f},
                        {9, 0, 62.9375f}, {0, 1, 187.0625f}, {0, 7, 937.0625f}, {3, 9, 937.4375f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mains) + " main, " + std::to_string(c.seconds) + " secondary");
    SQVOverlapContourSet set;
    ASSERT_EQ(SetWithFullContours(set, 4, 4, c.mains, c.seconds, 0), 1);
    SQVImgBuffer image;
    ASSERT_EQ(image.Prepare(4, 4, kQVImgFloatGray, 1, 1), 1);
    ASSERT_EQ(set.ApplyToImage(&image, 0), 1);
    for (float v : Samples(image, 0)) ASSERT_EQ(v, c.expected);
    EXPECT_EQ(image.frames[0]->tFill, 1);
  }
}

TEST(OverlapContourSetPack, ShaderDecodeGivesBackEveryLevel) {
  for (int n = 0; n <= 7; ++n) {
    for (int q = 0; q <= 7; ++q) {
      SQVOverlapContourSet set;
      ASSERT_EQ(SetWithFullContours(set, 3, 3, n, q, 0), 1);
      SQVImgBuffer image;
      ASSERT_EQ(image.Prepare(3, 3, kQVImgFloatBGR, 1, 1), 1);
      ASSERT_EQ(set.ApplyToImage(&image, 0), 1);
      for (float v : Samples(image, 0)) {
        const Levels l = ShaderDecode(v);
        ASSERT_EQ(l.overlap, n) << v;
        ASSERT_EQ(l.margin, q) << v;
      }
    }
  }
}

TEST(OverlapContourSetPack, ChannelsOfEachImageType) {
  // One secondary contour whose colour is 1 in channel 0 only, no main one.
  struct Case {
    uint32_t type;
    std::vector<float> pixel;
  };
  const Case cases[] = {
      {kQVImgFloatGray, {187.0625f}},
      {kQVImgFloatRG, {187.0625f, 0.0f}},
      {kQVImgFloatBGR, {187.0625f, 62.0625f, 62.0625f}},
      {kQVImgFloatBGRA, {187.0625f, 62.0625f, 62.0625f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SQVOverlapContourSet set;
    ASSERT_EQ(SetWithFullContours(set, 4, 2, 0, 1, 0), 1);
    set.contours.groups[0].green = 0.0f;
    set.contours.groups[0].blue = 0.0f;
    SQVImgBuffer image;
    ASSERT_EQ(image.Prepare(4, 2, c.type, 1, 1), 1);
    ASSERT_EQ(image.FillFrameFloat(0, 5.0f, 0), 1);
    ASSERT_EQ(set.ApplyToImage(&image, 0), 1);
    const std::vector<float> all = Samples(image, 0);
    ASSERT_EQ(all.size(), 8 * c.pixel.size());
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], c.pixel[i % c.pixel.size()]) << i;
  }
}

// The map is rendered over each contour's bounding box only; it must equal
// the full-image form bit for bit: every contour's full mask added into
// zeroed frames, then every pixel packed. Contours cross the border, lie far
// outside, have holes cut by linked contours, and some are open.
TEST(OverlapContourSetPack, EqualsTheFullImageReferenceOnRandomSets) {
  using qv_contour_test::MaskWrite;
  const uint32_t types[] = {kQVImgFloatGray, kQVImgFloatRG, kQVImgFloatBGR, kQVImgFloatBGRA};
  std::mt19937 random(77);
  auto uniform = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  for (int trial = 0; trial < 48; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const int32_t w = trial < 4 ? 1 + trial : uniform(3, 80);
    const int32_t h = trial < 4 ? 2 - trial % 2 : uniform(3, 60);
    const bool combined = trial % 2 == 1;
    SQVContourGroups groups;
    ASSERT_EQ(groups.Setup(w, h), 1);
    qv_contour_test::AddRandomGroups(groups, random, uniform(0, 12), trial % 4 == 3);
    SQVOverlapContourSet set;
    ASSERT_EQ(set.SetContours(groups, 0), 1);
    set.fParam = kQVOverlapBorderStick | (combined ? kQVOverlapCombined : 0);
    ASSERT_EQ(set.PrepareImages(), 1);
    set.fImgValid = kQVImgValidAll;

    SQVImgBuffer image;
    ASSERT_EQ(image.Prepare(w, h, types[trial % 4], 1, 1), 1);
    SQVImgBuffer others;
    ASSERT_EQ(others.Prepare(w, h, kQVImgFloatBGRA, 1, 1), 1);
    const SQVImgFormat& fmt = image.fmt;
    const uint32_t bytes = image.frames[0]->qBytes;

    MaskWrite mains;
    mains.selection = combined ? 3u : 1u;
    mains.fillTwoMain = combined ? 1 : 0;
    int result = 0;
    std::vector<uint8_t> expected = qv_contour_test::ReferenceMaskFrame(groups, fmt, bytes, mains, &result);
    std::vector<uint8_t> seconds(others.frames[0]->qBytes, 0);
    if (result == 1 && !combined) {
      MaskWrite margins;
      margins.selection = 2u;
      seconds = qv_contour_test::ReferenceMaskFrame(groups, others.fmt, seconds.size(), margins, &result);
    }
    if (result == 1) {
      const int32_t k = fmt.tImage == kQVImgFloatRG ? 1 : std::min(fmt.ChnPerPx, 3);
      for (int32_t y = 0; y < h; ++y) {
        float* px = reinterpret_cast<float*>(expected.data() + static_cast<size_t>(y) * fmt.BytPerLn);
        const float* m = reinterpret_cast<const float*>(seconds.data() + static_cast<size_t>(y) * others.fmt.BytPerLn);
        for (int32_t x = 0; x < w; ++x, px += fmt.ChnPerPx, m += 4) {
          for (int32_t c = 0; c < fmt.ChnPerPx; ++c) {
            px[c] = c < k ? std::trunc(std::min(937.5f, 125.0f * (m[c] + 0.5f))) +
                                std::min(0.9375f, 0.125f * (px[c] + 0.5f))
                          : 0.0f;
          }
        }
      }
    }

    ASSERT_EQ(image.FillFrameByte(0, 0x5A), 1);
    ASSERT_EQ(set.ApplyToImage(&image, 0), result);
    ASSERT_EQ(std::memcmp(expected.data(), image.frames[0]->pData, bytes), 0);
    if (result != 1) continue;
    EXPECT_EQ(image.frames[0]->tFill, 1);
    EXPECT_EQ(set.fImgValid, kQVImgValidAll & ~kQVImgValidSecond);
    ASSERT_EQ(set.imgOthers.frames[1]->qBytes, seconds.size());
    EXPECT_EQ(std::memcmp(seconds.data(), set.imgOthers.frames[1]->pData, seconds.size()), 0);
  }
}

TEST(OverlapContourSetPack, RefusesUnfitBuffersUntouched) {
  SQVOverlapContourSet set;
  ASSERT_EQ(SetWithFullContours(set, 4, 4, 1, 0, 0), 1);
  struct Case {
    int32_t w, h;
    uint32_t type;
    int32_t frame;
  };
  const Case cases[] = {{4, 4, kQVImgGray, 0}, {4, 4, kQVImgBGR, 0}, {5, 4, kQVImgFloatGray, 0},
                        {4, 3, kQVImgFloatGray, 0}, {4, 4, kQVImgFloatGray, 1}, {4, 4, kQVImgFloatGray, -1}};
  for (const Case& c : cases) {
    SQVImgBuffer image;
    ASSERT_EQ(image.Prepare(c.w, c.h, c.type, 1, 1), 1);
    ASSERT_EQ(image.FillFrameByte(0, 7), 1);
    const std::vector<uint8_t> before(image.frames[0]->pData, image.frames[0]->pData + image.frames[0]->qBytes);
    EXPECT_EQ(set.ApplyToImage(&image, c.frame), 0);
    EXPECT_EQ(0, std::memcmp(before.data(), image.frames[0]->pData, before.size()));
  }
  SQVOverlapContourSet empty;
  SQVImgBuffer image;
  ASSERT_EQ(image.Prepare(4, 4, kQVImgFloatGray, 1, 1), 1);
  EXPECT_EQ(empty.ApplyToImage(&image, 0), 0);
  EXPECT_EQ(set.ApplyToImage(nullptr, 0), 0);
}

// A map with structure: a main contour on the left part and a margin band.
void SetWithEdges(SQVOverlapContourSet& set, int32_t w, int32_t h, int32_t fParam) {
  SQVContourGroups groups;
  ASSERT_EQ(groups.Setup(w, h), 1);
  const int32_t main = qv_contour_test::AddGroup(groups, {{0, 0}, {w / 2, 0}, {w / 2, h - 1}, {0, h - 1}},
                                                 kQVContourClosed | kQVContourMain);
  qv_contour_test::AddGroup(groups, {{0, 0}, {w / 2 + 3, 0}, {w / 2 + 3, h - 1}, {0, h - 1}}, kQVContourClosed,
                            groups.groups[main].id);
  qv_contour_test::AddGroup(groups, {{w / 4, h / 4}, {w - 2, h / 4}, {w - 2, h - 2}, {w / 4, h - 2}},
                            kQVContourClosed | kQVContourMain);
  ASSERT_EQ(set.SetContours(groups, 0), 1);
  set.fParam = fParam;
}

std::vector<float> Map(SQVOverlapContourSet& set, int32_t w, int32_t h, uint32_t type = kQVImgFloatBGR,
                       IQVMixRandom* random = nullptr) {
  SQVImgBuffer image;
  EXPECT_EQ(image.Prepare(w, h, type, 1, 1), 1);
  EXPECT_EQ(set.ApplyToImage(&image, 0, random), 1);
  return Samples(image, 0);
}

TEST(OverlapContourSetPostProc, RunsOnlyCombinedWithAWindow) {
  SQVOverlapContourSet set;
  SetWithEdges(set, 24, 16, kQVOverlapBorderStick);
  const std::vector<float> plain = Map(set, 24, 16);
  set.postProcFilterSz = 3;  // combined off: no effect
  EXPECT_EQ(Map(set, 24, 16), plain);

  set.fParam = kQVOverlapCombined;
  set.postProcFilterSz = 0;
  const std::vector<float> combined = Map(set, 24, 16);
  set.postProcFilterSz = 2;
  const std::vector<float> filtered = Map(set, 24, 16);
  EXPECT_NE(filtered, combined);

  // The box filter of the packed map, as a naive reference computes it.
  EXPECT_EQ(filtered, NaiveBox(combined, 24, 16, 3, 2));
}

TEST(OverlapContourSetPostProc, BoxFilterEqualsNaiveSums) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> sixteenths(0, 16 * 900);
  std::uniform_real_distribution<float> any(-3.0f, 3.0f);
  struct Case {
    int32_t w, h, ch, b;
  };
  const Case cases[] = {{1, 1, 1, 1}, {7, 5, 3, 1}, {9, 4, 4, 2}, {5, 11, 1, 7}, {16, 16, 3, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " b " + std::to_string(c.b));
    std::vector<float> packed(static_cast<size_t>(c.w * c.h * c.ch));
    std::vector<float> noisy(packed.size());
    for (float& v : packed) v = static_cast<float>(sixteenths(gen)) / 16.0f;
    for (float& v : noisy) v = any(gen);
    std::vector<float> out(packed.size());
    ASSERT_EQ(QVBlackLevelBoxFilter(packed.data(), out.data(), c.w, c.h, c.ch, int64_t{c.w} * c.ch, c.b), 1);
    EXPECT_EQ(out, NaiveBox(packed, c.w, c.h, c.ch, c.b));
    ASSERT_EQ(QVBlackLevelBoxFilter(noisy.data(), out.data(), c.w, c.h, c.ch, int64_t{c.w} * c.ch, c.b), 1);
    const std::vector<float> ref = NaiveBox(noisy, c.w, c.h, c.ch, c.b);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], ref[i], 1e-5f) << i;
  }
}

TEST(OverlapContourSetPostProc, SofteningMovesOnlyTheWayOfItsKind) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> any(0.0f, 4.0f);
  for (int round = 0; round < 20; ++round) {
    const int32_t w = 3 + round % 7;
    const int32_t h = 2 + round % 5;
    const int32_t b = 1 + round % 4;
    std::vector<float> grey(static_cast<size_t>(w * h));
    for (float& v : grey) v = round % 2 == 0 ? any(gen) : std::floor(any(gen));
    std::vector<float> delta(grey.size());
    QVBlackLevelSoftenRows(grey.data(), delta.data(), w, h, w, b, kQVPostProcSoftenDown, 0, h);
    for (size_t i = 0; i < grey.size(); ++i) ASSERT_LE(delta[i], 0.0f);
    for (size_t i = 0; i < grey.size(); ++i) ASSERT_LE(grey[i] + delta[i], grey[i]);
    QVBlackLevelSoftenRows(grey.data(), delta.data(), w, h, w, b, kQVPostProcSoftenUp, 0, h);
    for (size_t i = 0; i < grey.size(); ++i) ASSERT_GE(grey[i] + delta[i], grey[i]);
  }
}

TEST(OverlapContourSetPostProc, SofteningAMapKeepsItPacked) {
  // Kind 1 never raises a value, kind 2 never lowers one; every value stays
  // a packed one (a lift above 1.0 is not clipped to 1.0).
  for (int32_t kind : {kQVPostProcSoftenDown, kQVPostProcSoftenUp, kQVPostProcSoftenBoth}) {
    SCOPED_TRACE(kind);
    SQVOverlapContourSet set;
    SetWithEdges(set, 20, 14, kQVOverlapCombined);
    const std::vector<float> packed = Map(set, 20, 14);
    set.postProcFilterSz = 3;
    set.tPostProc = kind;
    const std::vector<float> soft = Map(set, 20, 14);
    EXPECT_NE(soft, packed);
    for (size_t i = 0; i < soft.size(); ++i) {
      if (kind == kQVPostProcSoftenDown) {
        ASSERT_LE(soft[i], packed[i]);
      }
      if (kind == kQVPostProcSoftenUp) {
        ASSERT_GE(soft[i], packed[i]);
      }
      ASSERT_GE(soft[i], kQVBlackLevelPackedMin);
      ASSERT_LE(soft[i], kQVBlackLevelPackedMax);
    }
  }
}

TEST(OverlapContourSetPostProc, SofteningInBandsEqualsOneThread) {
  SQVOverlapContourSet set;
  SetWithEdges(set, 30, 21, kQVOverlapCombined);
  set.postProcFilterSz = 4;
  set.tPostProc = kQVPostProcSoftenBoth;
  const std::vector<float> single = Map(set, 30, 21);
  SQVBandPool pool;
  ASSERT_EQ(pool.Start(4, 5000), 1);
  SQVImgBuffer image;
  ASSERT_EQ(image.Prepare(30, 21, kQVImgFloatBGR, 1, 1), 1);
  ASSERT_EQ(set.ApplyToImage(&image, 0, nullptr, &pool), 1);
  pool.Stop();
  EXPECT_EQ(Samples(image, 0), single);
}

TEST(OverlapContourSetPostProc, MixingTakesAShareOfPixelsReproducibly) {
  const int32_t w = 96, h = 64;
  SQVOverlapContourSet set;
  SetWithEdges(set, w, h, kQVOverlapCombined);
  set.postProcFilterSz = 30;
  const std::vector<float> all = Map(set, w, h, kQVImgFloatGray);
  set.postProcFilterSz = 0;
  const std::vector<float> packed = Map(set, w, h, kQVImgFloatGray);
  set.postProcFilterSz = 30;
  set.postProcMixDist = 4;
  CQVMixRandom a(1234), b(1234), c(99);
  const std::vector<float> mixed = Map(set, w, h, kQVImgFloatGray, &a);
  EXPECT_EQ(Map(set, w, h, kQVImgFloatGray, &b), mixed);
  EXPECT_NE(Map(set, w, h, kQVImgFloatGray, &c), mixed);
  int differing = 0, taken = 0;
  for (size_t i = 0; i < mixed.size(); ++i) {
    ASSERT_TRUE(mixed[i] == all[i] || mixed[i] == packed[i]);
    if (all[i] == packed[i]) continue;
    ++differing;
    if (mixed[i] == all[i]) ++taken;
  }
  ASSERT_GT(differing, 3000);
  EXPECT_NEAR(static_cast<double>(taken) / differing, 0.25, 0.03);
}

// ---------------------------------------------------------------------------
// XML

std::vector<std::string> AttributeNames(Node e) {
  std::vector<std::string> names;
  for (const auto& a : e.Attributes()) names.push_back(a.name);
  return names;
}

TEST(OverlapContourSetXml, FreshSetWritesOnlyInitAndReadsBackEmpty) {
  SQVOverlapContourSet set;
  Document doc;
  Node e = doc.AppendElement("BlacklevelContourSet");
  ASSERT_EQ(set.WriteXml(e), 1);
  EXPECT_EQ(AttributeNames(e), std::vector<std::string>{"bInit"});
  EXPECT_EQ(e.Attribute("bInit"), "0");
  EXPECT_FALSE(e.FirstChildElement());
  SQVOverlapContourSet back;
  back.bInit = 1;
  back.gains[2] = 0.25f;
  EXPECT_EQ(back.ReadXml(e, nullptr), 1);
  EXPECT_TRUE(IsEmptySet(back));
  EXPECT_EQ(back.ReadXml(Node(), nullptr), 0);
}

TEST(OverlapContourSetXml, InitWithoutContoursFails) {
  Document doc;
  Node e = doc.AppendElement("BlacklevelContourSet");
  e.SetAttribute("bInit", "1");
  e.SetAttribute("gain3", "0.5");
  SQVOverlapContourSet set;
  EXPECT_EQ(set.ReadXml(e, nullptr), -1);
  EXPECT_TRUE(IsEmptySet(set));
}

TEST(OverlapContourSetXml, FallbacksAndValidation) {
  struct Case {
    const char* name;
    const char* text;
    bool withContours;
    // Reads the field of interest.
    float (*field)(const SQVOverlapContourSet&);
    float expected;
  };
  auto gain3 = [](const SQVOverlapContourSet& s) { return s.gains[3]; };
  auto param = [](const SQVOverlapContourSet& s) { return static_cast<float>(s.fParam); };
  auto current = [](const SQVOverlapContourSet& s) { return static_cast<float>(s.iCurrContour); };
  auto kind = [](const SQVOverlapContourSet& s) { return static_cast<float>(s.tPostProc); };
  auto mix = [](const SQVOverlapContourSet& s) { return static_cast<float>(s.postProcMixDist); };
  auto power = [](const SQVOverlapContourSet& s) { return s.powerValue; };
  const Case cases[] = {
      {"gain3", "abc", true, gain3, 1.0f},        {"gain3", "0.5", true, gain3, 0.5f},
      {"gain3", "7", true, gain3, 1.0f},          {"fParam", "13", true, param, 5.0f},
      {"fParam", "x", true, param, 2.0f},         {"iCurrContour", "-5", false, current, -1.0f},
      {"iCurrContour", "-5", true, current, 0.0f}, {"iCurrContour", "9", true, current, 1.0f},
      {"tPostProc", "9", true, kind, 0.0f},       {"tPostProc", "3", true, kind, 3.0f},
      {"postProcMixDist", "0", true, mix, 1.0f},  {"powerValue", "", true, power, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.text);
    Document doc;
    Node e = doc.AppendElement("BlacklevelAdjust");
    e.SetAttribute("bInit", "1");
    e.SetAttribute(c.name, c.text);
    Node child = e.AppendElement("OverlapContourSet");
    if (c.withContours) {
      SQVContourGroups groups;
      ASSERT_EQ(groups.Setup(8, 8), 1);
      qv_contour_test::AddGroup(groups, {{1, 1}, {6, 1}, {6, 6}}, kQVContourClosed | kQVContourMain);
      qv_contour_test::AddGroup(groups, {{2, 2}, {5, 2}, {5, 5}}, kQVContourClosed);
      ASSERT_EQ(groups.WriteXml(child), 1);
    } else {
      child.SetAttribute("bInit", "0");
    }
    SQVOverlapContourSet set;
    ASSERT_EQ(set.ReadXml(e, nullptr), 1);
    EXPECT_EQ(set.bInit, 1);
    EXPECT_EQ(c.field(set), c.expected);
  }
}

TEST(OverlapContourSetXml, RoundTripWithContours) {
  SQVOverlapContourSet set;
  SetWithEdges(set, 40, 30, kQVOverlapCombined | kQVOverlapSmoothPreview);
  set.iCurrContour = 2;
  set.adjustGain = 0.1f;
  set.powerValue = 0.7f;
  for (int i = 0; i < kQVOverlapGainCount; ++i) set.gains[i] = 1.0f / static_cast<float>(i + 3);
  set.postProcFilterSz = 5;
  set.postProcMixDist = 3;
  set.tPostProc = kQVPostProcSoftenBoth;
  Document doc;
  Node e = doc.AppendElement("BlacklevelContourSet");
  ASSERT_EQ(set.WriteXml(e), 1);
  EXPECT_EQ(e.Attribute("gain15"), "0.055555556");
  Document reparsed;
  ASSERT_TRUE(reparsed.LoadXml(doc.Xml()).Ok());
  SQVOverlapContourSet back;
  ASSERT_EQ(back.ReadXml(reparsed.Root(), nullptr), 1);
  EXPECT_EQ(0, std::memcmp(static_cast<const SQVOverlapContourSetPlain*>(&set),
                           static_cast<const SQVOverlapContourSetPlain*>(&back), sizeof(SQVOverlapContourSetPlain)));
  // Point coordinates are stored at float resolution by the contour groups.
  ASSERT_EQ(back.contours.points.count, set.contours.points.count);
  for (uint64_t i = 0; i < set.contours.points.count; ++i) {
    SQVContourPoint expected = set.contours.points[i];
    expected.coordX = static_cast<float>(expected.coordX);
    expected.coordY = static_cast<float>(expected.coordY);
    EXPECT_EQ(0, std::memcmp(&expected, &back.contours.points[i], sizeof expected)) << i;
  }
  ASSERT_EQ(back.contours.groups.count, set.contours.groups.count);
  EXPECT_EQ(0, std::memcmp(set.contours.groups.buffer, back.contours.groups.buffer,
                           set.contours.groups.count * sizeof(SQVContourGroup)));
}

// ---------------------------------------------------------------------------
// Binary

TEST(OverlapContourSetBinary, GoldenHeadAndRoundTrip) {
  SQVOverlapContourSet set;
  ASSERT_EQ(SetWithFullContours(set, 4, 4, 1, 0, 0), 1);
  set.iCurrContour = 0;
  set.adjustGain = 0.5f;
  set.gains[15] = 0.25f;
  set.postProcFilterSz = 2;
  set.postProcMixDist = 3;
  set.tPostProc = 1;
  set.fParam = 6;
  set.fImgValid = 5;
  std::vector<uint8_t> block(1024);
  CQVByteWriter writer(block.data(), block.size());
  ASSERT_EQ(set.WriteBlock(writer), 1);
  const size_t written = static_cast<size_t>(writer.Cursor() - block.data());
  EXPECT_EQ(written, 104 + set.contours.BinarySize());

  std::vector<uint8_t> head(104, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&head[at], &v, 4); };
  put32(0, 1);
  put32(4, 0);
  put32(8, 0x3F000000);   // 0.5f
  put32(12, 0x3F000000);  // power 0.5f
  for (int i = 0; i < 15; ++i) put32(16 + 4 * i, 0x3F800000);
  put32(76, 0x3E800000);  // 0.25f
  put32(80, 2);
  put32(84, 3);
  put32(88, 1);
  put32(92, 6);
  put32(96, 5);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 104), head);

  SQVOverlapContourSet back;
  CQVByteReader reader(block.data(), written);
  ASSERT_EQ(back.ReadBlock(reader), 1);
  EXPECT_EQ(reader.Remaining(), 0u);
  EXPECT_EQ(0, std::memcmp(static_cast<const SQVOverlapContourSetPlain*>(&set),
                           static_cast<const SQVOverlapContourSetPlain*>(&back), 104));
  EXPECT_TRUE(qv_contour_test::Contents(set.contours) == qv_contour_test::Contents(back.contours));
}

TEST(OverlapContourSetBinary, ShortOrBrokenBlocksLeaveTheSetReset) {
  SQVOverlapContourSet set;
  ASSERT_EQ(SetWithFullContours(set, 4, 4, 2, 1, 0), 1);
  std::vector<uint8_t> block(2048);
  CQVByteWriter writer(block.data(), block.size());
  ASSERT_EQ(set.WriteBlock(writer), 1);
  const size_t written = static_cast<size_t>(writer.Cursor() - block.data());
  for (size_t size : {size_t{1}, size_t{103}, size_t{104}, written - 1}) {
    SCOPED_TRACE(size);
    SQVOverlapContourSet back;
    ASSERT_EQ(SetWithFullContours(back, 4, 4, 1, 0, 0), 1);
    CQVByteReader reader(block.data(), size);
    EXPECT_EQ(back.ReadBlock(reader), -1);
    EXPECT_TRUE(IsEmptySet(back));
  }
  SQVOverlapContourSet back;
  CQVByteReader none;
  EXPECT_EQ(back.ReadBlock(none), 0);
  std::vector<uint8_t> small(50);
  CQVByteWriter tight(small.data(), small.size());
  EXPECT_EQ(set.WriteBlock(tight), -1);
}

// ---------------------------------------------------------------------------
// Copies and editing images

TEST(OverlapContourSetCopy, CopiesAndSetContours) {
  SQVOverlapContourSet source;
  SetWithEdges(source, 16, 12, kQVOverlapCombined);
  source.adjustGain = 0.3f;
  ASSERT_EQ(source.UpdateImages(), 1);
  ASSERT_EQ(source.fImgValid, kQVImgValidAll);

  SQVOverlapContourSet copy;
  ASSERT_EQ(copy.CopyFrom(source), 1);
  EXPECT_EQ(copy.fImgValid, kQVImgValidAll);
  EXPECT_EQ(Samples(copy.imgOthers, 0), Samples(source.imgOthers, 0));

  SQVOverlapContourSet bare;
  ASSERT_EQ(bare.CopyWithoutImages(source), 1);
  EXPECT_EQ(bare.fImgValid, 0u);
  EXPECT_EQ(bare.adjustGain, 0.3f);
  EXPECT_EQ(bare.imgOthers.frames.count, 0u);

  // Keep holds gain, power and option bits of an initialised set.
  SQVContourGroups groups;
  ASSERT_EQ(groups.Setup(16, 12), 1);
  qv_contour_test::AddGroup(groups, {{1, 1}, {6, 1}, {6, 6}}, kQVContourClosed | kQVContourMain);
  ASSERT_EQ(copy.SetContours(groups, 1), 1);
  EXPECT_EQ(copy.adjustGain, 0.3f);
  EXPECT_EQ(copy.fParam, kQVOverlapCombined);
  EXPECT_EQ(copy.iCurrContour, 0);
  EXPECT_EQ(copy.contours.groups.count, 1u);
  ASSERT_EQ(copy.SetContours(groups, 0), 1);
  EXPECT_EQ(copy.adjustGain, 0.0f);
  SQVContourGroups empty;
  EXPECT_EQ(copy.SetContours(empty, 0), 0);
}

TEST(OverlapContourSetImages, EditingImagesAndTheirExport) {
  SQVOverlapContourSet set;
  SetWithEdges(set, 16, 12, kQVOverlapBorderStick);
  set.iCurrContour = 2;
  ASSERT_EQ(set.UpdateImages(), 1);
  EXPECT_EQ(set.fImgValid, kQVImgValidAll);
  // The current contour alone in imgCurrent; main contour 0 in frame 0, the
  // margin band in frame 1.
  const uint8_t* current = set.imgCurrent.frames[0]->pData;
  EXPECT_EQ(current[(set.imgCurrent.fmt.BytPerLn) * 6 + 10], 1);
  EXPECT_EQ(current[0], 0);
  const std::vector<float> mains = Samples(set.imgOthers, 0);
  const std::vector<float> seconds = Samples(set.imgOthers, 1);
  EXPECT_EQ(mains[0], 1.0f);
  EXPECT_EQ(mains[4 * (6 * 16 + 12)], 0.0f);
  EXPECT_EQ(seconds[0], 0.0f);
  EXPECT_EQ(seconds[4 * (6 * 16 + 10)], 1.0f);

  std::vector<float> out(16 * 12, -1.0f);
  EXPECT_EQ(set.GetImage(out.data(), kQVImgFloatGray, 16 * 4, 16, 12, 1), 1);
  EXPECT_GT(out[0], 0.0f);
  EXPECT_EQ(set.GetImage(out.data(), kQVImgFloatGray, 16 * 4, 15, 12, 1), 0);
  EXPECT_EQ(set.GetImage(nullptr, kQVImgFloatGray, 16 * 4, 16, 12, 1), 0);
  SQVOverlapContourSet empty;
  EXPECT_EQ(empty.GetImage(out.data(), kQVImgFloatGray, 16 * 4, 16, 12, 1), 0);
}

}  // namespace
