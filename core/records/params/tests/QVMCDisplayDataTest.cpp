#include "core/records/params/QVMCDisplayData.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/runtime/services/QVLibraryInit.h"
#include "platform/fs/TextFile.h"
#include "platform/testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class MCDisplayDataTest : public platform::testsupport::TempFolderTest {
 protected:
  std::string PathOf(const char* name) const { return (Root() / name).string(); }
};

// Fills an image of the given type, each frame with its own byte pattern.
void MakeImage(SQVImgBuffer& image, int32_t width, int32_t height, uint32_t type, int32_t frames,
               uint8_t seed) {
  ASSERT_EQ(image.Prepare(width, height, type, frames, 1), 1);
  for (int32_t f = 0; f < frames; ++f) {
    SQVImgFrame* frame = image.GetFrame(f);
    for (uint32_t i = 0; i < frame->qBytes; ++i)
      frame->pData[i] = static_cast<uint8_t>(seed + f * 31 + i * 7);
    frame->tFill = 1;
    frame->iFrameNo = 100 + f;
  }
}

bool SameImage(const SQVImgBuffer& a, const SQVImgBuffer& b) {
  if (std::memcmp(&a.fmt, &b.fmt, sizeof a.fmt) != 0 || a.frames.count != b.frames.count) return false;
  for (uint64_t i = 0; i < a.frames.count; ++i) {
    const SQVImgFrame* x = a.frames[i];
    const SQVImgFrame* y = b.frames[i];
    if ((x == nullptr) != (y == nullptr)) return false;
    if (x == nullptr) continue;
    if (x->qBytes != y->qBytes || std::memcmp(x->pData, y->pData, x->qBytes) != 0 || x->tFill != y->tFill ||
        x->iFrameNo != y->iFrameNo) {
      return false;
    }
  }
  return true;
}

bool IsDefaultLevel(const SQVAutoLevel& level) {
  SQVAutoLevel expected;
  QVSetAutoLevelDefaults(&expected);
  return std::memcmp(&level, &expected, sizeof level) == 0;
}

// A record with every part present.
void FillAll(SQVMCDisplayData& data) {
  data.devices[0].resID = 4;
  std::memcpy(data.devices[0].descStr, u"Left", 10);
  std::snprintf(data.swapFile, sizeof data.swapFile, "%s", "/tmp/x/4.tmp");
  MakeImage(data.image1, 64, 48, 0, 1, 1);
  MakeImage(data.image2, 33, 17, 2, 2, 2);
  MakeImage(data.image3, 16, 9, 6, 1, 3);
  MakeImage(data.image4, 8, 8, 8, 3, 4);
  ASSERT_EQ(data.warpGrid.MakeDefault(1.5f, 2, 1, 4, 5), 1);
  data.warpGrid.points[3].Position.X = 0.125f;
  MakeImage(data.image5, 12, 10, 2, 1, 5);
  MakeImage(data.image6, 20, 10, 7, 1, 6);
  data.autoLevel.brightMeasured = 0.75f;
  data.autoLevelSaved.brightManualCorr = -0.25f;
  data.extra[2] = 77;
  data.fParts = 0x3FF;
}

TEST_F(MCDisplayDataTest, NewRecordHasItsDefaults) {
  SQVMCDisplayData data;
  EXPECT_EQ(data.qPlainSize, 5024u);
  EXPECT_EQ(data.fParts, 0u);
  EXPECT_EQ(data.devices[2].resID, -1);
  EXPECT_EQ(data.devices[1].tDevClass, kQVDevClassDefault);
  EXPECT_TRUE(IsDefaultLevel(data.autoLevel));
  EXPECT_TRUE(IsDefaultLevel(data.autoLevelSaved));
  // The twelve words as 0, 0, 0, 1.0, 0, 0, 0.5, 1.0, 0, 0, 1.0, 0.
  const float expected[12] = {0, 0, 0, 1.0f, 0, 0, 0.5f, 1.0f, 0, 0, 1.0f, 0};
  uint32_t words[12];
  std::memcpy(words, &data.autoLevel, sizeof words);
  for (int i = 0; i < 12; ++i) {
    uint32_t want;
    std::memcpy(&want, &expected[i], 4);
    EXPECT_EQ(words[i], want) << i;
  }
  EXPECT_EQ(data.warpGrid.tPtTopo, kQVPtTopoNone);
  EXPECT_EQ(data.image1.iCurrent, -1);
}

