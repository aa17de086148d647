#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "platform/testsupport/Golden.h"
#include "platform/testsupport/TempFolder.h"

namespace {

using platform::testsupport::MatchesGolden;
using platform::testsupport::ScopedTempFolder;
using platform::testsupport::SourcePath;

SQVImgFormat Format(int32_t w, int32_t h, uint32_t type, int32_t desired, const char* name = nullptr) {
  SQVImgFormat f;
  EXPECT_EQ(f.Init(w, h, type, name, desired, 0, 0, 0), 1);
  return f;
}

// The block bytes as the layout documents them, built field by field.
std::vector<uint8_t> HandBuiltBlock(const SQVImgBuffer& b) {
  std::vector<uint8_t> out;
  auto i32 = [&](int32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  const SQVImgFormat& f = b.fmt;
  for (int32_t v : {f.Width, f.Height, f.ChnPerPx, f.BitPerPx, f.BytPerBm, f.BytPerLn, f.PadPerLn}) i32(v);
  for (uint32_t v : {f.tChannel, f.tImage, f.tOrientate}) i32(static_cast<int32_t>(v));
  i32(f.tContent);
  i32(f.tDesired);
  out.insert(out.end(), f.Name, f.Name + 72);
  for (int k = 0; k < 8; ++k) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(f.TmPerBm) >> (8 * k)));
  i32(static_cast<int32_t>(b.frames.count));
  for (const SQVImgFrame* frame : b.frames) {
    i32(frame != nullptr ? 1 : 0);
    if (frame == nullptr) continue;
    out.insert(out.end(), frame->pData, frame->pData + f.BytPerBm);
    i32(frame->tFill);
    i32(frame->iFrameNo);
  }
  return out;
}

std::vector<uint8_t> WriteToMemory(const SQVImgBuffer& b) {
  std::vector<uint8_t> bytes(static_cast<size_t>(b.RawBlockSize()));
  CQVByteWriter w(bytes.data(), bytes.size());
  EXPECT_EQ(b.WriteRawBlock(w), 1);
  EXPECT_EQ(w.Remaining(), 0u);
  return bytes;
}

// Two 4 x 2 grey frames with known pixels, fill states and numbers.
void MakeSmallMask(SQVImgBuffer& b) {
  SQVImgFormat f = Format(4, 2, 2, 2, "mask");
  f.TmPerBm = 400000;
  f.tContent = 5;
  ASSERT_EQ(b.Create(&f, 1), 1);
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 8; ++k) b.frames[i]->pData[k] = static_cast<uint8_t>(16 * i + k);
    b.frames[i]->tFill = 1 - i;
    b.frames[i]->iFrameNo = 7 + i;
  }
}

void ExpectSameBuffers(const SQVImgBuffer& got, const SQVImgBuffer& want) {
  ASSERT_EQ(std::memcmp(&got.fmt, &want.fmt, sizeof got.fmt), 0) << "format";
  ASSERT_EQ(got.frames.count, want.frames.count);
  for (uint64_t i = 0; i < got.frames.count; ++i) {
    const SQVImgFrame* g = got.frames[i];
    const SQVImgFrame* w = want.frames[i];
    ASSERT_EQ(g == nullptr, w == nullptr) << "slot " << i;
    if (g == nullptr) continue;
    ASSERT_EQ(g->qBytes, w->qBytes);
    ASSERT_EQ(g->qRows, w->qRows);
    ASSERT_EQ(std::memcmp(g->pData, w->pData, g->qBytes), 0) << "pixels of slot " << i;
    EXPECT_EQ(g->tFill, w->tFill);
    EXPECT_EQ(g->iFrameNo, w->iFrameNo);
    EXPECT_EQ(g->ppRows[g->qRows - 1], g->pData + (g->qRows - 1) * (g->qBytes / g->qRows));
  }
}

TEST(QVImgRawBlockTest, TwoGreyFramesMakeTheDocumentedBlock) {
  SQVImgBuffer b;
  MakeSmallMask(b);
  EXPECT_EQ(b.RawBlockSize(), 172u);
  const std::vector<uint8_t> bytes = WriteToMemory(b);
  ASSERT_EQ(bytes.size(), 172u);
  EXPECT_EQ(bytes, HandBuiltBlock(b));
  EXPECT_TRUE(MatchesGolden(std::string(bytes.begin(), bytes.end()),
                            SourcePath("core/records/image/tests/data/mask_4x2_two_frames.raw")));

  SQVImgBuffer back;
  CQVByteReader r(bytes.data(), bytes.size());
  ASSERT_EQ(back.ReadRawBlock(r), 1);
  EXPECT_EQ(r.Remaining(), 0u);
  ExpectSameBuffers(back, b);
  EXPECT_EQ(back.iCurrent, -1);
}

