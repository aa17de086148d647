#include "core/environment/QVThumbnailCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/runtime/base/QVErrorCodes.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/Utf.h"

namespace {

namespace fs = std::filesystem;
using platform::testsupport::ReadBytes;
using platform::testsupport::WriteBytes;

std::u16string W(const fs::path& p) { return platform::text::Utf8ToUtf16(p.string()); }

// The index file's bytes: byte-order mark and lines as UTF-16LE.
std::string Utf16Le(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

std::string HexTime(const fs::path& p) {
  uint64_t t = 0;
  EXPECT_TRUE(QVThumbFileTime(W(p).c_str(), &t, nullptr));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(t));
  return buf;
}

class ThumbnailCacheTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    tnc_ = Root() / "TNC";
    fs::create_directories(tnc_);
    index_ = tnc_ / "QVTNS.ini";
  }
  void WriteIndex(const std::string& utf8Lines, bool bom = true) {
    std::u16string text = bom ? u"\uFEFF" : u"";
    text += platform::text::Utf8ToUtf16(utf8Lines);
    WriteBytes(index_, Utf16Le(text));
  }
  fs::path tnc_;
  fs::path index_;
  SQVThumbnailCache cache_;
};

}  // namespace

TEST_F(ThumbnailCacheTest, IndexWithoutByteOrderMarkGivesAnEmptyUsableCache) {
  WriteIndex("a\t1\t256,2\t0,0,1,1\tb\r\n", false);
  int32_t error = -1;
  EXPECT_TRUE(cache_.Load(W(index_).c_str(), &error, 0));
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_EQ(cache_.entries.count, 0u);
  EXPECT_EQ(std::u16string(cache_.extension), u"png");
  EXPECT_EQ(std::u16string(cache_.indexFolder), W(tnc_) + u"/");
  EXPECT_EQ(cache_.makerReady, 1);
  // A missing index is the same.
  EXPECT_TRUE(cache_.Load(W(tnc_ / "none.ini").c_str(), &error, 128));
  EXPECT_EQ(error, kQVErrObjectNotFound);
  EXPECT_EQ(cache_.thumbSize, 128);
  EXPECT_FALSE(cache_.Load(u"", &error, 0));
  EXPECT_EQ(error, kQVErrParamMismatch);
  const std::u16string tooLong(300, u'a');
  EXPECT_FALSE(cache_.Load(tooLong.c_str(), &error, 0));
}

