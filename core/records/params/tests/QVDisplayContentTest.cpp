#include "core/records/params/QVDisplayContent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// A content image of one frame with a recognisable pattern.
void MakeImage(SQVImgBuffer& image, int32_t width, int32_t height, uint32_t type, uint8_t seed) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(width, height, type, nullptr, 1, 0, 0, 0), 1);
  ASSERT_EQ(image.Create(&f, 1), 1);
  SQVImgFrame& frame = *image.frames[0];
  for (uint32_t i = 0; i < frame.qBytes; ++i) frame.pData[i] = static_cast<uint8_t>(i * 7 + seed);
  frame.tFill = 1;
  frame.iFrameNo = 42;
}

// Content with image, a 3 x 4 grid and a mask with a bitmap and definition.
void MakeFull(SQVDisplayContent& c) {
  c.Init();
  c.tKind = kQVContentOwnImage;
  c.fParts = kQVContentPartGrid | kQVContentPartMask;
  c.fStateEx = 0x30;
  c.vDisplayParam[3] = 0.25f;
  c.iAgentState[0] = 1;
  c.fScale = 2.0f;
  c.blendParam.bAvailable = 1;
  MakeImage(c.image, 17, 9, kQVImgBGRA, 3);
  ASSERT_EQ(c.warpGrid.MakeDefault(1.5f, 2, 1, 3, 4), 1);
  c.warpGrid.points[5].Texture.X = 0.3f;
  ASSERT_EQ(c.mask.Create(64, 32, 1), 1);
  const char def[] = "<MaskStack/>";
  ASSERT_EQ(c.mask.SetMaskDefFromText(def, sizeof def - 1), 1);
}

std::vector<uint8_t> Write(const SQVDisplayContent& c, int32_t expect = 1) {
  std::vector<uint8_t> bytes(c.BinarySize() + 64, 0xEE);
  CQVByteWriter w(bytes.data(), bytes.size());
  EXPECT_EQ(c.WriteBinary(w), expect);
  bytes.resize(static_cast<size_t>(w.Cursor() - bytes.data()));
  return bytes;
}

