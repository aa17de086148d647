#include "core/records/optics/QVViewPoseCalibration.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "core/records/optics/QVAbsentMapValues.h"
#include "core/records/optics/QVPoseMath.h"
#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVFileHelpers.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "platform/fs/AtomicFile.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"

using platform::text::AppendFormat;

namespace {

// The camera's starting or calibrated optics: K, the distortion in OpenCV's
// order (k1, k2, p1, p2, k3), and the window they give.
struct Optics {
  cv::Matx33d K = cv::Matx33d::eye();
  double dist[5] = {};
  SQVPoseVec2 viewSize{};
  SQVPoseVec2 center{};
};

void WindowFromK(Optics& o, double W, double H) {
  o.viewSize = {W / o.K(0, 0), H / o.K(1, 1)};
  o.center = {o.K(0, 2) / W, o.K(1, 2) / H};
}

Optics StartingOptics(double W, double H, const SQVExtendedParameter* options,
                      const SQVIntrinsicParameter* intrinsics) {
  Optics o;
  if (intrinsics != nullptr && intrinsics->IsValid() != 0 && intrinsics->width == static_cast<int32_t>(W) &&
      intrinsics->height == static_cast<int32_t>(H)) {
    o.K = cv::Matx33d(intrinsics->FocalLengthX, 0, intrinsics->PrincipalPointX, 0, intrinsics->FocalLengthY,
                      intrinsics->PrincipalPointY, 0, 0, 1);
    const double dist[5] = {intrinsics->K1, intrinsics->K2, intrinsics->P1, intrinsics->P2, intrinsics->K3};
    std::memcpy(o.dist, dist, sizeof dist);
    WindowFromK(o, W, H);
    return o;
  }
  double px = 0.5, py = 0.5;
  if (options != nullptr && (options->fParam & kQVExtParamImageCenter) != 0) {
    px = options->ImageCenter.X;
    py = options->ImageCenter.Y;
  }
  const double f = std::max(W, H);
  o.K = cv::Matx33d(f, 0, px * W, 0, f, py * H, 0, 0, 1);
  o.viewSize = W > H ? SQVPoseVec2{1.0, H / W} : SQVPoseVec2{W / H, 1.0};
  o.center = {px, py};
  return o;
}

SQVPoseVec4 Vec(const cv::Vec3d& v) { return {v[0], v[1], v[2], 1.0}; }

cv::Vec3d Unit(cv::Vec3d v) {
  double a[3] = {v[0], v[1], v[2]};
  QVNormalizeVec3(a);
  return {a[0], a[1], a[2]};
}

bool PoseIsFinite(const SQVModelPoseParameter3D& p) {
  const double values[] = {p.EyePoint.X, p.EyePoint.Y, p.EyePoint.Z, p.ViewDir.X,  p.ViewDir.Y,
                           p.ViewDir.Z,  p.DevX.X,     p.DevX.Y,     p.DevX.Z,     p.DevY.X,
                           p.DevY.Y,     p.DevY.Z,     p.ViewSize.X, p.ViewSize.Y, p.Center.X,
                           p.Center.Y,   p.Error.Avg,  p.Error.Max};
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

void AppendReport(std::string& report, const SQVModelPoseParameter3D& p, const Optics& o, const double* obj,
                  const double* img, int32_t n) {
  AppendFormat(report,
               "Resolution width=\"%12.5f\" height=\"%12.5f\"\n\n"
               "EyePoint X=\"%12.5f\" Y=\"%12.5f\" Z=\"%12.5f\"\n"
               "ViewDir  X=\"%12.5f\" Y=\"%12.5f\" Z=\"%12.5f\"\n"
               "DevX     X=\"%12.5f\" Y=\"%12.5f\" Z=\"%12.5f\"\n"
               "DevY     X=\"%12.5f\" Y=\"%12.5f\" Z=\"%12.5f\"\n"
               "ViewSize X=\"%12.5f\" Y=\"%12.5f\"\n"
               "Center   X=\"%12.5f\" Y=\"%12.5f\"\n\n"
               "Error    Avg=\"%12.5f\" Max=\"%12.5f\"\n\n\n",
               p.width, p.height, p.EyePoint.X, p.EyePoint.Y, p.EyePoint.Z, p.ViewDir.X, p.ViewDir.Y, p.ViewDir.Z,
               p.DevX.X, p.DevX.Y, p.DevX.Z, p.DevY.X, p.DevY.Y, p.DevY.Z, p.ViewSize.X, p.ViewSize.Y, p.Center.X,
               p.Center.Y, p.Error.Avg, p.Error.Max);
  AppendFormat(report,
               "  <RadialDistorsion     K1=\"%.6f\" K2=\"%.6f\" K3=\"%.6f\" />\n"
               "  <TangentialDistorsion P1=\"%.6f\" P2=\"%.6f\" />\n\n\n",
               o.dist[0], o.dist[1], o.dist[4], o.dist[2], o.dist[3]);
  for (int32_t i = 0; i < n; ++i) {
    AppendFormat(report, "%6i: ( %12.5f , %12.5f ) => ( %12.5f , %12.5f , %12.5f )\n", i, img[2 * i],
                 img[2 * i + 1], obj[3 * i], obj[3 * i + 1], obj[3 * i + 2]);
  }
}

// The solve itself; OpenCV's exceptions pass through to the caller.
int32_t Solve(SQVModelPoseParameter3D& p, Optics& o, const double* obj, const double* img, int32_t n, double W,
              double H, SQVIntrinsicParameter* intrinsics, int32_t calibrate) {
  std::vector<cv::Point3d> objectPoints(static_cast<size_t>(n));
  std::vector<cv::Point2d> imagePoints(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    objectPoints[i] = {obj[3 * i], obj[3 * i + 1], obj[3 * i + 2]};
    imagePoints[i] = {img[2 * i], img[2 * i + 1]};
  }
  cv::Vec3d rvec, tvec;
  cv::Mat distortion(1, 5, CV_64F, o.dist);
  if (calibrate != 0) {
    // The calibration takes 32-bit points: centring the world points first
    // keeps their precision for scenes far from the origin.
    cv::Point3d centre(0, 0, 0);
    for (const cv::Point3d& q : objectPoints) centre += q;
    centre *= 1.0 / n;
    std::vector<std::vector<cv::Point3f>> objects(1);
    std::vector<std::vector<cv::Point2f>> images(1);
    for (int32_t i = 0; i < n; ++i) {
      const cv::Point3d q = objectPoints[i] - centre;
      objects[0].emplace_back(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z));
      images[0].emplace_back(static_cast<float>(imagePoints[i].x), static_cast<float>(imagePoints[i].y));
    }
    cv::Mat K(o.K);
    std::vector<cv::Mat> rvecs, tvecs;
    cv::calibrateCamera(objects, images, cv::Size(static_cast<int>(W), static_cast<int>(H)), K, distortion, rvecs,
                        tvecs, cv::CALIB_USE_INTRINSIC_GUESS);
    if (rvecs.size() != 1 || tvecs.size() != 1 || distortion.total() < 5) return 0;
    o.K = cv::Matx33d(K);
    for (int i = 0; i < 5; ++i) o.dist[i] = distortion.at<double>(i);
    distortion = cv::Mat(1, 5, CV_64F, o.dist);
    rvec = cv::Vec3d(rvecs[0]);
    cv::Matx33d R;
    cv::Rodrigues(rvec, R);
    tvec = cv::Vec3d(tvecs[0]) - R * cv::Vec3d(centre.x, centre.y, centre.z);
    WindowFromK(o, W, H);
    if (intrinsics != nullptr) {
      intrinsics->width = static_cast<int32_t>(W);
      intrinsics->height = static_cast<int32_t>(H);
      intrinsics->FocalLengthX = static_cast<float>(o.K(0, 0));
      intrinsics->FocalLengthY = static_cast<float>(o.K(1, 1));
      intrinsics->PrincipalPointX = static_cast<float>(o.K(0, 2));
      intrinsics->PrincipalPointY = static_cast<float>(o.K(1, 2));
      intrinsics->K1 = static_cast<float>(o.dist[0]);
      intrinsics->K2 = static_cast<float>(o.dist[1]);
      intrinsics->P1 = static_cast<float>(o.dist[2]);
      intrinsics->P2 = static_cast<float>(o.dist[3]);
      intrinsics->K3 = static_cast<float>(o.dist[4]);
    }
  } else if (!cv::solvePnP(objectPoints, imagePoints, o.K, distortion, rvec, tvec, false, cv::SOLVEPNP_ITERATIVE)) {
    return 0;
  }
  p.bAvailable = 1;

  std::vector<cv::Point2d> projected;
  cv::projectPoints(objectPoints, rvec, tvec, o.K, distortion, projected);
  double sum = 0.0, largest = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const cv::Point2d d = projected[i] - imagePoints[i];
    const double d2 = d.dot(d);
    sum += d2;
    largest = std::max(largest, d2);
  }
  p.Error = {std::sqrt(sum) / n, std::sqrt(largest)};

