#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgConvert.h"
#include "core/records/image/QVImgFiles.h"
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

uint32_t U32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(b[at + k]);
  return v;
}
int32_t I32At(const std::string& b, size_t at) { return static_cast<int32_t>(U32At(b, at)); }
uint16_t U16At(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
void PutU32(std::string& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (8 * k));
}

// A one-frame buffer of the type whose pixel bytes (padding included) come
// from the generator.
void MakeBuffer(SQVImgBuffer& b, int32_t w, int32_t h, uint32_t type, uint32_t orientate = 0) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(w, h, type, nullptr, 1, 0, orientate, 0), 1);
  ASSERT_EQ(b.Create(&f, 1), 1);
  b.frames[0]->tFill = 1;
}

void FillRandomBytes(SQVImgBuffer& b, uint32_t seed) {
  std::mt19937 rng(seed);
  SQVImgFrame* f = b.frames[0];
  const uint32_t natural = static_cast<uint32_t>(b.fmt.BytPerLn - b.fmt.PadPerLn);
  for (uint32_t r = 0; r < f->qRows; ++r) {
    for (uint32_t i = 0; i < natural; ++i) f->ppRows[r][i] = static_cast<uint8_t>(rng());
  }
}

void SetFloats(SQVImgBuffer& b, const std::vector<float>& samples) {
  ASSERT_EQ(samples.size() * sizeof(float), static_cast<size_t>(b.fmt.BytPerBm));
  std::memcpy(b.frames[0]->pData, samples.data(), samples.size() * sizeof(float));
}

