// Measuring the content a warp map shows, and combining per-display entries
// into the summary of an installation.

#include "core/records/params/QVDisplayContentInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/GroundTruth.h"
#include "sim/Rig.h"
#include "sim/Scene.h"

namespace {

// A warp map of image type 6 or 7 with a row pitch of its own.
struct WarpMap {
  int32_t type;
  int32_t width;
  int32_t height;
  int32_t pitchFloats;
  std::vector<float> px;

  WarpMap(int32_t t, int32_t w, int32_t h, int32_t padFloats = 0)
      : type(t),
        width(w),
        height(h),
        pitchFloats(w * Channels() + padFloats),
        px(static_cast<size_t>(pitchFloats) * h, 0.0f) {}
  int32_t Channels() const { return type == 7 ? 4 : 3; }
  int32_t Pitch() const { return pitchFloats * 4; }
  void Set(int32_t c, int32_t r, float u, float v, float cover) {
    float* p = &px[static_cast<size_t>(r) * pitchFloats + static_cast<size_t>(c) * Channels()];
    p[0] = u;
    p[1] = v;
    p[2] = cover;
  }
  // Fills covered pixels from a mapping of (column, row) to (u, v) inside the
  // rectangle [c0, c1) x [r0, r1).
  void Fill(int32_t c0, int32_t r0, int32_t c1, int32_t r1,
            const std::function<void(int, int, float*, float*)>& f) {
    for (int32_t r = r0; r < r1; ++r) {
      for (int32_t c = c0; c < c1; ++c) {
        float u = 0, v = 0;
        f(c, r, &u, &v);
        Set(c, r, u, v, 1.0f);
      }
    }
  }
  int Analyse(SQVContentInfo* info, CQVArrayT<SQVContentColumn>* work = nullptr) const {
    return QVAnalyseWarpContent(info, type, width, height, Pitch(), px.data(), work);
  }
};

bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

TEST(QVAnalyseWarpContent, NoCoverageAboveOneHalfGivesZeroAndAZeroRecord) {
  for (const float cover : {0.0f, 0.5f}) {
    WarpMap map(6, 8, 6);
    map.Fill(0, 0, 8, 6, [](int c, int r, float* u, float* v) {
      *u = 0.1f * c;
      *v = 0.1f * r;
    });
    for (int32_t r = 0; r < 6; ++r) {
      for (int32_t c = 0; c < 8; ++c) map.Set(c, r, 0.1f * c, 0.1f * r, cover);
    }
    SQVContentInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    EXPECT_EQ(map.Analyse(&info), 0) << cover;
    EXPECT_TRUE(AllZero(&info, sizeof(info))) << cover;
  }
}

TEST(QVAnalyseWarpContent, SinglePixelsPerRowAndColumnGiveNoStep) {
  WarpMap map(7, 6, 6);
  for (int32_t i = 0; i < 6; ++i) map.Set(i, i, 0.1f * i, 0.1f * i, 1.0f);
  SQVContentInfo info;
  EXPECT_EQ(map.Analyse(&info), 0);
  EXPECT_EQ(info.bValid, 0);
  EXPECT_EQ(info.stepX, 0.0f);
  EXPECT_EQ(info.stepY, 0.0f);
}

// A known affine mapping, on both pixel types and with padded rows: the
// steps are the mapping's, the bounds its covered rectangle.
TEST(QVAnalyseWarpContent, AffineMapGivesTheMappingsStepsAndBounds) {
  struct Case {
    int32_t type;
    int32_t pad;
  };
  CQVArrayT<SQVContentColumn> work;  // reused across the cases
  for (const Case k : {Case{6, 0}, Case{7, 0}, Case{6, 5}, Case{7, 3}}) {
    WarpMap map(k.type, 40, 30, k.pad);
    const float a = 0.01f, b = 0.02f;
    map.Fill(5, 3, 35, 23, [&](int c, int r, float* u, float* v) {
      *u = 0.1f + a * static_cast<float>(c - 5);
      *v = 0.2f + b * static_cast<float>(r - 3);
    });
    SQVContentInfo info;
    ASSERT_EQ(map.Analyse(&info, &work), 1) << k.type << "/" << k.pad;
    EXPECT_EQ(info.bValid, 1);
    EXPECT_NEAR(info.stepX, a, 1e-6);
    EXPECT_NEAR(info.stepY, b, 1e-6);
    EXPECT_EQ(info.colMin, 5.0f);
    EXPECT_EQ(info.colMax, 34.0f);
    EXPECT_EQ(info.rowMin, 3.0f);
    EXPECT_EQ(info.rowMax, 22.0f);
    EXPECT_EQ(info.qPixels, 30.0f * 20.0f);
    EXPECT_NEAR(info.uMin, 0.1f, 1e-6);
    EXPECT_NEAR(info.vMin, 0.2f, 1e-6);
    EXPECT_NEAR(info.uMax, 0.1f + 30 * a, 1e-5) << "one step beyond the last position";
    EXPECT_NEAR(info.vMax, 0.2f + 20 * b, 1e-5);
    EXPECT_EQ(info.auxValue, 0.0f);
    EXPECT_EQ(info.regionW, 0.0f);
    EXPECT_GE(work.capacity, 40u);
  }
}

// A projector turned by 90 degrees: its rows run along content y.
TEST(QVAnalyseWarpContent, RotatedMapGivesRowSamplesToStepY) {
  WarpMap map(6, 20, 16);
  map.Fill(0, 0, 20, 16, [](int c, int r, float* u, float* v) {
    *u = 0.5f + 0.03f * static_cast<float>(r);
    *v = 0.1f + 0.01f * static_cast<float>(c);
  });
  SQVContentInfo info;
  ASSERT_EQ(map.Analyse(&info), 1);
  EXPECT_NEAR(info.stepX, 0.03f, 1e-6) << "from the columns";
  EXPECT_NEAR(info.stepY, 0.01f, 1e-6) << "from the rows";
}

TEST(QVAnalyseWarpContent, OnlyOneDirectionSampledGivesTheOtherItsStep) {
  // A single covered row: row samples only, stepY takes stepX.
  WarpMap map(6, 10, 4);
  map.Fill(0, 2, 10, 3, [](int c, int, float* u, float* v) {
    *u = 0.04f * static_cast<float>(c);
    *v = 0.5f;
  });
  SQVContentInfo info;
  ASSERT_EQ(map.Analyse(&info), 1);
  EXPECT_NEAR(info.stepX, 0.04f, 1e-6);
  EXPECT_EQ(info.stepY, info.stepX);
  EXPECT_EQ(info.rowMin, 2.0f);
  EXPECT_EQ(info.rowMax, 2.0f);
}

TEST(QVAnalyseWarpContent, FarEdgesClampToExactlyOne) {
  WarpMap map(6, 10, 10);
  map.Fill(0, 0, 10, 10, [](int c, int r, float* u, float* v) {
    *u = 0.91f + 0.01f * static_cast<float>(c);  // last position 1.0 exactly
    *v = 0.95f + 0.01f * static_cast<float>(r);  // beyond 1.0
  });
  SQVContentInfo info;
  ASSERT_EQ(map.Analyse(&info), 1);
  EXPECT_EQ(info.uMax, 1.0f);
  EXPECT_EQ(info.vMax, 1.0f);
}

TEST(QVAnalyseWarpContent, RefusesBadArgumentsAndARowPitchShorterThanARow) {
  WarpMap map(6, 8, 8);
  map.Fill(0, 0, 8, 8, [](int c, int r, float* u, float* v) {
    *u = 0.1f * static_cast<float>(c);
    *v = 0.1f * static_cast<float>(r);
  });
  SQVContentInfo info;
  ASSERT_EQ(map.Analyse(&info), 1);
  struct Case {
    const char* what;
    int32_t type, width, height, pitch;
    const void* data;
  };
  const Case cases[] = {
      {"pitch one byte short", 6, 8, 8, 8 * 12 - 1, map.px.data()},
      {"pitch of type 6 for type 7", 7, 8, 6, 8 * 12, map.px.data()},
      {"no pixels", 6, 8, 8, 96, nullptr},
      {"type 8", 8, 8, 8, 96, map.px.data()},
      {"width 0", 6, 0, 8, 96, map.px.data()},
      {"height -1", 6, 8, -1, 96, map.px.data()},
      {"pitch 0", 6, 8, 8, 0, map.px.data()},
  };
  for (const Case& k : cases) {
    std::memset(&info, 0x5A, sizeof(info));
    EXPECT_EQ(QVAnalyseWarpContent(&info, k.type, k.width, k.height, k.pitch, k.data), 0) << k.what;
    EXPECT_TRUE(AllZero(&info, sizeof(info))) << k.what;
  }
  EXPECT_EQ(QVAnalyseWarpContent(nullptr, 6, 8, 8, 96, map.px.data()), 0);
}

// Ground truth: a projector's projector-to-camera map of the simulated
// two-projector wall. The steps must match the mean local derivative of the
// true mapping, and the bounds the covered camera positions.
TEST(QVAnalyseWarpContent, StepsOfTheSimulatedWallsMapMatchItsTrueDerivatives) {
  sim::Scene scene;
  std::string error;
  ASSERT_TRUE(sim::LoadScene(std::string(NV_SIM_SCENES_DIR) + "/wall-2.json", scene, &error)) << error;
  scene.subsamples = 1;
  auto rig = sim::Rig::Create(scene, sim::RigOptions{4}, &error);
  ASSERT_NE(rig, nullptr) << error;
  const sim::PairTruth t = rig->GetPairTruth(0);
  const sim::Image map = t.P2cMap(sim::PixelCentre::kIndexOverSize);
  const int32_t w = map.Width(), h = map.Height();

  // The oracle: derivative magnitudes of the double-precision truth between
  // neighbouring valid pixels, in camera-normalised units.
  auto at = [&](int32_t c, int32_t r) { return &t.p2c[3 * (static_cast<size_t>(r) * w + c)]; };
  double sumX = 0, sumY = 0, uLo = 1e9, uHi = -1e9;
  int64_t nX = 0, nY = 0, covered = 0;
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      const double* p = at(c, r);
      if (p[2] == 0) continue;
      ++covered;
      uLo = std::min(uLo, p[0] / t.cameraWidth);
      uHi = std::max(uHi, p[0] / t.cameraWidth);
      if (c + 1 < w && at(c + 1, r)[2] != 0) {
        sumX +=
            std::hypot((at(c + 1, r)[0] - p[0]) / t.cameraWidth, (at(c + 1, r)[1] - p[1]) / t.cameraHeight);
        ++nX;
      }
      if (r + 1 < h && at(c, r + 1)[2] != 0) {
        sumY +=
            std::hypot((at(c, r + 1)[0] - p[0]) / t.cameraWidth, (at(c, r + 1)[1] - p[1]) / t.cameraHeight);
        ++nY;
      }
    }
  }
  ASSERT_GT(nX, 0);
  ASSERT_GT(nY, 0);

  SQVContentInfo info;
  ASSERT_EQ(QVAnalyseWarpContent(&info, 6, w, h, static_cast<int32_t>(map.Stride()), map.Data()), 1);
  EXPECT_NEAR(info.stepX, sumX / nX, 0.03 * sumX / nX);
  EXPECT_NEAR(info.stepY, sumY / nY, 0.03 * sumY / nY);
  EXPECT_EQ(info.qPixels, static_cast<float>(covered));
  EXPECT_NEAR(info.uMin, uLo, 1e-5);
  EXPECT_NEAR(info.uMax, std::min(1.0, uHi + info.stepX), 1e-5);
}

