#include "core/records/image/QVImgFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/runtime/base/QVByteCursor.h"

namespace {

// The type table as the image types are documented, typed out again here so
// that Init is checked against it rather than against its own table.
// kind: 'S' stored, 'C' converted (stored as 0 or 1), 'U' unusable.
struct TypeRow {
  char kind;
  uint32_t channel;
  int32_t chn;
  int32_t bits;
  int32_t bytesPerPx;
};
const TypeRow kDocumented[51] = {
    {'S', 0, 3, 24, 3},   {'S', 0, 4, 32, 4},    {'S', 0, 1, 8, 1},    {'S', 4, 3, 48, 6},   {'S', 4, 4, 64, 8},
    {'S', 4, 1, 16, 2},   {'S', 3, 3, 96, 12},   {'S', 3, 4, 128, 16}, {'S', 3, 1, 32, 4},   {'U', 0, 0, 0, 0},
    {'S', 1, 3, 16, 2},   {'S', 2, 3, 16, 2},    {'C', 0, 0, 0, 0},    {'S', 6, 3, 16, 2},   {'C', 0, 0, 0, 0},
    {'C', 0, 0, 0, 0},    {'C', 0, 0, 0, 0},     {'S', 5, 3, 16, 2},   {'C', 0, 0, 0, 0},    {'C', 0, 0, 0, 0},
    {'C', 0, 0, 0, 0},    {'C', 0, 0, 0, 0},     {'C', 0, 0, 0, 0},    {'C', 0, 0, 0, 0},    {'C', 0, 0, 0, 0},
    {'C', 0, 0, 0, 0},    {'C', 0, 0, 0, 0},     {'C', 0, 0, 0, 0},    {'C', 0, 0, 0, 0},    {'C', 0, 0, 0, 0},
    {'C', 0, 0, 0, 0},    {'C', 0, 0, 0, 0},     {'U', 0, 0, 0, 0},    {'S', 12, 1, 8, 1},   {'S', 7, 1, 416, 52},
    {'S', 8, 1, 10912, 1364}, {'U', 0, 0, 0, 0}, {'C', 0, 0, 0, 0},    {'U', 0, 0, 0, 0},    {'S', 9, 2, 32, 4},
    {'S', 9, 3, 48, 6},   {'S', 9, 4, 64, 8},    {'S', 9, 1, 16, 2},   {'S', 10, 2, 64, 8},  {'S', 10, 3, 96, 12},
    {'S', 10, 4, 128, 16}, {'S', 10, 1, 32, 4},  {'S', 11, 3, 192, 24}, {'S', 11, 4, 256, 32}, {'S', 11, 1, 64, 8},
    {'S', 3, 2, 64, 8},
};

uint32_t ExpectedStoredType(uint32_t t, int32_t conversion) {
  const bool packed = t == 10 || t == 11 || t == 13 || t == 17;
  if (packed) return conversion == 1 ? 0 : conversion == 2 ? 1 : t;
  if (kDocumented[t].kind == 'C') return conversion == 2 ? 1 : 0;
  return t;
}

TEST(QVImgFormatTest, InitDerivesLayoutForEveryTypeAndConversion) {
  for (uint32_t t = 0; t <= 50; ++t) {
    for (int32_t conversion = 0; conversion <= 2; ++conversion) {
      for (int32_t width : {1, 2, 3, 5, 7}) {
        SCOPED_TRACE(testing::Message() << "type " << t << " conversion " << conversion << " width " << width);
        SQVImgFormat f;
        const int rc = f.Init(width, 3, t, nullptr, 2, 333333, 1, conversion);
        if (kDocumented[t].kind == 'U') {
          EXPECT_EQ(rc, 0);
          EXPECT_EQ(f.tDesired, -1);
          EXPECT_EQ(f.Width, 0);
          continue;
        }
        ASSERT_EQ(rc, 1);
        const uint32_t stored = ExpectedStoredType(t, conversion);
        const TypeRow& row = kDocumented[stored];
        const int32_t natural = width * row.bytesPerPx;
        const int32_t line = stored == 33 ? natural : (natural + 3) / 4 * 4;
        EXPECT_EQ(f.tImage, stored);
        EXPECT_EQ(f.tChannel, row.channel);
        EXPECT_EQ(f.ChnPerPx, row.chn);
        EXPECT_EQ(f.BitPerPx, row.bits);
        EXPECT_EQ(f.BytPerLn, line);
        EXPECT_EQ(f.PadPerLn, line - natural);
        EXPECT_EQ(f.BytPerBm, 3 * line);
        EXPECT_EQ(f.Width, width);
        EXPECT_EQ(f.Height, 3);
        EXPECT_EQ(f.tDesired, 2);
        EXPECT_EQ(f.TmPerBm, 333333);
        EXPECT_EQ(f.tOrientate, 1u);
        EXPECT_EQ(f.tContent, 0);
        EXPECT_EQ(f.IsValid(), 1);
        EXPECT_EQ(f.IsConsistent(), 1);
      }
    }
  }
}

TEST(QVImgFormatTest, PaddingExamples) {
  struct Case {
    uint32_t type;
    int32_t width;
    int32_t line;
    int32_t pad;
  };
  const Case cases[] = {{2, 5, 8, 3}, {0, 1, 4, 1}, {33, 5, 5, 0}, {13, 3, 8, 2}, {1, 3, 12, 0}, {40, 1, 8, 2}};
  for (const Case& c : cases) {
    SQVImgFormat f;
    ASSERT_EQ(f.Init(c.width, 4, c.type, nullptr, 0, 0, 0, 0), 1);
    EXPECT_EQ(f.BytPerLn, c.line) << "type " << c.type;
    EXPECT_EQ(f.PadPerLn, c.pad) << "type " << c.type;
    EXPECT_EQ(f.BytPerBm, 4 * c.line) << "type " << c.type;
  }
}

TEST(QVImgFormatTest, UnusableTypeLeavesResetState) {
  for (uint32_t t : {9u, 32u, 36u, 38u}) {
    SQVImgFormat f;
    ASSERT_EQ(f.Init(8, 8, 2, "before", 3, 5, 1, 0), 1);
    f.tContent = 7;
    EXPECT_EQ(f.Init(8, 8, t, "name", 2, 9, 0, 0), 0) << "type " << t;
    SQVImgFormat reset;
    reset.tDesired = -1;
    EXPECT_EQ(std::memcmp(&f, &reset, sizeof f), 0) << "type " << t;
  }
}

TEST(QVImgFormatTest, BadArgumentsLeaveRecordUntouched) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(8, 6, 0, "kept", 1, 7, 1, 0), 1);
  const SQVImgFormat before = f;
  EXPECT_EQ(f.Init(8, 6, 51, nullptr, 1, 0, 0, 0), 0);
  EXPECT_EQ(f.Init(0, 6, 0, nullptr, 1, 0, 0, 0), 0);
  EXPECT_EQ(f.Init(8, -1, 0, nullptr, 1, 0, 0, 0), 0);
  EXPECT_EQ(f.Init(8, 6, 0, nullptr, -2, 0, 0, 0), 0);
  EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
}

