#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgConvert.h"
#include "core/records/image/QVImgFiles.h"
#include "core/records/image/QVImgOpenCV.h"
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

SQVImgFormat Format(int32_t w, int32_t h, uint32_t type, uint32_t orientate = 0) {
  SQVImgFormat f;
  EXPECT_EQ(f.Init(w, h, type, nullptr, 1, 0, orientate, 0), 1);
  return f;
}

void MakeBuffer(SQVImgBuffer& b, int32_t w, int32_t h, uint32_t type, uint32_t orientate = 0) {
  const SQVImgFormat f = Format(w, h, type, orientate);
  ASSERT_EQ(b.Create(&f, 1), 1);
  b.frames[0]->tFill = 1;
}

void FillRandomBytes(SQVImgBuffer& b, uint32_t seed) {
  std::mt19937 rng(seed);
  const uint32_t natural = static_cast<uint32_t>(b.fmt.BytPerLn - b.fmt.PadPerLn);
  for (uint32_t r = 0; r < b.frames[0]->qRows; ++r) {
    for (uint32_t i = 0; i < natural; ++i) b.frames[0]->ppRows[r][i] = static_cast<uint8_t>(rng());
  }
}

// A cv::Mat copy of a one-frame buffer of a type OpenCV knows.
cv::Mat AsMat(const SQVImgBuffer& b) {
  cv::Mat view;
  EXPECT_EQ(QVImgFormatToMat(view, b.fmt, b.frames[0]->pData), 1);
  return view.clone();
}

// The float BGR map whose channel c at (x, y) is (k + 0.25) / 255 with k =
// 60c + 12x + 5y + 2: every sample tells where it came from, and scaled to
// bytes it rounds to k with no tie in sight.
int MapByte(int32_t x, int32_t y, int c) { return 60 * c + 12 * x + 5 * y + 2; }

void MakeMap(SQVImgBuffer& b, int32_t w, int32_t h) {
  MakeBuffer(b, w, h, kQVImgFloatBGR);
  for (int32_t y = 0; y < h; ++y) {
    float* row = reinterpret_cast<float*>(b.frames[0]->ppRows[y]);
    for (int32_t x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) row[3 * x + c] = (static_cast<float>(MapByte(x, y, c)) + 0.25f) / 255.0f;
    }
  }
}