TEST(QVImgRawBlockTest, EmptySlotIsAFourByteEntryAndReadsBackEmpty) {
  SQVImgBuffer b;
  MakeSmallMask(b);
  SQVImgFrame::Delete(b.frames[1]);
  b.frames[1] = nullptr;
  EXPECT_EQ(b.RawBlockSize(), 132u + 20u + 4u);
  const std::vector<uint8_t> bytes = WriteToMemory(b);
  EXPECT_EQ(bytes, HandBuiltBlock(b));
  SQVImgBuffer back;
  CQVByteReader r(bytes.data(), bytes.size());
  ASSERT_EQ(back.ReadRawBlock(r), 1);
  ASSERT_EQ(back.frames.count, 2u);
  EXPECT_EQ(back.frames[1], nullptr);
  ExpectSameBuffers(back, b);
}

TEST(QVImgRawBlockTest, InvalidStoredFormatReadsAsEmptyBufferAndConsumesTheHead) {
  SQVImgBuffer b;  // zero format: not valid, so the count is written as 0
  std::vector<uint8_t> bytes = WriteToMemory(b);
  ASSERT_EQ(bytes.size(), 132u);
  bytes.resize(200, 0xCD);  // whatever follows belongs to the next record
  SQVImgBuffer back;
  MakeSmallMask(back);
  CQVByteReader r(bytes.data(), bytes.size());
  ASSERT_EQ(back.ReadRawBlock(r), 1);
  EXPECT_EQ(r.Cursor(), bytes.data() + 132);
  EXPECT_EQ(back.frames.count, 0u);
  EXPECT_EQ(back.fmt.Width, 0);
}

TEST(QVImgRawBlockTest, StoredFrameCountOverridesAnUnmatchedTDesired) {
  struct Case {
    int32_t stored;
    int32_t frames;
    int32_t read;
  };
  const Case cases[] = {{0, 1, 0}, {1, 1, 1}, {5, 2, 2}, {2, 3, 3}};
  for (const Case& c : cases) {
    SQVImgBuffer b;
    const SQVImgFormat f = Format(4, 2, 2, c.frames);
    ASSERT_EQ(b.Create(&f, 1), 1);
    b.fmt.tDesired = c.stored;
    const std::vector<uint8_t> bytes = WriteToMemory(b);
    SQVImgBuffer back;
    CQVByteReader r(bytes.data(), bytes.size());
    ASSERT_EQ(back.ReadRawBlock(r), 1);
    EXPECT_EQ(back.fmt.tDesired, c.read) << "stored " << c.stored << " with " << c.frames << " frames";
    EXPECT_EQ(back.frames.count, static_cast<uint64_t>(c.frames));
    EXPECT_EQ(back.IsValid(), 1);
  }
}

TEST(QVImgRawBlockTest, TruncatedBlockKeepsTheFramesReadSoFar) {
  SQVImgBuffer b;
  const SQVImgFormat f = Format(4, 2, 2, 3);
  ASSERT_EQ(b.Create(&f, 1), 1);
  for (int i = 0; i < 3; ++i) b.frames[i]->iFrameNo = 30 + i;
  const std::vector<uint8_t> bytes = WriteToMemory(b);
  // The block ends inside the third frame's pixels.
  const size_t cut = 132 + 2 * 20 + 4 + 3;
  SQVImgBuffer back;
  CQVByteReader r(bytes.data(), cut);
  EXPECT_EQ(back.ReadRawBlock(r), -1);
  ASSERT_EQ(back.frames.count, 3u);
  EXPECT_EQ(back.frames[0]->iFrameNo, 30);
  EXPECT_EQ(back.frames[1]->iFrameNo, 31);
  EXPECT_EQ(back.frames[2], nullptr);
  EXPECT_EQ(back.fmt.tDesired, 3);
}