TEST_F(ThumbnailCacheTest, LoadKeepsSkipsAndDeletesByLine) {
  const fs::path media = Root() / "media";
  fs::create_directories(media);
  WriteBytes(media / "a.txt", "a");
  WriteBytes(media / "b.txt", "b");
  const fs::path tnA = tnc_ / "TN_00000000000000a1.png";
  const fs::path tnB = tnc_ / "TN_00000000000000b2.png";
  const fs::path tnGone = tnc_ / "TN_00000000000000c3.png";
  WriteBytes(tnA, "x");
  WriteBytes(tnB, "x");
  WriteBytes(tnGone, "x");
  // Planted lines naming files that are not this cache's thumbnails.
  const fs::path victim = Root() / "victim.txt";
  const fs::path victimTn = Root() / "TN_00000000000000d4.png";
  const fs::path notHex = tnc_ / "TN_00000000000000zz.png";
  WriteBytes(victim, "keep");
  WriteBytes(victimTn, "keep");
  WriteBytes(notHex, "keep");
  const std::string gone = (media / "gone.txt").string();
  std::string lines;
  // Kept, up to date, rectangle kept.
  lines += (media / "a.txt").string() + "\t" + HexTime(media / "a.txt") + "\t256,2\t0,50,300,200\t" + tnA.string() +
           "\r\n";
  // Kept, outdated (other time), rectangle of width 0 stored as zero;
  // written with backslashes.
  std::string bBack = (media / "b.txt").string();
  for (char& c : bBack) c = c == '/' ? '\\' : c;
  lines += bBack + "\t1\t128,0\t4,4,0,9\t" + tnB.string() + "\n\n";
  // Thumbnail file missing: skipped.
  lines += (media / "a.txt").string() + "\t1\t64,2\t0,0,1,1\t" + (tnc_ / "TN_0000000000000001.png").string() + "\r\n";
  // Kind above 3 or missing: skipped.
  lines += (media / "a.txt").string() + "\t1\t64,4\t0,0,1,1\t" + tnA.string() + "\r\n";
  lines += (media / "a.txt").string() + "\t1\t64\t0,0,1,1\t" + tnA.string() + "\r\n";
  // No TAB; a thumbnail path of one character.
  lines += "nothing here\r\n";
  lines += (media / "a.txt").string() + "\t1\t64,2\t0,0,1,1\tx\r\n";
  // Source gone: its own thumbnail is deleted, planted names are not.
  lines += gone + "\t1\t64,2\t0,0,1,1\t" + tnGone.string() + "\r\n";
  lines += gone + "\t1\t64,2\t0,0,1,1\t" + victim.string() + "\r\n";
  lines += gone + "\t1\t64,2\t0,0,1,1\t" + victimTn.string() + "\r\n";
  lines += gone + "\t1\t64,2\t0,0,1,1\t" + (tnc_ / ".." / victimTn.filename()).string() + "\r\n";
  lines += gone + "\t1\t64,2\t0,0,1,1\t" + notHex.string() + "\r\n";
  WriteIndex(lines);

  int32_t error = -1;
  ASSERT_TRUE(cache_.Load(W(index_).c_str(), &error, 0));
  EXPECT_EQ(error, kQVErrNone);
  ASSERT_EQ(cache_.entries.count, 2u);
  const SQVThumbnailEntry& a = cache_.entries.buffer[0];
  EXPECT_EQ(std::u16string(a.path), W(media / "a.txt"));
  EXPECT_EQ(a.nameLength, 5);
  EXPECT_EQ(std::u16string(a.path + a.nameOffset), u"a.txt");
  EXPECT_EQ(a.thumbSize, 256);
  EXPECT_EQ(a.kind, kQVThumbKindPng);
  EXPECT_EQ(a.rect.y, 50);
  EXPECT_EQ(a.rect.width, 300);
  EXPECT_EQ(a.bOutdated, 0);
  const SQVThumbnailEntry& b = cache_.entries.buffer[1];
  EXPECT_EQ(std::u16string(b.path), W(media / "b.txt"));
  EXPECT_EQ(b.kind, kQVThumbKindBmp);
  EXPECT_EQ(b.rect.x, 0);
  EXPECT_EQ(b.rect.height, 0);
  EXPECT_EQ(b.bOutdated, 1);
  EXPECT_FALSE(fs::exists(tnGone));
  for (const fs::path& kept : {victim, victimTn, notHex, tnA, tnB}) EXPECT_TRUE(fs::exists(kept)) << kept;
}

TEST(ThumbnailFileNameTest, OnlyOwnNamesInsideTheFolder) {
  struct Case {
    const char16_t* path;
    bool own;
  };
  const Case cases[] = {
      {u"/d/TNC/TN_0123456789abcdef.png", true},  {u"/d/TNC/TN_0123456789ABCDEF.bmp", true},
      {u"/d/TNC/TN_0123456789abcdef.exe", false}, {u"/d/TNC/TN_0123456789abcde.png", false},
      {u"/d/TNC/sub/TN_0123456789abcdef.png", false}, {u"/d/TN_0123456789abcdef.png", false},
      {u"/d/TNC/XX_0123456789abcdef.png", false}, {u"/d/TNC/TN_0123456789abcdeg.png", false},
  };
  for (const Case& c : cases) EXPECT_EQ(QVIsThumbnailFileName(u"/d/TNC/", c.path), c.own);
  EXPECT_FALSE(QVIsThumbnailFileName(u"", u"TN_0123456789abcdef.png"));
}