TEST_F(MCDisplayDataTest, OnlyBrightnessWritesThePlainPartAlone) {
  SQVMCDisplayData data;
  MakeImage(data.image1, 8, 8, 2, 1, 9);  // present in memory but not flagged
  data.autoLevel.brightMeasured = 0.5f;
  data.fParts = kQVMCPartAutoLevel;
  const std::string path = PathOf("1.tmp");
  ASSERT_EQ(data.SaveSwap(path.c_str()), 1);
  EXPECT_EQ(fs::file_size(path), 5024u);
  struct stat facts {};
  ASSERT_EQ(stat(path.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0600u);

  SQVMCDisplayData other;
  ASSERT_EQ(other.LoadSwap(path.c_str()), 1);
  EXPECT_EQ(other.fParts, kQVMCPartAutoLevel);
  EXPECT_EQ(other.autoLevel.brightMeasured, 0.5f);
  EXPECT_TRUE(IsDefaultLevel(other.autoLevelSaved));
  EXPECT_EQ(other.image1.fmt.Width, 0);
  EXPECT_EQ(other.image1.frames.count, 0u);
}

TEST_F(MCDisplayDataTest, SaveDropLoadGivesEveryPartBack) {
  SQVMCDisplayData data;
  FillAll(data);
  SQVMCDisplayData original;
  FillAll(original);

  const std::string path = PathOf("2.tmp");
  ASSERT_EQ(data.SaveSwap(path.c_str()), 1);
  data.DropParts();
  // image5 stays in memory; everything else of the file is gone.
  EXPECT_EQ(data.fParts, kQVMCPartImage5);
  EXPECT_TRUE(SameImage(data.image5, original.image5));
  EXPECT_EQ(data.image1.frames.count, 0u);
  EXPECT_EQ(data.image6.fmt.Width, 0);
  EXPECT_EQ(data.warpGrid.points.count, 0u);
  EXPECT_EQ(data.warpGrid.tPtTopo, kQVPtTopoNone);
  EXPECT_TRUE(IsDefaultLevel(data.autoLevel));
  EXPECT_EQ(data.extra[2], 0);
  EXPECT_EQ(data.devices[0].resID, 4);
  EXPECT_STREQ(data.swapFile, "/tmp/x/4.tmp");

  ASSERT_EQ(data.LoadSwap(path.c_str()), 1);
  EXPECT_EQ(data.fParts, 0x3FFu);
  EXPECT_TRUE(SameImage(data.image1, original.image1));
  EXPECT_TRUE(SameImage(data.image2, original.image2));
  EXPECT_TRUE(SameImage(data.image3, original.image3));
  EXPECT_TRUE(SameImage(data.image4, original.image4));
  EXPECT_TRUE(SameImage(data.image5, original.image5));
  EXPECT_TRUE(SameImage(data.image6, original.image6));
  ASSERT_EQ(data.warpGrid.points.count, original.warpGrid.points.count);
  EXPECT_EQ(std::memcmp(data.warpGrid.points.buffer, original.warpGrid.points.buffer,
                        original.warpGrid.points.count * sizeof(SQVVCPoint)),
            0);
  EXPECT_EQ(data.warpGrid.qPtRows, 4u);
  EXPECT_EQ(data.autoLevel.brightMeasured, 0.75f);
  EXPECT_EQ(data.autoLevelSaved.brightManualCorr, -0.25f);
  EXPECT_EQ(data.extra[2], 77);
}

TEST_F(MCDisplayDataTest, FileDescriptionsDoNotReplaceTheRecords) {
  SQVMCDisplayData writer;
  writer.devices[0].resID = 9;
  writer.devices[1].resID = 10;
  std::snprintf(writer.swapFile, sizeof writer.swapFile, "%s", "other.tmp");
  std::snprintf(writer.text2, sizeof writer.text2, "%s", "other text");
  writer.fParts = kQVMCPartExtra;
  writer.extra[0] = 5;
  const std::string path = PathOf("3.tmp");
  ASSERT_EQ(writer.SaveSwap(path.c_str()), 1);

  SQVMCDisplayData reader;
  reader.devices[0].resID = 2;
  std::snprintf(reader.swapFile, sizeof reader.swapFile, "%s", "mine.tmp");
  ASSERT_EQ(reader.LoadSwap(path.c_str()), 1);
  EXPECT_EQ(reader.devices[0].resID, 2);
  EXPECT_EQ(reader.devices[1].resID, -1);
  EXPECT_STREQ(reader.swapFile, "mine.tmp");
  EXPECT_STREQ(reader.text2, "");
  EXPECT_EQ(reader.extra[0], 5);
}

TEST_F(MCDisplayDataTest, DamagedFilesGiveZeroAndADroppedRecord) {
  SQVMCDisplayData data;
  FillAll(data);
  const std::string path = PathOf("4.tmp");
  ASSERT_EQ(data.SaveSwap(path.c_str()), 1);
  const auto whole = platform::fs::ReadWholeFile(path, 1u << 30);
  ASSERT_TRUE(whole.Ok());
  const std::string& bytes = whole.value;

  // A frame count far beyond the file: image1's count sits after the plain
  // part and its 128-byte format.
  std::string hugeCount = bytes;
  const int32_t huge = 0x7FFFFFFF;
  std::memcpy(hugeCount.data() + 5024 + 128, &huge, 4);
  // A format whose stride does not match its size.
  std::string badStride = bytes;
  int32_t stride = 0;
  std::memcpy(&stride, badStride.data() + 5024 + offsetof(SQVImgFormat, BytPerLn), 4);
  stride += 4;
  std::memcpy(badStride.data() + 5024 + offsetof(SQVImgFormat, BytPerLn), &stride, 4);

  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"empty", std::string()},
      {"plain part cut", bytes.substr(0, 5000)},
      {"cut in an image", bytes.substr(0, 5024 + 200)},
      {"cut before the last byte", bytes.substr(0, bytes.size() - 1)},
      {"frame count beyond the file", hugeCount},
      {"inconsistent format", badStride},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string damaged = PathOf("damaged.tmp");
    FILE* f = std::fopen(damaged.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!c.content.empty()) std::fwrite(c.content.data(), 1, c.content.size(), f);
    std::fclose(f);
    SQVMCDisplayData reader;
    MakeImage(reader.image5, 4, 4, 2, 1, 1);
    reader.fParts = kQVMCPartImage5;
    EXPECT_EQ(reader.LoadSwap(damaged.c_str()), 0);
    EXPECT_EQ(reader.fParts & ~kQVMCPartImage5, 0u);
    EXPECT_EQ(reader.image1.frames.count, 0u);
    EXPECT_EQ(reader.image2.frames.count, 0u);
    EXPECT_EQ(reader.warpGrid.points.count, 0u);
    EXPECT_TRUE(IsDefaultLevel(reader.autoLevel));
  }
  SQVMCDisplayData reader;
  EXPECT_EQ(reader.LoadSwap(PathOf("missing.tmp").c_str()), 0);
  EXPECT_EQ(reader.LoadSwap(""), 0);
  EXPECT_EQ(reader.LoadSwap(nullptr), 0);
  EXPECT_EQ(data.SaveSwap(""), 0);
  EXPECT_EQ(data.SaveSwap((Root() / "no-folder" / "x.tmp").c_str()), 0);
}

