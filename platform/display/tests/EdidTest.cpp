#include "platform/display/Edid.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "platform/display/DisplayTiming.h"

namespace {

using namespace platform::display;

uint8_t BlockSum(const std::vector<uint8_t>& e, size_t block) {
  return static_cast<uint8_t>(std::accumulate(e.begin() + static_cast<std::ptrdiff_t>(128 * block),
                                              e.begin() + static_cast<std::ptrdiff_t>(128 * (block + 1)), 0u));
}

// Decodes a detailed timing descriptor by the EDID layout, independently of
// the builder's packing code.
DetailedTiming DecodeTiming(const uint8_t* d) {
  DetailedTiming t;
  t.pixelClock10kHz = d[0] | d[1] << 8;
  t.hActive = static_cast<uint16_t>(d[2] + 256 * (d[4] >> 4));
  t.hBlank = static_cast<uint16_t>(d[3] + 256 * (d[4] & 0xF));
  t.vActive = static_cast<uint16_t>(d[5] + 256 * (d[7] >> 4));
  t.vBlank = static_cast<uint16_t>(d[6] + 256 * (d[7] & 0xF));
  t.hFrontPorch = static_cast<uint16_t>(d[8] + 256 * (d[11] >> 6));
  t.hSyncWidth = static_cast<uint16_t>(d[9] + 256 * ((d[11] >> 4) & 3));
  t.vFrontPorch = static_cast<uint16_t>((d[10] >> 4) + 16 * ((d[11] >> 2) & 3));
  t.vSyncWidth = static_cast<uint16_t>((d[10] & 0xF) + 16 * (d[11] & 3));
  t.widthMm = static_cast<uint16_t>(d[12] + 256 * (d[14] >> 4));
  t.heightMm = static_cast<uint16_t>(d[13] + 256 * (d[14] & 0xF));
  t.interlaced = (d[17] & 0x80) != 0;
  t.vSyncPositive = (d[17] & 0x04) != 0;
  t.hSyncPositive = (d[17] & 0x02) != 0;
  return t;
}

std::string Text13(const uint8_t* d) { return std::string(reinterpret_cast<const char*>(d + 5), 13); }

TEST(EdidBuilder, WritesTheBaseBlockFieldsAndAValidChecksum) {
  EdidFields fields;
  fields.name = "SIM-OPERATOR";
  fields.makerCode = "NVX";
  fields.productCode = 0x1234;
  fields.serialNumber = 0xA1B2C3D4;
  fields.serialText = "SN-42";
  fields.widthCm = 53;
  fields.heightCm = 30;
  fields.week = 12;
  fields.year = 2024;
  const auto timing = ReducedBlankingTiming(1920, 1080, 60);
  ASSERT_TRUE(timing);
  fields.timings.push_back(*timing);
  fields.rangeLimits = EdidRangeLimits{48, 75, 30, 90, 170};
  std::vector<uint8_t> e;
  std::string error;
  ASSERT_TRUE(BuildEdid(fields, &e, &error)) << error;
  ASSERT_EQ(e.size(), 128u);

  const std::vector<uint8_t> header = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(e.begin(), e.begin() + 8), header);
  // "NVX": N = 14, V = 22, X = 24 in five-bit letters, big-endian.
  EXPECT_EQ(e[8] << 8 | e[9], 14 << 10 | 22 << 5 | 24);
  EXPECT_EQ(e[10] | e[11] << 8, 0x1234);
  EXPECT_EQ(uint32_t(e[12]) | uint32_t(e[13]) << 8 | uint32_t(e[14]) << 16 | uint32_t(e[15]) << 24, 0xA1B2C3D4u);
  EXPECT_EQ(e[16], 12);
  EXPECT_EQ(e[17], 2024 - 1990);
  EXPECT_EQ(e[18], 1);
  EXPECT_EQ(e[19], 4);
  EXPECT_EQ(e[20] & 0x80, 0x80) << "digital input";
  EXPECT_EQ(e[21], 53);
  EXPECT_EQ(e[22], 30);
  EXPECT_EQ(e[24] & 0x03, 0x03) << "preferred timing is native; continuous frequency with range limits";
  for (int i = 38; i < 54; ++i) EXPECT_EQ(e[i], 0x01) << "unused standard timing at " << i;

