#include "core/records/optics/QVRenderViewParam.h"

#include <cmath>

using platform::xml::Node;

namespace {

void ReadFloat(Node element, const char* name, float& field) {
  field = element.AttributeFloat(name).value_or(field);
}

// An angle in degrees, kept in radians.
void ReadAngle(Node element, const char* name, float& field) {
  if (const auto degrees = element.AttributeFloat(name)) {
    field = static_cast<float>(static_cast<double>(*degrees) * kQVDegToRad);
  }
}

}  // namespace

int SQVRenderViewParam::ReadXml(Node element) {
  Init();
  if (!element.IsElement()) return 0;
  if (const Node common = element.FirstChildElement("Common")) {
    tPose = common.AttributeInt32("tPose").value_or(tPose);
  }
  if (const Node eye = element.FirstChildElement("EyePoint")) {
    ReadFloat(eye, "X", EyePoint.X);
    ReadFloat(eye, "Y", EyePoint.Y);
    ReadFloat(eye, "Z", EyePoint.Z);
  }
  EyePoint.W = 1.0f;
  if (const Node rotate = element.FirstChildElement("Rotate")) {
    ReadAngle(rotate, "X", Rotate.X);
    ReadAngle(rotate, "Y", Rotate.Y);
    ReadAngle(rotate, "Z", Rotate.Z);
  }
  if (const Node clip = element.FirstChildElement("Clip")) {
    ReadFloat(clip, "left", Clip.left);
    ReadFloat(clip, "right", Clip.right);
    ReadFloat(clip, "bottom", Clip.bottom);
    ReadFloat(clip, "top", Clip.top);
    ReadFloat(clip, "near", near);
    ReadFloat(clip, "far", far);
  }
  if (const Node center = element.FirstChildElement("Center")) {
    ReadFloat(center, "X", Center.X);
    ReadFloat(center, "Y", Center.Y);
  }
  if (const Node addon = element.FirstChildElement("Addon")) {
    ReadAngle(addon, "fovX", fovX);
    ReadFloat(addon, "ratio", ratio);
    ReadAngle(addon, "openAngle", openAngle);
    borderPx = addon.AttributeInt32("borderPx").value_or(0);
  }
  return 1;
}

int SQVRenderViewParam::GetViewSize(double* sizeX, double* sizeY) const noexcept {
  double x = 1.0;
  double y = 1.0;
  int result = 0;
  constexpr float kSmall = 1e-7f;
  switch (tPose) {
    case kQVRenderViewPerspective:
      if (near > kSmall && ratio > kSmall && fovX > kSmall && fovX < 3.1415927f) {
        x = 2.0 * std::tan(static_cast<double>(fovX) / 2.0) * static_cast<double>(near);
        y = x / static_cast<double>(ratio);
        result = 1;
      }
      break;
    case kQVRenderViewFisheye:
      if (ratio > kSmall) {
        x = static_cast<double>(ratio);
        result = 1;
      }
      break;
    case kQVRenderViewClipWindow:
      x = std::fabs(static_cast<double>(Clip.right) - static_cast<double>(Clip.left));
      y = std::fabs(static_cast<double>(Clip.top) - static_cast<double>(Clip.bottom));
      result = 1;
      break;
    default:
      break;
  }
  if (sizeX != nullptr) *sizeX = x;
  if (sizeY != nullptr) *sizeY = y;
  return result;
}