TEST(QVImgFormatTest, FramesBeyondInt32AreRefusedWithoutOverflow) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(4, 4, 2, nullptr, 0, 0, 0, 0), 1);
  const SQVImgFormat before = f;
  // 1364 bytes per tile: the row alone exceeds 2^31 - 1.
  EXPECT_EQ(f.Init(2'000'000, 1, 35, nullptr, 0, 0, 0, 0), 0);
  // 32 bytes per pixel: a 10000 x 10000 double map is 3.2 GB.
  EXPECT_EQ(f.Init(10000, 10000, 48, nullptr, 0, 0, 0, 0), 0);
  // Padding pushes the row over the limit.
  EXPECT_EQ(f.Init(INT32_MAX - 2, 1, 2, nullptr, 0, 0, 0, 0), 0);
  // Both sides at their largest (as a file's header may say): the row alone
  // is refused before any product is formed.
  EXPECT_EQ(f.Init(INT32_MAX, INT32_MAX, 1, nullptr, 0, 0, 0, 0), 0);
  EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
  // The largest frame that fits is accepted.
  EXPECT_EQ(f.Init(INT32_MAX - 3, 1, 2, nullptr, 0, 0, 0, 0), 1);
  EXPECT_EQ(f.BytPerBm, INT32_MAX - 3);
}

TEST(QVImgFormatTest, OrientationNameAndContent) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(4, 4, 2, "desktop", 0, 0, 5, 0), 1);
  EXPECT_EQ(f.tOrientate, 0u) << "an orientation other than 0 or 1 is stored as 0";
  EXPECT_STREQ(f.Name, "desktop");
  ASSERT_EQ(f.Init(4, 4, 6, nullptr, 0, 0, 1, 0), 1);
  EXPECT_STREQ(f.Name, "desktop") << "without a name the earlier one survives";

  // A long name is cut to 71 bytes between whole characters, the rest zeroed.
  std::string longName(70, 'a');
  longName += "\xC3\xA9\xC3\xA9";  // two two-byte characters: 74 bytes
  ASSERT_EQ(f.Init(4, 4, 2, longName.c_str(), 0, 0, 0, 0), 1);
  EXPECT_EQ(std::strlen(f.Name), 70u);
  for (size_t i = 70; i < sizeof f.Name; ++i) EXPECT_EQ(f.Name[i], 0) << "byte " << i;
}