TEST_F(ThumbnailCacheTest, ImageIsCentredInTheSquare) {
  const fs::path image = Root() / "wide.png";
  cv::Mat m(200, 300, CV_8UC3, cv::Scalar(10, 20, 30));
  ASSERT_TRUE(cv::imwrite(image.string(), m));
  ASSERT_TRUE(cache_.Load(W(index_).c_str(), nullptr, 0));
  int32_t size = 256;
  SQVThumbRect rect;
  int32_t kind = -1;
  const fs::path target = tnc_ / "TN_0000000000000001.png";
  ASSERT_EQ(cache_.MakeThumbnail(&size, &rect, &kind, W(image).c_str(), W(target).c_str()), 1);
  EXPECT_EQ(size, 300);
  EXPECT_EQ(rect.x, 0);
  EXPECT_EQ(rect.y, 50);
  EXPECT_EQ(rect.width, 300);
  EXPECT_EQ(rect.height, 200);
  EXPECT_EQ(kind, kQVThumbKindPng);
  const cv::Mat written = cv::imread(target.string(), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(written.type(), CV_8UC4);
  EXPECT_EQ(written.cols, 300);
  EXPECT_EQ(written.rows, 300);
  EXPECT_EQ(written.at<cv::Vec4b>(10, 150), cv::Vec4b(0, 0, 0, 0));
  EXPECT_EQ(written.at<cv::Vec4b>(150, 150), cv::Vec4b(10, 20, 30, 255));
}

TEST_F(ThumbnailCacheTest, SizesOfIconsAndLargeImages) {
  WriteBytes(Root() / "notes.txt", "text");
  const fs::path large = Root() / "large.png";
  ASSERT_TRUE(cv::imwrite(large.string(), cv::Mat(500, 1000, CV_8UC1, cv::Scalar(7))));
  ASSERT_TRUE(cache_.Load(W(index_).c_str(), nullptr, 0));
  struct Case {
    fs::path source;
    int32_t size;
    int32_t side;
    SQVThumbRect rect;
  };
  const Case cases[] = {
      // Any other file: the generic icon at the asked size.
      {Root() / "notes.txt", 128, 128, {0, 0, 128, 128}},
      // 0: the cache's size, written back.
      {Root() / "notes.txt", 0, 256, {0, 0, 256, 256}},
      // A folder gets the icon too.
      {tnc_, 64, 64, {0, 0, 64, 64}},
      // More than twice the size: shrunk to fit.
      {large, 128, 128, {0, 32, 128, 64}},
  };
  for (const Case& c : cases) {
    int32_t size = c.size;
    SQVThumbRect rect;
    int32_t kind = -1;
    const fs::path target = tnc_ / "TN_0000000000000002.png";
    ASSERT_EQ(cache_.MakeThumbnail(&size, &rect, &kind, W(c.source).c_str(), W(target).c_str()), 1) << c.source;
    EXPECT_EQ(size, c.side);
    EXPECT_EQ(rect.x, c.rect.x);
    EXPECT_EQ(rect.y, c.rect.y);
    EXPECT_EQ(rect.width, c.rect.width);
    EXPECT_EQ(rect.height, c.rect.height);
    EXPECT_EQ(cv::imread(target.string(), cv::IMREAD_UNCHANGED).cols, c.side);
  }
}

TEST_F(ThumbnailCacheTest, FailuresWriteNothing) {
  WriteBytes(Root() / "notes.txt", "text");
  ASSERT_TRUE(cache_.Load(W(index_).c_str(), nullptr, 0));
  int32_t size = 64;
  SQVThumbRect rect;
  int32_t kind = -1;
  // The source is missing.
  EXPECT_EQ(cache_.MakeThumbnail(&size, &rect, &kind, W(Root() / "none.png").c_str(), W(tnc_ / "t.png").c_str()), 0);
  EXPECT_EQ(kind, kQVThumbKindNone);
  // The target's folder is missing: neither PNG nor BMP can be written.
  EXPECT_EQ(cache_.MakeThumbnail(&size, &rect, &kind, W(Root() / "notes.txt").c_str(),
                                 W(Root() / "no/such/t.png").c_str()),
            0);
  EXPECT_EQ(kind, kQVThumbKindNone);
  EXPECT_EQ(rect.width, 0);
  EXPECT_FALSE(fs::exists(tnc_ / "t.png"));
  // A path without a folder part.
  SQVImgBuffer bitmap;
  EXPECT_FALSE(cache_.ExtractBitmap(&bitmap, nullptr, u"notes.txt", 64));
}

TEST_F(ThumbnailCacheTest, SetSourceDescribesTheFile) {
  WriteBytes(Root() / "clip.mp4", "x");
  const std::u16string path = W(Root() / "clip.mp4");
  SQVThumbnailEntry e;
  ASSERT_EQ(e.SetSource(path.c_str(), static_cast<int32_t>(path.size())), 1);
  EXPECT_EQ(std::u16string(e.path + e.nameOffset), u"clip.mp4");
  EXPECT_EQ(e.nameLength, 8);
  EXPECT_EQ(e.bDirectory, 0);
  EXPECT_NE(e.modTime, 0u);
  EXPECT_EQ(e.kind, kQVThumbKindNone);
  const std::u16string missing = W(Root() / "gone.mp4");
  EXPECT_EQ(e.SetSource(missing.c_str(), static_cast<int32_t>(missing.size())), 0);
  EXPECT_EQ(e.path[0], 0);
  EXPECT_EQ(e.SetSource(path.c_str(), 0), 0);
  const std::u16string dir = W(Root());
  ASSERT_EQ(e.SetSource(dir.c_str(), static_cast<int32_t>(dir.size())), 1);
  EXPECT_EQ(e.bDirectory, 1);
}

TEST_F(ThumbnailCacheTest, TruncatedAndMutatedIndexesLoadCleanly) {
  const fs::path media = Root() / "m";
  fs::create_directories(media);
  WriteBytes(media / "a.txt", "a");
  const fs::path tn = tnc_ / "TN_00000000000000a1.png";
  WriteBytes(tn, "x");
  std::u16string text = u"\uFEFF";
  const fs::path victim = Root() / "TN_00000000000000a1.png";
  WriteBytes(victim, "keep");
  for (int i = 0; i < 2; ++i) {
    text += platform::text::Utf8ToUtf16((media / "a.txt").string() + "\t1c0ffee\t256,2\t0,50,300,200\t" +
                                        tn.string() + "\r\n");
  }
  // A source that is gone and a thumbnail outside the folder.
  text += platform::text::Utf8ToUtf16((media / "gone.txt").string() + "\t1\t256,2\t0,0,1,1\t" + victim.string() +
                                      "\r\n");
  const std::string fixture = Utf16Le(text);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 300; ++round) {
    std::string bytes = fixture;
    if (round % 3 == 0) {
      bytes.resize(next() % (bytes.size() + 1));
    } else {
      const int flips = 1 + static_cast<int>(next() % 8);
      for (int i = 0; i < flips; ++i) {
        const char pick[] = {'\t', '\n', ',', '\\', '/', 0, '9', 'z', '-', '\xFF'};
        bytes[next() % bytes.size()] = pick[next() % sizeof pick];
      }
    }
    WriteBytes(index_, bytes);
    WriteBytes(tn, "x");
    int32_t error = -1;
    EXPECT_TRUE(cache_.Load(W(index_).c_str(), &error, 0)) << round;
    EXPECT_TRUE(error == kQVErrNone || error == kQVErrObjectNotFound) << round;
    EXPECT_LE(cache_.entries.count, 3u);
    for (const SQVThumbnailEntry& e : cache_.entries) {
      EXPECT_GE(e.kind, 0);
      EXPECT_LE(e.kind, 3);
    }
  }
  // Whatever a mutation made of the lines, nothing outside the thumbnail
  // folder was deleted.
  EXPECT_EQ(ReadBytes(victim), "keep");
}
