#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/records/image/QVImgBuffer.h"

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

std::vector<uint8_t> Bytes(const SQVImgFrame* frame) { return {frame->pData, frame->pData + frame->qBytes}; }

TEST(QVImgFillTest, FillFrameByteUsesTheLowByte) {
  SQVImgBuffer grey;
  const SQVImgFormat g = Format(5, 3, kQVImgGray, 2);
  ASSERT_EQ(grey.Create(&g, 1), 1);
  grey.frames[1]->iFrameNo = 4;
  ASSERT_EQ(grey.FillFrameByte(1, 0x1FF), 1);
  for (uint8_t b : Bytes(grey.frames[1])) ASSERT_EQ(b, 0xFF) << "padding included";
  for (uint8_t b : Bytes(grey.frames[0])) ASSERT_EQ(b, 0) << "other frames stay";
  EXPECT_EQ(grey.frames[1]->tFill, 0) << "fill state stays";
  EXPECT_EQ(grey.frames[1]->iFrameNo, 4);

  SQVImgBuffer fl;
  const SQVImgFormat f = Format(3, 2, kQVImgFloatBGR);
  ASSERT_EQ(fl.Create(&f, 1), 1);
  ASSERT_EQ(fl.FillFrameByte(0, 0x1FF), 1);
  for (uint32_t i = 0; i < fl.frames[0]->qBytes; i += 4) ASSERT_EQ(F(fl.frames[0]->pData + i), 1.0f);
  ASSERT_EQ(fl.FillFrameByte(0, 0x180), 1);
  EXPECT_EQ(F(fl.frames[0]->pData), 128.0f / 255.0f);

  SQVImgBuffer words;
  const SQVImgFormat w = Format(3, 2, kQVImgI16Gray);
  ASSERT_EQ(words.Create(&w, 1), 1);
  EXPECT_EQ(words.FillFrameByte(0, 1), 0);
  EXPECT_EQ(grey.FillFrameByte(2, 1), 0);
  EXPECT_EQ(grey.FillFrameByte(-1, 1), 0);
  grey.frames[0]->tFill = -1;
  EXPECT_EQ(grey.FillFrameByte(0, 1), 0) << "unusable frame";
  EXPECT_EQ(grey.frames[0]->pData[0], 0);
}

TEST(QVImgFillTest, FillFrameFloatWritesFloatsOrDoublesAndMarksFilled) {
  SQVImgBuffer fl;
  const SQVImgFormat f = Format(3, 2, kQVImgFloatGray, 2);
  ASSERT_EQ(fl.Create(&f, 1), 1);
  fl.frames[0]->iFrameNo = 9;
  ASSERT_EQ(fl.FillFrameFloat(0, 0.25f, 0), 1);
  for (uint32_t i = 0; i < fl.frames[0]->qBytes; i += 4) ASSERT_EQ(F(fl.frames[0]->pData + i), 0.25f);
  EXPECT_EQ(fl.frames[0]->tFill, 1);
  EXPECT_EQ(fl.frames[0]->iFrameNo, 9) << "0 keeps the number";
  ASSERT_EQ(fl.FillFrameFloat(1, 0.5f, 12), 1);
  EXPECT_EQ(fl.frames[1]->iFrameNo, 12);

  SQVImgBuffer dbl;
  const SQVImgFormat d = Format(2, 2, kQVImgDoubleGray);
  ASSERT_EQ(dbl.Create(&d, 1), 1);
  ASSERT_EQ(dbl.FillFrameFloat(0, 0.1f, 0), 1);
  for (uint32_t i = 0; i < dbl.frames[0]->qBytes; i += 8) {
    double v;
    std::memcpy(&v, dbl.frames[0]->pData + i, 8);
    ASSERT_EQ(v, static_cast<double>(0.1f));
  }

  SQVImgBuffer bytes;
  const SQVImgFormat g = Format(2, 2, kQVImgGray);
  ASSERT_EQ(bytes.Create(&g, 1), 1);
  EXPECT_EQ(bytes.FillFrameFloat(0, 0.5f, 3), 0);
  EXPECT_EQ(bytes.frames[0]->tFill, 0);
  EXPECT_EQ(bytes.frames[0]->iFrameNo, 0);
}