  cv::Matx33d R, Rinv;
  cv::Rodrigues(rvec, R);
  if (cv::invert(R, Rinv, cv::DECOMP_LU) == 0.0) return 0;
  for (int i = 0; i < 9; ++i) {
    p.RotationMatrix[i] = R.val[i];
    p.RotationMatrixInv[i] = Rinv.val[i];
  }
  p.bRotationMatrix = 1;
  p.Rotation = {rvec[0], rvec[1], rvec[2]};
  p.Translation = {tvec[0], tvec[1], tvec[2]};
  p.EyePoint = Vec(Rinv * (-tvec));
  p.ViewDir = Vec(Unit(Rinv * cv::Vec3d(0, 0, 1)));
  p.DevX = Vec(Unit(Rinv * cv::Vec3d(1, 0, 0)));
  p.DevY = Vec(Unit(Rinv * cv::Vec3d(0, -1, 0)));
  p.ViewSize = o.viewSize;
  p.Center = o.center;
  p.width = W;
  p.height = H;
  p.bFixLookAt = 0;
  p.bFilled = 1;
  return 1;
}

// Moves the eye along the view axis to height z: ViewSize becomes the span,
// seen from there, of the points of z = 0 seen at pixels (0, 0) and (W, H).
bool MoveEyeToHeight(SQVModelPoseParameter3D& p, double z) {
  double c0[3], c1[3];
  if (p.PixelToPlaneZ0(c0, 0.0, 0.0) == 0 || p.PixelToPlaneZ0(c1, p.width, p.height) == 0) return false;
  const double s = (z - p.EyePoint.Z) / p.ViewDir.Z;
  p.EyePoint.X += s * p.ViewDir.X;
  p.EyePoint.Y += s * p.ViewDir.Y;
  p.EyePoint.Z = z;
  double q0[2], q1[2];
  if (SQVModelPoseParameter3D::PointToViewPlane(p, q0, c0[0], c0[1], c0[2]) == 0 ||
      SQVModelPoseParameter3D::PointToViewPlane(p, q1, c1[0], c1[1], c1[2]) == 0) {
    return false;
  }
  p.ViewSize = {q1[0] - q0[0], q0[1] - q1[1]};
  return true;
}

