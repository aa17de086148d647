#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/runtime/base/QVByteCursor.h"

namespace {

// A float map whose pixel (x, y) holds (x, y, frame).
void MakeMap(SQVImgBuffer& b, int32_t w, int32_t h, int32_t frames) {
  ASSERT_EQ(b.Prepare(w, h, kQVImgFloatBGR, frames, 1), 1);
  for (int32_t f = 0; f < frames; ++f) {
    float* px = reinterpret_cast<float*>(b.GetFrame(f)->pData);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x, px += 3) {
        px[0] = static_cast<float>(x);
        px[1] = static_cast<float>(y);
        px[2] = static_cast<float>(f);
      }
    }
    b.GetFrame(f)->tFill = 1;
    b.GetFrame(f)->iFrameNo = 40 + f;
  }
}

TEST(ImgDownScale, ReducesByTheIntegerFactorOfTheShorterSide) {
  struct Case {
    const char* name;
    int32_t w, h, minW, minH;
    int32_t outW, outH, factor;
  };
  const Case cases[] = {
      {"landscape by the height", 1920, 1200, 400, 300, 480, 300, 4},
      {"portrait by the width", 1200, 1920, 400, 300, 400, 640, 3},
      {"minimums 0 read as 400 x 300", 1300, 900, 0, -5, 433, 300, 3},
      {"factor 1: nothing to do", 500, 400, 400, 300, 500, 400, 1},
      {"factor 2 with a remainder", 25, 41, 10, 10, 12, 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVImgBuffer b;
    MakeMap(b, c.w, c.h, 2);
    ASSERT_EQ(b.DownScale(c.minW, c.minH), 1);
    EXPECT_EQ(b.fmt.Width, c.outW);
    EXPECT_EQ(b.fmt.Height, c.outH);
    EXPECT_EQ(b.fmt.tDesired, 2);
    ASSERT_EQ(b.frames.count, 2u);
    EXPECT_EQ(b.IsValid(), 1);
    // Pixel (x, y) of the result is pixel (f x, f y) of the original.
    const float* last = reinterpret_cast<const float*>(b.GetFrame(1)->pData) +
                        3 * (static_cast<size_t>(c.outH - 1) * c.outW + (c.outW - 1));
    EXPECT_EQ(last[0], static_cast<float>((c.outW - 1) * c.factor));
    EXPECT_EQ(last[1], static_cast<float>((c.outH - 1) * c.factor));
    EXPECT_EQ(last[2], 1.0f);
    // Fill states and frame numbers survive (the maps are told apart by
    // their numbers).
    for (int32_t f = 0; f < 2; ++f) {
      EXPECT_EQ(b.GetFrame(f)->tFill, 1);
      EXPECT_EQ(b.GetFrame(f)->iFrameNo, 40 + f);
    }
  }
}

TEST(ImgDownScale, RecordTypesStayAndAnEmptyBufferIsRefused) {
  for (uint32_t type : {kQVImgGeneric, kQVImgVCPoint, kQVImgTile}) {
    SQVImgBuffer b;  // records have no pixel size: only the format matters here
    b.fmt.Width = 2000;
    b.fmt.Height = 1600;
    b.fmt.tImage = type;
    EXPECT_EQ(b.DownScale(400, 300), 1) << type;
    EXPECT_EQ(b.fmt.Width, 2000) << type;
  }
  SQVImgBuffer empty;
  EXPECT_EQ(empty.DownScale(400, 300), 0);
}

TEST(ImgStreamNames, BufferAndFileFormsAreTheRawBlock) {
  SQVImgBuffer b;
  MakeMap(b, 7, 5, 3);
  SQVImgFrame::Delete(b.frames[1]);  // an empty slot
  b.frames[1] = nullptr;
  const uint64_t size = b.BinarySize();
  EXPECT_EQ(size, 132u + 2u * (12u + 7u * 5u * 12u) + 4u);
  EXPECT_EQ(size, b.RawBlockSize());

  std::vector<uint8_t> bytes(size);
  CQVByteWriter writer(bytes.data(), bytes.size());
  ASSERT_EQ(b.WriteBinary(writer), 1);
  EXPECT_EQ(writer.Remaining(), 0u);
  SQVImgBuffer fromBuffer;
  CQVByteReader reader(bytes.data(), bytes.size());
  ASSERT_EQ(fromBuffer.ReadBinary(reader), 1);
  CQVByteReader shortReader(bytes.data(), bytes.size() - 1);
  SQVImgBuffer cut;
  EXPECT_EQ(cut.ReadBinary(shortReader), -1);

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(b.WriteFile(file), 1);
  EXPECT_EQ(static_cast<uint64_t>(std::ftell(file)), size);
  std::rewind(file);
  SQVImgBuffer fromFile;
  EXPECT_EQ(fromFile.ReadFile(file), 1);
  std::fclose(file);

  for (const SQVImgBuffer* back : {&fromBuffer, &fromFile}) {
    EXPECT_EQ(std::memcmp(&back->fmt, &b.fmt, sizeof(SQVImgFormat)), 0);
    ASSERT_EQ(back->frames.count, 3u);
    EXPECT_EQ(back->frames[1], nullptr);
    EXPECT_EQ(std::memcmp(back->frames[2]->pData, b.frames[2]->pData, b.frames[2]->qBytes), 0);
  }
}

}  // namespace