TEST(QVImgRawBlockTest, UnusableCursorsAreRefused) {
  SQVImgBuffer b;
  MakeSmallMask(b);
  CQVByteWriter none;
  EXPECT_EQ(b.WriteRawBlock(none), 0);
  uint8_t one[1];
  CQVByteWriter atEnd(one + 1, one + 1);
  EXPECT_EQ(b.WriteRawBlock(atEnd), 0);

  std::vector<uint8_t> small(150);
  CQVByteWriter w(small.data(), small.size());
  EXPECT_EQ(b.WriteRawBlock(w), -1);
  EXPECT_EQ(w.Cursor(), small.data() + 148) << "the first frame up to its fill state fits, its number does not";

  CQVByteReader empty;
  EXPECT_EQ(b.ReadRawBlock(empty), 0);
  EXPECT_EQ(b.frames.count, 2u) << "an unusable cursor leaves the buffer untouched";
  const std::vector<uint8_t> head(100);
  CQVByteReader shortHead(head.data(), head.size());
  EXPECT_EQ(b.ReadRawBlock(shortHead), -1);
  EXPECT_EQ(b.frames.count, 0u);
}

// Each usable stored type, random small sizes that exercise the padding,
// random frame counts with empty slots: what is written reads back equal,
// through memory and through a file.
TEST(QVImgRawBlockTest, EveryUsableTypeRoundTripsAtRandomSizes) {
  ScopedTempFolder folder;
  std::mt19937 rng(4711);
  int tested = 0;
  for (uint32_t type = 0; type <= kQVImgTypeMax; ++type) {
    if (QVImgTypeInfo(type)->kind != QVImgTypeKind::kStored) continue;
    for (int round = 0; round < 4; ++round) {
      const int32_t w = 1 + static_cast<int32_t>(rng() % 17);
      const int32_t h = 1 + static_cast<int32_t>(rng() % 17);
      const int32_t desired = static_cast<int32_t>(rng() % 4);
      SCOPED_TRACE(testing::Message() << "type " << type << " " << w << "x" << h << " tDesired " << desired);
      SQVImgFormat f;
      ASSERT_EQ(f.Init(w, h, type, "round trip", desired, rng(), rng() % 2, 0), 1);
      f.tContent = static_cast<int32_t>(rng() % 100);
      SQVImgBuffer b;
      ASSERT_EQ(b.Create(&f, 1), 1);
      for (uint64_t i = 0; i < b.frames.count; ++i) {
        if (b.frames.count > 1 && rng() % 3 == 0) {
          SQVImgFrame::Delete(b.frames[i]);
          b.frames[i] = nullptr;
          continue;
        }
        for (uint32_t k = 0; k < b.frames[i]->qBytes; ++k) b.frames[i]->pData[k] = static_cast<uint8_t>(rng());
        b.frames[i]->tFill = static_cast<int32_t>(rng() % 2);
        b.frames[i]->iFrameNo = static_cast<int32_t>(rng());
      }

      const std::vector<uint8_t> bytes = WriteToMemory(b);
      ASSERT_EQ(bytes, HandBuiltBlock(b));
      SQVImgBuffer fromMemory;
      CQVByteReader r(bytes.data(), bytes.size());
      ASSERT_EQ(fromMemory.ReadRawBlock(r), 1);
      ExpectSameBuffers(fromMemory, b);

      const std::string path = (folder.Path() / ("t" + std::to_string(type) + ".raw")).string();
      ASSERT_EQ(b.SaveRaw(path.c_str()), 1);
      SQVImgBuffer fromFile;
      ASSERT_EQ(fromFile.LoadRaw(path.c_str()), 1);
      ExpectSameBuffers(fromFile, b);
      ++tested;
    }
  }
  EXPECT_EQ(tested, 4 * 28);
}

TEST(QVImgRawBlockTest, APipeClaimingHugeCountsAllocatesOnlyForWhatArrives) {
  SQVImgBuffer b;
  const SQVImgFormat f = Format(5, 3, 0, 1);
  ASSERT_EQ(b.Create(&f, 1), 1);
  std::vector<uint8_t> bytes = WriteToMemory(b);
  bytes.resize(132);  // the format and the count, no entries yet
  for (const int32_t claimed : {50'000'000, INT32_MAX}) {
    SCOPED_TRACE(claimed);
    std::memcpy(&bytes[128], &claimed, 4);
    std::vector<uint8_t> stream = bytes;
    for (int i = 0; i < 3; ++i) stream.insert(stream.end(), 4, 0);  // three empty slots, then the end
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
    ::close(fds[1]);
    std::FILE* file = ::fdopen(fds[0], "rb");
    ASSERT_NE(file, nullptr);
    SQVImgBuffer back;
    EXPECT_EQ(back.ReadRaw(file), 0);
    std::fclose(file);
    EXPECT_EQ(back.frames.count, 3u) << "the slots read so far";
    EXPECT_LE(back.frames.capacity, 16u) << "slots follow the entries read, not the claimed count";
  }
}

