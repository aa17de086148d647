#pragma once
// The render view of a model rendering definition: the virtual camera
// through which a 3D model is rendered as a camera would see it. Angles are
// radians here and degrees in the XML element RenderViewParam:
//
//   <RenderViewParam>
//     <Common   tPose=""/>
//     <EyePoint X="" Y="" Z=""/>
//     <Rotate   X="" Y="" Z=""/>                           degrees
//     <Clip     left="" right="" bottom="" top="" near="" far=""/>
//     <Center   X="" Y=""/>
//     <Addon    fovX="" ratio="" openAngle="" borderPx=""/>   fovX, openAngle in degrees
//   </RenderViewParam>
//
// The record is 80 bytes, its fields in this order; the exported camera
// record has the same layout with the angles in degrees.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/xml/Node.h"

// Kinds of render view (tPose).
inline constexpr int32_t kQVRenderViewPerspective = 0;
inline constexpr int32_t kQVRenderViewFisheye = 1;
inline constexpr int32_t kQVRenderViewClipWindow = 2;

// Degrees to radians as the element reader converts them.
inline constexpr double kQVDegToRad = 0.017453292;

struct SQVRenderViewVec4 {
  float X;
  float Y;
  float Z;
  // 1.0 in every render view.
  float W;
};

struct SQVRenderViewVec3 {
  float X;
  float Y;
  float Z;
};

struct SQVRenderViewVec2 {
  float X;
  float Y;
};

// Frustum extents.
struct SQVRenderViewClip {
  float left;
  float right;
  float bottom;
  float top;
};

struct SQVRenderViewParam {
  int32_t tPose = kQVRenderViewPerspective;
  SQVRenderViewVec4 EyePoint{0.0f, 0.0f, 0.0f, 1.0f};
  // Pitch, yaw, roll in radians.
  SQVRenderViewVec3 Rotate{0.0f, 0.0f, 0.0f};
  // Clipping distances.
  float near = 1.0f;
  float far = 1000000.0f;
  // Principal point as fractions of the view.
  SQVRenderViewVec2 Center{0.5f, 0.5f};
  // Horizontal field of view in radians.
  float fovX = 1.5707964f;
  // Exactly 1.777, not 16/9.
  float ratio = 1.777f;
  SQVRenderViewClip Clip{-0.5f, 0.5f, -0.5f, 0.5f};
  // Opening angle of a fisheye view in radians.
  float openAngle = 3.1415927f;
  int32_t borderPx = 0;

  // Every field to its default (the values above).
  void Init() noexcept { *this = SQVRenderViewParam{}; }

  // Sets the defaults, then reads the children of a RenderViewParam element
  // (each looked up by name directly below it; a missing child, attribute or
  // a text that does not convert keeps the default). Angles are converted
  // from degrees. 1 when an element was given, whatever it holds; 0 without
  // one (the defaults set all the same).
  int ReadXml(platform::xml::Node element);

  // The extent of the view window at the image plane. Perspective:
  // 2 tan(fovX / 2) near wide and that over ratio high (near and ratio above
  // 1e-7, fovX in (1e-7, pi), compared as floats); fisheye: ratio by 1 (ratio
  // above 1e-7); clip window: |right - left| by |top - bottom|. 1; else
  // 1 by 1 and 0.
  int GetViewSize(double* sizeX, double* sizeY) const noexcept;
};

static_assert(std::is_standard_layout_v<SQVRenderViewParam>);
static_assert(std::is_trivially_copyable_v<SQVRenderViewParam>);
static_assert(sizeof(SQVRenderViewParam) == 80);
static_assert(offsetof(SQVRenderViewParam, EyePoint) == 4);
static_assert(offsetof(SQVRenderViewParam, Rotate) == 20);
static_assert(offsetof(SQVRenderViewParam, near) == 32);
static_assert(offsetof(SQVRenderViewParam, far) == 36);
static_assert(offsetof(SQVRenderViewParam, Center) == 40);
static_assert(offsetof(SQVRenderViewParam, fovX) == 48);
static_assert(offsetof(SQVRenderViewParam, ratio) == 52);
static_assert(offsetof(SQVRenderViewParam, Clip) == 56);
static_assert(offsetof(SQVRenderViewParam, openAngle) == 72);
static_assert(offsetof(SQVRenderViewParam, borderPx) == 76);
