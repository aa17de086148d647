#pragma once
// Small scenes and helpers shared by the rig's tests.

#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "sim/Rig.h"
#include "sim/Scene.h"

namespace sim::test {

// Test time base: presents happen at t = 0, captures one second later unless a
// test says otherwise.
inline constexpr int64_t kSecond = 10'000'000;

std::filesystem::path ScenesDir();
Scene LoadFixture(const std::string& name);

// A plane screen 2 m x 1.25 m at the origin facing +z; one projector of
// 320 x 200 two metres in front; a camera of 480 x 300 beside it. No noise,
// blur, falloff or vignetting; white reaches about 0.8 of full scale.
Scene PlaneScene();
Projector SmallProjector(const Vec3& position, const Vec3& target);

Image Solid(int32_t width, int32_t height, uint8_t level);
Image SolidColour(int32_t width, int32_t height, uint8_t blue, uint8_t green, uint8_t red);
// Chessboard of `square`-pixel squares with inner corners cols x rows, centred
// on a white image; corner (i, j) lies at pixel position origin + square * (i, j) - 0.5.
Image Chessboard(int32_t width, int32_t height, int32_t square, int32_t cols, int32_t rows,
                 cv::Point2d& origin);

std::unique_ptr<Rig> MakeRig(const Scene& scene, int32_t threads = 0);
// Presents one image per projector at t = 0 and captures at one second.
CameraFrame ShowAndCapture(Rig& rig, const std::vector<Image>& images,
                           PixelFormat format = PixelFormat::kBGR8);

cv::Mat AsMat(const Image& image);  // a view, no copy
double MeanOf(const Image& linear, int channel, const cv::Rect& area);

// World-to-device rotation of a look-at pose, written independently of the
// rig's code: rows are the device's right, down and forward axes.
cv::Matx33d WorldToDevice(const Vec3& position, const Vec3& target, const Vec3& up);
cv::Matx33d CameraMatrix(double fx, double fy, double cx, double cy);

}  // namespace sim::test