// ---------------------------------------------------------------------------
// Combination

SQVDisplayContentInfo Entry(float uMin, float vMin, float uMax, float vMax, float stepX, float stepY) {
  SQVDisplayContentInfo e;
  std::memset(&e, 0, sizeof(e));
  SQVContentInfo info{};
  info.bValid = 1;
  info.uMin = uMin;
  info.vMin = vMin;
  info.uMax = uMax;
  info.vMax = vMax;
  info.stepX = stepX;
  info.stepY = stepY;
  e.SetContentInfo(info);
  return e;
}

SQVContentInfo Info(const SQVDisplayContentInfo& e) {
  SQVContentInfo info;
  e.GetContentInfo(&info);
  return info;
}

void SetInfo(SQVDisplayContentInfo* e, const std::function<void(SQVContentInfo&)>& f) {
  SQVContentInfo info = Info(*e);
  f(info);
  e->SetContentInfo(info);
}

TEST(QVCombineDisplayContentInfo, EntryLayoutCarriesTheContentInformationAt456) {
  SQVDisplayContentInfo e = Entry(0.25f, 0.5f, 0.75f, 1.0f, 0.001f, 0.002f);
  uint8_t raw[kQVDisplayContentEntrySize];
  std::memcpy(raw, &e, sizeof(raw));
  float uMin = 0, stepY = 0;
  std::memcpy(&uMin, raw + 456 + 7 * 4, 4);  // colMin .. qPixels come first
  std::memcpy(&stepY, raw + 456 + 5 * 4, 4);
  EXPECT_EQ(uMin, 0.25f);
  EXPECT_EQ(stepY, 0.002f);
  int32_t used = 0;
  std::memcpy(&used, raw, 4);
  EXPECT_EQ(used, 1);
}