std::string WriteToString(const SQVImgBuffer& b, int32_t index, CQVArrayT<uint8_t>* scratch, int absolute,
                          int bottomUp, uint16_t reserved, int swap, int* rc) {
  FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  *rc = b.WriteBmp(file, index, scratch, absolute, bottomUp, reserved, swap);
  std::string bytes(static_cast<size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

// The rows of a written file's pixel data, top row first.
std::vector<std::string> RowsTopFirst(const std::string& file, uint32_t line) {
  const uint32_t offset = U32At(file, 10);
  const int32_t height = I32At(file, 22);
  const uint32_t rows = static_cast<uint32_t>(std::abs(height));
  std::vector<std::string> out;
  for (uint32_t k = 0; k < rows; ++k) {
    const uint32_t stored = height > 0 ? rows - 1 - k : k;
    out.push_back(file.substr(offset + stored * line, line));
  }
  return out;
}

std::string FrameRow(const SQVImgBuffer& b, uint32_t row) {
  return std::string(reinterpret_cast<const char*>(b.frames[0]->ppRows[row]), static_cast<size_t>(b.fmt.BytPerLn));
}

TEST(QVImgBmpTest, CompressionCodesOfImageTypes) {
  struct Case {
    uint32_t type;
    uint32_t code;
  };
  const Case known[] = {{0, 0},
                        {1, 0},
                        {2, 0},
                        {10, 3},
                        {11, 3},
                        {12, QVFourCC("AYUV")},
                        {13, QVFourCC("UYVY")},
                        {14, QVFourCC("Y411")},
                        {15, QVFourCC("Y41P")},
                        {16, QVFourCC("Y211")},
                        {17, QVFourCC("YUY2")},
                        {18, QVFourCC("YVYU")},
                        {19, QVFourCC("YUYV")},
                        {20, QVFourCC("dvsl")},
                        {21, QVFourCC("dvsd")},
                        {22, QVFourCC("dvhd")},
                        {23, QVFourCC("dv25")},
                        {24, QVFourCC("dv50")},
                        {25, QVFourCC("dvh1")},
                        {26, QVFourCC("HDYC")},
                        {31, QVFourCC("HDYC")},
                        {33, QVFourCC("JSON")},
                        {37, QVFourCC("MJPG")}};
  for (const Case& c : known) {
    uint32_t code = 0xDEADBEEF;
    EXPECT_EQ(QVImgTypeToFourCC(&code, c.type), 1) << "type " << c.type;
    EXPECT_EQ(code, c.code) << "type " << c.type;
  }
  for (uint32_t none : {3u, 5u, 6u, 8u, 9u, 32u, 34u, 35u, 36u, 38u, 42u, 47u, 50u, 51u, 1000u}) {
    uint32_t code = 0xDEADBEEF;
    EXPECT_EQ(QVImgTypeToFourCC(&code, none), 0) << "type " << none;
    EXPECT_EQ(code, 0xDEADBEEFu) << "type " << none;
  }
}

TEST(QVImgBmpTest, BitmapInfoHeaderFieldsPaletteAndBlockReuse) {
  SQVImgFormat bgr;
  ASSERT_EQ(bgr.Init(5, 3, kQVImgBGR, nullptr, 1, 0, 1, 0), 1);
  uint8_t* block = nullptr;
  int32_t size = 0;
  ASSERT_EQ(QVImgFormatToBitmapInfo(&block, &size, bgr, 1), 1);
  ASSERT_EQ(size, 40);  // no palette for three channels
  std::string h(reinterpret_cast<char*>(block), 40);
  EXPECT_EQ(U32At(h, 0), 40u);
  EXPECT_EQ(I32At(h, 4), 5);
  EXPECT_EQ(I32At(h, 8), 3);  // bottom-up: positive
  EXPECT_EQ(U16At(h, 12), 1);
  EXPECT_EQ(U16At(h, 14), 24);
  EXPECT_EQ(U32At(h, 16), 0u);
  EXPECT_EQ(U32At(h, 20), static_cast<uint32_t>(bgr.BytPerBm));
  EXPECT_EQ(I32At(h, 24), 5512);
  EXPECT_EQ(I32At(h, 28), 5512);
  EXPECT_EQ(U32At(h, 32), 0u);
  EXPECT_EQ(U32At(h, 36), 0u);
  delete[] block;

  // A top-down grey format with the palette; the block then serves a
  // three-channel format and keeps its recorded size.
  SQVImgFormat grey;
  ASSERT_EQ(grey.Init(3, 2, kQVImgGray, nullptr, 1, 0, 0, 0), 1);
  block = nullptr;
  size = 0;
  ASSERT_EQ(QVImgFormatToBitmapInfo(&block, &size, grey, 1), 1);
  ASSERT_EQ(size, 1064);
  h.assign(reinterpret_cast<char*>(block), 1064);
  EXPECT_EQ(I32At(h, 8), -2);
  for (uint32_t i : {0u, 1u, 128u, 255u}) EXPECT_EQ(U32At(h, 40 + 4 * i), i | i << 8 | i << 16) << i;
  uint8_t* const kept = block;
  ASSERT_EQ(QVImgFormatToBitmapInfo(&block, &size, bgr, 1), 1);
  EXPECT_EQ(block, kept);
  EXPECT_EQ(size, 1064);
  // A block too small is replaced by one of the needed size.
  delete[] block;
  block = new uint8_t[40];
  size = 40;
  ASSERT_EQ(QVImgFormatToBitmapInfo(&block, &size, grey, 1), 1);
  EXPECT_EQ(size, 1064);
  delete[] block;

  block = nullptr;
  size = 0;
  SQVImgFormat half;
  ASSERT_EQ(half.Init(4, 4, kQVImgHalfBGR, nullptr, 1, 0, 0, 0), 1);
  EXPECT_EQ(QVImgFormatToBitmapInfo(&block, &size, half, 1), 0);
  EXPECT_EQ(QVImgFormatToBitmapInfo(&block, &size, SQVImgFormat{}, 1), 0);
  EXPECT_EQ(block, nullptr);
}

TEST(QVImgBmpTest, TopDownGreyFrameMakesTheDocumentedFile) {
  ScopedTempFolder tmp;
  SQVImgBuffer b;
  MakeBuffer(b, 3, 2, kQVImgGray);
  const uint8_t pixels[2][3] = {{10, 20, 30}, {40, 50, 60}};
  for (int r = 0; r < 2; ++r) std::memcpy(b.frames[0]->ppRows[r], pixels[r], 3);
  const fs::path path = tmp.Path() / "grey.bmp";
  ASSERT_EQ(b.SaveBmp(path.c_str(), 0, 0, 0), 1);
  const std::string bytes = ReadBytes(path);

  // The file as the format documents it, built field by field.
  std::string want = "BM";
  auto u32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) want.push_back(static_cast<char>(v >> (8 * k)));
  };
  auto u16 = [&](uint16_t v) {
    want.push_back(static_cast<char>(v));
    want.push_back(static_cast<char>(v >> 8));
  };
  u32(1086);
  u16(0);
  u16(0);
  u32(1078);
  u32(40);
  u32(3);
  u32(static_cast<uint32_t>(-2));
  u16(1);
  u16(8);
  u32(0);
  u32(8);
  u32(5512);
  u32(5512);
  u32(0);
  u32(0);
  for (uint32_t i = 0; i < 256; ++i) u32(i | i << 8 | i << 16);
  for (const auto& row : pixels) {
    want.append(reinterpret_cast<const char*>(row), 3);
    want.push_back('\0');
  }
  ASSERT_EQ(want.size(), 1086u);
  EXPECT_EQ(bytes, want);
  EXPECT_TRUE(MatchesGolden(bytes, SourcePath("core/records/image/tests/data/grey_3x2_topdown.bmp")));
}

