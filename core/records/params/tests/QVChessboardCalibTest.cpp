// The chessboard record: drawing boards, collecting views from image files
// and calibrating a synthetic pinhole camera from them, with the control
// data the front ends get.

#include "core/records/params/QVChessboardCalib.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/testsupport/TempFolder.h"

namespace {

using platform::testsupport::ScopedTempFolder;

// A record whose image is a grey canvas of w x h, ready to draw q squares.
void PrepareDrawing(SQVChessboardCalib& calib, int32_t w, int32_t h, int32_t margin, int32_t q) {
  ASSERT_EQ(calib.image.Prepare(w, h, kQVImgGray, 1, 1), 1);
  calib.bImage = 1;
  calib.fillValue = 255;
  calib.margin = margin;
  calib.sizeIndex = 0;
  ASSERT_NE(calib.squareCounts.Append(&q), nullptr);
}

cv::Mat FrameMat(SQVChessboardCalib& calib) {
  return cv::Mat(calib.image.fmt.Height, calib.image.fmt.Width, CV_8UC1, calib.image.GetFrame(0)->pData,
                 static_cast<size_t>(calib.image.fmt.BytPerLn));
}

struct DrawCase {
  int32_t w, h, margin, q;
  int32_t square, cols, rows;  // expected; square 0: refused
};

TEST(QVChessboardCalibTest, DrawBoardSizesSquaresAndCornerGrid) {
  const DrawCase cases[] = {
      {1920, 1080, 40, 8, 125, 14, 8}, {1000, 1000, 0, 8, 125, 8, 7},  // W = H: the rows lose one
      {1080, 1920, 40, 8, 125, 8, 14}, {300, 100, 0, 2, 0, 0, 0},      // 6 x 2 squares: too few rows
      {100, 100, 10, 0, 0, 0, 0},                                      // no count
      {100, 100, 60, 4, 0, 0, 0},                                      // margins eat the image
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " m" << c.margin << " q" << c.q);
    SQVChessboardCalib calib;
    PrepareDrawing(calib, c.w, c.h, c.margin, c.q);
    if (c.square == 0) {
      EXPECT_EQ(calib.DrawBoard(), 0);
      EXPECT_EQ(calib.boardGrid.points.count, 0u);
      continue;
    }
    ASSERT_EQ(calib.DrawBoard(), 1);
    EXPECT_EQ(calib.boardGrid.qPtCols, static_cast<uint32_t>(c.cols - 1));
    EXPECT_EQ(calib.boardGrid.qPtRows, static_cast<uint32_t>(c.rows - 1));
    EXPECT_EQ(calib.boardGrid.tPtTopo, kQVPtTopoRegular);
    ASSERT_EQ(calib.boardGrid.points.count, static_cast<uint64_t>((c.cols - 1) * (c.rows - 1)));
    const int32_t x0 = (c.w - c.cols * c.square) / 2;
    const int32_t y0 = (c.h - c.rows * c.square) / 2;
    const SQVVCPoint& p0 = calib.boardGrid.points[0];
    EXPECT_EQ(p0.Texture.X, static_cast<float>(x0 + c.square));
    EXPECT_EQ(p0.Texture.Y, static_cast<float>(y0 + c.square));
    EXPECT_EQ(p0.Position.X, 0.0f);
    EXPECT_EQ(p0.TangenteX.distance, 1.0f);
    const SQVVCPoint& pl = calib.boardGrid.points[calib.boardGrid.points.count - 1];
    EXPECT_EQ(pl.Texture.X, static_cast<float>(x0 + (c.cols - 1) * c.square));
    EXPECT_EQ(pl.Texture.Y, static_cast<float>(y0 + (c.rows - 1) * c.square));

    const cv::Mat m = FrameMat(calib);
    const int32_t h = c.square / 2;
    EXPECT_EQ(m.at<uint8_t>(y0 + h, x0 + h), 0) << "top-left square dark";
    EXPECT_EQ(m.at<uint8_t>(y0 + h, x0 + c.square + h), 255);
    EXPECT_EQ(m.at<uint8_t>(y0 + c.square + h, x0 + c.square + h), 0);
    EXPECT_EQ(m.at<uint8_t>(y0 + c.rows * c.square - h, x0 + c.cols * c.square - h),
              (c.rows + c.cols) % 2 == 0 ? 0 : 255);
    if (y0 > 0) {
      EXPECT_EQ(m.at<uint8_t>(y0 - 1, x0 + h), 255) << "border keeps the fill";
    }
  }
}

// The camera of the closed loop: 1280 x 960, fx 1000, fy 1010.
struct Camera {
  cv::Matx33d K{1000.0, 0.0, 652.0, 0.0, 1010.0, 471.0, 0.0, 0.0, 1.0};
  cv::Size size{1280, 960};
};