// ---------------------------------------------------------------------------
// Maps

bool IsFloatMap(const SQVImgBuffer& map, int32_t frameIndex) {
  const SQVImgFormat& f = map.fmt;
  const SQVImgFrame* frame = map.GetFrame(frameIndex);
  return f.Width > 0 && f.Height > 0 && f.tChannel == kQVChnF32 && f.ChnPerPx >= 3 && f.IsConsistent() == 1 &&
         frame != nullptr && frame->IsAllocated() == 1 && frame->qBytes >= static_cast<uint32_t>(f.BytPerBm);
}

class MapView {
 public:
  MapView(const SQVImgBuffer& map, int32_t frameIndex)
      : data_(map.GetFrame(frameIndex)->pData),
        stride_(static_cast<size_t>(map.fmt.BytPerLn)),
        channels_(static_cast<size_t>(map.fmt.ChnPerPx)) {}
  float* At(int32_t x, int32_t y) const {
    return reinterpret_cast<float*>(data_ + static_cast<size_t>(y) * stride_) + static_cast<size_t>(x) * channels_;
  }

 private:
  uint8_t* data_;
  size_t stride_;
  size_t channels_;
};

// Up to ten sample indices along one axis of the measured region
// [first, last] of an axis of size cells; false when none fit.
bool SampleIndices(int32_t first, int32_t last, int32_t size, std::vector<int32_t>& out) {
  out.clear();
  const int32_t lo = std::max(first, 20);
  const int32_t hi = std::min(size - 21, last);
  if (hi - lo > 8) {
    const float step = static_cast<float>(hi - lo) / 9.0f;
    for (int32_t k = 0; k < 10; ++k) out.push_back(lo + static_cast<int32_t>(static_cast<float>(k) * step));
    return true;
  }
  // A narrow region: ten cells with step 1 around it.
  const int32_t from = std::max(lo - ((9 - (hi - lo)) >> 1), 0);
  const int32_t to = std::min(size - 1, from + 9);
  if (to <= from) return false;
  for (int32_t i = from; i <= to; ++i) out.push_back(i);
  return true;
}

