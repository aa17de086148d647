#include "sim/tests/TestScenes.h"

#include <gtest/gtest.h>

namespace sim::test {

std::filesystem::path ScenesDir() { return SIM_SCENES_DIR; }

Scene LoadFixture(const std::string& name) {
  Scene scene;
  std::string error;
  EXPECT_TRUE(LoadScene(ScenesDir() / name, scene, &error)) << error;
  return scene;
}

Projector SmallProjector(const Vec3& position, const Vec3& target) {
  Projector p;
  p.name = "P";
  p.width = 320;
  p.height = 200;
  p.pose.position = position;
  p.pose.lookAt = LookAt{target, {0, 1, 0}};
  p.intrinsics.throwRatio = 1.8;
  p.gamma = {2.2, 2.2, 2.2};
  p.blackLeak = 0.002;
  p.peak = 50;
  p.falloff = 1;
  return p;
}

Scene PlaneScene() {
  Scene s;
  s.seed = 7;
  s.subsamples = 3;
  s.ambient = 0;
  s.screen.kind = ScreenKind::kPlane;
  s.screen.plane = {2.0, 1.25};
  s.screen.albedo = 1.0;
  s.projectors.push_back(SmallProjector({0, 0, 2}, {0, 0, 0}));
  Camera& c = s.camera;
  c.width = 480;
  c.height = 300;
  c.pose.position = {0.3, 0.1, 2.2};
  c.pose.lookAt = LookAt{{0, 0, 0}, {0, 1, 0}};
  c.intrinsics.focal = Vec2{600, 600};
  // 50 / (2 m)^2 = 12.5 per second on the screen; 64 ms gives 0.8 of full scale.
  c.exposure = 64;
  c.latency = 100;
  c.frameRate = 30;
  return s;
}

Image SolidColour(int32_t width, int32_t height, uint8_t blue, uint8_t green, uint8_t red) {
  Image image(width, height, PixelFormat::kBGRA8);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    for (int32_t x = 0; x < width; ++x) {
      row[4 * x + 0] = blue;
      row[4 * x + 1] = green;
      row[4 * x + 2] = red;
      row[4 * x + 3] = 255;
    }
  }
  return image;
}

Image Solid(int32_t width, int32_t height, uint8_t level) {
  return SolidColour(width, height, level, level, level);
}

Image Chessboard(int32_t width, int32_t height, int32_t square, int32_t cols, int32_t rows,
                 cv::Point2d& origin) {
  Image image = Solid(width, height, 255);
  const int32_t boardWidth = square * (cols + 1);
  const int32_t boardHeight = square * (rows + 1);
  const int32_t x0 = (width - boardWidth) / 2;
  const int32_t y0 = (height - boardHeight) / 2;
  for (int32_t y = y0; y < y0 + boardHeight; ++y) {
    for (int32_t x = x0; x < x0 + boardWidth; ++x) {
      if (((x - x0) / square + (y - y0) / square) % 2 == 0) {
        uint8_t* p = image.Row(y) + 4 * x;
        p[0] = p[1] = p[2] = 0;
      }
    }
  }
  // The first inner corner sits between pixels x0 + square - 1 and x0 + square.
  origin = cv::Point2d(x0 + square - 0.5, y0 + square - 0.5);
  return image;
}

std::unique_ptr<Rig> MakeRig(const Scene& scene, int32_t threads) {
  std::string error;
  RigOptions options;
  options.threads = threads;
  auto rig = Rig::Create(scene, options, &error);
  EXPECT_TRUE(rig) << error;
  return rig;
}

CameraFrame ShowAndCapture(Rig& rig, const std::vector<Image>& images, PixelFormat format) {
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(rig.Present(static_cast<int32_t>(i), images[i].View(), 0, 1), 1);
  }
  auto feed = rig.OpenCamera(0);
  const auto& modes = feed->Modes();
  for (size_t i = 0; i < modes.size(); ++i) {
    if (modes[i].format == format) {
      feed->SetMode(static_cast<int32_t>(i));
    }
  }
  CameraFrame frame;
  EXPECT_EQ(feed->FrameAt(kSecond, frame), 1);
  return frame;
}

cv::Mat AsMat(const Image& image) {
  int type = CV_8UC4;
  switch (image.Format()) {
    case PixelFormat::kBGRA8:
      type = CV_8UC4;
      break;
    case PixelFormat::kBGR8:
      type = CV_8UC3;
      break;
    case PixelFormat::kGREY8:
      type = CV_8UC1;
      break;
    case PixelFormat::kF32x3:
      type = CV_32FC3;
      break;
  }
  return cv::Mat(image.Height(), image.Width(), type, const_cast<uint8_t*>(image.Data()),
                 static_cast<size_t>(image.Stride()));
}

double MeanOf(const Image& linear, int channel, const cv::Rect& area) {
  cv::Mat m = AsMat(linear)(area);
  return cv::mean(m)[channel];
}

cv::Matx33d WorldToDevice(const Vec3& position, const Vec3& target, const Vec3& up) {
  const cv::Vec3d forward =
      cv::normalize(cv::Vec3d(target.x - position.x, target.y - position.y, target.z - position.z));
  const cv::Vec3d right = cv::normalize(forward.cross(cv::Vec3d(up.x, up.y, up.z)));
  const cv::Vec3d down = forward.cross(right);
  return cv::Matx33d(right[0], right[1], right[2], down[0], down[1], down[2], forward[0], forward[1],
                     forward[2]);
}

cv::Matx33d CameraMatrix(double fx, double fy, double cx, double cy) {
  return cv::Matx33d(fx, 0, cx, 0, fy, cy, 0, 0, 1);
}

}  // namespace sim::test
