#include "core/records/image/QVImgOpenCV.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <vector>

#include "core/records/image/QVImgBuffer.h"

namespace {

TEST(QVImgOpenCVTest, MatHeaderDescribesTheFormatsRowsAndDepth) {
  struct Case {
    uint32_t type;
    int depth;
    int channels;
  };
  const Case cases[] = {{0, CV_8U, 3},  {1, CV_8U, 4},  {2, CV_8U, 1},  {6, CV_32F, 3}, {7, CV_32F, 4},
                        {8, CV_32F, 1}, {47, CV_64F, 3}, {48, CV_64F, 4}, {49, CV_64F, 1}};
  for (const Case& c : cases) {
    SQVImgFormat f;
    ASSERT_EQ(f.Init(5, 3, c.type, nullptr, 0, 0, 1, 0), 1);
    std::vector<uint8_t> pixels(static_cast<size_t>(f.BytPerBm));
    cv::Mat header;
    int32_t bottomUp = -1;
    ASSERT_EQ(QVImgFormatToMat(header, f, pixels.data(), &bottomUp), 1) << "type " << c.type;
    EXPECT_EQ(header.data, pixels.data());
    EXPECT_EQ(header.depth(), c.depth) << "type " << c.type;
    EXPECT_EQ(header.channels(), c.channels) << "type " << c.type;
    EXPECT_EQ(header.cols, 5);
    EXPECT_EQ(header.rows, 3);
    EXPECT_EQ(header.step[0], static_cast<size_t>(f.BytPerLn)) << "type " << c.type;
    EXPECT_EQ(bottomUp, 1);
  }
  for (uint32_t refused : {3u, 10u, 13u, 33u, 42u, 50u}) {
    SQVImgFormat f;
    ASSERT_EQ(f.Init(5, 3, refused, nullptr, 0, 0, 0, 0), 1);
    std::vector<uint8_t> pixels(static_cast<size_t>(f.BytPerBm));
    cv::Mat header;
    EXPECT_EQ(QVImgFormatToMat(header, f, pixels.data()), 0) << "type " << refused;
  }
  uint8_t some[64] = {};
  SQVImgFormat invalid;
  cv::Mat header;
  EXPECT_EQ(QVImgFormatToMat(header, invalid, some), 0);
  SQVImgFormat grey;
  ASSERT_EQ(grey.Init(4, 4, 2, nullptr, 0, 0, 0, 0), 1);
  EXPECT_EQ(QVImgFormatToMat(header, grey, nullptr), 0);
}

TEST(QVImgOpenCVTest, MatOverAFrameSeesThePaddedRows) {
  SQVImgBuffer b;
  SQVImgFormat f;
  ASSERT_EQ(f.Init(5, 3, 0, nullptr, 0, 0, 0, 0), 1);
  ASSERT_EQ(b.Create(&f, 1), 1);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) b.frames[0]->ppRows[y][3 * x + 1] = static_cast<uint8_t>(10 * y + x);
  }
  cv::Mat image;
  ASSERT_EQ(QVImgFormatToMat(image, b.fmt, b.frames[0]->pData), 1);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(image.at<cv::Vec3b>(y, x)[1], 10 * y + x);
  }
  // Whatever OpenCV writes through the header lands in the frame.
  image.setTo(cv::Scalar(1, 2, 3));
  EXPECT_EQ(b.frames[0]->ppRows[2][3 * 4 + 2], 3);
  EXPECT_EQ(b.frames[0]->ppRows[2][15], 0) << "the padding byte is not part of the image";
}

TEST(QVImgOpenCVTest, FormatFromDepthAndChannels) {
  struct Case {
    int depth;
    int channels;
    uint32_t type;
  };
  const Case cases[] = {
      {CV_8U, 1, 2},   {CV_8U, 2, 51},  {CV_8U, 3, 0},   {CV_8U, 4, 1},   {CV_8S, 3, 0},   {CV_16U, 1, 42},
      {CV_16U, 2, 39}, {CV_16S, 3, 40}, {CV_16S, 4, 41}, {CV_32F, 1, 8},  {CV_32F, 2, 50}, {CV_32F, 3, 6},
      {CV_32F, 4, 7},  {CV_32S, 1, 46}, {CV_32S, 2, 43}, {CV_32S, 3, 44}, {CV_32S, 4, 45}, {CV_64F, 1, 49},
      {CV_64F, 2, 51}, {CV_64F, 3, 47}, {CV_64F, 4, 48}, {CV_16F, 1, 51},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QVImgTypeFromCvDepth(c.depth, c.channels), c.type) << "depth " << c.depth << " x " << c.channels;
    const cv::Mat image(4, 6, CV_MAKETYPE(c.depth, c.channels));
    SQVImgFormat f;
    f.Width = 99;
    const int rc = QVImgFormatInitFromMat(f, image, 1);
    if (c.type == 51) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(f.Width, 99) << "untouched";
      continue;
    }
    ASSERT_EQ(rc, 1);
    EXPECT_EQ(f.tImage, c.type);
    EXPECT_EQ(f.Width, 6);
    EXPECT_EQ(f.Height, 4);
    EXPECT_EQ(f.tDesired, 1);
    EXPECT_EQ(f.tOrientate, 1u);
    EXPECT_EQ(f.TmPerBm, 0);
  }
}

}  // namespace
