#include "core/records/image/QVSgiWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/testsupport/Golden.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using platform::testsupport::MatchesGolden;
using platform::testsupport::ReadBytes;
using platform::testsupport::ScopedTempFolder;
using platform::testsupport::SourcePath;
using platform::testsupport::WriteBytes;

uint32_t Be(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int k = 0; k < n; ++k) v = v << 8 | static_cast<uint8_t>(b.at(at + k));
  return v;
}

struct Packet {
  bool literal;
  uint32_t count;
  bool operator==(const Packet&) const = default;
};

// A reader of the file written the way the SGI format describes it, not the
// way the writer builds it: header fields, the two tables, and each
// scanline decoded until its zero count.
struct SgiImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> starts;
  std::vector<uint32_t> lengths;
  std::vector<std::vector<uint8_t>> rows;
  std::vector<std::vector<Packet>> packets;
};

SgiImage Decode(const std::string& file) {
  SgiImage img;
  EXPECT_GE(file.size(), 512u);
  EXPECT_EQ(Be(file, 0, 2), 474u);
  EXPECT_EQ(Be(file, 2, 1), 1u);
  EXPECT_EQ(Be(file, 3, 1), 1u);
  EXPECT_EQ(Be(file, 4, 2), 2u);
  img.width = Be(file, 6, 2);
  img.height = Be(file, 8, 2);
  EXPECT_EQ(Be(file, 10, 2), 1u);
  EXPECT_EQ(Be(file, 12, 4), 0u);
  EXPECT_EQ(Be(file, 16, 4), 255u);
  EXPECT_EQ(file.substr(20, 492), std::string(492, '\0'));
  for (uint32_t y = 0; y < img.height; ++y) {
    img.starts.push_back(Be(file, 512 + 4 * y, 4));
    img.lengths.push_back(Be(file, 512 + 4 * img.height + 4 * y, 4));
  }
  for (uint32_t y = 0; y < img.height; ++y) {
    std::vector<uint8_t> row;
    std::vector<Packet> packets;
    size_t at = img.starts[y];
    for (;;) {
      const uint8_t count = static_cast<uint8_t>(file.at(at++));
      const uint32_t n = count & 0x7F;
      if (n == 0) break;
      if (count & 0x80) {
        for (uint32_t k = 0; k < n; ++k) row.push_back(static_cast<uint8_t>(file.at(at++)));
      } else {
        row.insert(row.end(), n, static_cast<uint8_t>(file.at(at++)));
      }
      packets.push_back({(count & 0x80) != 0, n});
    }
    EXPECT_EQ(at - img.starts[y], img.lengths[y]) << "scanline " << y;
    EXPECT_EQ(row.size(), img.width) << "scanline " << y;
    img.rows.push_back(row);
    img.packets.push_back(packets);
  }
  return img;
}

// Pixels whose grey byte is exactly b: three samples of b / 255 sum to
// 3b / 255, and 85.33 times that is b x 1.0039, which truncates to b.
std::vector<float> PixelsOfBytes(const std::vector<uint8_t>& bytes) {
  std::vector<float> px;
  for (uint8_t b : bytes) px.insert(px.end(), 3, static_cast<float>(b) / 255.0f);
  return px;
}

SgiImage WriteAndDecode(const std::vector<float>& pixels, uint16_t w, uint16_t h) {
  ScopedTempFolder tmp;
  const fs::path path = tmp.Path() / "image.rgb";
  EXPECT_EQ(QVWriteSgiGreyImage(path.c_str(), pixels.data(), w, h), 1);
  return Decode(ReadBytes(path));
}

TEST(QVSgiWriterTest, ThreePixelExampleGivesTheDocumentedFile) {
  ScopedTempFolder tmp;
  const std::vector<float> px = {1, 1, 1, 1, 1, 1, 0, 0, 0};
  const fs::path path = tmp.Path() / "example.rgb";
  ASSERT_EQ(QVWriteSgiGreyImage(path.c_str(), px.data(), 3, 1), 1);
  const std::string bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 512u + 8u + 5u);
  EXPECT_EQ(Be(bytes, 512, 4), 520u);
  EXPECT_EQ(Be(bytes, 516, 4), 5u);
  EXPECT_EQ(bytes.substr(520), std::string("\x02\xFF\x81\x00\x00", 5));
  EXPECT_TRUE(MatchesGolden(bytes, SourcePath("core/records/image/tests/data/grey_3x1.rgb")));
  const SgiImage img = Decode(bytes);
  EXPECT_EQ(img.rows[0], (std::vector<uint8_t>{255, 255, 0}));
}