TEST(QVImgRawBlockTest, InconsistentStoredFormatIsRefused) {
  SQVImgBuffer b;
  const SQVImgFormat f = Format(5, 3, 0, 1);
  ASSERT_EQ(b.Create(&f, 1), 1);
  const std::vector<uint8_t> good = WriteToMemory(b);

  struct Mutation {
    const char* what;
    size_t offset;
    int32_t value;
  };
  const Mutation mutations[] = {
      {"BytPerLn too short for the row", 20, 8},
      {"BytPerBm beyond the rows", 16, 4096},
      {"BitPerPx of another type", 12, 8},
      {"type of another pixel size", 32, 1},
      {"negative frame count", 128, -1},
      {"more frames than the block holds", 128, 1000000},
      {"presence flag neither 0 nor 1", 132, 2},
  };
  for (const Mutation& m : mutations) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(&bytes[m.offset], &m.value, 4);
    SQVImgBuffer back;
    CQVByteReader r(bytes.data(), bytes.size());
    EXPECT_EQ(back.ReadRawBlock(r), -1) << m.what;
    EXPECT_EQ(back.frames.count == 0 || back.frames[0] == nullptr, true) << m.what;

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::rewind(file);
    EXPECT_EQ(back.ReadRaw(file), 0) << m.what;
    std::fclose(file);
  }

  // A name without a terminator would let text readers run past the record.
  std::vector<uint8_t> bytes = good;
  std::memset(&bytes[48], 'n', 72);
  SQVImgBuffer back;
  CQVByteReader r(bytes.data(), bytes.size());
  EXPECT_EQ(back.ReadRawBlock(r), -1);
}

TEST(QVImgRawBlockTest, HugeClaimedFramesFailWithoutAllocatingThem) {
  // A 132-byte head that claims three frames of almost 2 GB each.
  SQVImgFormat f;
  ASSERT_EQ(f.Init(46000, 46000, 2, nullptr, 3, 0, 0, 0), 1);
  std::vector<uint8_t> bytes(sizeof f + 4 + 3 * 4);
  std::memcpy(bytes.data(), &f, sizeof f);
  const int32_t count = 3;
  std::memcpy(&bytes[128], &count, 4);
  const int32_t present = 1;
  std::memcpy(&bytes[132], &present, 4);
  SQVImgBuffer back;
  CQVByteReader r(bytes.data(), bytes.size());
  EXPECT_EQ(back.ReadRawBlock(r), -1);
  ASSERT_EQ(back.frames.count, 1u) << "only the slot whose entry was read";
  EXPECT_EQ(back.frames[0], nullptr);
}

TEST(QVImgRawBlockTest, FileStreamRoundTripAndFailures) {
  SQVImgBuffer b;
  MakeSmallMask(b);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // A block inside a larger binary file, behind other data.
  ASSERT_EQ(std::fputs("header", file), 1);
  ASSERT_EQ(b.WriteRaw(file), 1);
  ASSERT_EQ(std::fputs("trailer", file), 1);
  ASSERT_EQ(std::fseek(file, 6, SEEK_SET), 0);
  SQVImgBuffer back;
  ASSERT_EQ(back.ReadRaw(file), 1);
  ExpectSameBuffers(back, b);
  char tail[8] = {};
  ASSERT_EQ(std::fread(tail, 1, 7, file), 7u);
  EXPECT_STREQ(tail, "trailer");

  // A stream that ends inside the second frame.
  std::rewind(file);
  ASSERT_EQ(std::fseek(file, 6, SEEK_SET), 0);
  std::vector<uint8_t> cut(160);
  ASSERT_EQ(std::fread(cut.data(), 1, cut.size(), file), cut.size());
  std::fclose(file);
  file = std::tmpfile();
  ASSERT_EQ(std::fwrite(cut.data(), 1, cut.size(), file), cut.size());
  std::rewind(file);
  EXPECT_EQ(back.ReadRaw(file), 0);
  EXPECT_NE(back.frames[0], nullptr);
  EXPECT_EQ(back.frames[1], nullptr);
  std::fclose(file);

  EXPECT_EQ(b.WriteRaw(nullptr), 0);
  EXPECT_EQ(back.ReadRaw(nullptr), 0);
  EXPECT_EQ(back.frames.count, 0u);
}