  // Descriptor 1: the timing; 2: the name; 3: range limits; 4: serial text.
  EXPECT_EQ(DecodeTiming(&e[54]), *timing);
  EXPECT_EQ(e[72 + 3], 0xFC);
  EXPECT_EQ(Text13(&e[72]), "SIM-OPERATOR\n");
  EXPECT_EQ(e[90 + 3], 0xFD);
  EXPECT_EQ(e[90 + 5], 48);
  EXPECT_EQ(e[90 + 6], 75);
  EXPECT_EQ(e[90 + 7], 30);
  EXPECT_EQ(e[90 + 8], 90);
  EXPECT_EQ(e[90 + 9], 17) << "170 MHz in steps of 10";
  EXPECT_EQ(e[108 + 3], 0xFF);
  EXPECT_EQ(Text13(&e[108]), "SN-42\n       ");
  EXPECT_EQ(e[126], 0);
  EXPECT_EQ(BlockSum(e, 0), 0);
  EXPECT_TRUE(EdidBlockChecksumOk(e, 0));
  EXPECT_EQ(EdidMonitorName(e), "SIM-OPERATOR");
}

TEST(EdidBuilder, UnusedSlotsAreDummiesAndExtensionsCarryTheirOwnChecksums) {
  EdidFields fields;
  fields.extensions = {EmptyCtaExtension(), {0x70, 0x20, 0x01}};
  std::vector<uint8_t> e;
  ASSERT_TRUE(BuildEdid(fields, &e, nullptr));
  ASSERT_EQ(e.size(), 3u * 128);
  EXPECT_EQ(e[126], 2);
  for (int slot = 0; slot < 4; ++slot) {
    const uint8_t* d = &e[54 + 18 * slot];
    EXPECT_EQ(d[0] | d[1] | d[2], 0) << slot;
    EXPECT_EQ(d[3], 0x10) << "dummy descriptor in slot " << slot;
  }
  EXPECT_EQ(EdidMonitorName(e), "");
  for (size_t block = 0; block < 3; ++block) EXPECT_EQ(BlockSum(e, block), 0) << block;
  EXPECT_EQ(e[128], 0x02);
  EXPECT_EQ(e[129], 0x03);
  EXPECT_EQ(e[256], 0x70);

  // A wrong base checksum, as some monitors carry, on request.
  fields.spoilChecksum = true;
  ASSERT_TRUE(BuildEdid(fields, &e, nullptr));
  EXPECT_NE(BlockSum(e, 0), 0);
  EXPECT_FALSE(EdidBlockChecksumOk(e, 0));
  EXPECT_TRUE(EdidBlockChecksumOk(e, 128));
}