TEST(QVCombineDisplayContentInfo, OneUsedEntryAmongUnusedOnesIsTakenUnchanged) {
  std::vector<SQVDisplayContentInfo> entries(3, Entry(0.0f, 0.0f, 0.9f, 0.9f, 0.5f, 0.5f));
  entries[0].bUsed = 0;
  entries[2].bUsed = 0;
  entries[1] = Entry(0.1f, 0.2f, 0.6f, 0.7f, 1.0f / 1024, 1.0f / 768);
  entries[1].rectRight = 1024;
  entries[1].rectBottom = 768;
  SetInfo(&entries[1], [](SQVContentInfo& i) {
    i.qPixels = 1000.7f;
    i.colMin = 10;
    i.colMax = 19.5f;
    i.rowMin = 0;
    i.rowMax = 4;
  });
  SQVDisplayContentSummary s;
  ASSERT_EQ(QVCombineDisplayContentInfo(&s, entries.data(), 3), 1);
  EXPECT_EQ(s.bValid, 1);
  EXPECT_EQ(s.qDisplays, 1);
  EXPECT_EQ(s.stepX, 1.0f / 1024);
  EXPECT_EQ(s.stepY, 1.0f / 768);
  EXPECT_EQ(s.uMin, 0.1f);
  EXPECT_EQ(s.vMax, 0.7f);
  EXPECT_EQ(s.resPxX, 1024);
  EXPECT_EQ(s.resPxY, 768);
  EXPECT_EQ(s.sumDisplayArea, 1024 * 768);
  EXPECT_EQ(s.sumPixels, 1000);
  EXPECT_EQ(s.sumCoveredArea, 5 * 10) << "(4 - 0 + 1) x (int(10.5) = 10)";
  EXPECT_EQ(s.bRegion, 0) << "no region in the entry";
}

