#include "core/records/optics/QVPoseFrustum.h"

#include <cmath>

#include "core/records/optics/QVPoseMath.h"
#include "platform/gpu/d3dxmath/D3dxMath.h"

namespace d3dx = platform::gpu::d3dx;

namespace {

SQVPoseVec4 Widen(const d3dx::Vec3& v) {
  return {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z), 1.0};
}

// Solves reference-axes * out = rhs, the axes as columns.
bool InAxes(const double r[3], const double u[3], const double b[3], const double rhs[3], double out[3]) {
  double a[3][4];
  for (int i = 0; i < 3; ++i) {
    a[i][0] = r[i];
    a[i][1] = u[i];
    a[i][2] = b[i];
    a[i][3] = rhs[i];
  }
  return QVSolveLinear3x3(out, a, 1e-7) == 1;
}

}  // namespace

int32_t QVMakePoseFromRotation(SQVModelPoseParameter3D* pose, const SQVRenderViewParam* view, int32_t width,
                               int32_t height) noexcept {
  if (pose == nullptr) return 0;
  *pose = SQVModelPoseParameter3D{};
  if (view == nullptr || width <= 0 || height <= 0) return 0;

  const d3dx::Matrix m = d3dx::MatrixRotationYawPitchRoll(view->Rotate.Y, view->Rotate.X, view->Rotate.Z);
  const d3dx::Vec3 right = d3dx::Vec3TransformCoord({1.0f, 0.0f, 0.0f}, m);
  const d3dx::Vec3 up = d3dx::Vec3TransformCoord({0.0f, 1.0f, 0.0f}, m);
  const d3dx::Vec3 back = d3dx::Vec3TransformCoord({0.0f, 0.0f, 1.0f}, m);

  pose->typ = view->tPose;
  pose->width = width;
  pose->height = height;
  pose->bFixLookAt = 0;
  pose->EyePoint = {view->EyePoint.X, view->EyePoint.Y, view->EyePoint.Z, 1.0};
  pose->ViewDir = Widen({-back.x, -back.y, -back.z});
  pose->DevX = Widen(right);
  pose->DevY = Widen(up);
  pose->Center = {view->Center.X, view->Center.Y};
  if (view->GetViewSize(&pose->ViewSize.X, &pose->ViewSize.Y) == 0) return 0;
  if (pose->typ == kQVPoseFisheye) {
    if (!(view->openAngle > 1e-7f) || !(view->openAngle < 6.2831855f)) return 0;
    pose->openAngle = view->openAngle;
    pose->borderPx = view->borderPx;
  }
  pose->bFilled = 1;
  return 1;
}

int32_t QVCalcPoseFrustum(const SQVModelPoseParameter3D* pose, SQVPoseFrustum* frustum,
                          const SQVModelPoseParameter3D* reference) noexcept {
  if (frustum == nullptr) return 0;
  *frustum = SQVPoseFrustum{};
  if (pose == nullptr || pose->IsValid() == 0) return 0;
  double right[3], up[3], back[3];
  if (pose->GetAxes(right, up, back) == 0) return 0;

  double angles[3];
  if (reference != nullptr && reference->IsValid() != 0) {
    double r[3], u[3], b[3];
    if (reference->GetAxes(r, u, b) == 0) return 0;
    const double offset[3] = {pose->EyePoint.X - reference->EyePoint.X, pose->EyePoint.Y - reference->EyePoint.Y,
                              pose->EyePoint.Z - reference->EyePoint.Z};
    double backIn[3], upIn[3], posIn[3];
    if (!InAxes(r, u, b, back, backIn) || !InAxes(r, u, b, up, upIn) || !InAxes(r, u, b, offset, posIn)) return 0;
    for (int i = 0; i < 3; ++i) {
      back[i] = backIn[i];
      up[i] = upIn[i];
    }
    frustum->RefPos = {reference->EyePoint.X, reference->EyePoint.Y, reference->EyePoint.Z};
    if (QVAnglesFromUpBack(angles, u, b) == 0) return 0;
    frustum->RefAngles = {angles[0], angles[1], angles[2]};
    frustum->Pos = {posIn[0], posIn[1], posIn[2]};
  } else {
    frustum->Pos = {pose->EyePoint.X, pose->EyePoint.Y, pose->EyePoint.Z};
  }

  frustum->iReserved = 0;
  if (QVAnglesFromUpBack(angles, up, back) == 0) return 0;
  frustum->Angles = {angles[0], angles[1], angles[2]};
  frustum->typ = pose->typ;
  frustum->width = pose->width;
  frustum->height = pose->height;
  if (pose->typ == kQVPosePerspective) {
    frustum->leftAngle = std::atan(pose->Center.X * pose->ViewSize.X);
    frustum->rightAngle = std::atan((1.0 - pose->Center.X) * pose->ViewSize.X);
    frustum->upAngle = std::atan(pose->Center.Y * pose->ViewSize.Y);
    frustum->downAngle = std::atan((1.0 - pose->Center.Y) * pose->ViewSize.Y);
    frustum->aspectRes = pose->width / pose->height;
    frustum->aspectView = pose->ViewSize.X / pose->ViewSize.Y;
    frustum->aspectAngles =
        (frustum->leftAngle + frustum->rightAngle) / (frustum->upAngle + frustum->downAngle);
    frustum->CenterX = pose->Center.X;
    frustum->CenterY = pose->Center.Y;
  } else if (pose->typ == kQVPoseFisheye) {
    frustum->openAngle = pose->openAngle;
    frustum->borderPx = pose->borderPx;
  }
  return 1;
}
