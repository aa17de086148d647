#include "core/records/optics/QVRenderViewParam.h"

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
