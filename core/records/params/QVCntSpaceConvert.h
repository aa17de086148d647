#pragma once
// The result of converting a calibration into a custom content space, kept
// with the calibration set of each display: the size of the content space,
// the warp grid that carries the conversion and the camera image it was
// computed from. Calibration sets store it as the element cntSpace3DConvert.
//
// The record does not lock: its owner's lock guards it.

#include <cstdint>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVWarpGrid.h"

class SQVXmlBinaryBlockMap;
class SQVXmlBinaryWriter;
namespace platform::xml {
class Node;
}

struct SQVCntSpaceConvert {
  int32_t cntSpaceW = 0;
  int32_t cntSpaceH = 0;
  SQVWarpGrid transVC;
  SQVImgBuffer camBm;

  // Sizes 0, an empty grid, an empty image.
  SQVCntSpaceConvert() noexcept = default;
  ~SQVCntSpaceConvert() = default;
  // Copies go through CopyFrom, which can fail.
  SQVCntSpaceConvert(const SQVCntSpaceConvert&) = delete;
  SQVCntSpaceConvert& operator=(const SQVCntSpaceConvert&) = delete;

  // Frees the image's frames and the grid's points; nothing else changes
  // (the owner's clean-up path).
  void Release() noexcept;
  // Back to the new state: the grid reset, the image emptied, sizes 0.
  void Reset() noexcept;
  // Sizes, the grid, then the image's format and frames. 1, or 0 when the
  // grid or a frame could not be copied (what was copied before stays).
  int CopyFrom(const SQVCntSpaceConvert& source) noexcept;

  // Attributes cntSpaceW and cntSpaceH (32-bit integers), a child TransVC
  // (the grid's element form) when the grid has more than three points,
  // and a child CamBm (the image's element form) when the image is a valid
  // buffer. Grid points and image frames are referred to through writer:
  // they must stay alive and unchanged until the document has been written.
  // 1; 0 without an element or writer (nothing written); -1 when an
  // attribute, the grid or the image could not be written (what was written
  // stays). Memory running out in the XML layer raises std::bad_alloc.
  int WriteXml(platform::xml::Node element, SQVXmlBinaryWriter* writer) const;
  // Resets the record and reads such an element. Both sizes must be present
  // as 32-bit integers: a missing size, or one that is no integer, gives -1
  // (a width read before stays). The first TransVC is read into the grid,
  // the first CamBm into the image. 1; 0 without an element (record
  // untouched); -1 for a size, for a TransVC whose points cannot be read
  // (the grid left empty; CamBm is still read) or for a CamBm that cannot
  // be read.
  int ReadXml(platform::xml::Node element, const SQVXmlBinaryBlockMap& map, const int32_t* fileVersion);
};