TEST(QVImgFillTest, FillColorPaintsFrameZeroInEveryType) {
  struct Case {
    uint32_t type;
    std::vector<float> pixel;  // bytes for 8-bit types
  };
  const Case cases[] = {
      {kQVImgBGR, {20, 20, 200}},
      {kQVImgBGRA, {20, 20, 200, 255}},
      {kQVImgFloatBGR, {20 / 255.0f, 20 / 255.0f, 200 / 255.0f}},
      {kQVImgFloatBGRA, {20 / 255.0f, 20 / 255.0f, 200 / 255.0f, 1.0f}},
      {kQVImgFloatGray, {240 / 765.0f}},
  };
  for (const Case& c : cases) {
    SQVImgBuffer b;
    const SQVImgFormat f = Format(5, 3, c.type, 4);
    ASSERT_EQ(b.Create(&f, 1), 1);
    // The index is not read: frame 0 is painted.
    ASSERT_EQ(b.FillColor(3, 200, 20, 20, 255), 1) << "type " << c.type;
    const bool floats = f.tChannel == kQVChnF32;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        for (size_t k = 0; k < c.pixel.size(); ++k) {
          const uint8_t* p = b.frames[0]->ppRows[y];
          const float got = floats ? F(p + 4 * (x * c.pixel.size() + k)) : p[x * c.pixel.size() + k];
          ASSERT_EQ(got, c.pixel[k]) << "type " << c.type << " at " << x << "," << y;
        }
      }
    }
    for (uint8_t v : Bytes(b.frames[3])) ASSERT_EQ(v, 0) << "frame 3 untouched";
  }
  SQVImgBuffer grey;
  const SQVImgFormat g = Format(5, 3, kQVImgGray);
  ASSERT_EQ(grey.Create(&g, 1), 1);
  EXPECT_EQ(grey.FillColor(0, 200, 20, 20, 255), 0);
  for (uint8_t v : Bytes(grey.frames[0])) ASSERT_EQ(v, 0);
  SQVImgBuffer none;
  EXPECT_EQ(none.FillColor(0, 1, 2, 3, 4), 0);
}

TEST(QVImgFillTest, MarkBlackPixelsPaintsDarkPixelsInTheMarkerColour) {
  SQVImgBuffer fl;
  const SQVImgFormat f = Format(3, 1, kQVImgFloatBGR);
  ASSERT_EQ(fl.Create(&f, 1), 1);
  const float pixels[9] = {0.01f, 0, 0, 0.02f, 0, 0, 0, 0, 0};
  std::memcpy(fl.frames[0]->pData, pixels, sizeof pixels);
  ASSERT_EQ(fl.MarkBlackPixels(), 1);
  const float marker[3] = {20 / 255.0f, 20 / 255.0f, 200 / 255.0f};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(F(fl.frames[0]->pData + 4 * k), marker[k]) << "mean 0.0033 is black";
    EXPECT_EQ(F(fl.frames[0]->pData + 12 + 4 * k), pixels[3 + k]) << "mean 0.0067 is not";
    EXPECT_EQ(F(fl.frames[0]->pData + 24 + 4 * k), marker[k]);
  }

  SQVImgBuffer bgra;
  const SQVImgFormat fa = Format(1, 1, kQVImgFloatBGRA);
  ASSERT_EQ(bgra.Create(&fa, 1), 1);
  ASSERT_EQ(bgra.MarkBlackPixels(), 1);
  EXPECT_EQ(F(bgra.frames[0]->pData + 12), 1.0f);

  SQVImgBuffer grey;
  const SQVImgFormat fg = Format(3, 1, kQVImgFloatGray);
  ASSERT_EQ(grey.Create(&fg, 1), 1);
  SetF(grey.frames[0]->pData, 1.0f / 255.0f);
  SetF(grey.frames[0]->pData + 4, 0.005f);
  SetF(grey.frames[0]->pData + 8, -1.0f);
  ASSERT_EQ(grey.MarkBlackPixels(), 1);
  EXPECT_EQ(F(grey.frames[0]->pData), 80.0f / 255.0f);
  EXPECT_EQ(F(grey.frames[0]->pData + 4), 0.005f);
  EXPECT_EQ(F(grey.frames[0]->pData + 8), 80.0f / 255.0f);

  // 8-bit pixels are black at a mean of at most 1: a byte sum up to 3.
  SQVImgBuffer bytes;
  const SQVImgFormat fb = Format(3, 2, kQVImgBGR);
  ASSERT_EQ(bytes.Create(&fb, 1), 1);
  std::memset(bytes.frames[0]->pData, 0x77, bytes.frames[0]->qBytes);
  const uint8_t row[9] = {1, 1, 1, 1, 1, 2, 3, 0, 0};
  for (int y = 0; y < 2; ++y) std::memcpy(bytes.frames[0]->ppRows[y], row, 9);
  ASSERT_EQ(bytes.MarkBlackPixels(), 1);
  for (int y = 0; y < 2; ++y) {
    const uint8_t* p = bytes.frames[0]->ppRows[y];
    EXPECT_EQ(std::vector<uint8_t>(p, p + 12),
              (std::vector<uint8_t>{20, 20, 200, 1, 1, 2, 20, 20, 200, 0x77, 0x77, 0x77}));
  }

  SQVImgBuffer g8;
  const SQVImgFormat f8 = Format(3, 1, kQVImgGray);
  ASSERT_EQ(g8.Create(&f8, 1), 1);
  EXPECT_EQ(g8.MarkBlackPixels(), 0);
  EXPECT_EQ(g8.frames[0]->pData[0], 0);
}

