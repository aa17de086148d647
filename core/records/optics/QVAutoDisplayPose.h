#pragma once
// Automatic display poses: the pose and frustum of a viewer at a given eye
// point that sees the whole measured surface of a display. The input map is
// an image buffer of image type 6 at the display's resolution g x h whose
// frames are picked by index: a mask frame (third float: measured), a point
// frame (x, y, z: the 3D point the pixel lights) and, for AutoDisplayPose2,
// an optional exclusion frame (a pixel whose three floats add up to exactly
// 0 is not used). A frame index outside the map's frames means no frame.
//
// Both give a right-handed pose in the direction form (typ 0, bFixLookAt 0,
// bReadable 1): DevX is the view direction crossed with DevY. A pose with a
// value that is not finite is never marked filled.

#include <cstdint>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/optics/QVModelPoseParameter3D.h"

// The window from the four corners of the measured region (the usable pixels
// with the smallest c + r, largest c - r, smallest c - r and largest c + r):
// the screen's right and up axes from its edges, the view axis normal to
// them (turned to the middle of the window when symmetric), and the window
// just holding every usable point's tangents. nice widens each edge outward
// by at least 0.75 degrees onto a multiple of 0.5 degrees and rounds the
// direction angles to half degrees. aspect above 1e-7 forces the window's
// width-to-height ratio. The Fisheye openAngle field receives the distance
// of the corners' centre along the view axis. boxMin and boxMax (3 floats
// each, both or neither) receive the bounding box of the usable points.
// Logs its steps. 1; 0 when no usable pixel exists, the corners give no
// axes (zero or parallel edges), the view plane is too small or a value is
// not finite; -1 for bad input (no eye, a mask or point frame missing, an
// empty map, another image type) or a too small viewport (also when every
// point lies behind the eye). The pose stays cleared unless the result is 1.
int32_t AutoDisplayPose2(SQVModelPoseParameter3D& pose, const SQVImgBuffer& map, int32_t maskFrame,
                         int32_t pointFrame, int32_t exclusionFrame, const float eye[3], bool symmetric, bool nice,
                         float aspect, float* boxMin, float* boxMax) noexcept;

// A symmetric window from the bounding box: the view axis points from the
// eye to the box centre, the roll follows the least-squares line of the
// middle (or fullest) row, or of a column when columns are fuller, and the
// half angles are rounded up to whole degrees with one degree of margin,
// clamped to 89 degrees. Without a roll (fewer than two pixels in every row
// and column) DevY is the frame's image down axis. aspect above 1e-7 forces
// the width-to-height ratio; the resolution keeps g (ratio at least 1) or h.
// boxMin and boxMax (3 floats each, optional) are zeroed at the start and
// receive the bounding box. 1; 0 for bad input, no usable pixel (mask above
// 0.5 and not at the eye), an eye at the box centre, no projectable pixel,
// a too small window or a value that is not finite.
int32_t AutoDisplayPose(SQVModelPoseParameter3D& pose, const SQVImgBuffer& map, int32_t maskFrame,
                        int32_t pointFrame, const float eye[3], float aspect, float* boxMin, float* boxMax) noexcept;