// The drawn board seen by the camera: board pixels (u, v) lie on the plane
// z = 0 at (u - cx, v - cy); H = K [r1 r2 t] maps the plane into the image.
cv::Mat Photograph(const cv::Mat& board, const Camera& cam, cv::Vec3d rvec, cv::Vec3d t) {
  cv::Matx33d R;
  cv::Rodrigues(rvec, R);
  const cv::Matx33d Rt(R(0, 0), R(0, 1), t[0], R(1, 0), R(1, 1), t[1], R(2, 0), R(2, 1), t[2]);
  const cv::Matx33d centre(1.0, 0.0, -board.cols / 2.0, 0.0, 1.0, -board.rows / 2.0, 0.0, 0.0, 1.0);
  const cv::Matx33d H = cam.K * Rt * centre;
  cv::Mat out;
  cv::warpPerspective(board, out, cv::Mat(H), cam.size, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                      cv::Scalar(255));
  return out;
}

TEST(QVChessboardCalibTest, ClosedLoopRecoversTheSyntheticCamera) {
  ScopedTempFolder folder;
  SQVChessboardCalib board;
  PrepareDrawing(board, 800, 600, 40, 6);
  ASSERT_EQ(board.DrawBoard(), 1);
  const int32_t cols = static_cast<int32_t>(board.boardGrid.qPtCols) + 1;
  const int32_t rows = static_cast<int32_t>(board.boardGrid.qPtRows) + 1;
  const cv::Mat drawn = FrameMat(board).clone();

  const Camera cam;
  const cv::Vec3d poses[][2] = {
      {{0.0, 0.0, 0.0}, {0.0, 0.0, 1500.0}},       {{0.35, 0.0, 0.0}, {40.0, -20.0, 1400.0}},
      {{-0.35, 0.1, 0.0}, {-30.0, 30.0, 1450.0}},  {{0.0, 0.4, 0.1}, {0.0, 0.0, 1500.0}},
      {{0.1, -0.4, -0.1}, {60.0, 10.0, 1350.0}},   {{0.3, 0.3, 0.2}, {-50.0, -40.0, 1550.0}},
      {{-0.3, -0.25, 0.05}, {20.0, 50.0, 1400.0}}, {{0.2, -0.2, 0.3}, {0.0, 0.0, 1300.0}},
  };
  SQVChessboardCalib calib;
  int added = 0;
  for (size_t i = 0; i < std::size(poses); ++i) {
    const auto path = folder.Path() / "views" / ("v" + std::to_string(i) + ".png");
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(cv::imwrite(path.string(), Photograph(drawn, cam, poses[i][0], poses[i][1])));
    const std::string prefix = (folder.Path() / "corners_").string();
    const int32_t r = calib.AddView(path.c_str(), rows, cols, 25.0f, i == 0 ? prefix.c_str() : nullptr);
    EXPECT_EQ(r, 1) << "view " << i;
    added += r == 1;
  }
  ASSERT_EQ(calib.views.count, added);
  ASSERT_GE(added, 6);
  EXPECT_EQ(calib.bImage, 1);
  EXPECT_EQ(calib.image.fmt.tImage, kQVImgBGR);
  EXPECT_EQ(calib.image.fmt.Width, 1280);
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "corners_views-v0.png"));

  // The first view faces the camera: its grid is (cols - 1) x (rows - 1),
  // board places x mirrored from (cols - 1) squares, y from one square.
  const SQVWarpGrid& v0 = *calib.views.first;
  EXPECT_EQ(v0.qPtCols, static_cast<uint32_t>(cols - 1));
  EXPECT_EQ(v0.qPtRows, static_cast<uint32_t>(rows - 1));
  EXPECT_EQ(v0.points[0].Position.X, (cols - 1) * 25.0f);
  EXPECT_EQ(v0.points[0].Position.Y, 25.0f);
  EXPECT_EQ(v0.points[1].Position.X, (cols - 2) * 25.0f);
  EXPECT_EQ(v0.points[static_cast<uint64_t>(cols - 1)].Position.Y, 50.0f);

  ASSERT_EQ(calib.Calibrate(), 1);
  EXPECT_EQ(calib.bValid, 1);
  EXPECT_EQ(calib.intrinsics.imgW, 1280);
  EXPECT_EQ(calib.intrinsics.imgH, 960);
  EXPECT_NEAR(calib.intrinsics.fx, 1000.0, 10.0);
  EXPECT_NEAR(calib.intrinsics.fy, 1010.0, 10.1);
  EXPECT_NEAR(calib.intrinsics.cx, 652.0, 15.0);
  EXPECT_NEAR(calib.intrinsics.cy, 471.0, 15.0);
  EXPECT_GT(calib.reprojError, 0.0);
  EXPECT_LT(calib.reprojError, 0.5);

  // Control data 48.
  SQVUMA_GUICtrlData record{};
  ASSERT_EQ(record.CreateInitBuffer(kQVGUICtrlChessboardCalib, nullptr, 0), 1);
  ASSERT_EQ(QVCreateWorkBuffer(&record, 16, nullptr), 1);
  ASSERT_EQ(calib.ToCtrlData(&record, 77), 1);
  EXPECT_EQ(record.workBuffer, nullptr);
  const uint8_t* init = record.initBuffer;
  int32_t i32 = 0;
  std::memcpy(&i32, init + 0, 4);
  EXPECT_EQ(i32, 77);
  std::memcpy(&i32, init + 4, 4);
  EXPECT_EQ(i32, added);
  std::memcpy(&i32, init + 8, 4);
  EXPECT_EQ(i32, 300);
  std::memcpy(&i32, init + 8 + 14 * 4, 4);
  EXPECT_EQ(i32, 10);
  std::memcpy(&i32, init + 8 + 16 * 4, 4);
  EXPECT_EQ(i32, 1280);
  float f = 0.0f;
  std::memcpy(&f, init + 8 + 18 * 4, 4);
  EXPECT_EQ(f, calib.intrinsics.fx);
  std::memcpy(&f, init + 8 + 26 * 4, 4);
  EXPECT_EQ(f, calib.intrinsics.p2);
  double e = 0.0;
  std::memcpy(&e, init + 120, 8);
  EXPECT_EQ(e, calib.reprojError);
  EXPECT_EQ(calib.ToCtrlData(nullptr, 1), 0);
  record.type = 47;
  EXPECT_EQ(calib.ToCtrlData(&record, 1), 0);
  QVDestroy(&record);
}

