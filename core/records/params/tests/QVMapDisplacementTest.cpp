#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/records/params/QVDisplayCalib.h"

namespace {

struct Px {
  float x, y, v;
};

// A map of w x h pixels with the given number of frames, all zero.
void MakeMap(SQVImgBuffer& image, int32_t w, int32_t h, int32_t frames) {
  ASSERT_EQ(image.Prepare(w, h, kQVImgFloatBGR, frames, 1), 1);
  ASSERT_EQ(image.fmt.ChnPerPx, 3);
}

void Set(SQVImgBuffer& image, int32_t frame, int32_t i, Px p) {
  std::memcpy(image.GetFrame(frame)->pData + 12 * i, &p, sizeof p);
}

Px Get(const SQVImgBuffer& image, int32_t frame, int32_t i) {
  Px p;
  std::memcpy(&p, image.GetFrame(frame)->pData + 12 * i, sizeof p);
  return p;
}

void ExpectPx(Px actual, Px expected) {
  EXPECT_FLOAT_EQ(actual.x, expected.x);
  EXPECT_FLOAT_EQ(actual.y, expected.y);
  EXPECT_FLOAT_EQ(actual.v, expected.v);
}

TEST(MapDisplacement, ComputeGivesDirectionAndDistanceOfValidPairs) {
  struct Case {
    const char* name;
    Px a, b, expected;
  };
  const Case cases[] = {
      {"both valid, apart", {4.0f, 6.0f, 1.0f}, {1.0f, 2.0f, 0.75f}, {0.6f, 0.8f, 5.0f}},
      {"both valid and equal", {0.3f, 0.4f, 1.0f}, {0.3f, 0.4f, 1.0f}, {0.0f, 0.0f, 0.0000001f}},
      {"first invalid", {4.0f, 6.0f, 0.5f}, {1.0f, 2.0f, 1.0f}, {0.0f, 0.0f, 0.0f}},
      {"second invalid", {4.0f, 6.0f, 1.0f}, {1.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
  };
  SQVImgBuffer image;
  MakeMap(image, 2, 2, 2);
  for (int32_t i = 0; i < 4; ++i) {
    Set(image, 0, i, cases[i].a);
    Set(image, 1, i, cases[i].b);
  }
  ASSERT_EQ(QVComputeMapDisplacement(&image, 0, 1), 1);
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].name);
    ExpectPx(Get(image, 0, i), cases[i].expected);
    ExpectPx(Get(image, 1, i), cases[i].b);  // frame b is not written
  }
}

TEST(MapDisplacement, ApplyMovesValidMapPointsAlongTheField) {
  struct Case {
    const char* name;
    Px displacement, map, expected;
  };
  const Case cases[] = {
      {"valid map point", {0.6f, 0.8f, 5.0f}, {0.1f, 0.2f, 1.0f}, {3.1f, 4.2f, 1.0f}},
      {"invalid map point", {0.6f, 0.8f, 5.0f}, {0.1f, 0.2f, 0.5f}, {0.0f, 0.0f, 0.0f}},
      {"zero displacement is not tested", {0.6f, 0.8f, 0.0f}, {0.1f, 0.2f, 1.0f}, {0.1f, 0.2f, 1.0f}},
  };
  SQVImgBuffer image;
  MakeMap(image, 3, 1, 2);
  for (int32_t i = 0; i < 3; ++i) {
    Set(image, 0, i, cases[i].displacement);
    Set(image, 1, i, cases[i].map);
  }
  ASSERT_EQ(QVApplyMapDisplacement(&image), 1);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].name);
    ExpectPx(Get(image, 0, i), cases[i].expected);
  }
}

// Computing the field from map a to map b and applying it to b gives a back
// wherever both were valid.
TEST(MapDisplacement, ApplyingTheComputedFieldRestoresTheMap) {
  constexpr int32_t kW = 37, kH = 23;
  SQVImgBuffer image;
  MakeMap(image, kW, kH, 2);
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> coordinate(0.0f, 1.0f);
  std::vector<Px> a(kW * kH);
  for (int32_t i = 0; i < kW * kH; ++i) {
    a[i] = {coordinate(random), coordinate(random), i % 7 == 0 ? 0.0f : 1.0f};
    Set(image, 0, i, a[i]);
    Set(image, 1, i, {coordinate(random), coordinate(random), i % 11 == 0 ? 0.25f : 2.0f});
  }
  ASSERT_EQ(QVComputeMapDisplacement(&image, 0, 1), 1);
  ASSERT_EQ(QVApplyMapDisplacement(&image), 1);
  for (int32_t i = 0; i < kW * kH; ++i) {
    const Px p = Get(image, 0, i);
    if (i % 11 == 0) {
      ExpectPx(p, {0.0f, 0.0f, 0.0f});
    } else if (i % 7 == 0) {
      const Px q = Get(image, 1, i);
      ExpectPx(p, {q.x, q.y, 1.0f});  // no displacement: the map point itself
    } else {
      EXPECT_NEAR(p.x, a[i].x, 1e-5f) << i;
      EXPECT_NEAR(p.y, a[i].y, 1e-5f) << i;
      EXPECT_EQ(p.v, 1.0f);
    }
  }
}

TEST(MapDisplacement, UnfitImagesAreRefusedUntouched) {
  struct Case {
    const char* name;
    uint32_t type;
    int32_t frames;
    int32_t frameA, frameB;
    uint32_t cutBytes;  // taken off frame 1's size
    int compute, apply;
  };
  const Case cases[] = {
      {"fit", kQVImgFloatBGR, 2, 0, 1, 0, 1, 1},
      {"another type", kQVImgFloatBGRA, 2, 0, 1, 0, 0, 0},
      {"one frame", kQVImgFloatBGR, 1, 0, 0, 0, 1, 0},
      {"frame index outside", kQVImgFloatBGR, 2, 0, 2, 0, 0, 1},
      {"negative frame index", kQVImgFloatBGR, 2, -1, 1, 0, 0, 1},
      {"frame data short of the size", kQVImgFloatBGR, 2, 0, 1, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int op = 0; op < 2; ++op) {
      SQVImgBuffer image;
      ASSERT_EQ(image.Prepare(4, 3, c.type, c.frames, 1), 1);
      image.FillFrameFloat(0, 0.75f, 0);
      SQVImgFrame* second = image.GetFrame(c.frames - 1);
      second->qBytes -= c.cutBytes;
      const int result = op == 0 ? QVComputeMapDisplacement(&image, c.frameA, c.frameB) : QVApplyMapDisplacement(&image);
      second->qBytes += c.cutBytes;
      EXPECT_EQ(result, op == 0 ? c.compute : c.apply) << (op == 0 ? "compute" : "apply");
      if (result == 0) {
        const float* f = reinterpret_cast<const float*>(image.GetFrame(0)->pData);
        EXPECT_EQ(f[0], 0.75f) << "untouched";
      }
    }
  }
  SQVImgBuffer empty;
  EXPECT_EQ(QVComputeMapDisplacement(&empty, 0, 0), 0);
  EXPECT_EQ(QVApplyMapDisplacement(&empty), 0);
  EXPECT_EQ(QVComputeMapDisplacement(nullptr, 0, 0), 0);
  EXPECT_EQ(QVApplyMapDisplacement(nullptr), 0);
}

}  // namespace
