#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/environment/QVEnvironment.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/text/Utf.h"

namespace {

using namespace qvenvtest;

constexpr uint32_t kWait = 5000;

std::u16string W(const fs::path& p) { return platform::text::Utf8ToUtf16(p.string()); }

class EnvironmentThumbnailsTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    data_ = Root() / "data";
    int32_t error = -1;
    ASSERT_EQ(env_.folders.SetBaseDataPath(Slash(data_).c_str(), &error, kWait), 1) << error;
    fs::create_directories(data_ / "TNC");
    media_ = Root() / "media";
    fs::create_directories(media_ / "one");
    fs::create_directories(media_ / "two");
  }
  void Load() {
    int32_t error = -1;
    ASSERT_EQ(env_.LoadThumbnailCache(&error), 1);
    EXPECT_EQ(error, kQVErrObjectNotFound);  // no index yet
  }
  SQVThumbnailEntry Get(const fs::path& file, int32_t size) {
    SQVThumbnailEntry e;
    int32_t error = -1;
    EXPECT_EQ(env_.GetThumbnail(W(file).c_str(), size, &e, &error, kWait), 1) << file;
    EXPECT_EQ(error, kQVErrNone);
    return e;
  }
  fs::path data_;
  fs::path media_;
};

}  // namespace

TEST_F(EnvironmentThumbnailsTest, RefusedBeforeTheCacheIsLoaded) {
  WriteBytes(media_ / "a.txt", "a");
  SQVThumbnailEntry e;
  int32_t error = -1;
  EXPECT_EQ(env_.GetThumbnail(W(media_ / "a.txt").c_str(), 0, &e, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrGetData);
  EXPECT_EQ(env_.SaveThumbnailCache(&error), -2);
  EXPECT_EQ(error, kQVErrInitObject);
  Load();
  EXPECT_EQ(env_.GetThumbnail(u"", 0, &e, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_EQ(env_.GetThumbnail(W(media_ / "none.txt").c_str(), 0, &e, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrGetData);
  const std::u16string tooLong = W(media_) + u"/" + std::u16string(300, u'a');
  EXPECT_EQ(env_.GetThumbnail(tooLong.c_str(), 0, &e, &error, kWait), -2);
  EXPECT_EQ(error, kQVErrGetData);
}

TEST_F(EnvironmentThumbnailsTest, ChangedFileIsMadeAgainOnce) {
  Load();
  const fs::path file = media_ / "one" / "clip.txt";
  WriteBytes(file, "clip");
  const SQVThumbnailEntry first = Get(file, 0);
  const fs::path thumb = platform::text::Utf16ToUtf8(first.thumbPath);
  EXPECT_EQ(thumb.parent_path(), data_ / "TNC");
  EXPECT_EQ(thumb.filename().string().substr(0, 3), "TN_");
  EXPECT_EQ(thumb.extension(), ".png");
  EXPECT_EQ(first.thumbSize, 256);
  EXPECT_EQ(first.kind, kQVThumbKindPng);
  // A marker shows whether the file is made again.
  WriteBytes(thumb, "marker");
  EXPECT_EQ(std::u16string(Get(file, 0).thumbPath), std::u16string(first.thumbPath));
  EXPECT_EQ(ReadBytes(thumb), "marker");
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
  const SQVThumbnailEntry changed = Get(file, 0);
  EXPECT_EQ(std::u16string(changed.thumbPath), std::u16string(first.thumbPath));
  EXPECT_NE(changed.modTime, first.modTime);
  EXPECT_NE(ReadBytes(thumb), "marker");
  WriteBytes(thumb, "marker");
  Get(file, 0);
  EXPECT_EQ(ReadBytes(thumb), "marker");
  EXPECT_EQ(env_.thumbnails.entries.count, 1u);
}

TEST_F(EnvironmentThumbnailsTest, EntriesByPathAndSize) {
  Load();
  WriteBytes(media_ / "one" / "same.txt", "1");
  WriteBytes(media_ / "two" / "same.txt", "2");
  const SQVThumbnailEntry a = Get(media_ / "one" / "same.txt", 128);
  const SQVThumbnailEntry b = Get(media_ / "two" / "same.txt", 128);
  EXPECT_NE(std::u16string(a.thumbPath), std::u16string(b.thumbPath));
  // Size 256 does not return the entry made for 128; 0 takes any.
  const SQVThumbnailEntry big = Get(media_ / "one" / "same.txt", 256);
  EXPECT_EQ(big.thumbSize, 256);
  EXPECT_NE(std::u16string(big.thumbPath), std::u16string(a.thumbPath));
  EXPECT_EQ(std::u16string(Get(media_ / "one" / "same.txt", 128).thumbPath), std::u16string(a.thumbPath));
  EXPECT_EQ(std::u16string(Get(media_ / "one" / "same.txt", 0).thumbPath), std::u16string(a.thumbPath));
  EXPECT_EQ(env_.thumbnails.entries.count, 3u);
  // Paths are compared exactly.
  WriteBytes(media_ / "one" / "SAME.txt", "3");
  EXPECT_NE(std::u16string(Get(media_ / "one" / "SAME.txt", 128).thumbPath), std::u16string(a.thumbPath));
}

TEST_F(EnvironmentThumbnailsTest, ImageLargerThanAskedIsNotMadeOverAndOver) {
  Load();
  const fs::path image = media_ / "wide.png";
  ASSERT_TRUE(cv::imwrite(image.string(), cv::Mat(200, 300, CV_8UC3, cv::Scalar(1, 2, 3))));
  const SQVThumbnailEntry first = Get(image, 256);
  EXPECT_EQ(first.thumbSize, 300);
  EXPECT_EQ(first.rect.y, 50);
  EXPECT_EQ(std::u16string(Get(image, 256).thumbPath), std::u16string(first.thumbPath));
  EXPECT_EQ(env_.thumbnails.entries.count, 1u);
  // A size that would shrink the image is another thumbnail.
  EXPECT_EQ(Get(image, 128).thumbSize, 128);
  EXPECT_EQ(env_.thumbnails.entries.count, 2u);
}

TEST_F(EnvironmentThumbnailsTest, NamesSkipFilesThatExist) {
  Load();
  env_.thumbnails.nameCounter = 0xabc;
  WriteBytes(data_ / "TNC" / "TN_0000000000000abc.png", "taken");
  WriteBytes(media_ / "a.txt", "a");
  const SQVThumbnailEntry e = Get(media_ / "a.txt", 64);
  EXPECT_EQ(fs::path(platform::text::Utf16ToUtf8(e.thumbPath)).filename(), "TN_0000000000000abd.png");
  EXPECT_EQ(ReadBytes(data_ / "TNC" / "TN_0000000000000abc.png"), "taken");
}

TEST_F(EnvironmentThumbnailsTest, IndexIsSavedAndLoadedBack) {
  Load();
  const fs::path file = media_ / "one" / "a.txt";
  WriteBytes(file, "a");
  const SQVThumbnailEntry e = Get(file, 64);
  int32_t error = -1;
  ASSERT_EQ(env_.SaveThumbnailCache(&error), 1);
  EXPECT_EQ(error, kQVErrNone);
  const std::string bytes = ReadBytes(data_ / "TNC" / "QVTNS.ini");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  char hex[24];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(e.modTime));
  const std::u16string expected = W(file) + u"\t" + platform::text::Utf8ToUtf16(hex) + u"\t64,2\t0,0,64,64\t" +
                                  std::u16string(e.thumbPath) + u"\r\n";
  EXPECT_EQ(text, expected);

  ASSERT_EQ(env_.LoadThumbnailCache(&error), 1);
  EXPECT_EQ(error, kQVErrNone);
  ASSERT_EQ(env_.thumbnails.entries.count, 1u);
  const SQVThumbnailEntry& back = env_.thumbnails.entries.buffer[0];
  EXPECT_EQ(std::u16string(back.thumbPath), std::u16string(e.thumbPath));
  EXPECT_EQ(back.bOutdated, 0);
  EXPECT_EQ(back.thumbSize, 64);
  EXPECT_EQ(back.rect.width, 64);
}

TEST_F(EnvironmentThumbnailsTest, FileUsageJson) {
  const fs::path ini = Root() / "ini";
  int32_t error = -1;
  ASSERT_EQ(env_.folders.SetIniPath(Slash(ini).c_str(), &error, kWait), 1);
  struct Case {
    const char* qvs;
    int32_t type;
    const char* path;
    const char* prefix;
    const char* script;
    const char* json;
  };
  const Case cases[] = {
      {"", 0, "", "", "", "{\"file-usage\":{}}"},
      {"C:\\setups\\a.qvs", 2, "C:\\out\\", "pre\\fix", "D:\\s\\r.txt",
       "{\"file-usage\":{\"last-qvs\":\"C:/setups/a.qvs\",\"last-export-path\":\"C:/out/\","
       "\"last-export-file-prefix\":\"pre\\\\fix\",\"last-export-file-type\":\"vwf\","
       "\"last-recalib-script\":\"D:/s/r.txt\"}}"},
      {"", 17, "", "", "", "{\"file-usage\":{\"last-export-file-type\":\"Norxe\"}}"},
      {"", 19, "", "", "", "{\"file-usage\":{}}"},
      {"", 18, "", "", "", "{\"file-usage\":{\"last-export-file-type\":\"DELTA\"}}"},
      {"a\"b\n.qvs", 0, "", "", "", "{\"file-usage\":{\"last-qvs\":\"a\\\"b\\u000a.qvs\"}}"},
  };
  for (const Case& c : cases) {
    SQVUMA_FileUsageCache usage;
    std::memset(&usage, 0, sizeof usage);
    std::strcpy(usage.lastQvs, c.qvs);
    usage.lastExportType = c.type;
    std::strcpy(usage.lastExportPath, c.path);
    std::strcpy(usage.lastExportPrefix, c.prefix);
    std::strcpy(usage.lastRecalibScript, c.script);
    SQVUMA_GUICtrlData record{};
    ASSERT_EQ(record.CreateInitBuffer(kQVCtrlFileUsage, &usage, sizeof usage), 1);
    EXPECT_EQ(env_.SaveFileUsageCache(&record, &error, kWait), 1);
    EXPECT_EQ(error, kQVErrNone);
    EXPECT_EQ(ReadBytes(ini / "FileUsage.ini"), c.json);
    QVDestroy(&record);
  }
}

TEST_F(EnvironmentThumbnailsTest, FileUsageRefusals) {
  const fs::path ini = Root() / "ini";
  int32_t error = -1;
  ASSERT_EQ(env_.folders.SetIniPath(Slash(ini).c_str(), &error, kWait), 1);
  SQVUMA_GUICtrlData record{};
  EXPECT_EQ(env_.SaveFileUsageCache(&record, &error, kWait), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
  ASSERT_EQ(record.CreateInitBuffer(89, nullptr, 0), 1);
  EXPECT_EQ(env_.SaveFileUsageCache(&record, &error, kWait), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
  QVDestroy(&record);
  // A field without its NUL.
  SQVUMA_FileUsageCache usage;
  std::memset(&usage, 0, sizeof usage);
  std::memset(usage.lastExportPrefix, 'x', sizeof usage.lastExportPrefix);
  ASSERT_EQ(record.CreateInitBuffer(kQVCtrlFileUsage, &usage, sizeof usage), 1);
  EXPECT_EQ(env_.SaveFileUsageCache(&record, &error, kWait), -1);
  EXPECT_EQ(error, kQVErrCreateDynamicList);
  EXPECT_FALSE(fs::exists(ini / "FileUsage.ini"));
  QVDestroy(&record);
}
