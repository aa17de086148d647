#pragma once
// Projection models of the rig's devices (internal): a pinhole projector and a
// camera with either OpenCV's pinhole distortion or cv::fisheye's equidistant
// model. Pixel coordinates put the centre of pixel (i, j) at (i, j).

#include <string>

#include "sim/Geometry.h"
#include "sim/Scene.h"

namespace sim {

class DeviceModel {
 public:
  // Refuses singular poses, non-positive focal lengths and lenses that fold
  // over inside the image; the message starts with "projector: " or "camera: ".
  static bool forProjector(const Projector& projector, DeviceModel& out, std::string* error);
  static bool forCamera(const Camera& camera, DeviceModel& out, std::string* error);

  int32_t width() const noexcept { return width_; }
  int32_t height() const noexcept { return height_; }
  const dvec3& position() const noexcept { return position_; }
  const dmat3& rotation() const noexcept { return rotation_; }
  double fx() const noexcept { return fx_; }
  double fy() const noexcept { return fy_; }
  double cx() const noexcept { return cx_; }
  double cy() const noexcept { return cy_; }
  const Lens& lens() const noexcept { return lens_; }

  // Pixel coordinates of a world point; false behind the device or outside the
  // part of the lens that maps one to one.
  bool project(const dvec3& world, dvec2& pixel) const;
  // The ray through a pixel position; false where the lens has no ray.
  bool pixelRay(double u, double v, Ray& out) const;
  // Whether a pixel position lies on the image (pixels span +-0.5 around their centres).
  bool onImage(const dvec2& pixel) const {
    return pixel.x >= -0.5 && pixel.x < width_ - 0.5 && pixel.y >= -0.5 && pixel.y < height_ - 0.5;
  }
  // Brightness factor of the falloff (projectors) or vignetting (cameras).
  double shade(double u, double v) const;

 private:
  bool setUp(int32_t width, int32_t height, const Pose& pose, const Intrinsics& intrinsics, const Lens& lens,
             double cornerRatio, const std::string& what, std::string* error);
  bool distort(double x, double y, double& xd, double& yd) const;
  bool undistort(double xd, double yd, dvec3& direction) const;

  int32_t width_ = 0;
  int32_t height_ = 0;
  dvec3 position_{0};
  dmat3 rotation_{1};  // device to world
  dmat3 toDevice_{1};
  double fx_ = 1, fy_ = 1, cx_ = 0, cy_ = 0;
  Lens lens_;
  bool distorted_ = false;
  // Pinhole: largest undistorted radius; fisheye: largest angle from the axis.
  double limit_ = 0;
  double shadeLog_ = 0;
  double inverseCornerRadius2_ = 0;
};

}  // namespace sim