void ClearFrame(SQVImgBuffer& map) {
  SQVImgFrame* frame = map.GetFrame(0);
  frame->Clear();
  frame->tFill = 0;
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

int32_t FromMap(SQVModelPoseParameter3D& pose, SQVImgBuffer& displacement, const SQVModelPoseParameter3D& reference,
                const SQVImgBuffer& measured, int32_t frameIndex, const SQVExtendedParameter* options,
                SQVIntrinsicParameter* intrinsics, const char* reportPath) {
  const int32_t W = measured.fmt.Width;
  const int32_t H = measured.fmt.Height;
  const MapView m(measured, frameIndex);
  const MapView d(displacement, 0);

  int32_t firstRow = H, lastRow = -1, firstCol = W, lastCol = -1;
  int64_t count = 0;
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const float* s = m.At(x, y);
      if (!(s[2] > 0.5f)) continue;
      double c[3];
      if (reference.PixelToPlaneZ0(c, s[0] * reference.width, s[1] * reference.height) == 0) return 0;
      float* t = d.At(x, y);
      t[0] = static_cast<float>(c[0]);
      t[1] = static_cast<float>(c[1]);
      t[2] = 2.0f;
      firstRow = std::min(firstRow, y);
      lastRow = std::max(lastRow, y);
      firstCol = std::min(firstCol, x);
      lastCol = std::max(lastCol, x);
      ++count;
    }
  }
  if (count <= 3) return 0;

  std::vector<int32_t> rows, cols;
  if (!SampleIndices(firstRow, lastRow, H, rows) || !SampleIndices(firstCol, lastCol, W, cols)) return 0;
  std::vector<double> obj, img;
  for (const int32_t r : rows) {
    for (const int32_t c : cols) {
      const float* t = d.At(c, r);
      if (!(t[2] > 0.5f)) continue;
      obj.insert(obj.end(), {t[0], t[1], 0.0});
      img.insert(img.end(), {static_cast<double>(c), static_cast<double>(r)});
    }
  }
  const auto pairs = static_cast<int32_t>(img.size() / 2);
  if (pairs <= 3) return 0;

  const bool withReport = reportPath != nullptr && reportPath[0] != '\0';
  std::string report;
  if (QVCalibrateViewPose(pose, obj.data(), img.data(), pairs, W, H, options, intrinsics,
                          withReport ? &report : nullptr, nullptr, 0) != 1) {
    return 0;
  }

  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      float* t = d.At(x, y);
      if (!(t[2] > 0.5f)) continue;
      double pixel[2];
      if (pose.PointToPixel(pixel, t[0], t[1], 0.0) == 0) return 0;
      const double dx = pixel[0] - x;
      const double dy = pixel[1] - y;
      t[0] = static_cast<float>(dx);
      t[1] = static_cast<float>(dy);
      minX = std::min(minX, dx), maxX = std::max(maxX, dx);
      minY = std::min(minY, dy), maxY = std::max(maxY, dy);
    }
  }
  displacement.GetFrame(0)->tFill = 1;
  if (QVGetFillAbsentDisplValues() != 0) QVFillAbsentMapValues(displacement, 1.5f, 2.0f);

  if (withReport) {
    AppendFormat(report, "\n\nDisplacement min/max differences (in pixel): X=( %.5f , %.5f ), Y=( %.5f , %.5f )\n",
                 minX, maxX, minY, maxY);
    const auto status = platform::fs::WriteFileAtomic(reportPath, WithCrLf(report));
    if (!status.Ok()) {
      LogPrintf(1, 1, "The view pose report could not be written to \"%s\".", reportPath);
    }
  }
  return 1;
}

}  // namespace

