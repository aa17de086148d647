#pragma once
// View pose calibration: the pose of a camera (or of a projector seen as an
// inverse camera) from pairs of world points and the image points where it
// sees them, solved with OpenCV, optionally with its intrinsics; and the same
// from a measured map against the flat screen z = 0 of a reference view,
// turning the map into a displacement map on the way.
//
// The camera looks along its +z axis with image y down, so the pose's up axis
// is the camera's -y. Error Avg is sqrt(sum of squared pixel distances) / n:
// neither the mean nor the RMS distance, and it shrinks as n grows; Error Max
// is the largest distance.

#include <cstdint>
#include <string>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/optics/QVDeviceOpticsParam.h"
#include "core/records/optics/QVIntrinsicParameter.h"
#include "core/records/optics/QVModelPoseParameter3D.h"

// Solves the pose of n pairs of objectPoints (X, Y, Z each) and imagePoints
// (u, v each, pixels) for a W x H image. The initial camera matrix comes from
// intrinsics when they are valid and of the size (W, H) truncated, else a
// focal length of the longer side with the principal point at the options'
// ImageCenter fractions (fParam bit 0) or the centre. calibrate non-zero
// also calibrates the intrinsics (the camera matrix above as the guess) and
// writes them into intrinsics when given; zero solves the pose only. With
// options' fParam bit 1 the eye is then moved along the view axis to
// DevicePos Z, ViewSize becoming the span, seen from there, of what pixels
// (0, 0) and (W, H) saw on the plane z = 0. report, when given, gets the pose
// block, the distortion used and one line per pair appended.
// 1 with error 0 and the pose filled in the direction form; 0 with the pose
// cleared and error 5 (no points, n < 1, W or H below 1) or 117 (OpenCV
// refused or failed the solve, too few points included, a singular rotation,
// or an eye move whose corners do not meet z = 0). No exception leaves it.
int32_t QVCalibrateViewPose(SQVModelPoseParameter3D& pose, const double* objectPoints, const double* imagePoints,
                            int32_t n, double W, double H, const SQVExtendedParameter* options,
                            SQVIntrinsicParameter* intrinsics, std::string* report, int32_t* error,
                            int32_t calibrate) noexcept;

// Solves the pose of a device from frame frameIndex of its W x H measured map
// (u, v, valid: the position in the reference view as fractions of its size;
// measured where valid > 0.5), against the points of the plane z = 0 that
// the valid reference pose sees there, sampled on a grid of up to 10 x 10
// cells. Frame 0 of displacement, a float map of (W + 1) x (H + 1) with three
// or more channels, receives per measured pixel how far (dx, dy, in pixels)
// the found pose projects its screen point from the pixel, with flag 2; the
// rest stays zero, unless absent cells are filled from measured neighbours
// (QVGetFillAbsentDisplValues). With reportPath, the report of the solve and
// the displacement ranges are written there (CR LF, through the atomic
// writer; a failed write is logged and skipped). 1; 0 with the pose cleared
// for unusable maps or reference, three measured pixels or fewer, too few
// grid samples or a failed solve; after the maps were checked the frame is
// then cleared and marked not filled.
int32_t QVCalibrateViewPoseFromMap(SQVModelPoseParameter3D& pose, SQVImgBuffer& displacement,
                                   const SQVModelPoseParameter3D& reference, const SQVImgBuffer& measured,
                                   int32_t frameIndex, const SQVExtendedParameter* options,
                                   SQVIntrinsicParameter* intrinsics, const char* reportPath) noexcept;

// The report path of a display's view pose calibration seen by a camera:
// folder + "Viewport [display] with Camera [camera].txt", with path
// separators and reserved characters of both names replaced by '_'
// (QVSanitizeFileName), so a name cannot lead out of the folder. Null names
// count as empty.
std::string QVViewPoseReportPath(const std::string& folder, const char* displayName, const char16_t* cameraName);