TEST(QVChessboardCalibTest, AddViewRefusesBadInputAndOddImages) {
  ScopedTempFolder folder;
  const auto grey = [&](const char* name, int w, int h) {
    const auto path = folder.Path() / name;
    EXPECT_TRUE(cv::imwrite(path.string(), cv::Mat(h, w, CV_8UC1, cv::Scalar(200))));
    return path.string();
  };
  const std::string first = grey("blank.png", 320, 240);
  const std::string wider = grey("wider.png", 321, 240);
  const std::string junk = (folder.Path() / "junk.png").string();
  std::ofstream(junk) << "not an image";

  SQVChessboardCalib calib;
  EXPECT_EQ(calib.AddView(nullptr, 6, 8, 1.0f, nullptr), 0);
  EXPECT_EQ(calib.AddView(first.c_str(), 1, 8, 1.0f, nullptr), 0);
  EXPECT_EQ(calib.AddView(first.c_str(), 6, 1, 1.0f, nullptr), 0);
  EXPECT_EQ(calib.AddView(first.c_str(), 6, 8, 0.0f, nullptr), 0);
  EXPECT_EQ(calib.bImage, 0);
  EXPECT_EQ(calib.AddView((folder.Path() / "missing.png").c_str(), 6, 8, 1.0f, nullptr), -1);
  EXPECT_EQ(calib.AddView(junk.c_str(), 6, 8, 1.0f, nullptr), -1);

  // No board: 0, but the record has its canvas and the picture is written.
  const std::string prefix = (folder.Path() / "pic_").string();
  EXPECT_EQ(calib.AddView(first.c_str(), 6, 8, 1.0f, prefix.c_str()), 0);
  EXPECT_EQ(calib.bImage, 1);
  EXPECT_EQ(calib.views.count, 0);
  const auto picture = folder.Path() / ("pic_" + folder.Path().filename().string() + "-blank.png");
  ASSERT_TRUE(std::filesystem::exists(picture));
  const cv::Mat written = cv::imread(picture.string(), cv::IMREAD_UNCHANGED);
  EXPECT_EQ(written.channels(), 3);
  EXPECT_EQ(written.at<cv::Vec3b>(10, 10), cv::Vec3b(200, 200, 200));

  // One pixel wider than the first view: refused, nothing added.
  EXPECT_EQ(calib.AddView(wider.c_str(), 6, 8, 1.0f, nullptr), 0);
  EXPECT_EQ(calib.views.count, 0);
  EXPECT_EQ(calib.image.fmt.Width, 320);
}

TEST(QVChessboardCalibTest, CalibrateNeedsPointsAndKeepsResultsOtherwise) {
  SQVChessboardCalib calib;
  EXPECT_EQ(calib.Calibrate(), 0);
  calib.bImage = 1;
  ASSERT_EQ(calib.image.Prepare(64, 48, kQVImgBGR, 1, 1), 1);
  calib.views.PushBack(new SQVWarpGrid);
  calib.views.PushBack(new SQVWarpGrid);
  calib.intrinsics.fx = 123.0f;
  calib.reprojError = 4.5;
  EXPECT_EQ(calib.Calibrate(), 0);
  EXPECT_EQ(calib.intrinsics.fx, 123.0f);
  EXPECT_EQ(calib.reprojError, 4.5);
  EXPECT_EQ(calib.bValid, 0);

  calib.Reset();
  EXPECT_EQ(calib.views.count, 0);
  EXPECT_EQ(calib.bImage, 0);
  EXPECT_EQ(calib.intrinsics.fx, 0.0f);
  EXPECT_EQ(calib.plainSize, sizeof(SQVChessboardCalibPlain));
}

}  // namespace