TEST(QVImgFillTest, FillFromProfileMakesStripes) {
  // Row profile longer than a row: exactly BytPerLn bytes land in each row.
  SQVImgBuffer rows;
  const SQVImgFormat g = Format(5, 3, kQVImgGray, 2);
  ASSERT_EQ(rows.Create(&g, 1), 1);
  std::vector<uint8_t> profile(20);
  for (int i = 0; i < 20; ++i) profile[i] = static_cast<uint8_t>(i + 1);
  ASSERT_EQ(rows.FillFromProfile(1, 0, profile.data(), 20), 1);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(std::vector<uint8_t>(rows.frames[0]->ppRows[y], rows.frames[0]->ppRows[y] + 8),
              std::vector<uint8_t>(profile.begin(), profile.begin() + 8));
  }
  EXPECT_EQ(rows.frames[1]->pData[0], 0) << "the index is not read";

  // Column profile of BGR pixels: row j is pixel j; padding stays.
  SQVImgBuffer cols;
  const SQVImgFormat c = Format(3, 3, kQVImgBGR);
  ASSERT_EQ(cols.Create(&c, 1), 1);
  std::memset(cols.frames[0]->pData, 0x55, cols.frames[0]->qBytes);
  const uint8_t column[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_EQ(cols.FillFromProfile(0, 1, column, 9), 1);
  for (int y = 0; y < 3; ++y) {
    const uint8_t* p = cols.frames[0]->ppRows[y];
    for (int x = 0; x < 3; ++x) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(p[3 * x + k], column[3 * y + k]);
    }
    for (int k = 9; k < 12; ++k) EXPECT_EQ(p[k], 0x55) << "padding";
  }
  SQVImgBuffer greyCols;
  const SQVImgFormat gc = Format(5, 2, kQVImgGray);
  ASSERT_EQ(greyCols.Create(&gc, 1), 1);
  const uint8_t two[2] = {9, 4};
  ASSERT_EQ(greyCols.FillFromProfile(0, 7, two, 2), 1);
  EXPECT_EQ(greyCols.frames[0]->ppRows[1][4], 4);
  EXPECT_EQ(greyCols.frames[0]->ppRows[1][5], 0) << "padding";

  struct Refused {
    uint32_t type;
    int32_t mode;
    int32_t length;
  };
  const Refused refused[] = {
      {kQVImgFloatGray, 1, 100},  // columns need 8-bit pixels
      {kQVImgBGR, 1, 8},          // three rows of BGR need 9 bytes
      {kQVImgGray, 0, 0},
      {kQVImgGray, 0, -4},
  };
  for (const Refused& r : refused) {
    SQVImgBuffer b;
    const SQVImgFormat f = Format(3, 3, r.type);
    ASSERT_EQ(b.Create(&f, 1), 1);
    EXPECT_EQ(b.FillFromProfile(0, r.mode, profile.data(), r.length), 0) << "type " << r.type;
    for (uint8_t v : Bytes(b.frames[0])) ASSERT_EQ(v, 0);
  }
  EXPECT_EQ(rows.FillFromProfile(0, 0, nullptr, 4), 0);
}

}  // namespace