TEST(QVCombineDisplayContentInfo, BoundsWidenOnEachEdgeAndStepsAreMeans) {
  SQVDisplayContentInfo entries[] = {Entry(0.2f, 0.3f, 0.6f, 0.5f, 0.001f, 0.003f),
                                     Entry(0.1f, 0.4f, 0.9f, 0.45f, 0.002f, 0.001f)};
  SQVDisplayContentSummary s;
  ASSERT_EQ(QVCombineDisplayContentInfo(&s, entries, 2), 1);
  EXPECT_EQ(s.uMin, 0.1f);
  EXPECT_EQ(s.uMax, 0.9f);
  EXPECT_EQ(s.vMin, 0.3f);
  EXPECT_EQ(s.vMax, 0.5f);
  EXPECT_FLOAT_EQ(s.stepX, 0.0015f);
  EXPECT_FLOAT_EQ(s.stepY, 0.002f);
  EXPECT_EQ(s.qDisplays, 2);
}

TEST(QVCombineDisplayContentInfo, PixelCountsRoundUpOnlyAboveNinetyNineHundredths) {
  struct Case {
    float uMax;
    double pixelsPerUnit;
    int32_t span;
    int32_t res;
  };
  const Case cases[] = {
      {0.995f, 1920.0, 1920, 1920},  // a span above 0.99 counts as the whole content
      {1.0f, 1919.995, 1920, 1920},  // fraction 0.995
      {1.0f, 1919.5, 1919, 1919},    // fraction 0.5
      {0.5f, 1000.0, 500, 1000},
  };
  for (const Case& k : cases) {
    const auto step = static_cast<float>(1.0 / k.pixelsPerUnit);
    SQVDisplayContentInfo e = Entry(0.0f, 0.0f, k.uMax, 1.0f, step, step);
    SQVDisplayContentSummary s;
    ASSERT_EQ(QVCombineDisplayContentInfo(&s, &e, 1), 1);
    EXPECT_EQ(s.spanPxX, k.span) << k.uMax << " " << k.pixelsPerUnit;
    EXPECT_EQ(s.resPxX, k.res) << k.pixelsPerUnit;
    EXPECT_EQ(s.spanPxY, k.res) << "v spans the whole content";
  }
}

