#pragma once
// The output engine's view and projection of a pose, in the row-vector
// float maths of the Direct3D extension library, without any GL: the records
// that write pose files need the view matrix too.

#include <cstdint>

#include "core/records/optics/QVModelPoseParameter3D.h"
#include "platform/gpu/d3dxmath/D3dxMath.h"

// For a valid pose: view = the right-handed look-at matrix from EyePoint to
// the look-at point (ViewDir in the look-at form, EyePoint + ViewDir in the
// direction form) with DevY as up; projection = the off-centre perspective
// of the window at unit distance (left -Center.X * ViewSize.X, width
// ViewSize.X, top ViewSize.Y * Center.Y, height ViewSize.Y), near 1, far
// 1000000; a fisheye pose gets the identity projection. 1; for a pose that
// is not valid both are identity and the result is 0. Either output may be
// null.
int32_t BuildViewProjectionFromPose(platform::gpu::d3dx::Matrix* view, platform::gpu::d3dx::Matrix* projection,
                                    const SQVModelPoseParameter3D& pose) noexcept;