TEST(QVImgBmpTest, BottomUpFlagReversesRowsUnlessTheFrameIsBottomUpAlready) {
  struct Case {
    uint32_t orientate;
    int flag;
    int32_t biHeight;
    bool reversed;
  };
  const Case cases[] = {{0, 0, -2, false}, {0, 1, 2, true}, {1, 0, 2, false}, {1, 1, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.orientate << " flag " << c.flag);
    SQVImgBuffer b;
    MakeBuffer(b, 3, 2, kQVImgBGR, c.orientate);
    FillRandomBytes(b, 7);
    int rc = 0;
    const std::string bytes = WriteToString(b, 0, nullptr, 0, c.flag, 0, 0, &rc);
    ASSERT_EQ(rc, 1);
    EXPECT_EQ(I32At(bytes, 22), c.biHeight);
    EXPECT_EQ(U32At(bytes, 10), 54u);
    const std::string first = bytes.substr(54, 12);
    EXPECT_EQ(first, FrameRow(b, c.reversed ? 1 : 0));
    EXPECT_EQ(bytes.size(), 54u + 24u);
  }
}

TEST(QVImgBmpTest, ReservedWordIsStoredAtOffsetSix) {
  SQVImgBuffer b;
  MakeBuffer(b, 2, 2, kQVImgGray);
  int rc = 0;
  const std::string bytes = WriteToString(b, 0, nullptr, 0, 0, 2, 0, &rc);
  ASSERT_EQ(rc, 1);
  EXPECT_EQ(bytes.substr(6, 4), std::string("\x02\x00\x00\x00", 4));
}

TEST(QVImgBmpTest, FloatFramesBecomeEightBitWithAbsoluteAndSwapFlags) {
  struct Case {
    int absolute;
    int swap;
    uint8_t want[3];
  };
  const Case cases[] = {{0, 0, {127, 255, 0}}, {1, 0, {127, 255, 63}}, {0, 1, {0, 255, 127}}, {1, 1, {63, 255, 127}}};
  for (uint32_t type : {kQVImgFloatBGR, kQVImgDoubleBGR}) {
    SQVImgBuffer b;
    MakeBuffer(b, 1, 1, type);
    if (type == kQVImgFloatBGR) {
      SetFloats(b, {0.5f, 1.5f, -0.25f});
    } else {
      const double samples[3] = {0.5, 1.5, -0.25};
      std::memcpy(b.frames[0]->pData, samples, sizeof samples);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "type " << type << " absolute " << c.absolute << " swap " << c.swap);
      // No scratch array given: the writer uses one of its own.
      int rc = 0;
      const std::string bytes = WriteToString(b, 0, nullptr, c.absolute, 0, 0, c.swap, &rc);
      ASSERT_EQ(rc, 1);
      ASSERT_EQ(bytes.size(), 54u + 4u);
      EXPECT_EQ(U16At(bytes, 28), 24);
      EXPECT_EQ(bytes.substr(54), std::string(reinterpret_cast<const char*>(c.want), 3) + '\0');
    }
  }
}

