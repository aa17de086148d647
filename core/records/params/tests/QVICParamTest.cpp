#include "core/records/params/QVICParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/testsupport/Golden.h"

namespace {

using platform::testsupport::MatchesGolden;
using platform::testsupport::SourcePath;

std::string_view BytesOf(const SQVICParam& p) { return {reinterpret_cast<const char*>(&p), sizeof(p)}; }

// The 48 defaults in field order; the first three are integers.
constexpr double kDefaults[48] = {
    0, 1, 1, 1.0, 1.0,                                                 // bUseIC, image size, focal lengths
    0, 0, 0, 0, 0, 0, 0,                                               // principal point, distortion
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                    // polar matrix: zero, not identity
    1.0, 0, 0, 0,                                                      // radius, observer
    0.87266463, 1.5707964, 0.87266463, 3.1415927,                      // 50, 90, 50, 180 degrees
    0.99995, 0.9992, 1.0, 1.0, 0, 0, 0, 0,                             // equirectangular rows 1 and 2
    0, 0, 1.0, 1.0,                                                    // region of interest
};

void ExpectDefaults(const SQVICParam& p) {
  int32_t words[48];
  std::memcpy(words, &p, sizeof(words));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(words[i], static_cast<int32_t>(kDefaults[i])) << "field " << i;
  float reals[48];
  std::memcpy(reals, &p, sizeof(reals));
  for (int i = 3; i < 48; ++i) EXPECT_EQ(reals[i], static_cast<float>(kDefaults[i])) << "field " << i;
}

TEST(QVICParamTest, ConstructorAndResetGiveTheDefaultsInFieldOrder) {
  const SQVICParam fresh;
  ExpectDefaults(fresh);
  EXPECT_EQ(fresh.ICEquiRectParam03, 3.1415927f);
  EXPECT_EQ(fresh.ICPolarParam00, 0.0f) << "the polar matrix is not the identity";
  EXPECT_EQ(fresh.ICPolarParam33, 0.0f);
  EXPECT_EQ(fresh.ICROI_W, 1.0f);

  // Every byte changed, bUseIC included.
  SQVICParam changed;
  std::memset(static_cast<void*>(&changed), 0x5A, sizeof(changed));
  changed.bUseIC = 1;
  changed.Reset();
  ExpectDefaults(changed);
}

TEST(QVICParamTest, DefaultsMatchTheGoldenBinaryForm) {
  const SQVICParam p;
  EXPECT_TRUE(MatchesGolden(BytesOf(p), SourcePath("core/records/params/tests/data/icparam-defaults.bin")));

  uint8_t packed[kQVICParamBinarySize + 1] = {};
  CQVByteWriter writer(packed, sizeof(packed));
  ASSERT_EQ(p.Pack(writer), 1);
  EXPECT_EQ(writer.Remaining(), 1u);
  EXPECT_EQ(std::memcmp(packed, &p, kQVICParamBinarySize), 0);
}

TEST(QVICParamTest, BinaryFormRoundTripsAndRefusesShortBuffers) {
  SQVICParam p;
  p.bUseIC = 1;
  p.ICImgW = 1920;
  p.ICFocal1 = 1234.5f;
  p.ICPolarParam12 = -2.0f;
  p.ICEquiRectParam20 = 0.7f;
  p.ICROI_H = 0.25f;
  uint8_t bytes[kQVICParamBinarySize] = {};
  CQVByteWriter writer(bytes, sizeof(bytes));
  ASSERT_EQ(p.Pack(writer), 1);
  EXPECT_EQ(p.Pack(writer), 0) << "an exhausted cursor is unusable";

  SQVICParam back;
  CQVByteReader reader(bytes, sizeof(bytes));
  ASSERT_EQ(back.Unpack(reader), 1);
  EXPECT_EQ(std::memcmp(&back, &p, sizeof(p)), 0);
  EXPECT_EQ(bytes[64 + 8], 0x00);  // ICPolarParam12 at byte 72: -2.0f = 00 00 00 C0
  EXPECT_EQ(bytes[75], 0xC0);

  SQVICParam untouched;
  CQVByteReader shortReader(bytes, sizeof(bytes) - 1);
  EXPECT_EQ(untouched.Unpack(shortReader), -1);
  EXPECT_EQ(shortReader.Remaining(), sizeof(bytes) - 1) << "the cursor stays";
  ExpectDefaults(untouched);
  CQVByteWriter shortWriter(bytes, 10);
  EXPECT_EQ(p.Pack(shortWriter), -1);
}

TEST(QVICParamTest, LensPanelHoldsTheSlidersAndFractionsOfTheRanges) {
  SQVICParam ic;
  ic.ICImgW = 1920;
  ic.ICImgH = 1080;
  ic.ICFocal0 = 1.5f;
  ic.ICPrincipal1 = -0.5f;
  ic.ICRadial0 = 3.0f;
  ic.ICTangential0 = -0.25f;
  SQVLensPanel panel;
  std::memset(&panel, 0x5A, sizeof(panel));
  ASSERT_EQ(QVLensPanelFromICParam(&ic, &panel), 1);
  const int32_t sliders[16] = {300, 0, 20, 100, 200, -200, 20, 0, 300, -300, 30, 0, 100, -100, 10, 0};
  EXPECT_EQ(0, std::memcmp(panel.sliders, sliders, sizeof(sliders)));
  EXPECT_EQ(panel.ICImgW, 1920);
  EXPECT_EQ(panel.ICImgH, 1080);
  EXPECT_EQ(panel.ICFocal0, 0.5f);
  EXPECT_EQ(panel.ICFocal1, 1.0f / 3.0f);
  EXPECT_EQ(panel.ICPrincipal0, 0.5f);
  EXPECT_EQ(panel.ICPrincipal1, 0.25f);
  EXPECT_EQ(panel.ICRadial0, 1.0f);
  EXPECT_EQ(panel.ICRadial1, 0.5f);
  EXPECT_EQ(panel.ICTangential0, 0.25f);
  EXPECT_EQ(panel.ICTangential1, 0.5f);
  EXPECT_EQ(QVLensPanelFromICParam(&ic, nullptr), 0);
  EXPECT_EQ(QVLensPanelFromICParam(nullptr, &panel), 0);
}

TEST(QVICParamTest, LensValuesComeBackFromThePanelWithinItsRanges) {
  struct Case {
    const char* what;
    float SQVICParam::*field;
    float value;
    float back;
  };
  const Case cases[] = {
      {"focal length inside", &SQVICParam::ICFocal1, 2.25f, 2.25f},
      {"focal length above 3", &SQVICParam::ICFocal0, 5.0f, 3.0f},
      {"negative focal length", &SQVICParam::ICFocal0, -1.0f, 0.0f},
      {"principal point inside", &SQVICParam::ICPrincipal0, -0.5f, -0.5f},
      {"principal point below -1", &SQVICParam::ICPrincipal1, -4.0f, -1.0f},
      {"radial inside", &SQVICParam::ICRadial2, 1.5f, 1.5f},
      {"radial above 3", &SQVICParam::ICRadial1, 7.0f, 3.0f},
      {"tangential inside", &SQVICParam::ICTangential1, 0.25f, 0.25f},
      {"tangential above 0.5", &SQVICParam::ICTangential0, 0.75f, 0.5f},
      {"not a number", &SQVICParam::ICFocal1, std::nanf(""), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVICParam ic;
    ic.*c.field = c.value;
    SQVLensPanel panel{};
    ASSERT_EQ(QVLensPanelFromICParam(&ic, &panel), 1);
    SQVICParam back;
    back.ICEquiRectParam13 = 0.25f;
    ASSERT_EQ(QVICParamFromLensPanel(&back, &panel), 1);
    EXPECT_NEAR(back.*c.field, c.back, 1e-6);
    EXPECT_EQ(back.ICEquiRectParam13, 0.25f) << "only the lens part changes";
  }
  // Fractions outside 0..1 from a front end are clamped on the way in.
  SQVLensPanel panel{};
  panel.ICImgW = -3;
  panel.ICFocal0 = 2.0f;
  panel.ICRadial0 = -1.0f;
  SQVICParam back;
  ASSERT_EQ(QVICParamFromLensPanel(&back, &panel), 1);
  EXPECT_EQ(back.ICImgW, -3) << "the image size is taken as stored";
  EXPECT_EQ(back.ICFocal0, 3.0f);
  EXPECT_EQ(back.ICRadial0, -3.0f);
  EXPECT_EQ(QVICParamFromLensPanel(nullptr, &panel), 0);
}

}  // namespace
