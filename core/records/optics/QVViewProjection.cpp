#include "core/records/optics/QVViewProjection.h"

namespace d3dx = platform::gpu::d3dx;

int32_t BuildViewProjectionFromPose(d3dx::Matrix* view, d3dx::Matrix* projection,
                                    const SQVModelPoseParameter3D& pose) noexcept {
  if (view != nullptr) *view = d3dx::MatrixIdentity();
  if (projection != nullptr) *projection = d3dx::MatrixIdentity();
  if (pose.IsValid() == 0) return 0;
  const d3dx::Vec3 eye{static_cast<float>(pose.EyePoint.X), static_cast<float>(pose.EyePoint.Y),
                       static_cast<float>(pose.EyePoint.Z)};
  d3dx::Vec3 at{static_cast<float>(pose.ViewDir.X), static_cast<float>(pose.ViewDir.Y),
                static_cast<float>(pose.ViewDir.Z)};
  if (pose.bFixLookAt == 0) {
    at = {static_cast<float>(pose.EyePoint.X + pose.ViewDir.X), static_cast<float>(pose.EyePoint.Y + pose.ViewDir.Y),
          static_cast<float>(pose.EyePoint.Z + pose.ViewDir.Z)};
  }
  const d3dx::Vec3 up{static_cast<float>(pose.DevY.X), static_cast<float>(pose.DevY.Y),
                      static_cast<float>(pose.DevY.Z)};
  if (view != nullptr) *view = d3dx::MatrixLookAtRH(eye, at, up);
  if (projection != nullptr && pose.typ != kQVPoseFisheye) {
    const double left = -pose.Center.X * pose.ViewSize.X;
    const double right = left + pose.ViewSize.X;
    const double top = pose.ViewSize.Y * pose.Center.Y;
    const double bottom = top - pose.ViewSize.Y;
    *projection = d3dx::MatrixPerspectiveOffCenterRH(static_cast<float>(left), static_cast<float>(right),
                                                     static_cast<float>(bottom), static_cast<float>(top), 1.0f,
                                                     1000000.0f);
  }
  return 1;
}