TEST(QVImgFormatTest, ValidityChecksRangesOnly) {
  SQVImgFormat good;
  ASSERT_EQ(good.Init(4, 2, 1, nullptr, 0, 0, 0, 0), 1);
  ASSERT_EQ(good.PadPerLn, 0);
  EXPECT_EQ(good.IsValid(), 1);

  struct Mutation {
    const char* what;
    void (*apply)(SQVImgFormat&);
  };
  const Mutation refused[] = {
      {"tOrientate 2", [](SQVImgFormat& f) { f.tOrientate = 2; }},
      {"tChannel 13", [](SQVImgFormat& f) { f.tChannel = 13; }},
      {"tImage 51", [](SQVImgFormat& f) { f.tImage = 51; }},
      {"BytPerBm 0", [](SQVImgFormat& f) { f.BytPerBm = 0; }},
      {"BytPerLn 0", [](SQVImgFormat& f) { f.BytPerLn = 0; }},
      {"PadPerLn -1", [](SQVImgFormat& f) { f.PadPerLn = -1; }},
      {"Width -1", [](SQVImgFormat& f) { f.Width = -1; }},
      {"ChnPerPx 0", [](SQVImgFormat& f) { f.ChnPerPx = 0; }},
  };
  for (const Mutation& m : refused) {
    SQVImgFormat f = good;
    m.apply(f);
    EXPECT_EQ(f.IsValid(), 0) << m.what;
    EXPECT_EQ(f.IsConsistent(), 0) << m.what;
  }

  // Fields that disagree with each other pass the range check but are not
  // consistent.
  const Mutation inconsistent[] = {
      {"BytPerBm larger than the rows", [](SQVImgFormat& f) { f.BytPerBm += 4; }},
      {"BytPerLn shorter than a row", [](SQVImgFormat& f) { f.BytPerLn = 4; }},
      {"BitPerPx of another type", [](SQVImgFormat& f) { f.BitPerPx = 24; }},
      {"type of another layout", [](SQVImgFormat& f) { f.tImage = 0; }},
      {"converted type stored as such", [](SQVImgFormat& f) { f.tImage = 12; }},
      {"Name without terminator", [](SQVImgFormat& f) { std::memset(f.Name, 'x', sizeof f.Name); }},
  };
  for (const Mutation& m : inconsistent) {
    SQVImgFormat f = good;
    m.apply(f);
    EXPECT_EQ(f.IsValid(), 1) << m.what;
    EXPECT_EQ(f.IsConsistent(), 0) << m.what;
  }
  SQVImgFormat producerCode = good;
  producerCode.tContent = 42;
  producerCode.tDesired = 9;
  EXPECT_EQ(producerCode.IsConsistent(), 1) << "content code and frame count are the producer's";
}

platform::BITMAPINFOHEADER Header(int32_t w, int32_t h, uint16_t bits, uint32_t compression) {
  platform::BITMAPINFOHEADER b{};
  b.biSize = 40;
  b.biWidth = w;
  b.biHeight = h;
  b.biPlanes = 1;
  b.biBitCount = bits;
  b.biCompression = compression;
  return b;
}