TEST(EdidBuilder, NamesAreCutToThirteenPrintableCharacters) {
  struct Case {
    const char* name;
    const char* stored;
    const char* read;
  };
  const Case cases[] = {
      {"A", "A\n           ", "A"},
      {"ABCDEFGHIJKLM", "ABCDEFGHIJKLM", "ABCDEFGHIJKLM"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLM", "ABCDEFGHIJKLM"},
      {"Caf\xC3\xA9", "Caf??\n       ", "Caf??"},
  };
  for (const Case& c : cases) {
    EdidFields fields;
    fields.name = c.name;
    std::vector<uint8_t> e;
    ASSERT_TRUE(BuildEdid(fields, &e, nullptr));
    EXPECT_EQ(Text13(&e[54]), c.stored) << c.name;
    EXPECT_EQ(EdidMonitorName(e), c.read) << c.name;
  }
}

TEST(EdidBuilder, RefusesWhatTheFormatCannotHold) {
  auto timing = *ReducedBlankingTiming(1280, 800, 60);
  struct Case {
    const char* what;
    EdidFields fields;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, auto change) {
    EdidFields fields;
    change(fields);
    cases.push_back({what, fields});
  };
  add("lower-case maker", [](EdidFields& s) { s.makerCode = "nvx"; });
  add("short maker", [](EdidFields& s) { s.makerCode = "NV"; });
  add("year before 1990", [](EdidFields& s) { s.year = 1989; });
  add("five descriptors", [&](EdidFields& s) {
    s.timings = {timing, timing, timing};
    s.name = "X";
    s.serialText = "Y";
  });
  add("wide timing", [&](EdidFields& s) {
    s.timings = {timing};
    s.timings[0].hActive = 4096;
  });
  add("no clock", [&](EdidFields& s) {
    s.timings = {timing};
    s.timings[0].pixelClock10kHz = 0;
  });
  add("long extension", [](EdidFields& s) { s.extensions = {std::vector<uint8_t>(128, 0x02)}; });
  for (const Case& c : cases) {
    std::vector<uint8_t> e = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(BuildEdid(c.fields, &e, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(e, (std::vector<uint8_t>{1, 2, 3})) << "a refusal leaves the output alone: " << c.what;
  }
}

TEST(ReducedBlanking, GivesTheCvtTotalsAndTheWantedRate) {
  struct Case {
    int32_t width;
    int32_t height;
    double rate;
    uint32_t hTotal;
    uint32_t vTotal;
    uint32_t reported;
  };
  // Totals of the CVT reduced-blanking modes (1280x800R, 1920x1080R,
  // 1920x1200R, 1024x768R); the clock is exact to 10 kHz instead of 250 kHz.
  const Case cases[] = {
      {1280, 800, 60, 1440, 823, 60},   {1920, 1080, 60, 2080, 1111, 60}, {1920, 1200, 60, 2080, 1235, 60},
      {1024, 768, 60, 1184, 790, 60},   {1920, 1080, 59.94, 2080, 1111, 59}, {1280, 800, 120, 1440, 847, 120},
      {4095, 2160, 30, 4255, 2191, 30},
  };
  for (const Case& c : cases) {
    const auto t = ReducedBlankingTiming(c.width, c.height, c.rate);
    ASSERT_TRUE(t) << c.width << "x" << c.height;
    EXPECT_EQ(uint32_t{t->hActive} + t->hBlank, c.hTotal) << c.width << "x" << c.height;
    EXPECT_EQ(uint32_t{t->vActive} + t->vBlank, c.vTotal) << c.width << "x" << c.height;
    EXPECT_NEAR(TimingRefresh(*t), c.rate, 0.005) << c.width << "x" << c.height;
    EXPECT_EQ(ReportedRefresh(TimingRefresh(*t)), c.reported) << c.width << "x" << c.height;
  }
  EXPECT_FALSE(ReducedBlankingTiming(4096, 2160, 30)) << "a side above 4095 has no descriptor";
  EXPECT_FALSE(ReducedBlankingTiming(1920, 4096, 30));
  EXPECT_FALSE(ReducedBlankingTiming(1920, 1080, 0));
  EXPECT_FALSE(ReducedBlankingTiming(4000, 4000, 240)) << "clock above 655.35 MHz";
}

TEST(ReducedBlanking, AnInterlacedDescriptorCountsFieldsAndTheHalfLine) {
  DetailedTiming t;
  t.pixelClock10kHz = 7425;
  t.hActive = 1920;
  t.hBlank = 280;
  t.vActive = 540;
  t.vBlank = 22;
  t.interlaced = true;
  EXPECT_NEAR(TimingRefresh(t), 60.0, 1e-9);
  t.interlaced = false;
  EXPECT_NEAR(TimingRefresh(t), 74'250'000.0 / (2200.0 * 562), 1e-9);
}

}  // namespace
