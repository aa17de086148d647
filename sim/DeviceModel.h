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
  static bool ForProjector(const Projector& projector, DeviceModel& out, std::string* error);
  static bool ForCamera(const Camera& camera, DeviceModel& out, std::string* error);

  int32_t Width() const noexcept { return width_; }
  int32_t Height() const noexcept { return height_; }
  const dvec3& Position() const noexcept { return position_; }
  const dmat3& GetRotation() const noexcept { return rotation_; }
  double Fx() const noexcept { return fx_; }
  double Fy() const noexcept { return fy_; }
  double Cx() const noexcept { return cx_; }
  double Cy() const noexcept { return cy_; }
  const Lens& GetLens() const noexcept { return lens_; }

  // Pixel coordinates of a world point; false behind the device or outside the
  // part of the lens that maps one to one.
  bool Project(const dvec3& world, dvec2& pixel) const;
  // The ray through a pixel position; false where the lens has no ray.
  bool PixelRay(double u, double v, Ray& out) const;
  // Whether a pixel position lies on the image (pixels span +-0.5 around their centres).
  bool OnImage(const dvec2& pixel) const {
    return pixel.x >= -0.5 && pixel.x < width_ - 0.5 && pixel.y >= -0.5 && pixel.y < height_ - 0.5;
  }
  // Brightness factor of the falloff (projectors) or vignetting (cameras).
  double Shade(double u, double v) const;

 private:
  bool SetUp(int32_t width, int32_t height, const Pose& pose, const Intrinsics& intrinsics, const Lens& lens,
             double cornerRatio, const std::string& what, std::string* error);
  bool Distort(double x, double y, double& xd, double& yd) const;
  bool Undistort(double xd, double yd, dvec3& direction) const;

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