TEST(QVSgiWriterTest, PacketsOfTheGreedyEncoding) {
  struct Case {
    const char* what;
    std::vector<uint8_t> row;
    std::vector<Packet> packets;
  };
  auto distinct = [](size_t n) {
    std::vector<uint8_t> r(n);
    for (size_t i = 0; i < n; ++i) r[i] = static_cast<uint8_t>(i % 200);
    return r;
  };
  auto equal = [](size_t n, uint8_t tail) {
    std::vector<uint8_t> r(n, 9);
    if (tail != 9) r.push_back(tail);
    return r;
  };
  const Case cases[] = {
      {"300 distinct", distinct(300), {{true, 127}, {true, 127}, {true, 46}}},
      {"130 equal", equal(130, 9), {{false, 127}, {false, 3}}},
      {"127 equal, one other", equal(127, 4), {{false, 127}, {true, 1}}},
      {"128 equal, one other", equal(128, 4), {{false, 127}, {true, 2}}},
      {"one pixel", {7}, {{true, 1}}},
      {"literal gives up its last byte", {1, 2, 3, 3, 3, 4}, {{true, 2}, {false, 3}, {true, 1}}},
      {"single byte then a pair", {1, 2, 2}, {{true, 1}, {false, 2}}},
      {"254 equal", equal(254, 9), {{false, 127}, {false, 127}}},
      {"127 distinct, then a pair", [] {
         std::vector<uint8_t> r(127);
         for (size_t i = 0; i < 127; ++i) r[i] = static_cast<uint8_t>(i);
         r.push_back(126);
         return r;
       }(),
       {{true, 126}, {false, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t w = static_cast<uint16_t>(c.row.size());
    const SgiImage img = WriteAndDecode(PixelsOfBytes(c.row), w, 1);
    ASSERT_EQ(img.rows.size(), 1u);
    EXPECT_EQ(img.rows[0], c.row);
    EXPECT_EQ(img.packets[0], c.packets);
  }
}

TEST(QVSgiWriterTest, GreyBytesSaturateAndNaNIsBlack) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float px[3];
    uint8_t want;
  };
  const Case cases[] = {
      {{1, 1, 1}, 255},       {{0.5f, 0.5f, 0.5f}, 127},  {{0, 0, 0}, 0},        {{0.25f, 0.5f, 0}, 63},
      {{2, 2, 2}, 255},       {{1, 1, 1.5f}, 255},        {{-1, 0, 0}, 0},       {{-0.01f, 0, 0}, 0},
      {{nan, 0, 0}, 0},       {{0, nan, 1}, 0},           {{inf, 0, 0}, 255},    {{-inf, 0, 0}, 0},
      {{1e30f, 0, 0}, 255},
  };
  std::vector<float> px;
  for (const Case& c : cases) px.insert(px.end(), c.px, c.px + 3);
  const SgiImage img = WriteAndDecode(px, static_cast<uint16_t>(std::size(cases)), 1);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(img.rows[0][i], cases[i].want) << "pixel " << i;
}

TEST(QVSgiWriterTest, RowsBecomeScanlinesInOrderWithConsistentTables) {
  std::mt19937 rng(4);
  const uint16_t w = 300;
  const uint16_t h = 7;
  std::vector<uint8_t> bytes(static_cast<size_t>(w) * h);
  // Runs and noise mixed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = rng() % 3 == 0 ? 50 : static_cast<uint8_t>(rng() % 4);
  const SgiImage img = WriteAndDecode(PixelsOfBytes(bytes), w, h);
  ASSERT_EQ(img.width, w);
  ASSERT_EQ(img.height, h);
  uint32_t expectedStart = 512 + 8 * h;
  for (uint16_t y = 0; y < h; ++y) {
    EXPECT_EQ(img.starts[y], expectedStart) << y;
    expectedStart += img.lengths[y];
    EXPECT_EQ(img.rows[y], std::vector<uint8_t>(bytes.begin() + y * w, bytes.begin() + (y + 1) * w)) << y;
  }
}

TEST(QVSgiWriterTest, RefusalsAndFailuresKeepTheOldFile) {
  ScopedTempFolder tmp;
  const std::vector<float> px(3 * 4, 0.5f);
  const fs::path path = tmp.Path() / "x.rgb";
  EXPECT_EQ(QVWriteSgiGreyImage(path.c_str(), px.data(), 0, 4), 0);
  EXPECT_EQ(QVWriteSgiGreyImage(path.c_str(), px.data(), 4, 0), 0);
  EXPECT_EQ(QVWriteSgiGreyImage(path.c_str(), nullptr, 2, 2), 0);
  EXPECT_EQ(QVWriteSgiGreyImage("", px.data(), 2, 2), 0);
  EXPECT_EQ(QVWriteSgiGreyImage(nullptr, px.data(), 2, 2), 0);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(QVWriteSgiGreyImage((tmp.Path() / "no/folder/x.rgb").c_str(), px.data(), 2, 2), 0);
  WriteBytes(path, "previous");
  {
    platform::testsupport::ScopedFileSizeLimit limit(100);
    EXPECT_EQ(QVWriteSgiGreyImage(path.c_str(), px.data(), 2, 2), 0);
  }
  EXPECT_EQ(ReadBytes(path), "previous");
}

}  // namespace