TEST_F(MCDisplayDataTest, SwapFilesLiveInThePrivateTemporaryFolder) {
  const std::string path = QVMCSwapFilePath(3);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path, QVGetCoreTempFolder() + "3.tmp");
  struct stat facts {};
  ASSERT_EQ(stat(fs::path(path).parent_path().c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0700u);
  SQVMCDisplayData data;
  data.fParts = kQVMCPartAutoLevel;
  EXPECT_EQ(data.SaveSwap(path.c_str()), 1);
}

TEST_F(MCDisplayDataTest, ViewPointsIntoTheData) {
  SQVMCDisplayData data;
  MakeImage(data.image1, 4, 4, 2, 1, 1);
  MakeImage(data.image2, 4, 4, 2, 1, 2);
  MakeImage(data.image6, 4, 4, 2, 1, 3);
  data.devices[0].rDimW = 1920;

  SQVMCDisplayView view;
  data.fParts = kQVMCPartImage1 | kQVMCPartImage2 | kQVMCPartImage6;
  // resID -1: the pointers are set, the result is 0.
  EXPECT_EQ(view.SetFrom(&data), 0);
  EXPECT_EQ(view.pImage1, &data.image1);
  EXPECT_EQ(view.pImage2, &data.image2);
  EXPECT_EQ(view.pImage6, &data.image6);
  EXPECT_EQ(view.device.rDimW, 1920);

  data.devices[0].resID = 0;
  data.fParts = kQVMCPartImage2;
  EXPECT_EQ(view.SetFrom(&data), 1);
  EXPECT_EQ(view.pImage1, nullptr);
  EXPECT_EQ(view.pImage2, &data.image2);
  EXPECT_EQ(view.pImage6, nullptr);

  EXPECT_EQ(view.SetFrom(nullptr), 0);
  EXPECT_EQ(view.pImage2, nullptr);
  EXPECT_EQ(view.device.resID, -1);
}

TEST(CacheIntermediateData, SetterStoresAFlag) {
  const int32_t before = QVGetCacheIntermediateData();
  QVSetCacheIntermediateData(5);
  EXPECT_EQ(QVGetCacheIntermediateData(), 1);
  QVSetCacheIntermediateData(0);
  EXPECT_EQ(QVGetCacheIntermediateData(), 0);
  QVSetCacheIntermediateData(before);
}

}  // namespace