TEST(QVImgBmpTest, FloatSamplesFollowTheByteRuleAcrossWholeRows) {
  // Wide enough for the vector path and its tail, with the awkward values.
  const int32_t w = 37;
  const int32_t h = 3;
  SQVImgBuffer b;
  MakeBuffer(b, w, h, kQVImgFloatGray);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> any(-0.5f, 1.5f);
  std::vector<float> samples(static_cast<size_t>(w * h));
  for (float& s : samples) s = any(rng);
  const float special[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::infinity(), 1.0f, 0.0f, -0.0f, 1.0f / 255.0f,
                           0.99999994f, 1e30f, -1e30f};
  std::copy(std::begin(special), std::end(special), samples.begin() + 20);
  SetFloats(b, samples);

  CQVArrayT<uint8_t> scratch;  // the caller's scratch, kept across calls
  for (int absolute : {0, 1}) {
    int rc = 0;
    const std::string bytes = WriteToString(b, 0, &scratch, absolute, 0, 0, 0, &rc);
    ASSERT_EQ(rc, 1);
    const std::vector<std::string> rows = RowsTopFirst(bytes, 40);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        float v = samples[static_cast<size_t>(y * w + x)];
        if (absolute) v = std::fabs(v);
        const float p = 255.0f * v;
        const uint8_t want = std::isnan(p) || p <= 0.0f ? 0 : p >= 255.0f ? 255 : static_cast<uint8_t>(std::trunc(p));
        ASSERT_EQ(static_cast<uint8_t>(rows[y][x]), want) << "x " << x << " y " << y << " v " << v;
      }
      EXPECT_EQ(rows[y].substr(37), std::string(3, '\0'));  // padding
    }
  }
  EXPECT_GE(scratch.capacity, 40u);
}

TEST(QVImgBmpTest, FloatGreyGetsThePaletteAndFloatBottomUpFlagFlips) {
  SQVImgBuffer b;
  MakeBuffer(b, 2, 2, kQVImgFloatGray);
  SetFloats(b, {0.0f, 0.2f, 0.6f, 1.0f});
  int rc = 0;
  const std::string bytes = WriteToString(b, 0, nullptr, 0, 1, 0, 0, &rc);
  ASSERT_EQ(rc, 1);
  EXPECT_EQ(U32At(bytes, 10), 1078u);
  EXPECT_EQ(I32At(bytes, 22), 2);
  EXPECT_EQ(U16At(bytes, 28), 8);
  // Bottom row first.
  EXPECT_EQ(bytes.substr(1078), std::string("\x99\xFF\x00\x00\x00\x33\x00\x00", 8));
}