TEST(QVImgRawBlockTest, SaveRefusesInvalidBuffersAndKeepsTheOldFile) {
  ScopedTempFolder folder;
  const std::string path = (folder.Path() / "mask.raw").string();
  SQVImgBuffer b;
  MakeSmallMask(b);
  ASSERT_EQ(b.SaveRaw(path.c_str()), 1);
  EXPECT_EQ(std::filesystem::file_size(path), 172u);

  b.fmt.tDesired = 3;  // two frames held
  EXPECT_EQ(b.SaveRaw(path.c_str()), 0);
  EXPECT_EQ(std::filesystem::file_size(path), 172u);
  EXPECT_EQ(b.SaveRaw(""), 0);
  EXPECT_EQ(b.SaveRaw(nullptr), 0);
  b.fmt.tDesired = 2;
  EXPECT_EQ(b.SaveRaw((folder.Path() / "missing" / "x.raw").string().c_str()), 0);

  SQVImgBuffer back;
  EXPECT_EQ(back.LoadRaw((folder.Path() / "absent.raw").string().c_str()), 0);
  EXPECT_EQ(back.LoadRaw(""), 0);
  ASSERT_EQ(back.LoadRaw(path.c_str()), 1);
  ExpectSameBuffers(back, b);
}

std::vector<uint8_t> Dib(int32_t w, int32_t h, uint16_t bits, size_t pixelBytes) {
  platform::BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = bits;
  std::vector<uint8_t> bytes(sizeof header);
  std::memcpy(bytes.data(), &header, sizeof header);
  if (bits == 8) bytes.resize(bytes.size() + 1024, 0xEE);
  for (size_t i = 0; i < pixelBytes; ++i) bytes.push_back(static_cast<uint8_t>(i + 1));
  return bytes;
}

TEST(QVImgRawBlockTest, DibBlockTakesHeaderPaletteAndPixels) {
  struct Case {
    uint16_t bits;
    size_t pixelBytes;
    uint64_t taken;
    uint32_t type;
  };
  const Case cases[] = {{8, 16, 1080, 2}, {24, 48, 88, 0}, {32, 64, 104, 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Dib(4, 4, c.bits, c.pixelBytes);
    bytes.push_back(0x99);
    SQVImgBuffer b;
    CQVByteReader r(bytes.data(), bytes.size());
    ASSERT_EQ(b.ReadDibBlock(r), 1) << c.bits << " bits";
    EXPECT_EQ(r.Remaining(), 1u) << c.bits << " bits";
    EXPECT_EQ(bytes.size() - 1, c.taken);
    EXPECT_EQ(b.fmt.tImage, c.type);
    EXPECT_EQ(b.fmt.tOrientate, 1u);
    ASSERT_EQ(b.frames.count, 1u);
    EXPECT_EQ(b.frames[0]->IsFilled(), 1);
    EXPECT_EQ(b.frames[0]->pData[0], 1) << "pixels follow header and palette";
    EXPECT_EQ(b.frames[0]->pData[c.pixelBytes - 1], static_cast<uint8_t>(c.pixelBytes));

    CQVByteReader shortBlock(bytes.data(), c.taken - 1);
    SQVImgBuffer none;
    EXPECT_EQ(none.ReadDibBlock(shortBlock), 0);
    EXPECT_EQ(shortBlock.Remaining(), c.taken - 1) << "a refused bitmap takes nothing";
  }
  const std::vector<uint8_t> fourBit = Dib(4, 4, 4, 8);
  CQVByteReader r(fourBit.data(), fourBit.size());
  SQVImgBuffer b;
  EXPECT_EQ(b.ReadDibBlock(r), 0);
  CQVByteReader tiny(fourBit.data(), 39);
  EXPECT_EQ(b.ReadDibBlock(tiny), 0);
}

TEST(QVImgRawBlockTest, DibHeaderWithTheLargestSidesIsRefused) {
  platform::BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = 0x7FFFFFFF;
  header.biHeight = 0x7FFFFFFF;
  header.biPlanes = 1;
  header.biBitCount = 32;
  std::vector<uint8_t> bytes(sizeof header + 1, 0);
  std::memcpy(bytes.data(), &header, sizeof header);
  CQVByteReader r(bytes.data(), bytes.size());
  SQVImgBuffer b;
  EXPECT_EQ(b.ReadDibBlock(r), 0);
  EXPECT_EQ(r.Remaining(), bytes.size());
}

}  // namespace