bool SamePlain(const SQVDisplayContentPlain& a, const SQVDisplayContentPlain& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameFrames(const SQVImgBuffer& a, const SQVImgBuffer& b) {
  if (std::memcmp(&a.fmt, &b.fmt, sizeof a.fmt) != 0 || a.frames.count != b.frames.count) return false;
  for (uint64_t i = 0; i < a.frames.count; ++i) {
    const SQVImgFrame* x = a.frames[i];
    const SQVImgFrame* y = b.frames[i];
    if ((x == nullptr) != (y == nullptr)) return false;
    if (x != nullptr && (x->qBytes != y->qBytes || std::memcmp(x->pData, y->pData, x->qBytes) != 0 ||
                         x->tFill != y->tFill || x->iFrameNo != y->iFrameNo)) {
      return false;
    }
  }
  return true;
}

bool SameGrid(const SQVWarpGrid& a, const SQVWarpGrid& b) {
  return std::memcmp(static_cast<const SQVWarpGridPlain*>(&a), static_cast<const SQVWarpGridPlain*>(&b),
                     sizeof(SQVWarpGridPlain)) == 0 &&
         a.points.count == b.points.count &&
         std::memcmp(a.points.buffer, b.points.buffer, a.points.count * sizeof(SQVVCPoint)) == 0;
}

TEST(QVDisplayContentTest, DefaultsOfTheRecord) {
  SQVDisplayContent c;
  EXPECT_EQ(c.fState, 7u);
  EXPECT_EQ(c.tKind, 0);
  for (int i = 0; i < kQVDisplayParamCount; ++i) {
    EXPECT_EQ(c.vDisplayParam[i], i == 4 || i == 9 || i == 10 ? 0.0f : 1.0f) << i;
  }
  EXPECT_EQ(c.fScale, 1.0f);
  EXPECT_EQ(c.fFactor[0], 1.0f);
  EXPECT_EQ(c.fFactor[1], 1.0f);
  SQVBlendParam blend;
  blend.SetDefaults();
  EXPECT_EQ(std::memcmp(&c.blendParam, &blend, sizeof blend), 0);
  EXPECT_EQ(c.qPlainSize, 360u);
  EXPECT_EQ(c.image.iCurrent, -1);
  EXPECT_EQ(c.warpGrid.points.count, 0u);
}

TEST(QVDisplayContentTest, AFreshRecordWritesItsPlainPartOnly) {
  SQVDisplayContent c;
  const std::vector<uint8_t> bytes = Write(c);
  ASSERT_EQ(bytes.size(), 360u);
  EXPECT_EQ(c.BinarySize(), 360u);
  EXPECT_EQ(std::memcmp(bytes.data(), static_cast<const SQVDisplayContentPlain*>(&c), 360), 0);

  // A buffer of 359 bytes is too short; an empty one is unusable.
  std::vector<uint8_t> small(359);
  CQVByteWriter w(small.data(), small.size());
  EXPECT_EQ(c.WriteBinary(w), -1);
  EXPECT_EQ(w.Cursor(), small.data());
  CQVByteWriter none;
  EXPECT_EQ(c.WriteBinary(none), 0);
}

TEST(QVDisplayContentTest, ReadingTooFewBytesGivesAClearedRecord) {
  SQVDisplayContent c;
  MakeFull(c);
  c.fState = 0;
  SQVDisplayContent source;
  const std::vector<uint8_t> bytes = Write(source);
  CQVByteReader r(bytes.data(), 359);
  EXPECT_EQ(c.ReadBinary(r), -1);
  SQVDisplayContent fresh;
  EXPECT_TRUE(SamePlain(c, fresh));
  EXPECT_EQ(c.warpGrid.points.count, 0u);
  CQVByteReader none;
  EXPECT_EQ(c.ReadBinary(none), 0);
}

TEST(QVDisplayContentTest, EveryPartRoundTripsAndBinarySizeIsWhatIsWritten) {
  struct Case {
    uint32_t state;
    int32_t kind;
    uint32_t parts;
  } cases[] = {
      {7, kQVContentOwnImage, kQVContentPartGrid | kQVContentPartMask},
      {7, kQVContentOwnImageAlt, 0x2 | kQVContentPartImageAgain},
      {kQVContentPresent, kQVContentOwnImage, 0xFF},
      {kQVContentCorrections, 0, 0x4 | kQVContentPartMask | kQVContentPartImageAgain},
      {7, 3, 0x100 | kQVContentPartMask},  // only the low byte of fParts counts
      {0, kQVContentOwnImage, 0xFF},
  };
  for (const Case& k : cases) {
    SQVDisplayContent c;
    MakeFull(c);
    c.fState = k.state;
    c.tKind = k.kind;
    c.fParts = k.parts;
    const std::vector<uint8_t> bytes = Write(c);
    EXPECT_EQ(bytes.size(), c.BinarySize()) << k.state << " " << k.kind << " " << k.parts;

    SQVDisplayContent back;
    CQVByteReader r(bytes.data(), bytes.size());
    ASSERT_EQ(back.ReadBinary(r), 1);
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_TRUE(SamePlain(back, c));
    const bool image = ((k.state & 1) != 0 && (k.kind == 1 || k.kind == 4)) ||
                       ((k.state & 4) != 0 && (k.parts & 8) != 0);
    EXPECT_EQ(SameFrames(back.image, c.image), image);
    const bool grid = (k.state & 4) != 0 && (k.parts & 6) != 0;
    EXPECT_EQ(SameGrid(back.warpGrid, c.warpGrid), grid);
    const bool mask = (k.state & 4) != 0 && (k.parts & 0x40) != 0;
    EXPECT_EQ(back.mask.HasBitmap(), mask ? 1 : 0);
    if (mask) {
      EXPECT_TRUE(SameFrames(back.mask.MaskBmp, c.mask.MaskBmp));
      EXPECT_EQ(back.mask.MaskDef.count, c.mask.MaskDef.count);
    }
  }
}

TEST(QVDisplayContentTest, PointersNeverGoOnTheWireNorComeFromIt) {
  SQVDisplayContent c;
  SQVImgFormat format;
  SQVImgFrame frame;
  c.pExtFormat = &format;  // invalid format: not streamed
  c.pExtFrame = &frame;
  c.tKind = kQVContentExternalFrame;
  c.qTrailing = 0x1122334455667788u;
  std::vector<uint8_t> bytes = Write(c);
  ASSERT_EQ(bytes.size(), 360u);
  uint64_t slot[3];
  std::memcpy(&slot[0], bytes.data() + 176, 8);
  std::memcpy(&slot[1], bytes.data() + 184, 8);
  std::memcpy(&slot[2], bytes.data() + 352, 8);
  EXPECT_EQ(slot[0] | slot[1] | slot[2], 0u);
  EXPECT_EQ(bytes[4], kQVContentExternalFrame);

  // A stream from elsewhere with addresses in those slots.
  std::memset(bytes.data() + 176, 0x41, 16);
  std::memset(bytes.data() + 352, 0x42, 8);
  SQVDisplayContent back;
  CQVByteReader r(bytes.data(), bytes.size());
  ASSERT_EQ(back.ReadBinary(r), 1);
  EXPECT_EQ(back.pExtFormat, nullptr);
  EXPECT_EQ(back.pExtFrame, nullptr);
  EXPECT_EQ(back.qTrailing, 0u);
}

TEST(QVDisplayContentTest, AnExternalFrameArrivesAsAnOwnOneFrameImage) {
  SQVImgBuffer external;
  MakeImage(external, 31, 7, kQVImgBGR, 9);
  external.fmt.tDesired = 4;  // the producer's ring; one frame is sent
  SQVDisplayContent c;
  c.tKind = kQVContentExternalFrame;
  c.pExtFormat = &external.fmt;
  c.pExtFrame = external.frames[0];
  c.fParts = kQVContentPartGrid;
  ASSERT_EQ(c.warpGrid.MakeDefault(1.0f, 2, 0, 2, 2), 1);

  const std::vector<uint8_t> bytes = Write(c);
  EXPECT_EQ(bytes.size(), c.BinarySize());
  EXPECT_EQ(bytes.size(), 360 + external.frames[0]->qBytes + 144 + 252 + 4 * 52);
  SQVDisplayContent back;
  CQVByteReader r(bytes.data(), bytes.size());
  ASSERT_EQ(back.ReadBinary(r), 1);
  EXPECT_EQ(back.tKind, kQVContentOwnImage);
  ASSERT_EQ(back.image.frames.count, 1u);
  EXPECT_EQ(back.image.fmt.tDesired, 1);
  EXPECT_EQ(back.image.fmt.Width, 31);
  const SQVImgFrame& got = *back.image.frames[0];
  ASSERT_EQ(got.qBytes, external.frames[0]->qBytes);
  EXPECT_EQ(std::memcmp(got.pData, external.frames[0]->pData, got.qBytes), 0);
  EXPECT_EQ(got.tFill, 1);
  EXPECT_EQ(got.iFrameNo, 42);
  EXPECT_TRUE(SameGrid(back.warpGrid, c.warpGrid));
  // The sender's record is left as it was.
  EXPECT_EQ(c.tKind, kQVContentExternalFrame);
}

TEST(QVDisplayContentTest, AnExternalFrameThatIsNotOneFrameOfItsFormatFails) {
  SQVImgBuffer external;
  MakeImage(external, 16, 4, kQVImgBGR, 1);
  SQVImgFrame wrong;
  ASSERT_EQ(wrong.Alloc(external.frames[0]->qBytes - 1, 4, 1), 1);
  SQVImgFormat inconsistent = external.fmt;
  inconsistent.BytPerLn += 4;
  struct Case {
    const SQVImgFormat* format;
    const SQVImgFrame* frame;
  } cases[] = {{&external.fmt, &wrong}, {&inconsistent, external.frames[0]}};
  for (const Case& k : cases) {
    SQVDisplayContent c;
    c.tKind = kQVContentExternalFrame;
    c.pExtFormat = k.format;
    c.pExtFrame = k.frame;
    std::vector<uint8_t> bytes(4096);
    CQVByteWriter w(bytes.data(), bytes.size());
    EXPECT_EQ(c.WriteBinary(w), -1);
    EXPECT_EQ(w.Cursor(), bytes.data() + 360);  // after the plain part
  }
  // A buffer that holds the plain part but not the frame.
  SQVDisplayContent c;
  c.tKind = kQVContentExternalFrame;
  c.pExtFormat = &external.fmt;
  c.pExtFrame = external.frames[0];
  std::vector<uint8_t> bytes(c.BinarySize() - 1);
  CQVByteWriter w(bytes.data(), bytes.size());
  EXPECT_EQ(c.WriteBinary(w), -1);
  wrong.Release();  // a bare frame owns no destructor
}

TEST(QVDisplayContentTest, ShortOrDamagedStreamsResetTheRecord) {
  SQVDisplayContent c;
  MakeFull(c);
  const std::vector<uint8_t> bytes = Write(c);
  // Every cut, and bytes flipped at random, read back as a whole record or
  // fail with a reset one; never past the buffer.
  for (size_t cut = 360; cut < bytes.size(); cut += 37) {
    SQVDisplayContent back;
    CQVByteReader r(bytes.data(), cut);
    EXPECT_EQ(back.ReadBinary(r), -1) << cut;
    EXPECT_EQ(back.image.frames.count, 0u);
    EXPECT_EQ(back.warpGrid.points.count, 0u);
    EXPECT_EQ(back.mask.HasBitmap(), 0);
    EXPECT_EQ(back.fParts, 0u);
  }
  std::mt19937 random(1234);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> damaged = bytes;
    for (int i = 0; i < 4; ++i) damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
    SQVDisplayContent back;
    CQVByteReader r(damaged.data(), damaged.size());
    const int32_t result = back.ReadBinary(r);
    EXPECT_TRUE(result == 1 || result == -1);
    if (result == 1) {
      EXPECT_LE(back.BinarySize(), damaged.size() + 0u);
    }
  }
}