int32_t QVCalibrateViewPose(SQVModelPoseParameter3D& pose, const double* objectPoints, const double* imagePoints,
                            int32_t n, double W, double H, const SQVExtendedParameter* options,
                            SQVIntrinsicParameter* intrinsics, std::string* report, int32_t* error,
                            int32_t calibrate) noexcept {
  pose = SQVModelPoseParameter3D{};
  if (objectPoints == nullptr || imagePoints == nullptr || n <= 0 || !(W >= 1.0) || !(H >= 1.0)) {
    QVSetError(error, kQVErrParamMissing);
    return 0;
  }
  SQVModelPoseParameter3D p;
  Optics o = StartingOptics(W, H, options, intrinsics);
  int32_t solved = 0;
  try {
    solved = Solve(p, o, objectPoints, imagePoints, n, W, H, intrinsics, calibrate);
    if (solved == 1 && options != nullptr && (options->fParam & kQVExtParamDevicePos) != 0 &&
        std::fabs(p.ViewDir.Z) > 1e-7) {
      solved = MoveEyeToHeight(p, options->DevicePos.Z) ? 1 : 0;
    }
  } catch (...) {
    // cv::Exception for refused input (too few points, a bad guess), or
    // memory running out.
    solved = 0;
  }
  if (solved != 1 || !PoseIsFinite(p)) {
    QVSetError(error, kQVErrCalculation);
    return 0;
  }
  pose = p;
  if (report != nullptr) {
    try {
      AppendReport(*report, p, o, objectPoints, imagePoints, n);
    } catch (const std::bad_alloc&) {
      // The report ends where the text could not grow; the pose stands.
    }
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int32_t QVCalibrateViewPoseFromMap(SQVModelPoseParameter3D& pose, SQVImgBuffer& displacement,
                                   const SQVModelPoseParameter3D& reference, const SQVImgBuffer& measured,
                                   int32_t frameIndex, const SQVExtendedParameter* options,
                                   SQVIntrinsicParameter* intrinsics, const char* reportPath) noexcept {
  pose = SQVModelPoseParameter3D{};
  if (reference.IsValid() == 0 || !IsFloatMap(measured, frameIndex) || !IsFloatMap(displacement, 0) ||
      displacement.fmt.Width != measured.fmt.Width + 1 || displacement.fmt.Height != measured.fmt.Height + 1) {
    return 0;
  }
  ClearFrame(displacement);
  int32_t result = 0;
  try {
    result = FromMap(pose, displacement, reference, measured, frameIndex, options, intrinsics, reportPath);
  } catch (...) {
    result = 0;
  }
  if (result != 1) {
    pose = SQVModelPoseParameter3D{};
    ClearFrame(displacement);
  }
  return result;
}

std::string QVViewPoseReportPath(const std::string& folder, const char* displayName, const char16_t* cameraName) {
  std::string display = displayName != nullptr ? displayName : "";
  std::string camera = platform::text::Utf16ToUtf8(platform::text::ToU16String(cameraName));
  QVSanitizeFileName(display.data());
  QVSanitizeFileName(camera.data());
  return folder + platform::text::Format("Viewport [%s] with Camera [%s].txt", display.c_str(), camera.c_str());
}