TEST(QVImgBmpTest, TypesWithoutAnEightBitFormOrCodeAreRefused) {
  for (uint32_t type : {kQVImgFloatRG, kQVImgHalfBGR, kQVImgHalfBGRA, kQVImgHalfGray, kQVImgI16Gray}) {
    SQVImgBuffer b;
    MakeBuffer(b, 2, 2, type);
    int rc = 0;
    WriteToString(b, 0, nullptr, 0, 0, 0, 0, &rc);
    EXPECT_EQ(rc, -1) << "type " << type;
  }
  SQVImgBuffer b;
  MakeBuffer(b, 2, 2, kQVImgGray);
  int rc = 0;
  WriteToString(b, 1, nullptr, 0, 0, 0, 0, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(b.WriteBmp(nullptr, 0, nullptr, 0, 0, 0, 0), 0);
}

TEST(QVImgBmpTest, SixteenBitFilesCarryTheirColourMasks) {
  struct Case {
    uint32_t type;
    uint32_t masks[3];
  };
  const Case cases[] = {{kQVImgRgb555, {0x7C00, 0x03E0, 0x001F}}, {kQVImgRgb565, {0xF800, 0x07E0, 0x001F}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    SQVImgBuffer b;
    MakeBuffer(b, 3, 2, c.type);
    int rc = 0;
    const std::string bytes = WriteToString(b, 0, nullptr, 0, 0, 0, 0, &rc);
    ASSERT_EQ(rc, 1);
    EXPECT_EQ(U32At(bytes, 10), 66u);
    EXPECT_EQ(U32At(bytes, 2), 66u + 16u);
    EXPECT_EQ(U32At(bytes, 30), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(U32At(bytes, 54 + 4 * k), c.masks[k]);
  }
}

// Writes the buffer with SaveBmp (optionally bottom-up) and loads it back.
void RoundTrip(const SQVImgBuffer& b, int bottomUp, SQVImgBuffer& back) {
  ScopedTempFolder tmp;
  const fs::path path = tmp.Path() / "frame.bmp";
  ASSERT_EQ(b.SaveBmp(path.c_str(), 0, 0, bottomUp), 1);
  ASSERT_EQ(back.LoadBmp(path.c_str()), 1);
}

TEST(QVImgBmpTest, EveryWritableTypeReadsBackTopDown) {
  const uint32_t types[] = {kQVImgBGR, kQVImgBGRA, kQVImgGray, kQVImgRgb555, kQVImgRgb565,
                            kQVImgUYVY, kQVImgYUY2, kQVImgGeneric};
  std::mt19937 rng(3);
  for (uint32_t type : types) {
    for (uint32_t orientate : {0u, 1u}) {
      for (int bottomUp : {0, 1}) {
        const int32_t w = 1 + static_cast<int32_t>(rng() % 9);
        const int32_t h = 1 + static_cast<int32_t>(rng() % 5);
        SCOPED_TRACE(testing::Message() << "type " << type << " " << w << " x " << h << " orientation "
                                        << orientate << " flag " << bottomUp);
        SQVImgBuffer b;
        MakeBuffer(b, w, h, type, orientate);
        FillRandomBytes(b, rng());
        SQVImgBuffer back;
        RoundTrip(b, bottomUp, back);
        ASSERT_EQ(back.fmt.tImage, type);
        ASSERT_EQ(back.fmt.Width, w);
        ASSERT_EQ(back.fmt.Height, h);
        EXPECT_EQ(back.fmt.tOrientate, 0u);
        ASSERT_EQ(back.frames.count, 1u);
        EXPECT_EQ(back.frames[0]->tFill, 1);
        for (int32_t r = 0; r < h; ++r) {
          // A bottom-up frame comes back upright.
          const uint32_t from = orientate == 1 ? static_cast<uint32_t>(h - 1 - r) : static_cast<uint32_t>(r);
          ASSERT_EQ(FrameRow(back, static_cast<uint32_t>(r)), FrameRow(b, from)) << "row " << r;
        }
      }
    }
  }
}

TEST(QVImgBmpTest, FloatAndDoubleFramesReadBackAsTheirEightBitTypes) {
  const uint32_t types[] = {kQVImgFloatBGR, kQVImgFloatBGRA, kQVImgFloatGray,
                            kQVImgDoubleBGR, kQVImgDoubleBGRA, kQVImgDoubleGray};
  std::mt19937 rng(5);
  for (uint32_t type : types) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    SQVImgBuffer b;
    MakeBuffer(b, 5, 3, type);
    const uint32_t samples = static_cast<uint32_t>(b.fmt.ChnPerPx * 5 * 3);
    std::vector<uint8_t> want(samples);
    for (uint32_t i = 0; i < samples; ++i) {
      want[i] = static_cast<uint8_t>(rng());
      // Exactly b / 255 lands on b again.
      if (b.fmt.tChannel == kQVChnF32) {
        const float v = (static_cast<float>(want[i]) + 0.5f) / 255.0f;
        std::memcpy(b.frames[0]->pData + 4 * i, &v, 4);
      } else {
        const double v = (want[i] + 0.5) / 255.0;
        std::memcpy(b.frames[0]->pData + 8 * i, &v, 8);
      }
    }
    SQVImgBuffer back;
    RoundTrip(b, 0, back);
    ASSERT_EQ(back.fmt.tImage, QVImgTypeTo8BitType(type));
    const uint32_t rowSamples = static_cast<uint32_t>(b.fmt.ChnPerPx * 5);
    for (uint32_t r = 0; r < 3; ++r) {
      EXPECT_EQ(0, std::memcmp(back.frames[0]->ppRows[r], want.data() + r * rowSamples, rowSamples)) << r;
    }
  }
}

TEST(QVImgBmpTest, OpenCvReadsOurFilesAsWritten) {
  ScopedTempFolder tmp;
  struct Case {
    uint32_t type;
    int cvType;
  };
  // OpenCV reads an uncompressed 32-bit file as colour without alpha: the
  // colour bytes must be ours.
  const Case cases[] = {{kQVImgBGR, CV_8UC3}, {kQVImgBGRA, CV_8UC3}, {kQVImgGray, CV_8UC1}};
  for (const Case& c : cases) {
    for (uint32_t orientate : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " orientation " << orientate);
      SQVImgBuffer b;
      MakeBuffer(b, 7, 5, c.type, orientate);
      FillRandomBytes(b, 100 + c.type);
      const fs::path path = tmp.Path() / "cv.bmp";
      ASSERT_EQ(b.SaveBmp(path.c_str(), 0, 0, 0), 1);
      const cv::Mat image = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
      ASSERT_FALSE(image.empty());
      ASSERT_EQ(image.type(), c.cvType);
      ASSERT_EQ(image.cols, 7);
      ASSERT_EQ(image.rows, 5);
      const int channels = image.channels();
      for (int y = 0; y < 5; ++y) {
        const uint8_t* ours = b.frames[0]->ppRows[orientate == 1 ? 4 - y : y];
        for (int x = 0; x < 7; ++x) {
          for (int k = 0; k < channels; ++k) {
            ASSERT_EQ(image.ptr(y)[x * channels + k], ours[x * b.fmt.ChnPerPx + k]) << x << ", " << y;
          }
        }
      }
    }
  }
  // 16-bit files: OpenCV reads them by their masks; a pure green pixel must
  // come out green.
  for (uint32_t type : {kQVImgRgb555, kQVImgRgb565}) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    SQVImgBuffer b;
    MakeBuffer(b, 2, 1, type);
    const uint16_t green = type == kQVImgRgb555 ? 0x03E0 : 0x07E0;
    std::memcpy(b.frames[0]->pData, &green, 2);
    const fs::path path = tmp.Path() / "sixteen.bmp";
    ASSERT_EQ(b.SaveBmp(path.c_str(), 0, 0, 0), 1);
    const cv::Mat image = cv::imread(path.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(image.cols, 2);
    const cv::Vec3b px = image.at<cv::Vec3b>(0, 0);
    EXPECT_EQ(px[0], 0);
    EXPECT_GE(px[1], 248);
    EXPECT_EQ(px[2], 0);
  }
}

// A valid 24-bit bottom-up file of 2 x 2 pixels, as another writer makes it.
std::string BottomUp24BitFile() {
  std::string f(54 + 16, '\0');
  f[0] = 'B';
  f[1] = 'M';
  PutU32(f, 2, 70);
  PutU32(f, 10, 54);
  PutU32(f, 14, 40);
  PutU32(f, 18, 2);
  PutU32(f, 22, 2);
  f[26] = 1;
  f[28] = 24;
  PutU32(f, 34, 16);
  // Stored first: the bottom row (1, 2, 3 | 4, 5, 6), then the top row.
  const char rows[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  std::memcpy(f.data() + 54, rows, 16);
  return f;
}

TEST(QVImgBmpTest, LoadsABottomUpFileUpright) {
  ScopedTempFolder tmp;
  const fs::path path = tmp.Path() / "other.bmp";
  WriteBytes(path, BottomUp24BitFile());
  SQVImgBuffer b;
  ASSERT_EQ(b.LoadBmp(path.c_str()), 1);
  EXPECT_EQ(b.fmt.tImage, kQVImgBGR);
  EXPECT_EQ(b.fmt.tOrientate, 0u);
  EXPECT_EQ(b.fmt.tDesired, 1);
  EXPECT_EQ(FrameRow(b, 0), std::string("\x07\x08\x09\x0A\x0B\x0C\x00\x00", 8));
  EXPECT_EQ(FrameRow(b, 1), std::string("\x01\x02\x03\x04\x05\x06\x00\x00", 8));
}

TEST(QVImgBmpTest, BrokenFilesAreRefusedWithinTheirSize) {
  struct Case {
    const char* what;
    void (*spoil)(std::string&);
  };
  const Case cases[] = {
      {"not BM", [](std::string& f) { f[0] = 'X'; }},
      {"data offset 53", [](std::string& f) { PutU32(f, 10, 53); }},
      {"data offset at the declared size", [](std::string& f) { PutU32(f, 10, 70); }},
      {"data offset beyond the file", [](std::string& f) {
         PutU32(f, 2, 0xFFFFFFFF);
         PutU32(f, 10, 1000);
       }},
      {"info header of 108 bytes", [](std::string& f) { PutU32(f, 14, 108); }},
      {"4-bit pixels", [](std::string& f) { f[28] = 4; }},
      {"width beyond the file", [](std::string& f) { PutU32(f, 18, 1000000); }},
      {"height beyond the file", [](std::string& f) { PutU32(f, 22, 0x7FFFFFFF); }},
      {"frame beyond 2^31 bytes", [](std::string& f) {
         PutU32(f, 18, 0x40000000);
         PutU32(f, 22, 4);
       }},
      {"negative width", [](std::string& f) { PutU32(f, 18, static_cast<uint32_t>(-2)); }},
      {"image size beyond the file", [](std::string& f) { PutU32(f, 34, 17); }},
      {"truncated rows", [](std::string& f) { f.resize(f.size() - 1); }},
      {"truncated header", [](std::string& f) { f.resize(40); }},
      {"unknown 16-bit masks",
       [](std::string& f) {
         f[28] = 16;
         PutU32(f, 30, 3);
         PutU32(f, 10, 66);
         PutU32(f, 2, 0xFFFF);
         f.insert(54, std::string("\x00\x0F\x00\x00\xF0\x00\x00\x00\x0F\x00\x00\x00", 12));
       }},
  };
  ScopedTempFolder tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = BottomUp24BitFile();
    c.spoil(file);
    const fs::path path = tmp.Path() / "broken.bmp";
    WriteBytes(path, file);
    SQVImgBuffer b;
    MakeBuffer(b, 4, 4, kQVImgGray);
    // Every refusal comes before the buffer is rebuilt: it stays as it was.
    EXPECT_EQ(b.LoadBmp(path.c_str()), -1);
    EXPECT_EQ(b.fmt.Width, 4);
    EXPECT_EQ(b.frames.count, 1u);
    SQVImgBuffer fresh;
    EXPECT_EQ(fresh.LoadBmp(path.c_str()), -1);
    EXPECT_EQ(fresh.frames.count, 0u);
    EXPECT_EQ(fresh.fmt.Width, 0);
  }
  SQVImgBuffer b;
  EXPECT_EQ(b.LoadBmp(""), 0);
  EXPECT_EQ(b.LoadBmp(nullptr), 0);
  EXPECT_EQ(b.LoadBmp((tmp.Path() / "missing.bmp").c_str()), -1);
  EXPECT_EQ(b.LoadBmp(tmp.Path().c_str()), -1);  // a folder
}

TEST(QVImgBmpTest, SixteenBitFileWithoutMasksLoadsAsRgb565) {
  ScopedTempFolder tmp;
  // Without masks (plain 16-bit) a file loads as 5-6-5.
  std::string plain = BottomUp24BitFile();
  plain[28] = 16;
  PutU32(plain, 34, 8);
  const fs::path path = tmp.Path() / "plain16.bmp";
  WriteBytes(path, plain);
  SQVImgBuffer b;
  ASSERT_EQ(b.LoadBmp(path.c_str()), 1);
  EXPECT_EQ(b.fmt.tImage, kQVImgRgb565);
}

TEST(QVImgBmpTest, EightBitPaletteIsSkippedAndTheFileLoadsAsGrey) {
  ScopedTempFolder tmp;
  SQVImgBuffer b;
  MakeBuffer(b, 3, 2, kQVImgGray);
  FillRandomBytes(b, 9);
  const fs::path path = tmp.Path() / "indexed.bmp";
  ASSERT_EQ(b.SaveBmp(path.c_str(), 0, 0, 0), 1);
  // Make the palette a colour one: the indices still load as they are.
  std::string bytes = ReadBytes(path);
  for (uint32_t i = 0; i < 256; ++i) PutU32(bytes, 54 + 4 * i, 0x00FF0000u | i);
  WriteBytes(path, bytes);
  SQVImgBuffer back;
  ASSERT_EQ(back.LoadBmp(path.c_str()), 1);
  EXPECT_EQ(back.fmt.tImage, kQVImgGray);
  EXPECT_EQ(FrameRow(back, 0), FrameRow(b, 0));
  EXPECT_EQ(FrameRow(back, 1), FrameRow(b, 1));
}

TEST(QVImgBmpTest, SaveRefusesBadIndexAndKeepsTheOldFileOnFailure) {
  ScopedTempFolder tmp;
  SQVImgBuffer b;
  MakeBuffer(b, 2, 2, kQVImgGray);
  const fs::path path = tmp.Path() / "kept.bmp";
  for (int32_t index : {-1, 1}) {
    EXPECT_EQ(b.SaveBmp(path.c_str(), index, 0, 0), 0) << index;
    EXPECT_FALSE(fs::exists(path));
  }
  EXPECT_EQ(b.SaveBmp("", 0, 0, 0), 0);
  EXPECT_EQ(b.SaveBmp((tmp.Path() / "no/such/folder/x.bmp").c_str(), 0, 0, 0), -1);

  WriteBytes(path, "previous");
  SQVImgBuffer half;
  MakeBuffer(half, 2, 2, kQVImgHalfGray);
  EXPECT_EQ(half.SaveBmp(path.c_str(), 0, 0, 0), -1);
  EXPECT_EQ(ReadBytes(path), "previous");
  {
    // A real short write on the way.
    platform::testsupport::ScopedFileSizeLimit limit(100);
    SQVImgBuffer big;
    MakeBuffer(big, 64, 64, kQVImgBGR);
    EXPECT_EQ(big.SaveBmp(path.c_str(), 0, 0, 0), -1);
  }
  EXPECT_EQ(ReadBytes(path), "previous");
}

TEST(QVImgBmpTest, DibBlockAndBmpFileShareTheHeaderReader) {
  // The info header and pixels of a written file are a device-independent
  // bitmap in memory.
  SQVImgBuffer b;
  MakeBuffer(b, 3, 2, kQVImgGray);
  FillRandomBytes(b, 21);
  int rc = 0;
  const std::string bytes = WriteToString(b, 0, nullptr, 0, 0, 0, 0, &rc);
  ASSERT_EQ(rc, 1);
  CQVByteReader cursor(bytes.data() + 14, bytes.size() - 14);
  SQVImgBuffer dib;
  ASSERT_EQ(dib.ReadDibBlock(cursor), 1);
  EXPECT_EQ(cursor.Remaining(), 0u);
  EXPECT_EQ(FrameRow(dib, 0), FrameRow(b, 0));

  platform::BITMAPINFOHEADER header{};
  SQVImgFormat format;
  CQVByteReader shortCursor(bytes.data() + 14, 39);
  EXPECT_EQ(QVReadBitmapInfo(shortCursor, &header, &format), 0);
  EXPECT_EQ(shortCursor.Remaining(), 39u);
  CQVByteReader full(bytes.data() + 14, 40);
  ASSERT_EQ(QVReadBitmapInfo(full, &header, &format), 1);
  EXPECT_EQ(full.Remaining(), 0u);
  EXPECT_EQ(header.biHeight, -2);
  EXPECT_EQ(format.tImage, kQVImgGray);
  EXPECT_EQ(format.tDesired, 1);
}

}  // namespace