TEST(QVCombineDisplayContentInfo, RegionStandsOnlyWhileAllAgreeWithinOneTenMillionth) {
  struct Case {
    float delta;
    int32_t region;
  };
  for (const Case k : {Case{2e-7f, 0}, Case{1e-8f, 1}, Case{0.0f, 1}}) {
    SQVDisplayContentInfo entries[] = {Entry(0, 0, 0.5f, 1, 0.001f, 0.001f),
                                       Entry(0.5f, 0, 1, 1, 0.001f, 0.001f)};
    for (auto& e : entries) {
      SetInfo(&e, [](SQVContentInfo& i) {
        i.regionX = 0.25f;
        i.regionY = 0.125f;
        i.regionW = 0.5f;
        i.regionH = 0.75f;
      });
    }
    SetInfo(&entries[1], [&](SQVContentInfo& i) { i.regionX += k.delta; });
    SQVDisplayContentSummary s;
    ASSERT_EQ(QVCombineDisplayContentInfo(&s, entries, 2), 1);
    EXPECT_EQ(s.bRegion, k.region) << k.delta;
    EXPECT_EQ(s.regionW, k.region ? 0.5f : 0.0f);
  }
  // A first entry without a region: no candidate.
  SQVDisplayContentInfo lone = Entry(0, 0, 1, 1, 0.001f, 0.001f);
  SetInfo(&lone, [](SQVContentInfo& i) { i.regionW = 1.0f; });
  SQVDisplayContentSummary s;
  ASSERT_EQ(QVCombineDisplayContentInfo(&s, &lone, 1), 1);
  EXPECT_EQ(s.bRegion, 0) << "regionH 0";
}

TEST(QVCombineDisplayContentInfo, AuxValueSurvivesOnlyWhilePositiveAndAgreed) {
  struct Case {
    std::vector<float> aux;
    float expected;
  };
  const Case cases[] = {
      {{0.3f, 0.3f, 0.3f}, 0.3f},
      {{0.3f, 0.4f, 0.3f}, 0.0f},  // once dropped it stays 0
      {{0.0f, 0.7f}, 0.0f},
      {{-0.2f, 0.7f}, -0.2f},  // not positive: passed on unchanged
  };
  for (const Case& k : cases) {
    std::vector<SQVDisplayContentInfo> entries;
    for (const float a : k.aux) {
      entries.push_back(Entry(0, 0, 1, 1, 0.001f, 0.001f));
      SetInfo(&entries.back(), [&](SQVContentInfo& i) { i.auxValue = a; });
    }
    SQVDisplayContentSummary s;
    ASSERT_EQ(QVCombineDisplayContentInfo(&s, entries.data(), static_cast<int32_t>(entries.size())), 1);
    EXPECT_EQ(s.auxValue, k.expected) << k.aux[0] << "," << k.aux[1];
  }
}