TEST(QVDisplayContentTest, CopyClearResetAndRelease) {
  SQVDisplayContent source;
  MakeFull(source);
  SQVDisplayContent c;
  SQVDisplayContent* link = &source;
  c.next = link;
  ASSERT_EQ(c.CopyFrom(source), 1);
  EXPECT_TRUE(SamePlain(c, source));
  EXPECT_TRUE(SameFrames(c.image, source.image));
  EXPECT_NE(c.image.frames[0]->pData, source.image.frames[0]->pData);
  EXPECT_TRUE(SameGrid(c.warpGrid, source.warpGrid));
  EXPECT_TRUE(SameFrames(c.mask.MaskBmp, source.mask.MaskBmp));
  EXPECT_EQ(c.next, link);

  // Clear keeps the memory of the image, the grid and the mask bitmap.
  c.image.fmt.tContent = 5;
  c.mask.fMaskChanged = 3;
  const SQVVCPoint* points = c.warpGrid.points.buffer;
  c.Clear();
  SQVDisplayContent fresh;
  EXPECT_TRUE(SamePlain(c, fresh));
  EXPECT_EQ(c.image.fmt.tContent, 0u);
  EXPECT_EQ(c.image.frames.count, 1u);
  EXPECT_EQ(c.warpGrid.points.count, 0u);
  EXPECT_EQ(c.warpGrid.points.buffer, points);
  EXPECT_EQ(c.warpGrid.tPtTopo, fresh.warpGrid.tPtTopo);
  EXPECT_EQ(c.mask.fMaskChanged, 0u);
  EXPECT_EQ(c.mask.HasBitmap(), 1);

  ASSERT_EQ(c.CopyFrom(source), 1);
  c.Reset();
  EXPECT_TRUE(SamePlain(c, fresh));
  EXPECT_EQ(c.image.frames.count, 0u);
  EXPECT_EQ(c.image.iCurrent, -1);
  EXPECT_EQ(c.warpGrid.points.buffer, nullptr);
  EXPECT_EQ(c.mask.HasBitmap(), 0);

  ASSERT_EQ(c.CopyFrom(source), 1);
  c.Release();
  EXPECT_EQ(c.tKind, kQVContentOwnImage);  // the plain part stays
  EXPECT_EQ(c.image.frames.buffer, nullptr);
  EXPECT_EQ(c.warpGrid.points.buffer, nullptr);
  EXPECT_EQ(c.mask.MaskBmp.frames.buffer, nullptr);

  // A null source clears.
  ASSERT_EQ(c.CopyFrom(source), 1);
  EXPECT_EQ(c.CopyFromOrClear(nullptr), 1);
  EXPECT_TRUE(SamePlain(c, fresh));
  EXPECT_EQ(c.warpGrid.points.count, 0u);
  EXPECT_EQ(c.CopyFromOrClear(&source), 1);
  EXPECT_TRUE(SamePlain(c, source));

  EXPECT_EQ(c.Init(), &c);
  EXPECT_EQ(c.next, nullptr);
  EXPECT_EQ(c.image.frames.count, 0u);
}

}  // namespace