TEST(QVImgFilesTest, OpenCvHeaderOfFormats) {
  struct Case {
    uint32_t type;
    uint32_t orientate;
    int32_t depth;
    int32_t channels;
    const char* model;
    const char* seq;
  };
  const Case cases[] = {{kQVImgBGR, 1, 8, 3, "RGB", "BGR"},          {kQVImgBGRA, 0, 8, 4, "RGBA", "BGRA"},
                        {kQVImgGray, 0, 8, 1, "GRAY", "GRAY"},        {kQVImgFloatBGR, 0, 32, 3, "RGB", "BGR"},
                        {kQVImgFloatBGRA, 1, 32, 4, "RGBA", "BGRA"},  {kQVImgFloatGray, 0, 32, 1, "GRAY", "GRAY"},
                        {kQVImgDoubleBGR, 0, 64, 3, "RGB", "BGR"},    {kQVImgDoubleBGRA, 0, 64, 4, "RGBA", "BGRA"},
                        {kQVImgDoubleGray, 1, 64, 1, "GRAY", "GRAY"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    const SQVImgFormat f = Format(5, 3, c.type, c.orientate);
    SQVIplHeader h;
    ASSERT_EQ(QVImgFormatToIplImage(&h, f), 1);
    EXPECT_EQ(h.depth, c.depth);
    EXPECT_EQ(h.nChannels, c.channels);
    EXPECT_EQ(std::string(h.colorModel, strnlen(h.colorModel, 4)), c.model);
    EXPECT_EQ(std::string(h.channelSeq, strnlen(h.channelSeq, 4)), c.seq);
    EXPECT_EQ(h.dataOrder, 0);
    EXPECT_EQ(h.origin, static_cast<int32_t>(c.orientate));
    EXPECT_EQ(h.align, 4);
    EXPECT_EQ(h.width, 5);
    EXPECT_EQ(h.height, 3);
    EXPECT_EQ(h.imageSize, f.BytPerBm);
    EXPECT_EQ(h.widthStep, f.BytPerLn);
    EXPECT_EQ(h.imageData, nullptr);
  }
  for (uint32_t refused : {kQVImgHalfBGR, kQVImgRgb565, kQVImgUYVY, kQVImgI16Gray, kQVImgFloatRG}) {
    SQVIplHeader h;
    h.depth = 99;
    EXPECT_EQ(QVImgFormatToIplImage(&h, Format(4, 4, refused)), 0) << "type " << refused;
    EXPECT_EQ(h.depth, 99);
  }
  SQVIplHeader h;
  EXPECT_EQ(QVImgFormatToIplImage(&h, SQVImgFormat{}), 0);
  EXPECT_EQ(QVImgFormatToIplImage(nullptr, Format(4, 4, kQVImgBGR)), 0);
}

TEST(QVImgFilesTest, LoadImageFileKeepsDepthAndChannelsOfTheFile) {
  ScopedTempFolder tmp;
  struct Case {
    const char* name;
    int cvType;
    uint32_t type;
  };
  // Odd widths: OpenCV's rows are not padded, the frame's are.
  const Case cases[] = {{"grey16.png", CV_16UC1, kQVImgI16Gray},
                        {"colour.png", CV_8UC3, kQVImgBGR},
                        {"grey.png", CV_8UC1, kQVImgGray},
                        {"colour16.tif", CV_16UC3, kQVImgI16BGR},
                        {"colour.jpg", CV_8UC3, kQVImgBGR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat image(5, 7, c.cvType);
    cv::randu(image, 0, c.cvType == CV_16UC1 || c.cvType == CV_16UC3 ? 65535 : 255);
    const fs::path path = tmp.Path() / c.name;
    ASSERT_TRUE(cv::imwrite(path.string(), image));
    // A lossy file: what OpenCV decodes is the reference.
    const cv::Mat decoded = cv::imread(path.string(), cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR);
    SQVImgBuffer b;
    ASSERT_EQ(b.LoadImageFile(path.c_str()), 1);
    EXPECT_EQ(b.fmt.tImage, c.type);
    EXPECT_EQ(b.fmt.Width, 7);
    EXPECT_EQ(b.fmt.Height, 5);
    EXPECT_EQ(b.fmt.tOrientate, 0u);
    ASSERT_EQ(b.frames.count, 1u);
    EXPECT_EQ(b.frames[0]->tFill, 1);
    EXPECT_EQ(b.frames[0]->iFrameNo, 0);
    const size_t row = 7 * decoded.elemSize();
    for (int y = 0; y < 5; ++y) {
      EXPECT_EQ(0, std::memcmp(b.frames[0]->ppRows[y], decoded.ptr(y), row)) << "row " << y;
      for (size_t k = row; k < static_cast<size_t>(b.fmt.BytPerLn); ++k) EXPECT_EQ(b.frames[0]->ppRows[y][k], 0);
    }
  }
  SQVImgBuffer b;
  EXPECT_EQ(b.LoadImageFile(""), 0);
  EXPECT_EQ(b.LoadImageFile(nullptr), 0);
  EXPECT_EQ(b.LoadImageFile((tmp.Path() / "missing.png").c_str()), -1);
  WriteBytes(tmp.Path() / "not-an-image.png", "plain text");
  EXPECT_EQ(b.LoadImageFile((tmp.Path() / "not-an-image.png").c_str()), -1);
}

// The JPEG with an APP1 segment whose EXIF orientation asks for a quarter
// turn (value 6).
std::string WithExifRotation(const std::vector<uint8_t>& jpeg) {
  const uint8_t tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0,          // header, first directory at 8
                          1, 0,                                 // one entry
                          0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0,  // orientation, SHORT, 1, 6
                          0, 0, 0, 0};                          // no next directory
  std::string app1 = "Exif";
  app1.append(2, '\0');
  app1.append(reinterpret_cast<const char*>(tiff), sizeof tiff);
  const size_t length = app1.size() + 2;
  std::string out(reinterpret_cast<const char*>(jpeg.data()), 2);  // SOI
  out += '\xFF';
  out += '\xE1';
  out += static_cast<char>(length >> 8);
  out += static_cast<char>(length & 0xFF);
  out += app1;
  out.append(reinterpret_cast<const char*>(jpeg.data()) + 2, jpeg.size() - 2);
  return out;
}

TEST(QVImgFilesTest, LoadImageFileIgnoresTheExifRotation) {
  ScopedTempFolder tmp;
  cv::Mat image(4, 8, CV_8UC3, cv::Scalar(0, 0, 0));
  image(cv::Rect(0, 0, 4, 4)).setTo(cv::Scalar(255, 255, 255));  // the left half white
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(cv::imencode(".jpg", image, jpeg));
  const fs::path path = tmp.Path() / "turned.jpg";
  WriteBytes(path, WithExifRotation(jpeg));
  // The file does carry the rotation: OpenCV's default applies it.
  const cv::Mat turned = cv::imread(path.string(), cv::IMREAD_COLOR);
  ASSERT_EQ(turned.cols, 4);
  ASSERT_EQ(turned.rows, 8);

  SQVImgBuffer b;
  ASSERT_EQ(b.LoadImageFile(path.c_str()), 1);
  EXPECT_EQ(b.fmt.Width, 8);
  EXPECT_EQ(b.fmt.Height, 4);
  EXPECT_GT(b.frames[0]->ppRows[2][3 * 1], 200);  // left: white
  EXPECT_LT(b.frames[0]->ppRows[2][3 * 6], 50);   // right: black
}

TEST(QVImgFilesTest, ConvertResizeGoesThroughTheDestinationTypeThenResamples) {
  // 1920 x 1080 UYVY into 640 x 360 BGR: converted at full size, then area
  // interpolation; the oracle takes the same two steps with OpenCV.
  SQVImgBuffer source;
  MakeBuffer(source, 1920, 1080, kQVImgUYVY);
  FillRandomBytes(source, 1);
  SQVImgBuffer converted;
  MakeBuffer(converted, 1920, 1080, kQVImgBGR);
  ASSERT_EQ(QVConvertImgData(converted.frames[0], &converted.fmt, source.frames[0]->pData, &source.fmt), 1);
  cv::Mat want;
  cv::resize(AsMat(converted), want, cv::Size(640, 360), 0, 0, cv::INTER_AREA);

  SQVImgBuffer small;
  MakeBuffer(small, 640, 360, kQVImgBGR);
  small.frames[0]->tFill = 0;
  ASSERT_EQ(QVConvertResizeImgData(small.frames[0], &small.fmt, source.frames[0]->pData, &source.fmt), 1);
  EXPECT_EQ(small.frames[0]->tFill, 1);
  EXPECT_EQ(cv::norm(AsMat(small), want, cv::NORM_INF), 0.0);

  // Equal sizes only convert.
  SQVImgBuffer same;
  MakeBuffer(same, 1920, 1080, kQVImgBGR);
  ASSERT_EQ(QVConvertResizeImgData(same.frames[0], &same.fmt, source.frames[0]->pData, &source.fmt), 1);
  EXPECT_EQ(0, std::memcmp(same.frames[0]->pData, converted.frames[0]->pData, converted.fmt.BytPerBm));
}

TEST(QVImgFilesTest, ConvertResizeOfABottomUpSourceIntoATopDownFrameIsUpright) {
  SQVImgBuffer source;
  MakeBuffer(source, 9, 6, kQVImgGray, 1);
  FillRandomBytes(source, 2);
  cv::Mat upright;
  cv::flip(AsMat(source), upright, 0);
  cv::Mat want;
  cv::resize(upright, want, cv::Size(3, 2), 0, 0, cv::INTER_AREA);
  SQVImgBuffer out;
  MakeBuffer(out, 3, 2, kQVImgGray, 0);
  ASSERT_EQ(QVConvertResizeImgData(out.frames[0], &out.fmt, source.frames[0]->pData, &source.fmt), 1);
  EXPECT_EQ(cv::norm(AsMat(out), want, cv::NORM_INF), 0.0);
}

TEST(QVImgFilesTest, ConvertResizeRefusals) {
  SQVImgBuffer source;
  MakeBuffer(source, 8, 8, kQVImgBGR);
  SQVImgBuffer out;
  MakeBuffer(out, 4, 4, kQVImgBGR);
  const void* src = source.frames[0]->pData;
  EXPECT_EQ(QVConvertResizeImgData(nullptr, &out.fmt, src, &source.fmt), 0);
  EXPECT_EQ(QVConvertResizeImgData(out.frames[0], nullptr, src, &source.fmt), 0);
  EXPECT_EQ(QVConvertResizeImgData(out.frames[0], &out.fmt, nullptr, &source.fmt), 0);
  EXPECT_EQ(QVConvertResizeImgData(out.frames[0], &out.fmt, src, nullptr), 0);
  SQVImgFormat zero = out.fmt;
  zero.Width = 0;
  EXPECT_EQ(QVConvertResizeImgData(out.frames[0], &zero, src, &source.fmt), 0);
  // A destination frame that does not hold exactly the format's bytes.
  SQVImgBuffer bigger;
  MakeBuffer(bigger, 5, 4, kQVImgBGR);
  EXPECT_EQ(QVConvertResizeImgData(bigger.frames[0], &out.fmt, src, &source.fmt), 0);
  // Types OpenCV does not resample here, and a pair without a conversion.
  SQVImgBuffer deep;
  MakeBuffer(deep, 8, 8, kQVImgI16Gray);
  SQVImgBuffer deepOut;
  MakeBuffer(deepOut, 4, 4, kQVImgI16Gray);
  EXPECT_EQ(QVConvertResizeImgData(deepOut.frames[0], &deepOut.fmt, deep.frames[0]->pData, &deep.fmt), 0);
  EXPECT_EQ(QVConvertResizeImgData(out.frames[0], &out.fmt, deep.frames[0]->pData, &deep.fmt), 0);
}

TEST(QVImgFilesTest, ResizeResamplesTheOneFrame) {
  SQVImgBuffer b;
  MakeBuffer(b, 100, 50, kQVImgGray);
  FillRandomBytes(b, 3);
  std::strcpy(b.fmt.Name, "camera");
  b.fmt.TmPerBm = 400000;
  b.frames[0]->iFrameNo = 12;
  const cv::Mat before = AsMat(b);

  const SQVImgFormat kept = b.fmt;
  SQVImgFrame* const frame = b.frames[0];
  ASSERT_EQ(b.Resize(100, 50), 1);
  EXPECT_EQ(std::memcmp(&b.fmt, &kept, sizeof kept), 0);
  EXPECT_EQ(b.frames[0], frame);

  ASSERT_EQ(b.Resize(50, 25), 1);
  ASSERT_EQ(b.frames.count, 1u);
  EXPECT_EQ(b.fmt.Width, 50);
  EXPECT_EQ(b.fmt.Height, 25);
  EXPECT_EQ(b.fmt.tImage, kQVImgGray);
  EXPECT_EQ(b.fmt.tDesired, 1);
  EXPECT_STREQ(b.fmt.Name, "");
  EXPECT_EQ(b.fmt.TmPerBm, 0);
  EXPECT_EQ(b.fmt.tOrientate, 0u);
  EXPECT_EQ(b.IsValid(), 1);
  EXPECT_EQ(b.frames[0]->iFrameNo, 12);
  EXPECT_EQ(b.frames[0]->tFill, 1);
  cv::Mat want;
  cv::resize(before, want, cv::Size(50, 25), 0, 0, cv::INTER_AREA);
  EXPECT_EQ(cv::norm(AsMat(b), want, cv::NORM_INF), 0.0);
}

TEST(QVImgFilesTest, ResizeOfABottomUpBufferStaysBottomUp) {
  SQVImgBuffer b;
  MakeBuffer(b, 8, 6, kQVImgFloatBGR, 1);
  cv::Mat view;
  ASSERT_EQ(QVImgFormatToMat(view, b.fmt, b.frames[0]->pData), 1);
  cv::randu(view, 0.0, 1.0);
  const cv::Mat before = view.clone();
  ASSERT_EQ(b.Resize(4, 3), 1);
  EXPECT_EQ(b.fmt.tOrientate, 1u);
  cv::Mat want;
  cv::resize(before, want, cv::Size(4, 3), 0, 0, cv::INTER_AREA);
  EXPECT_EQ(cv::norm(AsMat(b), want, cv::NORM_INF), 0.0);
}

TEST(QVImgFilesTest, ResizeRefusalsLeaveTheBufferAlone) {
  SQVImgBuffer b;
  MakeBuffer(b, 10, 10, kQVImgGray);
  EXPECT_EQ(b.Resize(0, 5), 0);
  EXPECT_EQ(b.Resize(5, -1), 0);
  SQVImgBuffer two;
  SQVImgFormat f = Format(10, 10, kQVImgGray);
  f.tDesired = 2;
  ASSERT_EQ(two.Create(&f, 1), 1);
  EXPECT_EQ(two.Resize(5, 5), 0);
  SQVImgBuffer empty;
  EXPECT_EQ(empty.Resize(5, 5), 0);
  SQVImgBuffer deep;
  MakeBuffer(deep, 10, 10, kQVImgI16Gray);
  const SQVImgFormat kept = deep.fmt;
  EXPECT_EQ(deep.Resize(5, 5), 0);
  EXPECT_EQ(std::memcmp(&deep.fmt, &kept, sizeof kept), 0);
}

TEST(QVImgFilesTest, MapImageRotationsPutChannelZeroInRed) {
  ScopedTempFolder tmp;
  SQVImgBuffer map;
  MakeMap(map, 4, 2);
  const int32_t W = 4;
  const int32_t H = 2;
  struct Case {
    int32_t rotation;
    int32_t outW;
    int32_t outH;
    // The source pixel of file pixel (x, y).
    cv::Point (*from)(int x, int y, int W, int H);
  };
  const Case cases[] = {
      {0, 4, 2, [](int x, int y, int, int) { return cv::Point(x, y); }},
      {-1, 4, 2, [](int x, int y, int, int) { return cv::Point(x, y); }},
      {1, 2, 4, [](int x, int y, int W, int) { return cv::Point(W - 1 - y, x); }},
      {2, 4, 2, [](int x, int y, int W, int H) { return cv::Point(W - 1 - x, H - 1 - y); }},
      {3, 2, 4, [](int x, int y, int, int H) { return cv::Point(y, H - 1 - x); }},
      {7, 2, 4, [](int x, int y, int, int H) { return cv::Point(y, H - 1 - x); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation);
    const fs::path path = tmp.Path() / "map.png";
    ASSERT_EQ(map.SaveMapImage(path.c_str(), 0, 3, 8, c.rotation, 0), 1);
    const cv::Mat file = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(file.type(), CV_8UC3);
    ASSERT_EQ(file.cols, c.outW);
    ASSERT_EQ(file.rows, c.outH);
    for (int y = 0; y < c.outH; ++y) {
      for (int x = 0; x < c.outW; ++x) {
        const cv::Point p = c.from(x, y, W, H);
        const cv::Vec3b px = file.at<cv::Vec3b>(y, x);  // OpenCV reads files as B, G, R
        for (int ch = 0; ch < 3; ++ch) {
          ASSERT_EQ(px[2 - ch], MapByte(p.x, p.y, ch)) << "channel " << ch << " at " << x << ", " << y;
        }
      }
    }
  }
  // The quarter turn counter-clockwise: the file's left column, read from the
  // bottom, is the map's top row read from the left.
  ASSERT_EQ(map.SaveMapImage((tmp.Path() / "ccw.png").c_str(), 0, 3, 8, 1, 0), 1);
  const cv::Mat ccw = cv::imread((tmp.Path() / "ccw.png").string(), cv::IMREAD_UNCHANGED);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(ccw.at<cv::Vec3b>(3 - k, 0)[2], MapByte(k, 0, 0)) << k;
  }
}

TEST(QVImgFilesTest, MapImageScalesAndMixesGrey) {
  ScopedTempFolder tmp;
  SQVImgBuffer map;
  MakeBuffer(map, 2, 1, kQVImgFloatBGR);
  const float samples[6] = {1.0f, 1.0f, 1.0f, 0.2f, 0.5f, 0.8f};
  std::memcpy(map.frames[0]->pData, samples, sizeof samples);
  struct Case {
    int32_t depth;
    int32_t scale;
    double one;  // what 1.0 becomes
  };
  const Case cases[] = {{8, 0, 255}, {16, 0, 65535}, {16, -3, 65535}, {8, 100, 100}, {16, 1000, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " scale " << c.scale);
    const fs::path path = tmp.Path() / "scaled.png";
    ASSERT_EQ(map.SaveMapImage(path.c_str(), 0, 3, c.depth, 0, c.scale), 1);
    const cv::Mat file = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(file.depth(), c.depth == 8 ? CV_8U : CV_16U);
    ASSERT_EQ(file.channels(), 3);
    cv::Mat wide;
    file.convertTo(wide, CV_64F);
    const cv::Vec3d px = wide.at<cv::Vec3d>(0, 0);
    EXPECT_EQ(px[0], c.one);
    EXPECT_EQ(px[2], c.one);
    // Channel 0 (0.2) is the file's red, channel 2 (0.8) its blue.
    const cv::Vec3d second = wide.at<cv::Vec3d>(0, 1);
    EXPECT_EQ(second[2], std::round(0.2 * c.one));
    EXPECT_EQ(second[0], std::round(0.8 * c.one));
  }
  // One channel: the usual grey mixture with channel 0 as red.
  const fs::path path = tmp.Path() / "grey.png";
  ASSERT_EQ(map.SaveMapImage(path.c_str(), 0, 1, 8, 0, 0), 1);
  const cv::Mat grey = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(grey.type(), CV_8UC1);
  EXPECT_EQ(grey.at<uint8_t>(0, 0), 255);
  const double mixed = 0.299 * 51 + 0.587 * 128 + 0.114 * 204;  // red 0.2, green 0.5, blue 0.8 as bytes
  EXPECT_NEAR(grey.at<uint8_t>(0, 1), mixed, 1.0);
}

TEST(QVImgFilesTest, MapImageRefusalsAndFailures) {
  ScopedTempFolder tmp;
  SQVImgBuffer map;
  MakeMap(map, 4, 2);
  const fs::path path = tmp.Path() / "m.png";
  EXPECT_EQ(map.SaveMapImage(path.c_str(), 1, 3, 8, 0, 0), 0);
  EXPECT_EQ(map.SaveMapImage(path.c_str(), -1, 3, 8, 0, 0), 0);
  EXPECT_EQ(map.SaveMapImage("", 0, 3, 8, 0, 0), 0);
  EXPECT_EQ(map.SaveMapImage(nullptr, 0, 3, 8, 0, 0), 0);
  EXPECT_EQ(map.SaveMapImage(path.c_str(), 0, 2, 8, 0, 0), 0);
  EXPECT_EQ(map.SaveMapImage(path.c_str(), 0, 3, 12, 0, 0), 0);
  SQVImgBuffer bytes;
  MakeBuffer(bytes, 4, 2, kQVImgBGR);
  EXPECT_EQ(bytes.SaveMapImage(path.c_str(), 0, 3, 8, 0, 0), 0);
  EXPECT_FALSE(fs::exists(path));

  // Encoding or writing that fails is reported, and an old file stays.
  EXPECT_EQ(map.SaveMapImage((tmp.Path() / "no/folder/m.png").c_str(), 0, 3, 8, 0, 0), -1);
  EXPECT_EQ(map.SaveMapImage((tmp.Path() / "m.unknown").c_str(), 0, 3, 8, 0, 0), -1);
  EXPECT_EQ(map.SaveMapImage((tmp.Path() / "noextension").c_str(), 0, 3, 8, 0, 0), -1);
  WriteBytes(tmp.Path() / "old.xyz", "previous");
  EXPECT_EQ(map.SaveMapImage((tmp.Path() / "old.xyz").c_str(), 0, 3, 8, 0, 0), -1);
  EXPECT_EQ(ReadBytes(tmp.Path() / "old.xyz"), "previous");
}

TEST(QVImgFilesTest, PfmFileIsHeaderThenSamplesTopRowFirst) {
  ScopedTempFolder tmp;
  SQVImgBuffer b;
  MakeBuffer(b, 2, 1, kQVImgFloatBGR);
  const float samples[6] = {0.0f, 0.25f, 0.5f, 1.0f, -1.0f, 2.5f};
  std::memcpy(b.frames[0]->pData, samples, sizeof samples);
  const fs::path path = tmp.Path() / "map.pfm";
  ASSERT_EQ(b.SavePfm(path.c_str()), 1);
  const std::string bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 34u);
  EXPECT_EQ(bytes.substr(0, 10), "PF\n2 1\n-1\n");
  EXPECT_EQ(0, std::memcmp(bytes.data() + 10, samples, sizeof samples));
  EXPECT_TRUE(MatchesGolden(bytes, SourcePath("core/records/image/tests/data/map_2x1.pfm")));

  // Memory row 0 first, whatever the format's convention.
  SQVImgBuffer tall;
  MakeMap(tall, 1, 2);
  ASSERT_EQ(tall.SavePfm(path.c_str()), 1);
  const std::string t = ReadBytes(path);
  ASSERT_EQ(t.size(), 10u + 24u);
  EXPECT_EQ(t.substr(0, 10), "PF\n1 2\n-1\n");
  EXPECT_EQ(0, std::memcmp(t.data() + 10, tall.frames[0]->ppRows[0], 12));
}

TEST(QVImgFilesTest, PfmRefusalsAndFailures) {
  ScopedTempFolder tmp;
  const fs::path path = tmp.Path() / "x.pfm";
  SQVImgBuffer bytes;
  MakeBuffer(bytes, 2, 1, kQVImgBGR);
  EXPECT_EQ(bytes.SavePfm(path.c_str()), 0);
  SQVImgBuffer empty;
  EXPECT_EQ(empty.SavePfm(path.c_str()), 0);
  SQVImgBuffer map;
  MakeMap(map, 2, 1);
  EXPECT_EQ(map.SavePfm(""), 0);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(map.SavePfm((tmp.Path() / "no/folder/x.pfm").c_str()), -1);
}

}  // namespace