TEST(QVCombineDisplayContentInfo, SplitNeedsOneDeviceAndSplitCounts) {
  struct Case {
    uint64_t secondDev;
    int32_t rowQ;
    int32_t split;
  };
  for (const Case k : {Case{7, 2, 1}, Case{8, 2, 0}, Case{7, 0, 0}}) {
    SQVDisplayContentInfo entries[] = {Entry(0, 0, 0.5f, 1, 0.001f, 0.001f),
                                       Entry(0.5f, 0, 1, 1, 0.001f, 0.001f)};
    for (auto& e : entries) {
      e.devId = 7;
      e.splitRowQ = k.rowQ;
      e.splitColQ = 3;
    }
    entries[1].devId = k.secondDev;
    SQVDisplayContentSummary s;
    ASSERT_EQ(QVCombineDisplayContentInfo(&s, entries, 2), 1);
    EXPECT_EQ(s.bSplit, k.split);
    EXPECT_EQ(s.splitRowQ, k.split ? 2 : 0);
    EXPECT_EQ(s.splitColQ, k.split ? 3 : 0);
  }
}

TEST(QVCombineDisplayContentInfo, NothingUsableGivesZeroAndAZeroSummary) {
  SQVDisplayContentInfo unused = Entry(0, 0, 1, 1, 0.001f, 0.001f);
  unused.bUsed = 0;
  SQVDisplayContentInfo flat = Entry(0, 0, 1, 1, 0.001f, 0.0f);
  SQVDisplayContentSummary s;
  for (const SQVDisplayContentInfo* e : {&unused, &flat}) {
    std::memset(&s, 0x5A, sizeof(s));
    EXPECT_EQ(QVCombineDisplayContentInfo(&s, e, 1), 0);
    EXPECT_TRUE(AllZero(&s, sizeof(s)));
  }
  std::memset(&s, 0x5A, sizeof(s));
  EXPECT_EQ(QVCombineDisplayContentInfo(&s, nullptr, 1), 0);
  EXPECT_TRUE(AllZero(&s, sizeof(s)));
  EXPECT_EQ(QVCombineDisplayContentInfo(nullptr, &flat, 1), 0);
}

TEST(QVCombineDisplayContentInfo, SumsHoldAtTheirBoundsForHostileEntries) {
  SQVDisplayContentInfo e = Entry(0, 0, 1, 1, 0.001f, 0.001f);
  e.rectLeft = -2'000'000'000;
  e.rectRight = 2'000'000'000;
  e.rectBottom = 2'000'000'000;
  SetInfo(&e, [](SQVContentInfo& i) {
    i.qPixels = NAN;
    i.colMax = INFINITY;
  });
  SQVDisplayContentInfo entries[] = {e, e, e};
  SQVDisplayContentSummary s;
  ASSERT_EQ(QVCombineDisplayContentInfo(&s, entries, 3), 1);
  EXPECT_EQ(s.sumDisplayArea, INT32_MAX);
  EXPECT_EQ(s.sumPixels, 0);
  EXPECT_EQ(s.sumCoveredArea, 0);
}

// The byte form the GUI channels call works on unaligned buffers and gives
// what the typed form gives.
TEST(QVCombineDisplayContentInfo, ByteFormMatchesTheTypedForm) {
  SQVDisplayContentInfo entries[] = {Entry(0.2f, 0.3f, 0.6f, 0.5f, 0.001f, 0.003f),
                                     Entry(0.1f, 0.4f, 0.9f, 0.45f, 0.002f, 0.001f)};
  std::vector<uint8_t> raw(1 + sizeof(entries));
  std::memcpy(raw.data() + 1, entries, sizeof(entries));
  std::vector<uint8_t> summary(1 + kQVDisplayContentSummarySize, 0x5A);
  ASSERT_EQ(QVCombineDisplayContentBytes(summary.data() + 1, raw.data() + 1, 2), 1);
  SQVDisplayContentSummary expected;
  ASSERT_EQ(QVCombineDisplayContentInfo(&expected, entries, 2), 1);
  EXPECT_EQ(std::memcmp(summary.data() + 1, &expected, sizeof(expected)), 0);
  EXPECT_EQ(QVCombineDisplayContentBytes(summary.data() + 1, nullptr, 0), 0);
  EXPECT_TRUE(AllZero(summary.data() + 1, kQVDisplayContentSummarySize));
}

}  // namespace
