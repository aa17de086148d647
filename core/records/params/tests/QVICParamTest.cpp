#include "core/records/params/QVICParam.h"

#include <gtest/gtest.h>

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

}  // namespace
