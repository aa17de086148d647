#pragma once
// A camera-space conversion: for one camera image size, a map file that
// takes every camera pixel into a destination space of its own size. A
// camera entry of the device definition file keeps an array of them, at most
// one per camera image size, stored as the element
// CameraSpaceConvertParameter. Only conversions through a map file exist.
//
// The record is plain and travels between cores as its memory image (the
// packed camera entries), so its layout is fixed.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "platform/xml/Node.h"

// Conversion kinds (tConvert).
inline constexpr int32_t kQVCamConvertMapFile = 1;

struct SQVCamSpaceConvertParam {
  int32_t tConvert = 0;
  // Camera image size the conversion applies to.
  int32_t width = 0;
  int32_t height = 0;
  // Size of the destination space.
  int32_t dstWidth = 0;
  int32_t dstHeight = 0;
  // Name of the destination space, at most 71 bytes.
  char dstName[72] = {};
  // Path of the map file (an image of width x height pixels), at most 259
  // bytes.
  char mapFile[260] = {};

  // 1 when tConvert is 1, all four sizes are positive and mapFile is not
  // empty; only such conversions are read, written or kept.
  int32_t IsValid() const noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVCamSpaceConvertParam>);
static_assert(std::is_standard_layout_v<SQVCamSpaceConvertParam>);
static_assert(sizeof(SQVCamSpaceConvertParam) == 352);
static_assert(offsetof(SQVCamSpaceConvertParam, dstHeight) == 16);
static_assert(offsetof(SQVCamSpaceConvertParam, dstName) == 20);
static_assert(offsetof(SQVCamSpaceConvertParam, mapFile) == 92);

using CQVCamSpaceConvertArray = CQVArrayT<SQVCamSpaceConvertParam>;

// Overwrites the conversion of the same camera image size or appends a copy.
// 1, or 0 when the array cannot grow (nothing changed).
int32_t QVPutCamSpaceConvert(CQVCamSpaceConvertArray& conversions,
                             const SQVCamSpaceConvertParam& conversion) noexcept;

// Replaces the array's contents with the valid conversions of the camera
// node's CameraSpaceConvertParameter child, one per ConvertParam (tConvert,
// width, height; children DimDst with width and height, DescDst and MapFile
// with name). Required: tConvert 1 and four positive sizes; DescDst may be
// missing; a conversion without a map file is dropped. Names longer than
// their fields are shortened; the map file's '\' become '/'. An attribute
// whose text does not convert counts as missing. A later conversion of the
// same camera size replaces the earlier one. 1 when the array holds a
// conversion afterwards, 0 when it is empty, -1 when it cannot grow.
int32_t QVReadCameraSpaceConvertXml(CQVCamSpaceConvertArray& conversions, platform::xml::Node camera);

// Appends CameraSpaceConvertParameter to the camera node with one
// ConvertParam per valid conversion in array order (DescDst written also for
// an empty name). 1 written (an empty element when none is valid); 0 for an
// empty array or a null node (nothing written); -1 when an element or
// attribute cannot be made (the part built so far stays).
int32_t QVWriteCameraSpaceConvertXml(platform::xml::Node camera, const CQVCamSpaceConvertArray& conversions);