TEST(QVImgFormatTest, BitmapHeaderGivesTypeHeightAndOrientation) {
  struct Case {
    const char* what;
    platform::BITMAPINFOHEADER header;
    int64_t tmPerBm;
    int32_t conversion;
    int result;
    uint32_t type;
    int32_t height;
    uint32_t orientate;
  };
  const Case cases[] = {
      {"YUY2 top-down", Header(640, -480, 16, QVFourCC("YUY2")), 0, 0, 1, 17, 480, 0},
      {"YUY2 converted to BGR", Header(640, -480, 16, QVFourCC("YUY2")), 0, 1, 1, 0, 480, 0},
      {"YUY2 converted to BGRA", Header(640, -480, 16, QVFourCC("YUY2")), 0, 2, 1, 1, 480, 0},
      {"UYVY bottom-up", Header(8, 4, 16, QVFourCC("UYVY")), 0, 0, 1, 13, 4, 1},
      {"8-bit", Header(4, 4, 8, 0), 0, 0, 1, 2, 4, 1},
      {"16-bit is 5-6-5", Header(4, 4, 16, 0), 0, 0, 1, 11, 4, 1},
      {"16-bit converted", Header(4, 4, 16, 0), 0, 2, 1, 1, 4, 1},
      {"24-bit", Header(4, 4, 24, 0), 0, 0, 1, 0, 4, 1},
      {"32-bit bit fields", Header(4, -4, 32, 3), 0, 0, 1, 1, 4, 0},
      {"4-bit refused", Header(4, 4, 4, 0), 0, 0, 0, 0, 0, 0},
      {"HDYC 29.97", Header(1920, 1080, 16, QVFourCC("HDYC")), 333667, 0, 1, 0, 1080, 1},
      {"JSON generic", Header(100, 1, 8, QVFourCC("JSON")), 0, 1, 1, 33, 1, 1},
      {"MJPG stored as BGRA", Header(64, 48, 24, QVFourCC("MJPG")), 0, 2, 1, 1, 48, 1},
      {"dvsd is case-sensitive", Header(720, 576, 24, QVFourCC("DVSD")), 0, 0, 0, 0, 0, 0},
      {"unknown FourCC", Header(4, 4, 16, QVFourCC("XVID")), 0, 0, 0, 0, 0, 0},
      {"HDYC of 8 bits", Header(1920, 1080, 8, QVFourCC("HDYC")), 0, 0, 0, 0, 0, 0},
      {"HDYC of 576 lines", Header(720, 576, 16, QVFourCC("HDYC")), 0, 0, 0, 0, 0, 0},
      {"lowest height", Header(4, INT32_MIN, 8, 0), 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SQVImgFormat f;
    f.Width = 77;
    const int rc = f.InitFromBitmapInfo(&c.header, 1, c.tmPerBm, c.conversion);
    ASSERT_EQ(rc, c.result) << c.what;
    if (rc == 0) {
      EXPECT_EQ(f.Width, 77) << c.what << ": refused before Init, the record is untouched";
      continue;
    }
    EXPECT_EQ(f.tImage, c.type) << c.what;
    EXPECT_EQ(f.Height, c.height) << c.what;
    EXPECT_EQ(f.Width, c.header.biWidth) << c.what;
    EXPECT_EQ(f.tOrientate, c.orientate) << c.what;
    EXPECT_EQ(f.tDesired, 1) << c.what;
    EXPECT_EQ(f.TmPerBm, c.tmPerBm) << c.what;
  }
  platform::BITMAPINFOHEADER noSize = Header(4, 4, 8, 0);
  noSize.biSize = 0;
  SQVImgFormat f;
  EXPECT_EQ(f.InitFromBitmapInfo(&noSize, 1, 0, 0), 0);
  EXPECT_EQ(f.InitFromBitmapInfo(nullptr, 1, 0, 0), 0);
}

// HDYC types are converted types, stored as BGR: the rate rule shows in the
// device type that the header maps to, whose name status texts show.
TEST(QVImgFormatTest, HdycRateRulePicksTheLineAndRateType) {
  struct Case {
    int32_t width;
    int32_t height;
    int64_t tmPerBm;
    uint32_t type;
  };
  const Case cases[] = {
      {1920, 1080, 333667, 27}, {1920, 1080, 333333, 26}, {1920, 1080, 400000, 28}, {1920, 1080, 0, 28},
      {1280, 720, 0, 31},       {1280, 720, 166667, 29},  {1280, 720, 166833, 30},
  };
  for (const Case& c : cases) {
    const platform::BITMAPINFOHEADER h = Header(c.width, c.height, 16, QVFourCC("HDYC"));
    EXPECT_EQ(QVImgTypeFromBitmapInfo(&h, c.tmPerBm), c.type) << c.height << " lines, " << c.tmPerBm;
    SQVImgFormat f;
    ASSERT_EQ(f.InitFromBitmapInfo(&h, 1, c.tmPerBm, 0), 1);
    EXPECT_EQ(f.tImage, 0u);
    EXPECT_EQ(f.BytPerLn, c.width * 3);
  }
  EXPECT_EQ(QVImgTypeFromBitmapInfo(nullptr, 0), kQVImgTypeNone);
}

TEST(QVImgFormatTest, TypeNamesKeepTheirSpacing) {
  EXPECT_STREQ(QVImgTypeName(0), "RGB");
  EXPECT_STREQ(QVImgTypeName(3), "RGB  (half)");
  EXPECT_STREQ(QVImgTypeName(6), "RGB  (float)");
  EXPECT_STREQ(QVImgTypeName(9), "irregular format");
  EXPECT_STREQ(QVImgTypeName(27), "1080i 29.97 (4:2:2)");
  EXPECT_STREQ(QVImgTypeName(34), "QVPair3f");
  EXPECT_STREQ(QVImgTypeName(47), "unknown format");
  EXPECT_STREQ(QVImgTypeName(50), "unknown format");
  EXPECT_STREQ(QVImgTypeName(51), "unknown format");
  EXPECT_STREQ(QVImgTypeName(0xFFFFFFFFu), "unknown format");
}

}  // namespace
